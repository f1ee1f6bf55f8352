// MIDI files into MUS scores, and WADs whose MIDI music becomes MUS scores, through the binary:
// the report, the options that do not apply, errors with their offsets, and the care for the
// output.
// Tests: run/mus_report.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "support/midi_builder.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"
#include "support/test_files.hpp"
#include "support/wad_builder.hpp"

namespace brelvane::test {
namespace {

namespace fs = std::filesystem;

// Two channels at 70 ticks per quarter note (one MIDI tick per MUS tick), with events a score
// has no place for: a controller MUS lacks, SysEx, a text event.
MidiBytes song() {
  // Every event starts with its delta, so the note on channel 0 sounds from tick 0 to tick 150 (10
  // + 5 + 3 + 132) and the track ends at tick 280. No tempo event is present, so MIDI's default of
  // 120 quarter notes a minute holds: 140 ticks a second, 280 ticks in 2 seconds, the playing time
  // the report test expects.
  MidiTrackBuilder track;
  track.meta(0, 0x01, {'h', 'i'}).program(0, 0, 30).on(0, 0, 60, 100);
  track.controller(10, 0, 32, 1).controller(0, 0, 32, 2).controller(0, 0, 100, 0);
  track.on(5, 9, 36, 90).sysex(3, {0x7E, 0x7F, 0xF7}).off(132, 0, 60).off(0, 9, 36).end(130);
  MidiBuilder file;
  file.format = 0;
  file.division = 70;
  return file.track(track).build();
}

// Each test gets its own directory holding only song.mid; song.mus does not exist until the
// program or the test writes it. Tests that replace the input overwrite the file at mid.
class ToMus : public ::testing::Test {
 protected:
  // Must stay declared before the two paths: members are initialized in declaration order, and
  // both paths are built from dir.
  TempDir dir;
  std::string mid = (dir / "song.mid").string();
  std::string mus = (dir / "song.mus").string();

