// WAV and VGM outputs through the binary: the output's name chooses them, the bank comes from
// -bank or a WAD's own GENMIDI, the options that do not apply are refused, and a WAD's or a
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

// Renders small songs through the binary and compares the written files with what render_song
// returns for the same song, bank and options, so the expected bytes are computed, not stored. The
// fixture puts one score and one bank lump into a temporary folder before each test, and the tests
// add their other inputs and outputs there. The helpers build a song, a bank whose offset tells it
// from another, and options that start from the command line's defaults. Refused runs are judged
// by exit code, last line and the absence of output.
Bytes score(int note) {
  MusBuilder builder;
  builder.play(0, note, 100).delay(140).release(0, note).play(15, 36).delay(70).release(15, 36);
  return builder.end().build();
}

// A bank of its own, and another: their renders differ.
Bytes bank(std::int16_t offset = 0) {
  GenmidiBuilder builder;
  // The offset goes into every instrument, so whichever ones a song uses, a bank built with -12
  // renders differently from one built with 0.
  for (auto& instrument : builder.instruments) instrument.voices[0].note_offset = offset;
  return builder.build();
}

// The defaults have to equal what the binary uses when no option is given, because runs without
// flags are compared with a render made from options().
ConversionOptions options(bool opl2 = false, bool loop = false, std::uint32_t rate = 44100) {
  ConversionOptions chosen;
  chosen.opl2 = opl2;
  chosen.loop = loop;
  chosen.sample_rate = rate;
  return chosen;
}

