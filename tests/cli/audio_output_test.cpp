// WAV and VGM outputs through the binary: the output's name chooses them, the bank comes from a
// WAD's own GENMIDI or -bank, the options that do not apply are refused, and a WAD's or a
// folder's songs are rendered with -wav and -vgm.  Every file is what the library's render makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "support/genmidi_builder.hpp"
#include "support/mus_builder.hpp"
#include "support/test_files.hpp"
#include "support/wad_builder.hpp"

namespace brelvane::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes score(int note) {
  MusBuilder builder;
  builder.play(0, note, 100).delay(140).release(0, note).play(15, 36).delay(70).release(15, 36);
  return builder.end().build();
}

// A bank of its own, and another: their renders differ.
Bytes bank(std::int16_t offset = 0) {
  GenmidiBuilder builder;
  for (auto& instrument : builder.instruments) instrument.voices[0].note_offset = offset;
  return builder.build();
}

ConversionOptions options(bool opl2 = false, bool loop = false, std::uint32_t rate = 44100) {
  ConversionOptions chosen;
  chosen.opl2 = opl2;
  chosen.loop = loop;
  chosen.sample_rate = rate;
  return chosen;
}

class AudioOutput : public ::testing::Test {
 protected:
  TempDir dir;
  std::string mus = (dir / "song.mus").string();
  std::string lump = (dir / "bank.lmp").string();

  void SetUp() override {
    write_file(mus, score(60));
    write_file(lump, bank());
  }
};

TEST_F(AudioOutput, TheOutputsNameChoosesAWavOrAVgmFile) {
  struct Case {
    const char* output;
    std::vector<std::string> flags;
    ConversionOptions options;
    AudioFormat format;
  };
  const Case cases[] = {
      {"song.wav", {}, options(), AudioFormat::wav},
      {"SONG.WAV", {"-samplerate", "49716"}, options(false, false, 49716), AudioFormat::wav},
      {"song.vgm", {"-opl2", "-loop"}, options(true, true), AudioFormat::vgm},
      {"song.wav",
       {"-rate", "70", "-samplerate", "8000"},
       [] {
         ConversionOptions chosen = options(false, false, 8000);
         chosen.tick_rate = 70;
         return chosen;
       }(),
       AudioFormat::wav},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string output = (dir / c.output).string();
    std::vector<std::string> args = {mus, output, "-bank", lump, "-nodisp"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const RunResult run = run_brelvane(args);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_file(output), render_song(score(60), bank(), c.options, c.format, "song").bytes);
  }
}

TEST_F(AudioOutput, TheReportSaysWhatWasRendered) {
  const std::string wav = (dir / "song.wav").string();
  const RunResult run = run_brelvane({mus, wav, "-bank", lump});
  EXPECT_EQ(run.exit_code, 0);
  const std::string size = std::to_string(fs::file_size(wav));
  EXPECT_EQ(run.out, expected_banner() + mus + " (" + std::to_string(score(60).size()) +
                         " bytes) contains 1 melodic channel.\n"
                         "Rendering...done !\n"
                         "Rendered on an OPL3 (18 voices) with the instruments of " +
                         lump +
                         ", at 44100 Hz: 0'03'' with a release tail of 0'02''.\n"
                         "Voices : at most 1 at once; 0 of 2 notes cut by the voice limit.\n"
                         "Clipped : 0 samples.\n"
                         "Writing...done !\n" +
                         mus + " rendered.\n" + wav + " written : " + size + " bytes.\n");
  // A MIDI file says first what it is; a VGM file has no samples to clip.
  const std::string midi = (dir / "tune.mid").string();
  write_file(midi, small_midi(62));
  const std::string vgm = (dir / "tune.vgm").string();
  const RunResult from_midi = run_brelvane({midi, vgm, "-bank", lump, "-loop", "-opl2"});
  EXPECT_EQ(from_midi.exit_code, 0);
  EXPECT_NE(from_midi.out.find("tune.mid (34 bytes) is a MIDI file of format 0 with 1 track, 96 "
                               "ticks per quarter note.\nRendering...done !\nRendered on an OPL2 "
                               "(9 voices) with the instruments of " +
                               lump + ", as a VGM stream: 0'00'', marked as a loop.\n"),
            std::string::npos)
      << from_midi.out;
  EXPECT_EQ(from_midi.out.find("Clipped"), std::string::npos);
}

