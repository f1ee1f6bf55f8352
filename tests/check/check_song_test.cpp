// The check of songs: for composed scores, MIDI files and WADs, the findings (kind, tick,
// figures) that what the original engines would do with them calls for, worked out from the
// formats in each case; through the binary, its lines and exit status; and the Freedoom WADs,
// whose findings the test prints.
// Tests: check/score_facts.cpp, cli/check_run.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "support/game_data.hpp"
#include "support/genmidi_builder.hpp"
#include "support/midi_builder.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"
#include "support/test_files.hpp"
#include "support/wad_builder.hpp"

namespace brelvane::test {
namespace {

namespace fs = std::filesystem;

// A score that is sound in every way: the header lists what it plays (program 5 on channel 0,
// the bass drum, note 36, as instrument 136).
MusBuilder clean_score() {
  MusBuilder score;
  score.instruments = {5, 136};
  score.controller(0, 0, 5).play(0, 60, 100).play(15, 36, 90).delay(70);
  score.release(0, 60).release(15, 36).delay(70);
  return score;
}

// `count` notes struck together on channel 0 at tick 140, held for a second.
MusBuilder chord(int count) {
  MusBuilder score;
  score.instruments = {0};
  score.play(0, 30).delay(140);
  score.release(0, 30);
  for (int note = 40; note < 40 + count; ++note) score.play(0, note, 100);
  score.delay(140);
  for (int note = 40; note < 40 + count; ++note) score.release(0, note);
  return score;
}

struct Expected {
  CheckKind kind;
  std::uint32_t tick = 0;
  std::uint64_t count = 0;
  std::uint64_t limit = 0;
  std::uint64_t cut = 0;
};

void expect_findings(const SongCheck& check, const std::vector<Expected>& expected) {
  ASSERT_EQ(check.findings.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const CheckFinding& finding = check.findings[i];
    EXPECT_EQ(finding.kind, expected[i].kind);
    EXPECT_EQ(finding.tick, expected[i].tick);
    EXPECT_EQ(finding.count, expected[i].count);
    EXPECT_EQ(finding.limit, expected[i].limit);
    EXPECT_EQ(finding.cut, expected[i].cut);
  }
}

struct ScoreCase {
  const char* name;
  Bytes score;
  std::vector<Expected> expected;
};

std::vector<ScoreCase> score_cases() {
  std::vector<ScoreCase> cases;
  cases.push_back({"a sound score", clean_score().end().build(), {}});
  {
    MusBuilder score = clean_score();
    score.play(0, 62, 200).delay(10).controller(0, 3, 130).controller(0, 3, 127).delay(5);
    // A velocity at tick 140, and one volume change above 127 at tick 150.
    cases.push_back(
        {"volumes above 127", score.end().build(), {{CheckKind::loud_values, 140, 2, 127}}});
  }
  {
    MusBuilder score = clean_score();
    score.score_length = 7;
    Bytes bytes = score.end().build();
    // The events run from the header's start offset to the end.
    const std::size_t start = std::size_t{bytes[6]} | std::size_t{bytes[7]} << 8;
    cases.push_back({"a header whose length is wrong",
                     bytes,
                     {{CheckKind::length_mismatch, 0, bytes.size() - start, 7}}});
  }
  {
    MusBuilder score = clean_score();
    score.instruments = {136, 7, 7};
    // Program 5 plays from tick 0; 7 is listed (twice) and never plays.
    cases.push_back(
        {"an instrument missing from the list, one listed and never played",
         score.end().build(),
         {{CheckKind::instrument_missing, 0, 5}, {CheckKind::instrument_unused, 0, 7}}});
  }
  {
    MusBuilder score = clean_score();
    score.instruments = {136};
    score.play(0, 62, 100).delay(140).release(0, 62).delay(1);
    // Program 5 plays at tick 0 and again at tick 140: the finding says when it first plays.
    cases.push_back({"an instrument missing from the list that plays twice",
                     score.end().build(),
                     {{CheckKind::instrument_missing, 0, 5}}});
  }
  {
    MusBuilder score = clean_score();
    score.instruments = {5, 136, 9};
    // Only worth knowing: it still plays as written.
    cases.push_back({"an instrument listed and never played",
                     score.end().build(),
                     {{CheckKind::instrument_unused, 0, 9}}});
  }
  {
    MusBuilder score;
    score.instruments = {0};
    // A melodic channel plays instrument 0 until told otherwise; the snare (38) and a note of
    // program 200 (played as 127) come later.
    score.play(1, 60, 90).delay(70).release(1, 60).play(15, 38).delay(7);
    score.controller(1, 0, 200).play(1, 61).delay(3);
    cases.push_back(
        {"percussion and a program above 127",
         score.end().build(),
         {{CheckKind::instrument_missing, 70, 138}, {CheckKind::instrument_missing, 77, 127}}});
  }
  // 10 notes at once at tick 140 (the note at tick 0 is released at the same tick, before
  // them): above the OPL2's 9 voices, within the OPL3's 18; one of the ten is cut on the OPL2.
  cases.push_back(
      {"ten notes at once", chord(10).end().build(), {{CheckKind::voices_opl2, 140, 10, 9, 1}}});
  cases.push_back(
      {"nineteen notes at once",
       chord(19).end().build(),
       {{CheckKind::voices_opl2, 140, 10, 9, 10}, {CheckKind::voices_opl3, 140, 19, 18, 1}}});
  return cases;
}

// Which findings mean the engines cannot play the song at all, which only that it sounds
// different, and which are only worth knowing.
TEST(CheckSong, EachKindOfFindingFailsDiffersOrIsNoted) {
  const std::vector<CheckKind> failing = {CheckKind::midi_format0, CheckKind::score_too_long,
                                          CheckKind::sysex, CheckKind::unplayable};
  const std::vector<CheckKind> noted = {CheckKind::midi_song, CheckKind::instrument_unused};
  for (int value = 1; value <= 13; ++value) {
    const auto kind = static_cast<CheckKind>(value);
    SCOPED_TRACE(value);
    const bool fails = std::find(failing.begin(), failing.end(), kind) != failing.end();
    const bool is_noted = std::find(noted.begin(), noted.end(), kind) != noted.end();
    EXPECT_EQ(check_finding_fails(kind), fails);
    EXPECT_EQ(check_finding_matters(kind), !is_noted);
  }
}

TEST(CheckSong, ScoresGiveTheFindingsTheirBytesCallFor) {
  for (const ScoreCase& c : score_cases()) {
    SCOPED_TRACE(c.name);
    const SongCheck check = check_song(c.score, {});
    EXPECT_EQ(check.status, ConversionStatus::Ok);
    EXPECT_EQ(check.kind, InputKind::Mus);
    EXPECT_TRUE(check.bank);  // no bank given: the built-in one
    EXPECT_EQ(check.tick_rate, 140u);
    expect_findings(check, c.expected);
    const bool matters = std::any_of(c.expected.begin(), c.expected.end(), [](const Expected& e) {
      return e.kind != CheckKind::instrument_unused;
    });
    EXPECT_EQ(check.plays_as_written(), !matters);
  }
}

TEST(CheckSong, ADoubleVoiceInstrumentOfTheBankTakesTwoVoices) {
  GenmidiBuilder bank;
  bank.instruments[0].flags = 0x0004;  // double voice
  // Five notes of a double-voice instrument need 10 voices.
  const SongCheck doubled = check_song(chord(5).end().build(), bank.build());
  EXPECT_TRUE(doubled.bank);
  ASSERT_EQ(doubled.findings.size(), 1u);
  EXPECT_EQ(doubled.findings[0].kind, CheckKind::voices_opl2);
  EXPECT_EQ(doubled.findings[0].count, 5u);  // notes sounding
  // A double-voice note that loses its second voice goes on: no note is cut.
  EXPECT_EQ(doubled.findings[0].cut, 0u);
  // Without the bank every instrument is one voice.
  EXPECT_TRUE(check_song(chord(5).end().build(), {}).findings.empty());
  // With a WAD that holds the bank, the same.
  WadBuilder wad;
  wad.lump("GENMIDI", bank.build());
  EXPECT_EQ(check_song(chord(5).end().build(), wad.build()).findings.size(), 1u);
}

TEST(CheckSong, TheTickRateTimesTheFindings) {
  // Any rate times a score, even one whose MIDI tempo would not fit the default division.
  for (const std::uint32_t rate : {70u, 2u}) {
    ConversionOptions options;
    options.tick_rate = rate;
    const SongCheck check = check_song(chord(10).end().build(), {}, options);
    EXPECT_EQ(check.status, ConversionStatus::Ok);
    EXPECT_EQ(check.tick_rate, rate);
    EXPECT_EQ(check.elapsed_ticks, 280u);
  }
}

MidiBytes midi_of(int format, const std::vector<MidiTrackBuilder>& tracks) {
  MidiBuilder file;
  file.format = static_cast<std::uint16_t>(format);
  for (const MidiTrackBuilder& track : tracks) file.track(track);
  return file.build();
}

TEST(CheckSong, MidiFilesGiveTheirFindings) {
  MidiTrackBuilder plain;
  plain.on(0, 0, 60, 100).off(96, 0, 60).end();
  MidiTrackBuilder busy;
  busy.sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).key_pressure(0, 0, 60, 30);
  busy.controller(0, 0, 71, 20).on(0, 0, 60, 100).channel_pressure(10, 0, 50).off(86, 0, 60).end();