class AudioOutput : public ::testing::Test {
 protected:
  // Declared first because the initializers of mus and lump use it: members are built in the order
  // of their declaration.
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
  // The upper-case name shows that the extension is matched without regard to case. The last row
  // sets tick_rate through a lambda, since options() has no parameter for it.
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
    // The row's flags follow the two paths and the bank; -nodisp is why an empty output is
    // expected below.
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
  // Taken from the file on disk, so the last number of the report is checked against what was
  // really written.
  const std::string size = std::to_string(fs::file_size(wav));
  // Compared whole, so wording, order and line ends all count. The score has one note on channel 0
  // and one on channel 15: only the first channel counts as melodic, yet both notes are in the
  // total of 2. The first is released before the second starts, hence at most 1 voice.
  EXPECT_EQ(run.out, expected_banner() + mus + " (" + std::to_string(score(60).size()) +
                         " bytes) contains 1 melodic channel.\n"
                         "Rendering...done !\n"
                         "Rendered on an OPL3 (18 voices) with the instruments of " +
                         lump +
                         ", at 44100 Hz: 0'03'' with a release tail of 0'02''.\n"
                         "Voices : at most 1 at once; 0 of 2 notes cut by the voice limit.\n"
                         "Clipped : 0 samples.\n"
                         "Writing...done !\n" +
                         mus + " converted successfully.\n" + wav + " written : " + size +
                         " bytes.\n");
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
  // A well-formed WAD without a GENMIDI lump, so the run fails for want of a bank and not because
  // the file is damaged.
  write_file(no_bank_wad, WadBuilder{}.lump("PLAYPAL", {1, 2, 3}).build());
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // The rates 7999 and 192001 lie one step outside the accepted range, at either end; 8000 itself
  // is accepted in the test of output names.
  const Case cases[] = {
      {{mus, wav, "-t", "100"}, "ERROR : Option -t does not apply to an audio output."},
      {{mus, wav, "-size", "128"}, "ERROR : Option -size does not apply to an audio output."},
      {{mus, wav, "-nocomp"}, "ERROR : Option -nocomp does not apply to an audio output."},
      {{mus, wav, "-type0"}, "ERROR : Option -type0 does not apply to an audio output."},
      {{mus, wav, "-init"}, "ERROR : Option -init does not apply to an audio output."},
      {{mus, mid, "-opl2"}, "ERROR : Option -opl2 applies to WAV and VGM outputs only."},
      {{mus, mid, "-samplerate", "48000"},
       "ERROR : Option -samplerate applies to WAV and VGM outputs only."},
      {{mus, mid, "-bank", lump}, "ERROR : Option -bank applies to WAV and VGM outputs only."},
      {{mus, wav, "-wav"},
       "ERROR : Option -wav applies to a WAD or a folder; for one file, the output's name (.wav, "
       ".vgm) says what it is."},
      {{midi, (dir / "tune.mus").string(), "-opl2"},
       "ERROR : Option -opl2 does not apply to a MIDI input."},
      {{mus, wav, "-samplerate", "7999"},
       "ERROR : Sample rate must be between 8000 and 192000 Hz."},
      {{mus, wav, "-samplerate", "192001"},
       "ERROR : Sample rate must be between 8000 and 192000 Hz."},
      {{mus, wav, "-wav", "-vgm"}, "ERROR : Options -wav and -vgm cannot both be given."},
      {{mus, wav, "-bank", (dir / "none").string()},
       "ERROR : Can't open " + (dir / "none").string() + " for read."},
      {{mus, wav, "-bank", no_bank_wad},
       "ERROR : No instrument bank to play " + mus +
           " with: give one with -bank FILE (a GENMIDI lump, or a WAD holding one)."},
      {{mus, wav, "-bank", mus},
       "ERROR : " + mus + " is corrupted: the lump is not a GENMIDI bank (byte 0)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> args = c.args;
    args.push_back("-nodisp");
    const RunResult run = run_brelvane(args);
    EXPECT_EQ(run.exit_code, 1);
    // The error is printed in spite of -nodisp. Only the end of the output is compared, which
    // leaves room for lines before it.
    EXPECT_TRUE(run.out.ends_with(c.line + "\n")) << run.out;
    // Both names are checked after each row, whichever one the row asked for. The rows share a
    // folder, so a file left by one would fail the following ones too.
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_FALSE(fs::exists(mid));
  }
}

TEST_F(AudioOutput, AWadsSongsAreRenderedWithItsOwnBankUnlessBankGivesOne) {
  WadBuilder wad;
  // The WAD's bank is shifted by -12 while the fixture's lump has 0, so the bytes tell which bank
  // was used. GENMIDI lies between the songs, so D_ONE comes before its bank.
  wad.lump("D_ONE", score(60)).lump("GENMIDI", bank(-12)).lump("D_TWO", small_midi(62));
  const Bytes wad_bytes = wad.build();
  const std::string game = (dir / "game.wad").string();
  write_file(game, wad_bytes);
  const fs::path out = dir / "out";
  const RunResult run = run_brelvane({game, out.string(), "-vgm"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find(game + ":D_ONE rendered: " + (out / "D_ONE.vgm").string() + " written : "),
            std::string::npos)
      << run.out;
  // D_TWO is a MIDI lump but counts as converted, since an audio output renders it instead of
  // copying it. The bank lump is in none of the counts.
  EXPECT_TRUE(run.out.ends_with("2 converted, 0 copied, 0 skipped, 0 failed.\n"));
  // The whole WAD is passed as the bank, and the render finds the GENMIDI lump inside it.
  EXPECT_EQ(read_file(out / "D_ONE.vgm"),
            render_song(score(60), wad_bytes, options(), AudioFormat::vgm, "D_ONE").bytes);
  EXPECT_EQ(read_file(out / "D_TWO.vgm"),
            render_song(small_midi(62), wad_bytes, options(), AudioFormat::vgm, "D_TWO").bytes);

  fs::remove_all(out);
  ASSERT_EQ(run_brelvane({game, out.string(), "-wav", "-bank", lump, "-nodisp"}).exit_code, 0);
  // Here -bank wins over the WAD's own bank: the expected bytes come from the unshifted one. The
  // format is left out because WAV is the default.
  EXPECT_EQ(read_file(out / "D_ONE.wav"), render_song(score(60), bank(), options()).bytes);

  // A folder: its scores into WAV files beside its WADs' folders.
  const fs::path music = dir / "music";
  fs::create_directories(music / "sub");
  write_file(music / "sub" / "a.mus", score(64));
  write_file(music / "game.wad", wad_bytes);
  const fs::path rendered = dir / "rendered";
  // A loose score has no bank of its own, so -bank supplies one for the run.
  const RunResult folder =
      run_brelvane({music.string(), rendered.string(), "-wav", "-bank", lump, "-nodisp"});
  EXPECT_EQ(folder.exit_code, 0) << folder.out;
  EXPECT_EQ(read_file(rendered / "sub" / "a.wav"), render_song(score(64), bank(), options()).bytes);
  // The WAD game.wad becomes a folder named game, with its songs inside.
  EXPECT_TRUE(fs::exists(rendered / "game" / "D_TWO.wav"));
}

}  // namespace
}  // namespace brelvane::test