TEST_F(AudioOutput, OptionsThatDoNotApplyAreRefusedAndNothingIsWritten) {
  const std::string wav = (dir / "song.wav").string();
  const std::string mid = (dir / "song.mid").string();
  const std::string midi = (dir / "tune.mid").string();
  write_file(midi, small_midi(62));
  const std::string no_bank_wad = (dir / "nobank.wad").string();
  write_file(no_bank_wad, WadBuilder{}.lump("PLAYPAL", {1, 2, 3}).build());
  const std::string game = (dir / "game.wad").string();
  write_file(game, WadBuilder{}.lump("D_ONE", score(60)).lump("GENMIDI", bank()).build());
  const std::string wad_to_sound =
      "ERROR : The songs of a WAD go into a folder, not into one sound file: give a folder and "
      "-wav (or -vgm).";
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{mus, wav, "-t", "100"}, "ERROR : Option -t does not apply to an audio output."},
      {{mus, wav, "-size", "128"}, "ERROR : Option -size does not apply to an audio output."},
      {{mus, wav, "-nocomp"}, "ERROR : Option -nocomp does not apply to an audio output."},
      {{mus, wav, "-type0"}, "ERROR : Option -type0 does not apply to an audio output."},
      {{mus, wav, "-init"}, "ERROR : Option -init does not apply to an audio output."},
      {{mus, mid, "-opl2"}, "ERROR : Option -opl2 applies to WAV and VGM outputs only."},
      {{mus, mid, "-samplerate", "48000"},
       "ERROR : Option -samplerate applies to WAV outputs only."},
      {{mus, (dir / "song.vgm").string(), "-samplerate", "48000"},
       "ERROR : Option -samplerate applies to WAV outputs only."},
      {{mus, mid, "-bank", lump}, "ERROR : Option -bank applies to WAV and VGM outputs only."},
      {{mus, wav, "-wav"},
       "ERROR : Option -wav applies to a WAD or a folder; for one file, the output's name (.wav, "
       ".vgm) says what it is."},
      {{midi, (dir / "tune.mus").string(), "-opl2"},
       "ERROR : Option -opl2 does not apply to a MIDI input."},
      // A WAD is named as what it is; its songs never go into a file of a sound's name.
      {{game, game, "-wav"}, "ERROR : Option -wav does not apply to a WAD written into a WAD."},
      {{game, (dir / "new.wad").string(), "-bank", lump},
       "ERROR : Option -bank does not apply to a WAD written into a WAD."},
      {{game, wav}, wad_to_sound},
      {{game, wav, "-wav"}, wad_to_sound},
      {{game, (dir / "SONG.VGM").string(), "-vgm"}, wad_to_sound},
      {{mus, wav, "-samplerate", "7999"},
       "ERROR : Sample rate must be between 8000 and 192000 Hz."},
      {{mus, wav, "-samplerate", "192001"},
       "ERROR : Sample rate must be between 8000 and 192000 Hz."},
      {{mus, wav, "-wav", "-vgm"}, "ERROR : Options -wav and -vgm cannot both be given."},
      {{mus, wav, "-bank", (dir / "none").string()},
       "ERROR : Can't open " + (dir / "none").string() + " for read."},
      // A file that holds no bank is named as such, not as the song's problem.
      {{mus, wav, "-bank", no_bank_wad},
       "ERROR : " + no_bank_wad +
           " holds no instrument bank (a GENMIDI lump, or a WAD holding one)."},
      {{mus, wav, "-bank", mus},
       "ERROR : " + mus + " holds no instrument bank (a GENMIDI lump, or a WAD holding one)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> args = c.args;
    args.push_back("-nodisp");
    const RunResult run = run_brelvane(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.out.ends_with(c.line + "\n")) << run.out;
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_FALSE(fs::exists(mid));
    EXPECT_FALSE(fs::exists(dir / "SONG.VGM"));
    EXPECT_FALSE(fs::exists(dir / "new.wad"));
  }
}