  void SetUp() override { write_file(mid, song()); }
};

TEST_F(ToMus, ConvertsAndReportsWhatWasDropped) {
  const RunResult run = run_brelvane({mid, mus});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  // The library's own conversion of the same bytes is the reference, so this checks that the
  // program adds nothing and picks the same defaults; it does not check the score's content.
  EXPECT_EQ(read_file(mus), convert_midi(song()).bytes);
  // The whole output is compared, so the order of the lines counts too. The end of the track is
  // not among the dropped events: the one meta event is the text.
  const std::string expected = expected_banner() + mid + " (" + std::to_string(song().size()) +
                               " bytes) is a MIDI file of format 0 with 1 track, 70 ticks per "
                               "quarter note.\n"
                               "Converting...done !\n"
                               "Playing time : 0'02''.\n"
                               "Dropped : 3 controller changes (2 of controller 32, 1 of "
                               "controller 100), 1 SysEx message, 1 meta event.\n"
                               "Writing...done !\n" +
                               mid + " converted successfully.\n" + mus +
                               " written : " + std::to_string(read_file(mus).size()) + " bytes.\n";
  EXPECT_EQ(run.out, expected);
  // The score plays: it converts back into MIDI without a warning.
  const RunResult back = run_brelvane({mus, (dir / "back.mid").string(), "-nodisp"});
  EXPECT_EQ(back.exit_code, 0);
  EXPECT_EQ(back.out, "");
}

// A song whose channel 0 bends over 12 semitones: of its bends 8192, 9000 and 9557 lie within
// the score's 2 semitones, 9558 and 0 beyond; its loop starts at tick 480 (70 ticks per quarter
// note: a MUS tick each, 3.4 seconds).
MidiBytes bending_song(bool loop_mark) {
  MidiTrackBuilder track;
  // Controllers 101 and 100 at 0 select MIDI's pitch-bend range and controller 6 sets it, here to
  // 12 semitones. The report lists none of the three as dropped, whereas the lone controller 100
  // in song() is.
  track.controller(0, 0, 101, 0).controller(0, 0, 100, 0).controller(0, 0, 6, 12);
  // A bend is its distance from 8192 times 12 / 8192 semitones: 9557 gives 1365 * 12 / 8192 =
  // 1.9995, just inside the limit of 2, and 9558 gives 2.001, just outside. Bend 0 is 12 semitones
  // down, so both directions get clipped.
  track.on(0, 0, 60, 100).bend(10, 0, 9000).bend(10, 0, 9557).bend(10, 0, 9558).bend(10, 0, 0);
  track.bend(10, 0, 8192);
  // The five bends end at tick 50, so a delta of 430 puts the marker at tick 480. The note's
  // release 100 ticks later makes 580 ticks, or 4.1 seconds, hence the playing time of 0'04''.
  if (loop_mark) track.meta(430, 0x06, {'l', 'o', 'o', 'p', 'S', 't', 'a', 'r', 't'});
  track.off(100, 0, 60).end();
  MidiBuilder file;
  file.format = 0;
  file.division = 70;
  return file.track(track).build();
}

TEST_F(ToMus, ReportsTheBendsScaledAndClippedAndALoopThatStartsLater) {
  write_file(mid, bending_song(true));
  const RunResult run = run_brelvane({mid, mus});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  // All 5 bends count as scaled, the centred 8192 and the two clipped ones included. The dropped
  // meta event is the loop marker itself, which is reported both there and in the warning.
  const std::string expected = expected_banner() + mid + " (" +
                               std::to_string(bending_song(true).size()) +
                               " bytes) is a MIDI file of format 0 with 1 track, 70 ticks per "
                               "quarter note.\n"
                               "Converting...done !\n"
                               "Playing time : 0'04''.\n"
                               "Dropped : 1 meta event.\n"
                               "Pitch-bend range of the MIDI file applied to 5 bends.\n"
                               "WARNING : Clipped 2 bends that went past the score's 2 semitones "
                               "up or down.\n"
                               "WARNING : " +
                               mid +
                               " marks a loop from MUS tick 480 (0'03''); the engines loop the "
                               "whole song, so the loop will start at the beginning.\n"
                               "Writing...done !\n" +
                               mid + " converted successfully.\n" + mus +
                               " written : " + std::to_string(read_file(mus).size()) + " bytes.\n";
  EXPECT_EQ(run.out, expected);
  // Quiet, the warnings alone.
  const RunResult quiet = run_brelvane({mid, mus, "-nodisp"});
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.out,
            "WARNING : Clipped 2 bends that went past the score's 2 semitones up or down.\n"
            "WARNING : " +
                mid +
                " marks a loop from MUS tick 480 (0'03''); the engines loop the whole song, so "
                "the loop will start at the beginning.\n");
  // Without the loop mark, and with one bend scaled: no plural, no loop line.
  MidiTrackBuilder one;
  one.controller(0, 0, 101, 0).controller(0, 0, 100, 0).controller(0, 0, 6, 12);
  // Bend 8300 is 108 * 12 / 8192 = 0.16 semitones, well within the score's range, so it is scaled
  // without being clipped.
  one.on(0, 0, 60, 100).bend(10, 0, 8300).off(10, 0, 60).end();
  MidiBuilder file;
  file.division = 70;
  write_file(mid, file.track(one).build());
  const RunResult single = run_brelvane({mid, mus});
  EXPECT_NE(single.out.find("Pitch-bend range of the MIDI file applied to 1 bend.\n"),
            std::string::npos)
      << single.out;
  EXPECT_EQ(single.out.find("WARNING"), std::string::npos) << single.out;
  // With no warning to give, a quiet run prints nothing at all.
  EXPECT_EQ(run_brelvane({mid, mus, "-nodisp"}).out, "");
}

TEST_F(ToMus, DroppedLineListsEveryControllerHoweverMany) {
  // Thirty controllers MUS has no place for, each once: the line is longer than any fixed buffer
  // a message would be formatted into.
  MidiTrackBuilder track;
  track.on(0, 0, 60, 100);
  std::string listed;
  for (unsigned number = 102; number < 132; ++number) {
    // Numbers 120 to 127 are channel mode messages in MIDI, so the count jumps from 119 to 20: 18
    // controllers, then 12 more, 30 in all.
    const unsigned controller = number < 120 ? number : number - 100;  // 102..119, then 20..31
    track.controller(1, 0, static_cast<std::uint8_t>(controller), 1);
  }
  // The expected list starts with 20 to 31 although the track sends them last: the report sorts by
  // controller number, not by order of appearance.
  for (unsigned controller = 20; controller < 32; ++controller) {
    listed += "1 of controller " + std::to_string(controller) + ", ";
  }
  for (unsigned controller = 102; controller < 120; ++controller) {
    listed += "1 of controller " + std::to_string(controller) + ", ";
  }
  // Cuts the separator left after the last entry, since the report closes the list with a
  // parenthesis.
  listed.resize(listed.size() - 2);
  track.off(10, 0, 60).end(0);
  MidiBuilder file;
  file.format = 0;
  write_file(mid, file.track(track).build());

  const RunResult run = run_brelvane({mid, mus});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("Dropped : 30 controller changes (" + listed + ").\n"), std::string::npos)
      << run.out;
}

