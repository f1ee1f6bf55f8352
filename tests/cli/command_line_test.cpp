// The program as its users run it: arguments, messages, exit statuses and the files it leaves.
// Tests: cli/main.cpp, cli/run_command_line.cpp, cli/single_run.cpp, cli/console.cpp,
//   common/version.cpp, run/job.cpp.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/usage.hpp"
#include "convert/option_table.hpp"
#include "io/output_file.hpp"
#include "support/genmidi_builder.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"
#include "support/sound_tags.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {
namespace {

namespace fs = std::filesystem;

// The help text is spelled out here rather than taken from the program, so a changed option line
// has to be changed in both places. Only the banner in front comes from expected_banner(), and the
// result is compared whole, spaces and line ends included.
std::string usage() {
  return expected_banner() +
         "\n"
         "Syntax : BRELVANE musfile midifile [options]\n"
         "   Options are :\n"
         "     -noow     : Don't overwrite !\n"
         "     -nodisp   : Display nothing ! (except errors)\n"
         "     -nocomp   : Don't compress !\n"
         "     -size ### : Set the track buffer size to ### (in KB). Default = 64 KB\n"
         "     -t ###    : Ticks per quarter note. Default = 89\n"
         "     -rate ### : Score ticks per second; the tempo follows it. Default = none\n"
         "     -loop     : Keep the time after the last note (for looping music)\n"
         "     -type0    : Write a format 0 file (one track)\n"
         "     -init     : Set every channel up first (controllers reset, pitch-bend range 2)\n"
         "     -j ###    : Worker threads for a WAD or a folder. Default = one per core\n"
         "     -samplerate ###: WAV, FLAC sample rate. Default = 44100 (49716: the chip's own)\n"
         "     -opl2     : Render on an OPL2 (9 voices) instead of an OPL3 (18, mono)\n"
         "     -stereo   : Render on an OPL3 in stereo, its own mode (18 voices panned)\n"
         "     -bank FILE: Instruments of a render (a GENMIDI lump, or a WAD holding one)\n"
         "     -sf2 FILE : Render through a SoundFont (General MIDI) instead of the FM chip\n"
         "     -gm       : As -sf2 with Debian's General MIDI SoundFont (fluid-soundfont-gm)\n"
         "     -wav, -vgm, -flac, -opus, -vgz: A WAD's or a folder's songs as such files\n"
         "     -loops ###: Play the song ### times (1 to 100), then fade (-fade alone: 2)\n"
         "     -fade ### : Fade over ### seconds (0 to 600) after the loops (-loops alone: 10)\n"
         "     -bitrate ###: Opus bit rate in kbit/s (6 to 510). Default = 96\n"
         "     -replaygain, -noreplaygain: ReplayGain in FLAC and Opus files, or not\n"
         "     -title, -album, -artist TEXT: The tags of one song's sound file\n"
         "   Also : BRELVANE wadfile|musicdir outdir, midifile musfile, wadfile newfile.wad,\n"
         "          musfile|midifile song.wav|.flac|.opus|.vgm|.vgz (as an FM card plays it),\n"
         "          -check path... [-rate ###] [-bank FILE] (what the original engines would do)\n";
}

// One note on channel 0, 70 ticks later its release together with a hit on channel 15, the
// percussion channel of a MUS score, and 70 ticks more before that is released. Two channels and
// two delays are enough for options that change timing or encoding to show in the output.
MusBuilder small_score() {
  MusBuilder score;
  score.play(0, 60, 100).delay(70).release(0, 60).play(15, 36).delay(70).release(15, 36);
  return score.end();
}

// Put at an output path before a run. The bytes do not begin like a MIDI file, so finding them
// again afterwards proves that nothing was written there.
const Bytes old_contents = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};

// Each test gets a folder of its own holding only in.mus. The path of out.mid is merely named, so
// a test that needs an existing output writes it first.
class CommandLine : public ::testing::Test {
 protected:
  // Declared before the two paths because members are initialized in this order and both paths are
  // built from it.
  TempDir dir;
  std::string mus = (dir / "in.mus").string();
  std::string mid = (dir / "out.mid").string();