// A bank given that cannot be used stops a render and a check alike, before anything is read or
// written, with the bank's own error; the song is not blamed.
TEST_F(AudioOutput, ABankThatCannotBeUsedIsRefusedByRendersAndChecksAlike) {
  const std::string wav = (dir / "song.wav").string();
  Bytes cut = bank();
  cut.resize(1000);
  const std::string cut_lump = (dir / "cut.lmp").string();
  write_file(cut_lump, cut);
  Bytes damaged_bank = WadBuilder{}.lump("GENMIDI", cut).build();
  const std::string damaged_bank_wad = (dir / "damaged.wad").string();
  write_file(damaged_bank_wad, damaged_bank);
  const std::string no_bank_wad = (dir / "nobank.wad").string();
  write_file(no_bank_wad, WadBuilder{}.lump("D_SONG", score(60)).build());
  Bytes outside = WadBuilder{}.lump("GENMIDI", bank()).build();
  set_field(outside, 8, 1u << 20);  // the directory's offset, beyond the file's end
  const std::string outside_wad = (dir / "outside.wad").string();
  write_file(outside_wad, outside);
  const std::string holds_none =
      " holds no instrument bank (a GENMIDI lump, or a WAD holding one).";
  struct Case {
    std::string bank;
    std::string line;
  };
  const Case cases[] = {
      {cut_lump, cut_lump + " is corrupted: the bank is cut short (byte 1000)."},
      // The lump's damage, counted from the WAD's start.
      {damaged_bank_wad, damaged_bank_wad + ":GENMIDI is corrupted: the bank is cut short (byte " +
                             std::to_string(12 + 1000) + ")."},
      {outside_wad, outside_wad + " is corrupted: the directory lies outside the file (byte 8)."},
      {no_bank_wad, no_bank_wad + holds_none},
      {"/dev/null", "/dev/null" + holds_none},
      {(dir / "none").string(), "Can't open " + (dir / "none").string() + " for read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bank);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{mus, wav, "-bank", c.bank},
          std::vector<std::string>{"-check", mus, "-bank", c.bank}}) {
      std::vector<std::string> quiet = args;
      quiet.push_back("-nodisp");
      const RunResult run = run_brelvane(quiet);
      EXPECT_EQ(run.exit_code, 1) << args[0];
      EXPECT_EQ(run.out, "ERROR : " + c.line + "\n") << args[0];
      EXPECT_EQ(run.err, "");
      EXPECT_FALSE(fs::exists(wav));
    }
  }
}

// An endless file given as the bank is refused by its first bytes, as an endless input is: with
// little memory the run still says what is wrong.
TEST_F(AudioOutput, AnEndlessBankIsRefusedAtOnce) {
  const std::string wav = (dir / "song.wav").string();
  const RunLimits small{.address_space = sanitizer_shadow ? 0 : 256L << 20};
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{mus, wav, "-bank", "/dev/zero", "-nodisp"},
        std::vector<std::string>{"-check", mus, "-bank", "/dev/zero", "-nodisp"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult run = run_brelvane(args, small);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out,
              "ERROR : /dev/zero holds no instrument bank (a GENMIDI lump, or a WAD holding "
              "one).\n");
    EXPECT_FALSE(fs::exists(wav));
  }
}