TEST_F(ToMus, TickRateIsTheOnlyConversionOption) {
  // The library gets the same rate as the command line, so equal bytes show that the option
  // reaches the conversion.
  ConversionOptions seventy;
  seventy.tick_rate = 70;
  const RunResult run = run_brelvane({mid, mus, "-rate", "70", "-nodisp"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read_file(mus), convert_midi(song(), seventy).bytes);
  // A rate whose tempo a MIDI file could not hold is fine for a MUS output.
  EXPECT_EQ(run_brelvane({mid, mus, "-rate", "1", "-nodisp"}).exit_code, 0);

  // Known content in the output file makes a write by a refused run visible; the check after the
  // loop covers all five runs at once.
  write_file(mus, {'o', 'l', 'd'});
  // The first element has to spell out its type: the element type of the list is deduced from it,
  // and the bare braced lists after it offer none.
  for (const std::vector<std::string>& options : {std::vector<std::string>{"-size", "128"},
                                                  {"-t", "96"},
                                                  {"-nocomp"},
                                                  {"-loop"},
                                                  {"-type0"}}) {
    SCOPED_TRACE(options[0]);
    std::vector<std::string> args = {mid, mus, "-nodisp"};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult refused = run_brelvane(args);
    EXPECT_EQ(refused.exit_code, 1);
    // The message names the option alone, without its value: "-size", not "-size 128".
    EXPECT_EQ(refused.out, "ERROR : Option " + options[0] + " does not apply to a MIDI input.\n");
  }
  EXPECT_EQ(read_file(mus), (Bytes{'o', 'l', 'd'}));
}

TEST_F(ToMus, BadMidiFilesAreRefusedWithWhereAndWhyAndNothingIsWritten) {
  MidiBuilder patterns;
  patterns.format = 2;
  MidiTrackBuilder note;
  note.on(0, 0, 60, 100).end(10);
  patterns.track(note);
  Bytes cut = song();
  // The track's declared length is unchanged, so it now points 5 bytes past the end. The error
  // gives byte 18, where that length stands: 14 bytes of header chunk, then 4 of track identifier.
  cut.resize(cut.size() - 5);
  MidiBuilder long_song;
  long_song.division = 70;
  MidiTrackBuilder many;
  // A channel returns every 15 notes with its velocity moved by 15 modulo 120, so no note repeats
  // the volume before it and none can leave out its volume byte. Event, note, volume and delay
  // make 4 bytes a note, about 68000 for 17000 notes, past the limit of 65535.
  for (int i = 0; i < 17000; ++i) many.on(1, i % 15, 40 + i % 40, 1 + i % 120);
  long_song.track(many.end());
  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;
  };
  const Case cases[] = {
      {"cut short", cut, " is corrupted: track chunk runs past the end of the file (byte 18).\n"},
      {"format 2", patterns.build(),
       " is a MIDI file of format 2 (independent patterns), which a MUS score cannot hold.\n"},
      {"too long", long_song.build(), " would need "},
  };
  write_file(mus, {'o', 'l', 'd'});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(mid, c.bytes);
    const RunResult run = run_brelvane({mid, mus, "-nodisp"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.out.starts_with("ERROR : " + mid + c.message)) << run.out;
    EXPECT_EQ(read_file(mus), (Bytes{'o', 'l', 'd'}));
    // The exact directory listing also catches a temporary file left behind by a failed run.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"song.mid", "song.mus"}));
  }
  // Relies on the input file still holding the last case, so the song that is too long must stay
  // at the end of the table.
  EXPECT_TRUE(run_brelvane({mid, mus, "-nodisp"})
                  .out.ends_with("bytes of MUS events; a MUS score holds at most 65535.\n"));
}

