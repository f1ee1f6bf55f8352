// The console report of a conversion, compared line for line through the binary.
// Tests: run/report.cpp, run/report_lines.cpp, run/score_report.cpp, run/message_format.cpp.
#include <gtest/gtest.h>

#include <string>

#include "io/output_file.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {
namespace {

// A score of `ticks` in all on `channels` melodic channels (one note each, then the delay).
MusBuilder timed_score(std::uint16_t channels, std::uint32_t ticks) {
  // The notes start together and their releases share the last tick, so the score lasts `ticks`
  // however many channels it has.
  MusBuilder score;
  score.primary_channels = channels;
  for (int c = 0; c < channels; ++c) score.play(c, 60);
  // Without a channel there is no note for the delay to follow, so `ticks` is left out and the
  // score holds only its end.
  if (channels > 0) score.delay(ticks);
  for (int c = 0; c < channels; ++c) score.release(c, 60);
  return score.end();
}

// Each test gets its own folder and one pair of paths in it. report() writes both files over on
// every call, so summary() and success() describe whichever run came last.
class Report : public ::testing::Test {
 protected:
  // Declared before the two paths, which are built from it: members are initialised in the order
  // of declaration.
  TempDir dir;
  std::string mus = (dir / "song.mus").string();
  std::string mid = (dir / "song.mid").string();

  // Converts `score` with `options` and returns what was printed; the conversion must succeed.
  std::string report(const MusBuilder& score, std::vector<std::string> options = {}) {
    write_file(mus, score.build());
    std::vector<std::string> args = {mus, mid};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult run = run_brelvane(args);
    // These checks do not stop a failed run, so its output still reaches the caller's own
    // comparison.
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(run.err, "");
    if (run.exit_code == 0) keep_for_reader(read_file(mid));
    return run.out;
  }

  // The caller gives the suffix, so that the plural expected is stated by the test and not worked
  // out here.
  std::string summary(std::size_t size, int channels, const char* suffix) {
    return mus + " (" + std::to_string(size) + " bytes) contains " + std::to_string(channels) +
           " melodic channel" + suffix + ".\n";
  }

  // `compressed` goes right in front of the word: "" gives "(compressed)", "NOT " with its space
  // "(NOT compressed)". The size is read from the disk, so call this only after report() has
  // written the file.
  std::string success(const char* compressed = "") {
    return mus + " converted successfully.\n" + mid + " (" + compressed +
           "compressed) written : " + std::to_string(read_file(mid).size()) + " bytes.\n";
  }
};

TEST_F(Report, WholeOutputOfADefaultRun) {
  const MusBuilder score = timed_score(3, 840);
  const std::string out = report(score);
  // Three release notes follow their note-ons on the same tracks: 3 status bytes saved.
  const std::size_t size = read_file(mid).size();
  // The whole text is compared, so one line more or less fails. 840 ticks at 140 a second are 6 s.
  // The percentage is what was saved out of the size without compression, rounded down: for a file
  // of 97 bytes, 300 / 100 = 3%.
  EXPECT_EQ(out, expected_banner() + summary(score.build().size(), 3, "s") +
                     "Converting...done !\n"
                     "Playing time : 0'06''.\n"
                     "Writing...done !\n"
                     "Compression : " +
                     std::to_string(300 / (size + 3)) + "%.\n" + success());
}

TEST_F(Report, ChannelCountTakesItsSuffix) {
  for (const std::uint16_t channels : std::to_array<std::uint16_t>({0, 1, 2})) {
    SCOPED_TRACE(channels);
    const MusBuilder score = timed_score(channels, 0);
    const std::string out = report(score);
    // The text looked for goes on to the full stop and the line's end, so a missing or unwanted
    // "s" cannot match.
    EXPECT_NE(out.find(summary(score.build().size(), channels, channels >= 2 ? "s" : "")),
              std::string::npos)
        << out;
  }
}

TEST_F(Report, SummaryComesBeforeTheTooManyChannelsError) {
  const MusBuilder score = timed_score(16, 10);
  // Run directly, since report() expects the conversion to succeed.
  write_file(mus, score.build());
  const RunResult run = run_brelvane({mus, mid});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, expected_banner() + summary(score.build().size(), 16, "s") + "ERROR : " + mus +
                         " contains more than 16 channels.\n");
  EXPECT_FALSE(path_exists(mid.c_str()));
}

TEST_F(Report, TrackBufferSizeIsAnnouncedOnlyWhenChanged) {
  const MusBuilder score = timed_score(1, 140);
  EXPECT_NE(report(score, {"-size", "128"})
                .find(summary(score.build().size(), 1, "") + "Track buffer size set to 128 KB.\n"
                                                             "Converting...done !\n"),
            std::string::npos);
  // A size of 0 is taken without an error and announced no more than when the option is absent.
  EXPECT_EQ(report(score, {"-size", "0"}).find("Track buffer size"), std::string::npos);
  EXPECT_EQ(report(score).find("Track buffer size"), std::string::npos);
  // The one track of a format-0 file holds what 16 channel tracks could, up to the largest.
  EXPECT_NE(report(score, {"-size", "2", "-type0"})
                .find("Track buffer size set to 2 KB (the one track of a format 0 file holds "
                      "32 KB).\n"),
            std::string::npos);
  // 16 times 2 KB made the 32 KB above; here 16 times the size would be 67108848 KB, so the figure
  // stays at 4194303.
  EXPECT_NE(report(score, {"-size", "4194303", "-type0"})
                .find("Track buffer size set to 4194303 KB (the one track of a format 0 file "
                      "holds 4194303 KB).\n"),
            std::string::npos);
}

