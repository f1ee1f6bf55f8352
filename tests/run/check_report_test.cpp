// The report of -check in the run layer: the damaged WAD's line, the refusal of what is no song,
// and a summary that counts the inputs that could not be checked.
#include "run/check_report.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/mus_builder.hpp"
#include "support/wad_builder.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> texts(const Report& report) {
  std::vector<std::string> lines;
  for (const ReportLine& line : report.lines) lines.push_back(line.text);
  return lines;
}

TEST(CheckReport, AnInputThatCannotBeCheckedSaysWhyAndIsCounted) {
  Bytes outside = WadBuilder{}.lump("D_A", MusBuilder{}.end().build()).build();
  set_field(outside, 8, 1u << 20);
  RunSettings settings;
  settings.quiet = true;
  CheckTally tally;
  const struct {
    Bytes bytes;
    std::string line;
  } cases[] = {
      {outside, "ERROR : w.wad is corrupted: the directory lies outside the file (byte 8)."},
      {bytes_of("RIFF...."), "ERROR : w.wad is not a MUS score, a MIDI file or a WAD."},
  };
  for (const auto& c : cases) {
    Report report;
    report_check(report, "w.wad", c.bytes, settings, tally);
    EXPECT_EQ(texts(report), std::vector<std::string>{c.line});
    EXPECT_TRUE(report.failed);
    if (report.failed) ++tally.unchecked;
  }
  MusBuilder score;
  score.instruments = {0};
  score.play(0, 60).delay(10).release(0, 60).end();
  Report sound;
  report_check(sound, "a.mus", score.build(), settings, tally);
  EXPECT_FALSE(sound.failed);
  EXPECT_EQ(tally.songs, 1u);

  Report summary;
  report_check_summary(summary, tally, settings);
  EXPECT_TRUE(summary.failed);
  EXPECT_EQ(texts(summary),
            std::vector<std::string>{"1 song checked: 1 as written, 0 would fail or "
                                     "sound different; 2 inputs could not be "
                                     "checked."});
  // Everything checked and as written: the summary of old, and under -nodisp none.
  tally.unchecked = 0;
  Report fine;
  report_check_summary(fine, tally, settings);
  EXPECT_FALSE(fine.failed);
  EXPECT_TRUE(fine.lines.empty());
  settings.quiet = false;
  report_check_summary(fine, tally, settings);
  EXPECT_EQ(texts(fine), std::vector<std::string>{
                             "1 song checked: 1 as written, 0 would fail or sound different."});
}

}  // namespace
}  // namespace brelvane::test