TEST_F(ToMus, NoOverwriteAndStandardStreamsWorkAsForScores) {
  write_file(mus, {'o', 'l', 'd'});
  const RunResult kept = run_brelvane({mid, mus, "-noow"});
  // Keeping an existing file is not an error: the exit code stays 0 and the message alone tells
  // that nothing was written.
  EXPECT_EQ(kept.exit_code, 0);
  EXPECT_TRUE(kept.out.ends_with("brelvane: file " + mus + " exists, not removed.\n"));
  EXPECT_EQ(read_file(mus), (Bytes{'o', 'l', 'd'}));

  const RunResult piped = run_brelvane(
      {"-", "-", "-nodisp"}, {.standard_output = StandardOutput::pipe, .standard_input = song()});
  EXPECT_EQ(piped.exit_code, 0);
  // The captured output has to be the score and nothing else, so a single byte of report mixed
  // into it would fail here.
  EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), convert_midi(song()).bytes);
}

// A WAD with two MIDI lumps among other lumps.
WadBuilder midi_wad() {
  MusBuilder score;
  score.play(0, 60).delay(10).release(0, 60).end();
  WadBuilder wad;
  wad.identification = "IWAD";
  // The tests below rely on this order: the MIDI lumps are at indexes 0 and 3, and D_MUS, already
  // a score, must pass through unchanged. The IWAD identification is set so that a test can see it
  // kept.
  wad.lump("D_ONE", song()).lump("PLAYPAL", Bytes(768, 3)).lump("D_MUS", score.build());
  wad.lump("D_TWO", small_midi(64));
  return wad;
}

TEST_F(ToMus, WadIsRewrittenWithMusScoresForItsMidiMusic) {
  const Bytes original = midi_wad().build();
  write_file(dir / "in.wad", original);
  const RunResult run = run_brelvane({(dir / "in.wad").string(), (dir / "OUT.WAD").string()});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const Bytes rewritten = read_file(dir / "OUT.WAD");
  const std::vector<ReadLump> before = read_lumps(original);
  const std::vector<ReadLump> after = read_lumps(rewritten);
  // Fatal on purpose: the loop below indexes the new lumps by the old count.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(std::string(rewritten.begin(), rewritten.begin() + 4), "IWAD");
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].name, before[i].name);
    const bool midi = i == 0 || i == 3;
    EXPECT_EQ(after[i].data, midi ? convert_midi(before[i].data).bytes : before[i].data) << i;
  }
  EXPECT_NE(run.out.find((dir / "in.wad").string() + ":D_ONE converted successfully : " +
                         std::to_string(after[0].data.size()) + " bytes of MUS.\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with((dir / "OUT.WAD").string() +
                                " written : " + std::to_string(rewritten.size()) + " bytes.\n"));
}