TEST_F(Report, DivisionAndPlayingTimes) {
  struct Case {
    std::vector<std::string> options;
    std::string timing;
  };
  // The MIDI file plays 840 * 89 / (140 * division) seconds, cut to whole ones: 5.56 gives 0'05''
  // at 96, and 178 gives 0'03''. At 89 both times agree and one line is enough. "0" and "fast"
  // print what a run without -t prints.
  const Case cases[] = {
      {{}, "Playing time : 0'06''.\n"},
      {{"-t", "0"}, "Playing time : 0'06''.\n"},
      {{"-t", "fast"}, "Playing time : 0'06''.\n"},
      {{"-t", "89"},
       "Ticks per quarter note set to 89.\n"
       "Playing time : 0'06''.\n"},
      {{"-t", "96"},
       "Ticks per quarter note set to 96.\n"
       "Playing time of the MUS file : 0'06''.\n"
       "                    MID file : 0'05''.\n"},
      {{"-t", "178"},
       "Ticks per quarter note set to 178.\n"
       "Playing time of the MUS file : 0'06''.\n"
       "                    MID file : 0'03''.\n"},
  };
  const MusBuilder score = timed_score(1, 840);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timing);
    // Tied to the lines before and after, so that an extra timing line fails too.
    EXPECT_NE(
        report(score, c.options).find("Converting...done !\n" + c.timing + "Writing...done !\n"),
        std::string::npos);
  }
}

TEST_F(Report, PlayingTimesOfSeveralMinutes) {
  // 25 900 ticks are 185 s; at 120 ticks per quarter note the file plays 25900 * 89 / 16800 s.
  const MusBuilder score = timed_score(1, 25900);
  // 185 s are 3 minutes and 5 s; the 137.2 s at 120 ticks per quarter note are 2 minutes and 17 s.
  EXPECT_NE(report(score).find("Playing time : 3'05''.\n"), std::string::npos);
  EXPECT_NE(report(score, {"-t", "120"})
                .find("Playing time of the MUS file : 3'05''.\n"
                      "                    MID file : 2'17''.\n"),
            std::string::npos);
}

TEST_F(Report, NoCompressionDropsTheCompressionLine) {
  const std::string out = report(timed_score(2, 140), {"-nocomp"});
  EXPECT_EQ(out.find("Compression"), std::string::npos);
  EXPECT_NE(out.find("Writing...done !\n" + success("NOT ")), std::string::npos) << out;
}

TEST_F(Report, NothingSavedIsZeroPercent) {
  MusBuilder score;
  // The pitch change needs another status byte than the note before it, so none can be left out;
  // the line is still printed, with 0%.
  score.play(0, 60).delay(10).pitch_wheel(0, 128).end();
  EXPECT_NE(report(score).find("Writing...done !\nCompression : 0%.\n"), std::string::npos);
}

TEST_F(Report, QuietRunPrintsOnlyTheTruncationWarning) {
  MusBuilder complete = timed_score(1, 140);
  EXPECT_EQ(report(complete, {"-nodisp"}), "");

  // Left without end(): that is what makes this score a cut one. The run still exits with 0, as
  // report() checks.
  MusBuilder cut;
  cut.play(0, 60).delay(140).release(0, 60);
  const std::string warning = "WARNING : There are bytes missing at the end of " + mus +
                              ".\n          The end of the MIDI file might not fit the original "
                              "one.\n";
  EXPECT_EQ(report(cut, {"-nodisp"}), warning);
  EXPECT_NE(report(cut).find("Converting...done !\n" + warning + "Playing time : 0'01''.\n"),
            std::string::npos);
}

TEST_F(Report, TickRateGivesOnePlayingTimeAtThatRate) {
  const MusBuilder score = timed_score(1, 840);
  EXPECT_NE(report(score, {"-rate", "70"}).find("done !\nPlaying time : 0'12''.\nWriting"),
            std::string::npos);
  // Without -rate, 178 ticks per quarter note halved the file's time to 3 s; with it the time
  // stays 840 / 140 = 6 s, on one line.
  EXPECT_NE(
      report(score, {"-rate", "140", "-t", "178"})
          .find("done !\nTicks per quarter note set to 178.\nPlaying time : 0'06''.\nWriting"),
      std::string::npos);
}

}  // namespace
}  // namespace brelvane::test

namespace brelvane::test {
namespace {

TEST_F(Report, ChannelSetupIsCountedApartAndCompressionCountsAllItSaved) {
  const MusBuilder score = timed_score(2, 140);
  const std::string out = report(score, {"-init"});
  EXPECT_NE(out.find("Converting...done !\n"
                     "Channel setup : 14 controller changes, at the start of every channel "
                     "track.\n"),
            std::string::npos)
      << out;
  // 2 release notes and 12 setup events leave out their status bytes.
  const std::size_t size = read_file(mid).size();
  // Each of the two tracks has 7 setup events and writes the status byte of the first only: 2 * 6
  // = 12 saved, and 14 with the releases.
  EXPECT_NE(out.find("Compression : " + std::to_string(1400 / (size + 14)) + "%.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(report(score).find("Channel setup"), std::string::npos);
}

}  // namespace
}  // namespace brelvane::test