// One order for every render and check: a WAD's own bank (as the engines load it over the
// game's), else -bank, else the Freedoom WADs; a WAD's or a folder's render says which.
TEST_F(AudioOutput, AWadsSongsPlayWithItsOwnBankElseTheBankGiven) {
  WadBuilder wad;
  wad.lump("D_ONE", score(60)).lump("GENMIDI", bank(-12)).lump("D_TWO", small_midi(62));
  const Bytes wad_bytes = wad.build();
  const std::string game = (dir / "game.wad").string();
  write_file(game, wad_bytes);
  const fs::path out = dir / "out";
  const RunResult run = run_brelvane({game, out.string(), "-vgm"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(run.out.find(expected_banner() + "The songs of " + game +
                         " play with the instruments of " + game + ":GENMIDI.\n" + game +
                         ":D_ONE rendered: " + (out / "D_ONE.vgm").string() + " written : "),
            0u)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("2 rendered, 0 skipped, 0 failed.\n")) << run.out;
  EXPECT_EQ(read_file(out / "D_ONE.vgm"),
            render_song(score(60), wad_bytes, options(), AudioFormat::vgm, "D_ONE").bytes);
  EXPECT_EQ(read_file(out / "D_TWO.vgm"),
            render_song(small_midi(62), wad_bytes, options(), AudioFormat::vgm, "D_TWO").bytes);

  // -bank is the bank of the songs that have none of their own.
  fs::remove_all(out);
  const RunResult given = run_brelvane({game, out.string(), "-wav", "-bank", lump});
  ASSERT_EQ(given.exit_code, 0) << given.out;
  EXPECT_NE(given.out.find("The songs of " + game + " play with the instruments of " + game +
                           ":GENMIDI.\n"),
            std::string::npos)
      << given.out;
  EXPECT_EQ(read_file(out / "D_ONE.wav"), render_song(score(60), wad_bytes, options()).bytes);
  const std::string bare = (dir / "bare.wad").string();
  write_file(bare, WadBuilder{}.lump("D_ONE", score(60)).build());
  const fs::path bare_out = dir / "bare";
  const RunResult without = run_brelvane({bare, bare_out.string(), "-wav", "-bank", lump});
  ASSERT_EQ(without.exit_code, 0) << without.out;
  EXPECT_NE(
      without.out.find("The songs of " + bare + " play with the instruments of " + lump + ".\n"),
      std::string::npos)
      << without.out;
  EXPECT_EQ(read_file(bare_out / "D_ONE.wav"), render_song(score(60), bank(), options()).bytes);
  // The check counts the voices by the same order.
  const RunResult check = run_brelvane({"-check", game, bare, "-bank", lump});
  EXPECT_NE(check.out.find("Checking " + game +
                           ": 2 songs, voices counted with its own "
                           "instruments.\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("Checking " + bare +
                           ": 1 song, voices counted with the instruments "
                           "of " +
                           lump + ".\n"),
            std::string::npos)
      << check.out;

  // A folder: its scores into WAV files beside its WADs' folders; the folder's bank is said
  // first, and a WAD's own before its songs.
  const fs::path music = dir / "music";
  fs::create_directories(music / "sub");
  write_file(music / "sub" / "a.mus", score(64));
  write_file(music / "game.wad", wad_bytes);
  const fs::path rendered = dir / "rendered";
  const RunResult folder = run_brelvane({music.string(), rendered.string(), "-wav", "-bank", lump});
  EXPECT_EQ(folder.exit_code, 0) << folder.out;
  EXPECT_EQ(read_file(rendered / "sub" / "a.wav"), render_song(score(64), bank(), options()).bytes);
  EXPECT_EQ(read_file(rendered / "game" / "D_ONE.wav"),
            render_song(score(60), wad_bytes, options()).bytes);
  const std::string wad_label = (music / "game.wad").string();
  EXPECT_EQ(folder.out.find(expected_banner() + "The songs of " + music.string() +
                            " play with the instruments of " + lump + ".\n"),
            0u)
      << folder.out;
  EXPECT_NE(folder.out.find("The songs of " + wad_label + " play with the instruments of " +
                            wad_label + ":GENMIDI.\n" + wad_label + ":D_ONE rendered"),
            std::string::npos)
      << folder.out;
  // Without -wav or -vgm nothing is rendered, and no bank is said.
  const RunResult midi = run_brelvane({music.string(), (dir / "midi").string()});
  EXPECT_EQ(midi.out.find("instruments"), std::string::npos) << midi.out;
}

}  // namespace
}  // namespace brelvane::test