// Input and output are one path, so the new WAD must be complete although it replaces the file it
// was made from. The last lump is checked because it lies behind all the data whose size changed,
// and the listing shows that no helper file remains.
TEST_F(ToMus, WadMayBeRewrittenInPlace) {
  write_file(dir / "game.wad", midi_wad().build());
  const RunResult run =
      run_brelvane({(dir / "game.wad").string(), (dir / "game.wad").string(), "-nodisp"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  const std::vector<ReadLump> lumps = read_lumps(read_file(dir / "game.wad"));
  ASSERT_EQ(lumps.size(), 4u);
  EXPECT_EQ(lumps[3].data, convert_midi(small_midi(64)).bytes);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"game.wad", "song.mid"}));
}

TEST_F(ToMus, WadWithAMidiLumpThatCannotBeConvertedIsNotWritten) {
  WadBuilder wad = midi_wad();
  Bytes broken = song();
  // Thirty bytes keep the 14-byte header chunk and the 8-byte track header, with only 8 bytes of
  // events behind them.
  broken.resize(30);
  wad.lump("D_BAD", broken);
  write_file(dir / "in.wad", wad.build());
  write_file(dir / "out.wad", {'o', 'l', 'd'});
  const RunResult run =
      run_brelvane({(dir / "in.wad").string(), (dir / "out.wad").string(), "-nodisp"});
  EXPECT_EQ(run.exit_code, 1);
  // The offset counts from the start of the lump, not of the WAD: byte 18 is again the track's
  // length. The lumps that do convert are not mentioned, and one bad lump is enough to keep the
  // whole WAD from being written.
  EXPECT_EQ(run.out, "ERROR : " + (dir / "in.wad").string() +
                         ":D_BAD is corrupted: track chunk runs past the end of the file "
                         "(byte 18).\nERROR : " +
                         (dir / "out.wad").string() +
                         " not written: 1 MIDI lump cannot be converted.\n");
  EXPECT_EQ(read_file(dir / "out.wad"), (Bytes{'o', 'l', 'd'}));
}

// The round trip through the program: a score to MIDI at 140 ticks per second, back to MUS,
// and to MIDI again gives the first MIDI file byte for byte.
TEST_F(ToMus, ScoreComesBackByteForByteThroughTheProgram) {
  MusBuilder score;
  score.primary_channels = 2;
  // Instrument 136 stands for percussion key 36, played on channel 15: MUS numbers percussion
  // instruments as the key plus 100. Instrument 30 is the one that channel 1 selects through
  // controller 0.
  score.instruments = {0, 30, 136};
  score.controller(1, 0, 30).play(0, 60, 100).play(15, 36, 90).delay(20).pitch_wheel(1, 200);
  score.play(1, 64, 80).controller(0, 3, 90).delay(33).release(0, 60).release(15, 36);
  score.system(1, 11).delay(140).release(1, 64).end();
  write_file(dir / "a.mus", score.build());
  // Each step reads the file the step before it wrote. The way back to MUS passes no rate and
  // relies on the default, which, as song() shows, is also 140 ticks a second; another rate there
  // would shift the delays.
  const std::vector<std::vector<std::string>> steps = {
      {(dir / "a.mus").string(), (dir / "a.mid").string(), "-rate", "140", "-nodisp"},
      {(dir / "a.mid").string(), (dir / "b.mus").string(), "-nodisp"},
      {(dir / "b.mus").string(), (dir / "b.mid").string(), "-rate", "140", "-nodisp"},
  };
  for (const std::vector<std::string>& step : steps) {
    // Stops at the first failing step, since the later ones would have no input to read.
    ASSERT_EQ(run_brelvane(step).exit_code, 0) << step[0];
  }
  // The two MIDI files are compared rather than the two scores, so b.mus may encode the same music
  // in other bytes than a.mus.
  EXPECT_EQ(read_file(dir / "b.mid"), read_file(dir / "a.mid"));
}

}  // namespace
}  // namespace brelvane::test
