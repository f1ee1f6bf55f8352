// The bank each song plays with, and the reading of a file given as a bank: which bytes are taken,
// how the report names them, and why a file is refused.
#include "run/bank_choice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/batch_work.hpp"
#include "support/genmidi_builder.hpp"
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

TEST(BankChoice, OnlyAWadOrTheStartOfAGenmidiLumpIsReadOn) {
  EXPECT_TRUE(may_hold_bank(bytes_of("PWAD")));
  EXPECT_TRUE(may_hold_bank(bytes_of("IWAD")));
  EXPECT_TRUE(may_hold_bank(bytes_of("#OPL")));
  EXPECT_TRUE(may_hold_bank({}));              // an empty file is read (and holds none)
  EXPECT_TRUE(may_hold_bank(bytes_of("#O")));  // a file this short is read whole anyway
  EXPECT_FALSE(may_hold_bank(Bytes(4, 0)));    // /dev/zero
  EXPECT_FALSE(may_hold_bank(bytes_of("MUS\x1a")));
  EXPECT_FALSE(may_hold_bank(bytes_of("#OPX")));
}

TEST(BankChoice, AFileIsReadAsABankAndNamedByWhatItHolds) {
  const Bytes lump = GenmidiBuilder{}.build();
  const WadBuilder wad = WadBuilder{}.lump("PLAYPAL", {1, 2}).lump("GENMIDI", lump);
  const Bytes wad_bytes = wad.build();
  Bytes cut = lump;
  cut.resize(500);
  const Bytes damaged_lump_wad = WadBuilder{}.lump("GENMIDI", cut).build();
  Bytes outside = wad_bytes;
  set_field(outside, 8, 1u << 20);
  struct Case {
    const char* name;
    Bytes bytes;
    ConversionStatus status;
    std::string label;  // of the bank, or of what is damaged
    std::string line;   // the error line, for a failure
  };
  const std::string none = " holds no instrument bank (a GENMIDI lump, or a WAD holding one).";
  const std::vector<Case> cases = {
      {"a lump", lump, ConversionStatus::Ok, "bank.op2", ""},
      {"a WAD", wad_bytes, ConversionStatus::Ok, "bank.op2:GENMIDI", ""},
      {"a lump cut short", cut, ConversionStatus::Corrupted, "bank.op2",
       "ERROR : bank.op2 is corrupted: the bank is cut short (byte 500)."},
      {"a WAD whose lump is cut short", damaged_lump_wad, ConversionStatus::Corrupted,
       "bank.op2:GENMIDI",
       "ERROR : bank.op2:GENMIDI is corrupted: the bank is cut short (byte 512)."},
      {"a damaged WAD", outside, ConversionStatus::Corrupted, "bank.op2",
       "ERROR : bank.op2 is corrupted: the directory lies outside the file (byte 8)."},
      {"a WAD without GENMIDI", WadBuilder{}.lump("D_A", {1}).build(), ConversionStatus::NoBank,
       "bank.op2", "ERROR : bank.op2" + none},
      {"a score", MusBuilder{}.end().build(), ConversionStatus::NoBank, "bank.op2",
       "ERROR : bank.op2" + none},
      {"nothing", {}, ConversionStatus::NoBank, "bank.op2", "ERROR : bank.op2" + none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BankSource source;
    const BankReading reading = read_bank_source("bank.op2", c.bytes, source);
    EXPECT_EQ(reading.status, c.status);
    EXPECT_EQ(source.label, c.label);
    if (reading.ok()) {
      // The lump's own bytes, within those given: the WAD is not read again for each song.
      EXPECT_EQ(Bytes(source.bytes.begin(), source.bytes.end()), lump);
      EXPECT_GE(source.bytes.data(), c.bytes.data());
      EXPECT_LE(source.bytes.data() + source.bytes.size(), c.bytes.data() + c.bytes.size());
      continue;
    }
    EXPECT_TRUE(source.bytes.empty());
    Report report;
    say_bank_failure(report, source, reading);
    EXPECT_EQ(texts(report), std::vector<std::string>{c.line});
    EXPECT_TRUE(report.failed);
  }
}

TEST(BankChoice, AWadsSongsPlayWithItsOwnBankThatReadsElseTheRuns) {
  const Bytes run_lump = GenmidiBuilder{}.build();
  RunSettings settings;
  settings.bank = {run_lump, "given.op2"};
  settings.many = OutputFormat::wav;
  GenmidiBuilder other;
  other.instruments[0].fixed_note = 40;
  const Bytes own_lump = other.build();
  Bytes cut = own_lump;
  cut.resize(11000);
  const struct {
    const char* name;
    Bytes wad;
    bool own;
  } cases[] = {
      {"its own", WadBuilder{}.lump("D_A", {1}).lump("GENMIDI", own_lump).build(), true},
      {"none", WadBuilder{}.lump("D_A", {1}).build(), false},
      {"a damaged one", WadBuilder{}.lump("D_A", {1}).lump("GENMIDI", cut).build(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool own = !c.own;
    const BankSource bank = bank_of_wad(c.wad, "game.wad", settings, own);
    EXPECT_EQ(own, c.own);
    EXPECT_EQ(Bytes(bank.bytes.begin(), bank.bytes.end()), c.own ? own_lump : run_lump);
    EXPECT_EQ(bank.label, c.own ? "game.wad:GENMIDI" : "given.op2");
    // A WAD on its own says its bank; one in a folder only its own, the folder having said the
    // run's.
    for (const bool in_folder : {false, true}) {
      Report report;
      const RunSettings songs = wad_render_settings(c.wad, "game.wad", settings, in_folder, report);
      EXPECT_EQ(songs.bank.label, bank.label);
      const std::vector<std::string> expected = {
          "The songs of game.wad play with the instruments "
          "of " +
          bank.label + "."};
      EXPECT_EQ(texts(report), in_folder && !c.own ? std::vector<std::string>{} : expected);
    }
  }
  // Without a render, or quiet, no bank is said.
  Report report;
  RunSettings midi = settings;
  midi.many = OutputFormat::midi;
  say_songs_bank(report, "game.wad", settings.bank, midi);
  RunSettings quiet = settings;
  quiet.quiet = true;
  say_songs_bank(report, "game.wad", settings.bank, quiet);
  say_songs_bank(report, "game.wad", {}, settings);  // no bank at all: each render says so
  EXPECT_TRUE(report.lines.empty());
}

}  // namespace
}  // namespace brelvane::test