  void SetUp() override { write_file(mus, small_score().build()); }
};

TEST(Banner, IsTwoLinesNamingTheProgramBetweenRulesOf79) {
  // Without arguments the program prints its usage, which starts with the banner, so no input file
  // is needed here.
  const RunResult run = run_brelvane({});
  const std::string rule(79, '=');
  // A rule of 79 signs and its line end make 80 characters; the output must hold at least two such
  // lines before substr looks into it.
  ASSERT_GE(run.out.size(), 2 * 80u);
  EXPECT_EQ(run.out.substr(0, 80), rule + "\n");
  EXPECT_EQ(expected_banner().substr(0, 80), rule + "\n");
  for (const char* line : usage::banner_lines) {
    EXPECT_EQ(line[0], ' ');
  }
  EXPECT_NE(expected_banner().find("Brelvane " + std::string(version())), std::string::npos);
}

// No argument, a single path and a lone option all fall short of the two paths needed. The usage
// goes to standard output, not to standard error, and -nodisp does not silence it.
TEST(Usage, TooFewArgumentsPrintUsageAndExitOne) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"only.mus"}, {"-nodisp"}}) {
    const RunResult run = run_brelvane(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, usage());
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(CommandLine, ConvertsAndReportsTheSizeWritten) {
  const RunResult run = run_brelvane({mus, mid});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  const Bytes midi = read_file(mid);
  // The expected bytes come from the library converting the same score inside the test, so the
  // program must add nothing of its own to the file.
  EXPECT_EQ(midi, convert_mus(small_score().build()).bytes);
  // Only the end of the output is compared, since the banner and the progress lines come before
  // it. The size reported must be that of the file read back from disk.
  EXPECT_TRUE(run.out.ends_with(mus + " converted successfully.\n" + mid +
                                " (compressed) written : " + std::to_string(midi.size()) +
                                " bytes.\n"))
      << run.out;
  keep_for_reader(midi);
}

TEST_F(CommandLine, InProcessRunPrintsWhatTheBinaryPrints) {
  const RunResult binary = run_brelvane({mus, mid, "-t", "120", "-nocomp"});
  // Both runs write to the same path, so the first result has to be read before the second run
  // replaces it.
  const Bytes first = read_file(mid);
  const RunResult in_process = run_in_process({mus, mid, "-t", "120", "-nocomp"});
  EXPECT_EQ(binary.exit_code, in_process.exit_code);
  EXPECT_EQ(binary.out, in_process.out);
  EXPECT_EQ(read_file(mid), first);
}

// The file is still compared, so that silence cannot come from a run that did nothing.
TEST_F(CommandLine, QuietSuccessPrintsNothing) {
  const RunResult run = run_brelvane({mus, mid, "-nodisp"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(mid), convert_mus(small_score().build()).bytes);
}

TEST_F(CommandLine, OptionsChangeTheFile) {
  struct Case {
    std::vector<std::string> options;
    ConversionOptions library;
  };
  // Each starts from the library's defaults and changes only the fields its options stand for, so
  // an option that also altered something else would make the bytes differ.
  ConversionOptions nocomp, ticks, size, all;
  nocomp.running_status = false;
  ticks.ticks_per_quarter = 96;
  size.track_buffer_kb = 128;
  all.running_status = false;
  all.ticks_per_quarter = 240;
  all.tick_rate = 70;
  all.loop = true;
  all.format0 = true;
  // The value \" +96xyz\" must give the same file as 96: -t skips the space, accepts the sign and
  // stops at the x. The last case mixes five options in an order unlike that of the fields, and
  // its tempo, 240 * 1000000 / 70 or about 3428571 microseconds, still fits a MIDI file.
  const Case cases[] = {
      {{"-nocomp"}, nocomp},
      {{"-t", "96"}, ticks},
      {{"-t", " +96xyz"}, ticks},
      {{"-size", "128"}, size},
      {{"-type0", "-loop", "-rate", "70", "-t", "240", "-nocomp"}, all},
  };
  // Every case writes over the out.mid of the one before, which works because -noow is not given.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0]);
    std::vector<std::string> args = {mus, mid};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = run_brelvane(args);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const Bytes midi = read_file(mid);
    EXPECT_EQ(midi, convert_mus(small_score().build(), c.library).bytes);
    keep_for_reader(midi);
  }
}

// A song rendered into a WAV file (its chip on a thread of its own beside the resampler) is the
// file render_song makes, byte for byte: a long score and a short one, at two rates, with a loop.
TEST_F(CommandLine, SongsRenderIntoTheFileOfALibraryRender) {
  const std::string bank = (dir / "bank.lmp").string();
  // The bank is passed to the program by path and to render_song as bytes, so both sides play the
  // same instruments whatever is installed on the machine.
  write_file(bank, GenmidiBuilder().build());
  MusBuilder long_score;
  // Sixty rounds of 30 ticks make 1800 ticks, against 140 for the small score. The keys run
  // through 50 to 58 and 40 to 44, cycles of 9 and 5 that only line up again after 45 rounds, so
  // the music does not soon repeat itself.
  for (int i = 0; i < 60; ++i) {
    long_score.play(0, 50 + i % 9, 90).play(15, 40 + i % 5).delay(30).release(0, 50 + i % 9);
  }
  write_file(dir / "long.mus", long_score.end().build());
  const std::string wav = (dir / "song.wav").string();
  for (const char* score : {"in.mus", "long.mus"}) {
    for (const bool loop : {false, true}) {
      SCOPED_TRACE(std::string(score) + (loop ? ", loop" : ""));
      std::vector<std::string> args = {(dir / score).string(), wav, "-bank", bank, "-nodisp"};
      ConversionOptions options;
      // The loop and the other sample rate are switched on together, which gives four renders in
      // all: two scores, each with the defaults and with both changes.
      if (loop) {
        args.insert(args.end(), {"-loop", "-samplerate", "32000"});
        options.loop = true;
        options.sample_rate = 32000;
      }
      const RunResult run = run_brelvane(args);
      ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
      // Its title is the score's file's name.
      const std::string title = std::string(score).substr(0, std::string(score).size() - 4);
      // The library returns the whole file in memory; its status is asserted before the bytes are
      // compared, so a failed render is reported as such and not as a difference.
      const ConversionResult alone = render_song(read_file(dir / score), read_file(bank), options,
                                                 AudioFormat::wav, titled(title));
      ASSERT_EQ(alone.status, ConversionStatus::Ok);
      EXPECT_EQ(read_file(wav), alone.bytes);
    }
  }
}

// Nothing can be read back from the device, so the size in the message is held against the length
// of the library's conversion.
TEST_F(CommandLine, DevNullCountsTheBytesWritten) {
  const RunResult run = run_brelvane({mus, "/dev/null"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.out.ends_with("/dev/null (compressed) written : " +
                                std::to_string(convert_mus(small_score().build()).bytes.size()) +
                                " bytes.\n"))
      << run.out;
}

TEST_F(CommandLine, NoOverwriteLeavesAnythingAtTheOutputAlone) {
  write_file(mid, old_contents);
  const fs::path folder = dir / "folder";
  fs::create_directory(folder);
  // The link points to a file that does not exist. A check that follows links would find nothing
  // there and go on to write, so the link itself has to count as an existing output.
  const fs::path dangling = dir / "dangling.mid";
  fs::create_symlink(dir / "nowhere", dangling);
  for (const std::string& target : {mid, folder.string(), dangling.string()}) {
    SCOPED_TRACE(target);
    // One run is quiet and one is not: the refusal is printed in both, and the exit status stays 0
    // because leaving the file alone is what -noow asks for.
    for (const char* quiet : {"-nodisp", "-nocomp"}) {
      const RunResult run = run_brelvane({mus, target, "-noow", quiet});
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_TRUE(run.out.ends_with("brelvane: file " + target + " exists, not removed.\n"))
          << run.out;
      EXPECT_EQ(run.out.find("Converting"), std::string::npos);
    }
  }
  EXPECT_EQ(read_file(mid), old_contents);
  // Had the program written through the dangling link, this file would now exist.
  EXPECT_FALSE(path_exists((dir / "nowhere").c_str()));
}

// The existing output is refused first: the input is not even opened.  Only an option error
// comes before it, a tick rate whose tempo a MIDI file cannot hold among them (which a MIDI
// input, whose output is a score, does not mind).
TEST_F(CommandLine, NoOverwriteRefusesAnExistingOutputBeforeReadingTheInput) {
  write_file(mid, old_contents);
  const std::string missing = (dir / "missing.mus").string();
  // The first two name an input that does not exist, which would be an error if it were opened.
  // The third has a valid rate, 89 * 1000000 / 70 or about 1271429 microseconds per quarter note,
  // so it must reach the refusal as well.
  for (const std::vector<std::string>& args : {std::vector<std::string>{missing, mid, "-noow"},
                                               {missing, mid, "-noow", "-nodisp"},
                                               {mus, mid, "-noow", "-rate", "70"}}) {
    SCOPED_TRACE(args.back());
    const RunResult run = run_brelvane(args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.out.ends_with("brelvane: file " + mid + " exists, not removed.\n")) << run.out;
    EXPECT_EQ(run.out.find("ERROR"), std::string::npos);
  }
  EXPECT_EQ(read_file(mid), old_contents);
}

TEST_F(CommandLine, NoOverwriteComesAfterAnImpossibleTempo) {
  write_file(mid, old_contents);
  // The tempo is the ticks per quarter note divided by the tick rate, in microseconds: 89 *
  // 1000000 / 5 = 17800000. A MIDI tempo has 24 bits, hence the limit of 16777215.
  const std::string tempo_error =
      "ERROR : With -rate 5 and 89 ticks per quarter note the tempo would be 17800000 "
      "microseconds per quarter note; at most 16777215 fit. Lower -t or raise -rate.\n";
  const std::string missing = (dir / "missing.mus").string();
  // The second case also lacks its input, so the tempo is checked before the input is opened. In
  // the third, 32767 * 1000000 / 128 is about 255992188: the rate is harmless with the default
  // ticks, and it is the pair that does not fit.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{mus, mid, "-noow", "-rate", "5"},
        {missing, mid, "-noow", "-rate", "5", "-nodisp"},
        {mus, mid, "-noow", "-t", "32767", "-rate", "128"}}) {
    SCOPED_TRACE(args[0] + " " + args.back());
    const RunResult run = run_brelvane(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find("ERROR : With -rate "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("exists"), std::string::npos) << run.out;
  }
  // With -nodisp the banner is gone and the error is the entire output.
  EXPECT_TRUE(run_brelvane({mus, mid, "-noow", "-rate", "5", "-nodisp"}).out == tempo_error);
  // A MIDI file becomes a score, which any tick rate suits: its existing output is left alone.
  const std::string midi = (dir / "tune.mid").string();
  const std::string score = (dir / "tune.mus").string();
  // A real MIDI file is needed, since it is the input being MIDI that lifts the limit on the
  // tempo.
  write_file(midi, convert_mus(read_file(mus)).bytes);
  write_file(score, old_contents);
  const RunResult kept = run_brelvane({midi, score, "-noow", "-rate", "5"});
  EXPECT_EQ(kept.exit_code, 0);
  EXPECT_TRUE(kept.out.ends_with("brelvane: file " + score + " exists, not removed.\n"))
      << kept.out;
  EXPECT_EQ(read_file(mid), old_contents);
  EXPECT_EQ(read_file(score), old_contents);
}

TEST_F(CommandLine, NoOverwriteWithoutAnOutputConverts) {
  const RunResult run = run_brelvane({mus, mid, "-noow"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read_file(mid), convert_mus(small_score().build()).bytes);
}

// With the paths the wrong way round, the MIDI file is converted back into a score: one whose
// conversion gives the same MIDI file again, so no music is lost.
TEST_F(CommandLine, SwappedArgumentsConvertTheMidiFileBack) {
  // The same options are used for the first conversion and for the one that checks the result; a
  // different tick rate in either would change the tempo and so the bytes.
  ConversionOptions exact;
  exact.tick_rate = 140;
  const Bytes midi = convert_mus(read_file(mus), exact).bytes;
  write_file(mid, midi);
  // The MIDI file is the first path and in.mus the second, so the run replaces the score written
  // by SetUp.
  const RunResult run = run_brelvane({mid, mus, "-nodisp"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  // What is read here is the score the program made. The MIDI files are compared and not the
  // scores, since two scores may be encoded differently and still convert to the same file.
  EXPECT_EQ(convert_mus(read_file(mus), exact).bytes, midi);
}

TEST_F(CommandLine, OptionValueErrorsComeAfterTheBannerAndTouchNothing) {
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  // At 1024 bytes per KB, 4194303 KB is the largest size whose byte count stays below 2 to the
  // 32nd; 4194304 KB reaches it exactly.
  const std::string size_range = "ERROR : Track buffer size must be between 0 and 4194303 KB.\n";
  const std::string ticks_range = "ERROR : Ticks per quarter note must be between 0 and 32767.\n";
  const std::string rate_range = "ERROR : Tick rate must be between 1 and 1000.\n";
  // A negative number after an option is taken as its value and refused by range, not read as
  // another option. Numbers too long for 64 bits must give the range error too, not wrap into an
  // accepted value. In the case of -rate 1 with -t 32767 each value is allowed alone and only the
  // tempo, 32767 * 1000000, is too large.
  const Case cases[] = {
      {{"-size"}, "ERROR : Option -size needs a value.\n"},
      {{"-t"}, "ERROR : Option -t needs a value.\n"},
      {{"-rate"}, "ERROR : Option -rate needs a value.\n"},
      {{"-size", "-1"}, size_range},
      {{"-size", "4194304"}, size_range},
      {{"-size", "99999999999999999999999"}, size_range},
      {{"-t", "-5"}, ticks_range},
      {{"-t", "32768"}, ticks_range},
      {{"-t", "65625"}, ticks_range},            // would wrap to 89 in 16 bits
      {{"-t", "1", "-size", "-1"}, size_range},  // -size is checked first
      {{"-rate", "0"}, rate_range},
      {{"-rate", "-140"}, rate_range},
      {{"-rate", "-1"}, rate_range},
      {{"-rate", "-99999999999999999999999"}, rate_range},
      {{"-rate", "1001"}, rate_range},
      {{"-rate", "1", "-t", "32767"},
       "ERROR : With -rate 1 and 32767 ticks per quarter note the tempo would be 32767000000 "
       "microseconds per quarter note; at most 16777215 fit. Lower -t or raise -rate.\n"},
      // The options added to -size and -t take a whole number and nothing more.
      {{"-rate", "140abc"}, "ERROR : Option -rate takes a whole number, not \"140abc\".\n"},
      {{"-rate", ""}, "ERROR : Option -rate takes a whole number, not \"\".\n"},
      {{"-rate", "70 "}, "ERROR : Option -rate takes a whole number, not \"70 \".\n"},
      {{"-j", "2x"}, "ERROR : Option -j takes a whole number, not \"2x\".\n"},
      {{"-j", "-"}, "ERROR : Option -j takes a whole number, not \"-\".\n"},
      {{"-samplerate", "44100abc"},
       "ERROR : Option -samplerate takes a whole number, not \"44100abc\".\n"},
      {{"-samplerate", "8000.5"},
       "ERROR : Option -samplerate takes a whole number, not \"8000.5\".\n"},
      {{"-samplerate", "0x1F40"},
       "ERROR : Option -samplerate takes a whole number, not \"0x1F40\".\n"},
      {{"-size", "64", "-rate", "9.5"},
       "ERROR : Option -rate takes a whole number, not \"9.5\".\n"},
  };
  write_file(mid, old_contents);
  for (const Case& c : cases) {
    // Some cases hold an option without a value, so the second word is used only when there is
    // one.
    SCOPED_TRACE(c.options[0] + " " + (c.options.size() > 1 ? c.options[1] : ""));
    std::vector<std::string> args = {mus, mid};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = run_brelvane(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, expected_banner() + c.message);
    // Inserted straight after the two paths because the case's own words must stay last: behind a
    // bare -size, the word -nodisp would stand where the missing value belongs.
    args.insert(args.begin() + 2, "-nodisp");
    EXPECT_EQ(run_brelvane(args).out, c.message);
  }
  EXPECT_EQ(read_file(mid), old_contents);
  // No other name may be left in the folder, such as a partly written file.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus", "out.mid"}));
}

// Every number of the option table is read by the program with its range: one past either end
// is refused with the option's own line (0 keeps the default where the table says so), before
// anything is touched.
TEST_F(CommandLine, EveryNumberOutOfItsRangeIsRefusedWithItsLine) {
  write_file(mid, old_contents);
  // The cases are made from the table itself, so an option added there with a number is covered
  // without a change here.
  for (const OptionSpec& option : option_table) {
    if (!takes_number(option)) continue;
    std::string expected = option.range_error;
    // The table's text holds %u twice, lowest bound first. Replacing the first one makes the next
    // search find the second; a text with fewer than two would make replace throw and the test
    // fail.
    expected.replace(expected.find("%u"), 2, std::to_string(lowest_taken(option)));
    expected.replace(expected.find("%u"), 2, std::to_string(option.highest));
    expected += "\n";
    // Widened before the arithmetic, so that one above the highest does not wrap and one below a
    // lowest of 0 becomes -1. For -size this tries 4194304 and -1.
    for (const long long value : {static_cast<long long>(option.highest) + 1,
                                  static_cast<long long>(lowest_taken(option)) - 1}) {
      SCOPED_TRACE(std::string(option.word) + " " + std::to_string(value));
      const RunResult run = run_brelvane({mus, mid, "-nodisp", option.word, std::to_string(value)});
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.out, expected);
    }
  }
  EXPECT_EQ(read_file(mid), old_contents);
}

TEST_F(CommandLine, LimitsOfOptionValuesAreAccepted) {
  // The counterpart of the refusals, at the upper ends. In the last case 16 ticks at rate 1 give
  // 16000000 microseconds, just under 16777215, whereas 17 ticks would go over.
  for (const std::vector<std::string>& options : {std::vector<std::string>{"-size", "4194303"},
                                                  {"-t", "32767"},
                                                  {"-rate", "1000"},
                                                  {"-rate", "1", "-t", "16"}}) {
    std::vector<std::string> args = {mus, mid, "-nodisp"};
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_EQ(run_brelvane(args).exit_code, 0) << options[0];
  }
}

// -size and -t read their numbers as they always have (stored scripts rely on it): up to the
// first character that is not a digit, leading white space and a sign allowed, no digits as 0
// (the default); the options added since read a sign and digits the same way.
TEST_F(CommandLine, NumbersAreReadByTheRuleOfEachOption) {
  ConversionOptions small;
  small.track_buffer_kb = 2;
  small.ticks_per_quarter = 96;
  ConversionOptions rated;
  rated.tick_rate = 70;
  // \"2KB\" counts as 2, and \" 96.5\" and \"96th\" as 96. \"abc\" has no digits and reads as 0,
  // so the file must equal one made with default options. For -rate a leading space or plus sign
  // is fine, and -j must leave the converted file unchanged.
  const struct {
    std::vector<std::string> options;
    ConversionOptions expected;
  } cases[] = {
      {{"-size", "2KB", "-t", " 96.5"}, small},
      {{"-size", "+2", "-t", "96th"}, small},
      {{"-t", "abc"}, {}},
      {{"-rate", "+70"}, rated},
      {{"-rate", " 70", "-j", "+2"}, rated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + c.options[1]);
    std::vector<std::string> args = {mus, mid, "-nodisp"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = run_brelvane(args);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(read_file(mid), convert_mus(read_file(mus), c.expected).bytes);
  }
}

TEST_F(CommandLine, ReplacedFileKeepsItsPermissionsNewFileFollowsTheUmask) {
  // The mode 0640 is set on purpose: under the common umask of 022 a newly created file would get
  // 0644, so the two outcomes can be told apart.
  write_file(mid, old_contents);
  ::chmod(mid.c_str(), 0640);
  ASSERT_EQ(run_brelvane({mus, mid, "-nodisp"}).exit_code, 0);
  struct stat st;
  ASSERT_EQ(::stat(mid.c_str(), &st), 0);
  // The mask 07777 drops the file type bits that stat puts into the same field.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  const std::string fresh = (dir / "fresh.mid").string();
  // The umask can only be read by setting it, so it is cleared for a moment and put back at once,
  // before the program runs and inherits it.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_EQ(run_brelvane({mus, fresh, "-nodisp"}).exit_code, 0);
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  // With a umask of 022, for example, the new file must have mode 0644.
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

TEST_F(CommandLine, SymbolicLinkOutputReplacesTheFileItPointsTo) {
  fs::create_directory(dir / "real");
  const fs::path target = dir / "real" / "target.mid";
  write_file(target, old_contents);
  // The link's target is relative, so it has to be resolved from the folder the link is in, not
  // from the program's working directory.
  fs::create_symlink("real/target.mid", dir / "link.mid");
  ASSERT_EQ(run_brelvane({mus, (dir / "link.mid").string(), "-nodisp"}).exit_code, 0);
  // The link must survive: replacing the output by renaming a new file over the given path would
  // destroy the link and leave the old target as it was.
  EXPECT_TRUE(fs::is_symlink(dir / "link.mid"));
  EXPECT_EQ(read_file(target), convert_mus(small_score().build()).bytes);

  // Without -noow a dangling link is no obstacle, and the file it names is created.
  fs::create_symlink("real/new.mid", dir / "dangling.mid");
  ASSERT_EQ(run_brelvane({mus, (dir / "dangling.mid").string(), "-nodisp"}).exit_code, 0);
  EXPECT_EQ(read_file(dir / "real" / "new.mid"), convert_mus(small_score().build()).bytes);
}

TEST_F(CommandLine, UnwritableOutputsAreWriteErrorsBeforeTheScoreIsRead) {
  const std::string folder = (dir / "folder").string();
  fs::create_directory(folder);
  const std::string missing_dir = (dir / "no" / "such" / "out.mid").string();
  // An existing folder, a path whose parent folders do not exist, and the folder with a slash
  // after it, which leaves no file name at the end.
  for (const std::string& target : {folder, missing_dir, folder + "/"}) {
    SCOPED_TRACE(target);
    // The input is not a MUS file either: the output is checked first.
    write_file(mus, {'n', 'o', 'p', 'e'});
    const RunResult run = run_brelvane({mus, target, "-nodisp"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "ERROR : Can't write " + target + " (?).\n");
  }
  // The missing parent folders must not have been created, nor any temporary file left behind.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"folder", "in.mus"}));
}

// The bundled example and the file it converts to, recorded when it was composed.  A change of
// version changes the notice and title texts: regenerate with
// `build/brelvane examples/fanfare.mus examples/fanfare.mid`.
TEST(Example, ConvertsToTheRecordedFile) {
  TempDir dir;
  const fs::path source = BRELVANE_SOURCE_DIR;
  // The output goes into the temporary folder, so the recorded file in the source tree is only
  // read and a failing run cannot replace what it is compared with.
  const RunResult run = run_brelvane(
      {(source / "examples" / "fanfare.mus").string(), (dir / "fanfare.mid").string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("contains 3 melodic channels.\n"), std::string::npos);
  EXPECT_EQ(read_file(dir / "fanfare.mid"), read_file(source / "examples" / "fanfare.mid"));
  keep_for_reader(read_file(dir / "fanfare.mid"));
}

}  // namespace
}  // namespace brelvane::test