  // A bend range of 12 semitones, then a bend 6 semitones up (beyond the score's 2) and one of
  // 1 semitone (within them).
  MidiTrackBuilder wide;
  wide.controller(0, 0, 101, 0).controller(0, 0, 100, 0).controller(0, 0, 6, 12);
  wide.on(0, 0, 60, 100).bend(10, 0, 8192 + 4096).bend(10, 0, 8192 + 683).off(76, 0, 60).end();

  struct Case {
    const char* name;
    MidiBytes midi;
    bool in_wad;
    std::vector<Expected> expected;
  };
  const std::vector<Case> cases = {
      {"format 1, on its own", midi_of(1, {plain}), false, {{CheckKind::midi_song, 0, 0}}},
      {"format 1, in a WAD", midi_of(1, {plain}), true, {{CheckKind::midi_song, 0, 1}}},
      {"format 0",
       midi_of(0, {plain}),
       true,
       {{CheckKind::midi_format0}, {CheckKind::midi_song, 0, 1}}},
      // A SysEx message; key pressure, channel pressure and controller 71, which a score
      // cannot hold.
      {"events a score cannot hold",
       midi_of(1, {busy}),
       true,
       {{CheckKind::midi_song, 0, 1}, {CheckKind::sysex, 0, 1}, {CheckKind::dropped_events, 0, 3}}},
      // The controllers that set the range are no events left out.
      {"bends beyond the score's range",
       midi_of(1, {wide}),
       false,
       {{CheckKind::midi_song, 0, 0}, {CheckKind::bends_clipped, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SongCheck check = check_song(c.midi, {}, {}, c.in_wad);
    EXPECT_EQ(check.kind, InputKind::Midi);
    EXPECT_EQ(check.status, ConversionStatus::Ok);
    expect_findings(check, c.expected);
    // Only a MIDI song as such is worth knowing and no more: every other finding of these
    // changes what the engines play.
    const bool matters = std::any_of(c.expected.begin(), c.expected.end(), [](const Expected& e) {
      return e.kind != CheckKind::midi_song;
    });
    EXPECT_EQ(check.plays_as_written(), !matters);
  }
}

TEST(CheckSong, ASongThatCannotBePlayedSaysWhy) {
  // 30,000 events of at least 2 bytes and a delay: more than 65,535 bytes of MUS events.
  MidiTrackBuilder long_track;
  for (int i = 0; i < 15000; ++i) long_track.on(1, 0, 60 + i % 2, 100).off(1, 0, 60 + i % 2);
  long_track.end();
  const SongCheck too_long = check_song(midi_of(1, {long_track}), {});
  ASSERT_EQ(too_long.findings.size(), 1u);
  EXPECT_EQ(too_long.findings[0].kind, CheckKind::score_too_long);
  EXPECT_GT(too_long.findings[0].count, 65535u);
  EXPECT_EQ(too_long.findings[0].limit, 65535u);
  EXPECT_EQ(too_long.findings[0].count, convert_midi(midi_of(1, {long_track})).output_size);
  EXPECT_FALSE(too_long.plays_as_written());

  MusBuilder damaged;
  damaged.play(0, 60, 100).raw({0x50, 1}).delay(10);
  const Bytes bytes = damaged.end().build();
  const SongCheck broken = check_song(bytes, {});
  EXPECT_EQ(broken.status, ConversionStatus::Corrupted);
  EXPECT_EQ(broken.error_offset, convert_mus(bytes).error_offset);
  ASSERT_EQ(broken.findings.size(), 1u);
  EXPECT_EQ(broken.findings[0].kind, CheckKind::unplayable);
  EXPECT_EQ(check_song(Bytes{1, 2, 3, 4, 5}, {}).status, ConversionStatus::NotMus);
}

// A score whose one channel needs a MIDI track beyond the conversion's default 64 KB: the
// engines play scores, not MIDI files, so that limit is no finding.
Bytes score_of_long_track() {
  MusBuilder score;
  score.instruments = {0};
  score.play(0, 60, 100);
  // 29,990 wheel moves of 2 bytes in one group, each 3 bytes of a MIDI track (with its delta).
  for (int move = 0; move < 29990; ++move) score.pitch_wheel(0, 64 + move % 64);
  score.delay(140).release(0, 60).delay(1);
  return score.end().build();
}

TEST(CheckSong, AScoreIsJudgedAsTheEnginesPlayItNotByTheLimitsOfAMidiFile) {
  const Bytes score = score_of_long_track();
  ASSERT_GT(score.size(), 60000u);
  ASSERT_LT(score.size(), 65536u);
  ASSERT_EQ(convert_mus(score).status, ConversionStatus::TrackBufferFull);
  const SongCheck check = check_song(score, GenmidiBuilder{}.build());
  EXPECT_EQ(check.status, ConversionStatus::Ok);
  expect_findings(check, {});
  EXPECT_EQ(check.elapsed_ticks, 141u);
  EXPECT_TRUE(check.plays_as_written());

  TempDir dir;
  write_file(dir / "long.mus", score);
  const RunLimits in{.working_directory = dir.path.c_str()};
  const RunResult run = run_brelvane({"-check", "long.mus"}, in);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("long.mus plays as written.\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("cannot be played"), std::string::npos);
}

TEST(CheckSong, AWadsSongsAreCheckedWithItsOwnBank) {
  GenmidiBuilder bank;
  bank.instruments[0].flags = 0x0004;
  MidiTrackBuilder plain;
  plain.on(0, 0, 60, 100).off(96, 0, 60).end();
  WadBuilder wad;
  wad.lump("D_CHORD", chord(5).end().build()).lump("GENMIDI", bank.build());
  wad.lump("D_MIDI", midi_of(0, {plain}));
  const CheckedWad checked = check_wad(wad.build(), {});
  EXPECT_EQ(checked.status, ConversionStatus::Ok);
  EXPECT_TRUE(checked.own_bank);
  ASSERT_EQ(checked.songs.size(), 2u);
  EXPECT_EQ(checked.songs[0].name, "D_CHORD");
  const WadListing listing = list_wad_music(wad.build());
  EXPECT_EQ(checked.songs[1].offset, listing.music[1].offset);
  EXPECT_EQ(checked.songs[1].size, listing.music[1].size);
  expect_findings(checked.songs[0], {{CheckKind::voices_opl2, 140, 5, 9, 0}});
  EXPECT_EQ(checked.songs[1].name, "D_MIDI");
  expect_findings(checked.songs[1], {{CheckKind::midi_format0}, {CheckKind::midi_song, 0, 1}});

  // A WAD without a bank takes the one given.
  WadBuilder bare;
  bare.lump("D_CHORD", chord(5).end().build());
  const CheckedWad without = check_wad(bare.build(), bank.build());
  EXPECT_FALSE(without.own_bank);
  EXPECT_TRUE(without.songs[0].bank);
  EXPECT_EQ(without.songs[0].findings.size(), 1u);

  Bytes damaged = bare.build();
  damaged[4] = 0xFF;  // a lump count beyond the file
  damaged[7] = 0x7F;
  EXPECT_EQ(check_wad(damaged, {}).status, ConversionStatus::Corrupted);
}

// Through the binary: the lines, and the exit status that says whether every song plays as
// written.
TEST(CheckCommand, SaysEachFindingAndEachSongAndExitsOneWhenASongWouldNotPlayAsWritten) {
  TempDir dir;
  write_file(dir / "clean.mus", clean_score().end().build());
  MusBuilder loud = clean_score();
  loud.play(0, 62, 200).delay(10);
  write_file(dir / "loud.mus", loud.end().build());
  WadBuilder wad;
  wad.lump("D_CLEAN", clean_score().end().build()).lump("GENMIDI", GenmidiBuilder{}.build());
  write_file(dir / "game.wad", wad.build());
  write_file(dir / "notes.txt", Bytes{'h', 'i'});
  const RunLimits in{.working_directory = dir.path.c_str()};

  const RunResult clean = run_brelvane({"-check", "clean.mus", "game.wad", "-nodisp"}, in);
  EXPECT_EQ(clean.exit_code, 0) << clean.out;
  EXPECT_EQ(clean.out, "");

  const RunResult both = run_brelvane({"-check", "game.wad", "loud.mus", "-bank", "game.wad"}, in);
  EXPECT_EQ(both.exit_code, 1);
  const std::string expected =
      "Checking game.wad: 1 song, voices counted with its own instruments.\n"
      "game.wad:D_CLEAN plays as written.\n"
      "Checking loud.mus: 1 song, voices counted with the instruments of game.wad:GENMIDI.\n"
      "loud.mus: 1 note volume or volume change above 127, the first at 0'01'' (tick 140): "
      "the engines' volume tables end at 127.\n"
      "loud.mus would fail or sound different in the original engines (1 finding).\n"
      "2 songs checked: 1 as written, 1 would fail or sound different.\n";
  EXPECT_EQ(both.out, expected_banner() + expected);

  // A folder: its songs and WADs; other files are passed over.
  const RunResult folder = run_brelvane({"-check", ".", "-nodisp"}, in);
  EXPECT_EQ(folder.exit_code, 1);
  EXPECT_NE(folder.out.find("./loud.mus would fail"), std::string::npos) << folder.out;
  EXPECT_NE(folder.out.find("3 songs checked: 2 as written, 1 would fail"), std::string::npos);
  EXPECT_EQ(folder.out.find("notes.txt"), std::string::npos);

  // A file given that is no song is an error; options that do not apply are refused.
  const RunResult no_song = run_brelvane({"-check", "notes.txt", "-nodisp"}, in);
  EXPECT_EQ(no_song.exit_code, 1);
  EXPECT_EQ(no_song.out,
            "ERROR : notes.txt is not a MUS score, a MIDI file or a WAD.\n"
            "0 songs checked: 0 as written, 0 would fail or sound different; 1 input could not "
            "be checked.\n");
  const RunResult refused = run_brelvane({"-check", "clean.mus", "-t", "480", "-nodisp"}, in);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "ERROR : Option -t does not apply to -check.\n");
}

// A damaged WAD is named with what is wrong and where, in the conversion's own words.
TEST(CheckCommand, ADamagedWadSaysWhatAndWhereAsItsConversionDoes) {
  TempDir dir;
  WadBuilder wad;
  wad.lump("D_ONE", clean_score().end().build()).lump("D_TWO", clean_score().end().build());
  const std::size_t size = wad.build().size();
  struct Case {
    const char* what;
    std::size_t field;  // a field set to `value`, or none (the file cut to `value` bytes)
    std::uint32_t value;
  };
  constexpr std::size_t cut = 0;
  const Case cases[] = {
      {"the header is cut short", cut, 10},  // within the directory's offset, at byte 8
      {"the lump count is negative", 4, 0x80000000},
      {"the directory offset is negative", 8, 0xFFFFFFF0},
      {"the directory lies outside the file", 8, 0x00100000},
      {"the directory's size overflows", 4, 0x7FFFFFFF},
      {"the directory runs past the end of the file", 4, 3},
      {"a lump's offset is negative", wad.entry_offset(1), 0x80000000},
      {"a lump's size is negative", wad.entry_offset(1) + 4, 0xFFFFFFFF},
      {"a lump lies outside the file", wad.entry_offset(1), 0x00100000},
      {"a lump's size overflows", wad.entry_offset(1) + 4, 0x7FFFFFFF},
      {"a lump runs past the end of the file", wad.entry_offset(1) + 4,
       static_cast<std::uint32_t>(size)},
  };
  const RunLimits in{.working_directory = dir.path.c_str()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = wad.build();
    if (c.field == cut) {
      bytes.resize(c.value);
    } else {
      set_field(bytes, c.field, c.value);
    }
    write_file(dir / "w.wad", bytes);
    const RunResult check = run_brelvane({"-check", "w.wad", "-nodisp"}, in);
    EXPECT_EQ(check.exit_code, 1);
    const std::string line = "ERROR : w.wad is corrupted: " + std::string(c.what) + " (byte " +
                             std::to_string(c.field == cut ? 8 : c.field) + ").\n";
    EXPECT_EQ(check.out, line +
                             "0 songs checked: 0 as written, 0 would fail or sound different; "
                             "1 input could not be checked.\n");
    const RunResult conversion = run_brelvane({"w.wad", "out", "-nodisp"}, in);
    EXPECT_EQ(conversion.out, line);
  }
}

// Whatever could not be checked is counted: a file and a folder the user may not read, a file
// that is no song, a damaged WAD.
TEST(CheckCommand, TheSummaryCountsWhatCouldNotBeChecked) {
  TempDir dir;
  const fs::path music = dir / "music";
  fs::create_directories(music / "locked");
  write_file(music / "good.mus", clean_score().end().build());
  write_file(music / "locked.mus", clean_score().end().build());
  write_file(music / "locked" / "inner.mus", clean_score().end().build());
  write_file(dir / "notes.txt", Bytes{'h', 'i', '!', '!', '!'});
  write_file(dir / "cut.wad", bytes_of("PWAD\1\0"));
  fs::permissions(dir.path, fs::perms::all);
  fs::permissions(music, fs::perms::all);
  fs::permissions(dir / "notes.txt", fs::perms::all);
  fs::permissions(dir / "cut.wad", fs::perms::all);
  fs::permissions(music / "good.mus", fs::perms::all);
  fs::permissions(music / "locked.mus", fs::perms::none);
  fs::permissions(music / "locked", fs::perms::none);
  const RunLimits as_user{.unprivileged = true, .working_directory = dir.path.c_str()};

  write_file(dir / "bank.lmp", GenmidiBuilder{}.build());
  fs::permissions(dir / "bank.lmp", fs::perms::all);
  const RunResult run = run_brelvane({"-check", "music", "-bank", "bank.lmp"}, as_user);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, expected_banner() +
                         "Checking music/good.mus: 1 song, voices counted with the instruments "
                         "of bank.lmp.\n"
                         "music/good.mus plays as written.\n"
                         "ERROR : Can't open music/locked.mus for read.\n"
                         "ERROR : Can't open music/locked for read.\n"
                         "1 song checked: 1 as written, 0 would fail or sound different; 2 "
                         "inputs could not be checked.\n");

  const RunResult quiet =
      run_brelvane({"-check", "music", "notes.txt", "cut.wad", "-nodisp"}, as_user);
  EXPECT_EQ(quiet.exit_code, 1);
  EXPECT_EQ(quiet.out,
            "ERROR : Can't open music/locked.mus for read.\n"
            "ERROR : Can't open music/locked for read.\n"
            "ERROR : notes.txt is not a MUS score, a MIDI file or a WAD.\n"
            "ERROR : cut.wad is corrupted: the header is cut short (byte 4).\n"
            "1 song checked: 1 as written, 0 would fail or sound different; 4 inputs could not "
            "be checked.\n");
}

// An endless input is refused by its first bytes, as a conversion refuses it, and never read on:
// with little memory the run still says what is wrong.
TEST(CheckCommand, AnEndlessInputIsRefusedAtOnce) {
  const RunLimits small{.address_space = sanitizer_shadow ? 0 : 256L << 20};
  const RunResult run = run_brelvane({"-check", "/dev/zero", "-nodisp"}, small);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out,
            "ERROR : /dev/zero is not a MUS score, a MIDI file or a WAD.\n"
            "0 songs checked: 0 as written, 0 would fail or sound different; 1 input could not "
            "be checked.\n");
}

class FreedoomChecks : public ::testing::TestWithParam<const char*> {};

// The three Freedoom WADs: every song checked, its findings printed for the reader of the test.
TEST_P(FreedoomChecks, EverySongIsCheckedWithTheWadsBank) {
  const Bytes wad = load_game_wad(GetParam());
  if (wad.empty()) GTEST_SKIP() << GetParam() << " is not installed";
  const CheckedWad checked = check_wad(wad, {});
  ASSERT_EQ(checked.status, ConversionStatus::Ok);
  EXPECT_TRUE(checked.own_bank);
  EXPECT_GT(checked.songs.size(), 30u);
  for (const SongCheck& song : checked.songs) {
    EXPECT_EQ(song.status, ConversionStatus::Ok) << song.name;
    EXPECT_EQ(song.kind, InputKind::Midi);
    // Every song is a MIDI lump, and the engines convert it themselves.
    EXPECT_TRUE(std::any_of(song.findings.begin(), song.findings.end(),
                            [](const CheckFinding& finding) {
                              return finding.kind == CheckKind::midi_song && finding.count == 1;
                            }))
        << song.name;
  }
  const fs::path path = fs::path(game_data_folder) / GetParam();
  const RunResult run = run_brelvane({"-check", path.string(), "-nodisp"});
  EXPECT_EQ(run.exit_code, 1);
  std::cout << run.out;
}

INSTANTIATE_TEST_SUITE_P(GameData, FreedoomChecks, ::testing::ValuesIn(game_data_wads),
                         game_wad_test_name);

}  // namespace
}  // namespace brelvane::test
