// WAV and VGM outputs through the binary: the output's name chooses them, the bank comes from a
// WAD's own GENMIDI or -bank, the options that do not apply are refused, and a WAD's or a
// folder's songs are rendered with -wav and -vgm.  Every file is what the library's render makes.
// Tests: run/audio_report.cpp, cli/lent_threads.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "support/audio_readers.hpp"
#include "support/genmidi_builder.hpp"
#include "support/midi_builder.hpp"
#include "support/mus_builder.hpp"
#include "support/sound_tags.hpp"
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

ConversionOptions options(bool opl2 = false, bool loop = false, std::uint32_t rate = 44100,
                          bool stereo = false) {
  ConversionOptions chosen;
  chosen.opl2 = opl2;
  chosen.loop = loop;
  chosen.sample_rate = rate;
  chosen.stereo = stereo;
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
  const Case cases[] = {
      {"song.wav", {}, options(), AudioFormat::wav},
      {"SONG.WAV", {"-samplerate", "49716"}, options(false, false, 49716), AudioFormat::wav},
      {"song.vgm", {"-opl2", "-loop"}, options(true, true), AudioFormat::vgm},
      {"song.wav", {"-stereo"}, options(false, false, 44100, true), AudioFormat::wav},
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
    EXPECT_EQ(read_file(output),
              render_song(score(60), bank(), c.options, c.format, titled("song")).bytes);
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
                         "Rendered on an OPL3 as two OPL2s (18 voices, mono) with the "
                         "instruments of " +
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
  const RunResult stereo = run_brelvane({mus, vgm, "-bank", lump, "-stereo"});
  EXPECT_EQ(stereo.exit_code, 0);
  EXPECT_NE(stereo.out.find("Rendered on an OPL3 in stereo (18 voices) with the instruments of " +
                            lump + ", as a VGM stream: 0'03'' with a release tail of 0'02''.\n"),
            std::string::npos)
      << stereo.out;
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
  const fs::path songs = dir / "songs";
  fs::create_directory(songs);
  write_file((songs / "one.mus").string(), score(60));
  const std::string folder_to_sound =
      "ERROR : The songs of a folder go into a folder, not into one sound file: give a folder and "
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
      {{mus, mid, "-opl2"},
       "ERROR : Option -opl2 applies to sound outputs only (WAV, FLAC, Opus, VGM, VGZ)."},
      {{mus, mid, "-stereo"},
       "ERROR : Option -stereo applies to sound outputs only (WAV, FLAC, Opus, VGM, VGZ)."},
      {{mus, wav, "-opl2", "-stereo"},
       "ERROR : Option -stereo needs an OPL3; an OPL2 (-opl2) plays mono."},
      {{mus, mid, "-samplerate", "48000"},
       "ERROR : Option -samplerate applies to WAV and FLAC outputs only (an Opus file is 48000 "
       "Hz)."},
      {{mus, (dir / "song.vgm").string(), "-samplerate", "48000"},
       "ERROR : Option -samplerate applies to WAV and FLAC outputs only (an Opus file is 48000 "
       "Hz)."},
      {{mus, mid, "-bank", lump},
       "ERROR : Option -bank applies to sound outputs only (WAV, FLAC, Opus, VGM, VGZ)."},
      {{mus, wav, "-wav"},
       "ERROR : Option -wav applies to a WAD or a folder; for one file, the output's name (.wav, "
       ".flac, .opus, .vgm, .vgz) says what it is."},
      {{midi, (dir / "tune.mus").string(), "-opl2"},
       "ERROR : Option -opl2 does not apply to a MIDI input."},
      // A WAD is named as what it is; its songs never go into a file of a sound's name.
      {{game, game, "-wav"}, "ERROR : Option -wav does not apply to a WAD written into a WAD."},
      {{game, (dir / "new.wad").string(), "-bank", lump},
       "ERROR : Option -bank does not apply to a WAD written into a WAD."},
      {{game, wav}, wad_to_sound},
      {{game, wav, "-wav"}, wad_to_sound},
      {{game, (dir / "SONG.VGM").string(), "-vgm"}, wad_to_sound},
      // Nor do a folder's.
      {{songs.string(), wav}, folder_to_sound},
      {{songs.string(), wav, "-wav"}, folder_to_sound},
      {{songs.string(), (dir / "SONG.VGM").string(), "-vgm"}, folder_to_sound},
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
  // (Tagged as the songs of the WAD's album, in the order of their names.)
  EXPECT_EQ(read_file(out / "D_ONE.vgm"),
            render_song(score(60), wad_bytes, options(), AudioFormat::vgm,
                        album_song("D_ONE", "game", 1, 2))
                .bytes);
  EXPECT_EQ(read_file(out / "D_TWO.vgm"),
            render_song(small_midi(62), wad_bytes, options(), AudioFormat::vgm,
                        album_song("D_TWO", "game", 2, 2))
                .bytes);

  // -bank is the bank of the songs that have none of their own.
  fs::remove_all(out);
  const RunResult given = run_brelvane({game, out.string(), "-wav", "-bank", lump});
  ASSERT_EQ(given.exit_code, 0) << given.out;
  EXPECT_NE(given.out.find("The songs of " + game + " play with the instruments of " + game +
                           ":GENMIDI.\n"),
            std::string::npos)
      << given.out;
  EXPECT_EQ(read_file(out / "D_ONE.wav"),
            render_song(score(60), wad_bytes, options(), AudioFormat::wav,
                        album_song("D_ONE", "game", 1, 2))
                .bytes);
  const std::string bare = (dir / "bare.wad").string();
  write_file(bare, WadBuilder{}.lump("D_ONE", score(60)).build());
  const fs::path bare_out = dir / "bare";
  const RunResult without = run_brelvane({bare, bare_out.string(), "-wav", "-bank", lump});
  ASSERT_EQ(without.exit_code, 0) << without.out;
  EXPECT_NE(
      without.out.find("The songs of " + bare + " play with the instruments of " + lump + ".\n"),
      std::string::npos)
      << without.out;
  EXPECT_EQ(
      read_file(bare_out / "D_ONE.wav"),
      render_song(score(60), bank(), options(), AudioFormat::wav, album_song("D_ONE", "bare", 1, 1))
          .bytes);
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
  // (A folder's scores are the album of the folder they are in.)
  EXPECT_EQ(
      read_file(rendered / "sub" / "a.wav"),
      render_song(score(64), bank(), options(), AudioFormat::wav, album_song("a", "sub", 1, 1))
          .bytes);
  EXPECT_EQ(read_file(rendered / "game" / "D_ONE.wav"),
            render_song(score(60), wad_bytes, options(), AudioFormat::wav,
                        album_song("D_ONE", "game", 1, 2))
                .bytes);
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

// "-" as the output with -wav or -vgm: the file goes to standard output as it is made, its
// header first (the length is known before the render), so that `brelvane song.mus - -wav |
// aplay` plays; the report goes to standard error.
TEST_F(AudioOutput, StandardOutputTakesAWavOrAVgmWithWavOrVgm) {
  const Bytes wav =
      render_song(score(60), bank(), options(), AudioFormat::wav, titled("song")).bytes;
  for (const StandardOutput kind : {StandardOutput::file, StandardOutput::pipe}) {
    const RunResult run =
        run_brelvane({mus, "-", "-wav", "-bank", lump}, {.standard_output = kind});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), wav);
    EXPECT_TRUE(run.err.ends_with(mus + " rendered.\n(standard output) written : " +
                                  std::to_string(wav.size()) + " bytes.\n"))
        << run.err;
  }
  const std::vector<std::int16_t> samples = samples_of(wav);
  const RunResult piped =
      run_brelvane({mus, "-", "-wav", "-bank", lump}, {.standard_output = StandardOutput::pipe});
  keep_for_readers("standard_output", Bytes(piped.out.begin(), piped.out.end()), 44100, false,
                   samples.size() / 2, left_peak(samples));
  const RunResult vgm = run_brelvane({mus, "-", "-vgm", "-opl2", "-bank", lump, "-nodisp"},
                                     {.standard_output = StandardOutput::pipe});
  EXPECT_EQ(vgm.exit_code, 0);
  EXPECT_EQ(Bytes(vgm.out.begin(), vgm.out.end()),
            render_song(score(60), bank(), options(true), AudioFormat::vgm, "song").bytes);
  // A named output says what it is itself; a VGM has no sample rate.
  EXPECT_EQ(
      run_brelvane({mus, "-", "-vgm", "-samplerate", "48000", "-nodisp"}).err,
      "ERROR : Option -samplerate applies to WAV and FLAC outputs only (an Opus file is 48000 "
      "Hz).\n");
  EXPECT_EQ(run_brelvane({mus, "-", "-wav", "-vgm", "-nodisp"}).err,
            "ERROR : Options -wav and -vgm cannot both be given.\n");
  // A WAD's songs go into a folder, not to standard output.
  WadBuilder wad;
  wad.lump("D_ONE", score(60));
  write_file(dir / "game.wad", wad.build());
  const std::string folder = dir.path.string();
  const RunResult many = run_brelvane({(dir / "game.wad").string(), "-", "-wav", "-nodisp"},
                                      {.working_directory = folder.c_str()});
  EXPECT_EQ(many.exit_code, 1);
  EXPECT_EQ(many.err,
            "ERROR : The songs of a WAD go into a folder, not into one sound file: give a folder "
            "and -wav (or -vgm).\n");
  EXPECT_FALSE(fs::exists(dir / "-"));
  // Without them, "-" is a MIDI file as ever (and -bank has no use for it).
  const Bytes midi = convert_mus(score(60)).bytes;
  EXPECT_EQ(run_brelvane({mus, "-", "-nodisp"}).out, std::string(midi.begin(), midi.end()));
}

// A file too long for its format is refused before the render, with what is too long, and
// nothing is written: a WAV holds 4 GiB (6 h 45 min at 44,100 Hz), a VGM's times 2^32 - 1
// samples (27 hours).
TEST_F(AudioOutput, ASongTooLongForItsFileIsRefusedWithWhatIsTooLong) {
  MusBuilder held;
  held.play(0, 60, 100).delay(3528000).release(0, 60);
  write_file(dir / "held.mus", held.end().build());
  MusBuilder waiting;
  waiting.play(0, 60, 100).delay(1u << 27).release(0, 60);
  write_file(dir / "wait.mus", waiting.end().build());
  const std::string held_mus = (dir / "held.mus").string();
  const std::string wait_mus = (dir / "wait.mus").string();
  struct Case {
    std::string input;
    std::string output;
    std::string line;
  };
  const Case cases[] = {
      {held_mus, "held.wav",
       "ERROR : " + held_mus +
           " is too long for a WAV file: 420'02'' at 44100 Hz is 1111408200 frames, and a WAV "
           "file holds at most 1073741814 (4 GiB)."},
      {wait_mus, "wait.vgm",
       "ERROR : " + wait_mus +
           " is too long for a VGM file: 15978'20'' is 42278672520 samples of 1/44100 s, and the "
           "times of a VGM file hold at most 4294967295 (27 hours)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string output = (dir / c.output).string();
    const RunResult run = run_brelvane({c.input, output, "-bank", lump});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.out.ends_with("Rendering..." + c.line + "\n")) << run.out;
    EXPECT_FALSE(fs::exists(output));
  }
  // In a WAD's run the song is named as its lump.
  WadBuilder wad;
  wad.lump("D_HELD", held.build()).lump("D_ONE", score(60));
  write_file(dir / "long.wad", wad.build());
  const RunResult many =
      run_brelvane({(dir / "long.wad").string(), (dir / "out").string(), "-wav", "-bank", lump});
  EXPECT_EQ(many.exit_code, 1);
  EXPECT_NE(many.out.find("ERROR : " + (dir / "long.wad").string() +
                          ":D_HELD is too long for a WAV file: 420'02'' at 44100 Hz"),
            std::string::npos)
      << many.out;
  EXPECT_TRUE(many.out.ends_with("1 rendered, 0 skipped, 1 failed.\n")) << many.out;
  EXPECT_FALSE(fs::exists(dir / "out" / "D_HELD.wav"));
}

// A score whose ticks pass 2^32 (a year at 140 a second) is refused as too long, with its true
// length: its times do not wrap back to those of a short song (which made the render's times go
// back, and the VGM's wait between them a wait of centuries that took gigabytes).
TEST_F(AudioOutput, ASongOfMoreThanTwoToTheThirtyTwoTicksIsTooLongNotWrapped) {
  MusBuilder year;
  for (int note = 0; note < 40; ++note) year.play(0, 60, 100).delay(1u << 27).release(0, 60);
  write_file(dir / "year.mus", year.end().build());
  const std::string year_mus = (dir / "year.mus").string();
  const std::string length = "639132'04''";  // (40 * 2^27 ticks / 140 + 2 s of tail)
  struct Case {
    std::string output;
    std::string line;
  };
  const Case cases[] = {
      {"year.wav", "ERROR : " + year_mus + " is too long for a WAV file: " + length +
                       " at 44100 Hz is 1691143461000 frames, and a WAV file holds at most "
                       "1073741814 (4 GiB)."},
      {"year.vgm", "ERROR : " + year_mus + " is too long for a VGM file: " + length +
                       " is 1691143461000 samples of 1/44100 s, and the times of a VGM file hold "
                       "at most 4294967295 (27 hours)."},
  };
  const RunLimits small{.address_space = sanitizer_shadow ? 0 : 256L << 20};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string output = (dir / c.output).string();
    const RunResult run = run_brelvane({year_mus, output, "-bank", lump, "-nodisp"}, small);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, c.line + "\n");
    EXPECT_FALSE(fs::exists(output));
  }
}

// What a render says of its song beyond the sound: a score cut short (even with -nodisp), a loop
// over a song that takes no time, a MIDI file whose score the engines could not load.
TEST_F(AudioOutput, TheReportSaysWhatTheSongIs) {
  MusBuilder song;
  song.play(0, 60, 100).delay(140).release(0, 60);
  write_file(dir / "cut.mus", song.build());
  const std::string cut = (dir / "cut.mus").string();
  const std::string warning = "WARNING : There are bytes missing at the end of " + cut +
                              ".\n          The end of the MIDI file might not fit the original "
                              "one.\n";
  for (const char* output : {"cut.wav", "cut.vgm"}) {
    SCOPED_TRACE(output);
    const RunResult run = run_brelvane({cut, (dir / output).string(), "-bank", lump});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("Rendering...done !\n" + warning + "Rendered on"), std::string::npos)
        << run.out;
    EXPECT_EQ(run_brelvane({cut, (dir / output).string(), "-bank", lump, "-nodisp"}).out, warning);
  }
  WadBuilder wad;
  wad.lump("D_CUT", song.build());
  write_file(dir / "cut.wad", wad.build());
  const RunResult many = run_brelvane(
      {(dir / "cut.wad").string(), (dir / "cutout").string(), "-vgm", "-bank", lump, "-nodisp"});
  EXPECT_EQ(many.out, "WARNING : There are bytes missing at the end of " +
                          (dir / "cut.wad").string() +
                          ":D_CUT.\n          The end of the MIDI file might not fit the original "
                          "one.\n");

  write_file(dir / "empty.mus", MusBuilder{}.end().build());
  for (const char* output : {"empty.wav", "empty.vgm"}) {
    SCOPED_TRACE(output);
    const RunResult run = run_brelvane(
        {(dir / "empty.mus").string(), (dir / output).string(), "-bank", lump, "-loop"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find(": 0'00'', not marked as a loop: the song takes no time, and a player "
                           "would repeat it for ever.\n"),
              std::string::npos)
        << run.out;
  }
  const Bytes empty = read_file(dir / "empty.wav");  // no "smpl" chunk
  EXPECT_EQ(std::search(empty.begin(), empty.end(), std::begin("smpl"), std::end("smpl") - 1),
            empty.end());
  EXPECT_EQ(empty.size(), 44 + wav_info_size("empty"));

  MidiTrackBuilder track;
  for (int i = 0; i < 20000; ++i) track.on(0, 0, 40 + i % 40, 100).off(2, 0, 40 + i % 40);
  MidiBuilder file;
  file.format = 0;
  const Bytes long_midi = file.track(track.end()).build();
  write_file(dir / "long.mid", long_midi);
  const std::string midi = (dir / "long.mid").string();
  const std::uint64_t needed = convert_midi(long_midi).output_size;  // what it says it needs
  const RunResult beyond = run_brelvane({midi, (dir / "long.vgm").string(), "-bank", lump});
  EXPECT_EQ(beyond.exit_code, 0) << beyond.out;
  EXPECT_NE(beyond.out.find(" ticks per quarter note.\nWARNING : " + midi + " would need " +
                            std::to_string(needed) +
                            " bytes of MUS events, and a MUS score holds at most "
                            "65535: the engines could not load it. It is rendered whole.\n"
                            "Rendering...done !\n"),
            std::string::npos)
      << beyond.out;
}

// A render writes no MIDI tempo, so every rate of 1 to 1000 renders, whatever -t would give.
TEST_F(AudioOutput, EveryTickRateRenders) {
  WadBuilder wad;
  wad.lump("D_ONE", score(60)).lump("GENMIDI", bank());
  write_file(dir / "game.wad", wad.build());
  for (const char* rate : {"1", "5", "128", "1000"}) {
    SCOPED_TRACE(rate);
    ConversionOptions chosen = options();
    chosen.tick_rate = static_cast<std::uint32_t>(std::stoul(rate));
    const std::string vgm = (dir / "song.vgm").string();
    EXPECT_EQ(run_brelvane({mus, vgm, "-bank", lump, "-rate", rate, "-nodisp"}).exit_code, 0);
    EXPECT_EQ(read_file(vgm),
              render_song(score(60), bank(), chosen, AudioFormat::vgm, "song").bytes);
    if (chosen.tick_rate >= 128) {
      const std::string wav = (dir / "song.wav").string();
      EXPECT_EQ(run_brelvane({mus, wav, "-bank", lump, "-rate", rate, "-nodisp"}).exit_code, 0);
      EXPECT_EQ(read_file(wav),
                render_song(score(60), bank(), chosen, AudioFormat::wav, titled("song")).bytes);
    }
    fs::remove_all(dir / "out");
    EXPECT_EQ(run_brelvane({(dir / "game.wad").string(), (dir / "out").string(), "-vgm", "-rate",
                            rate, "-nodisp"})
                  .exit_code,
              0);
  }
  // The tempo's limit stays for a MIDI file.
  EXPECT_EQ(run_brelvane({mus, (dir / "song.mid").string(), "-rate", "5", "-nodisp"}).exit_code, 1);
}

// On a terminal, a long render shows its share done after "Rendering...", wiped before "done !".
TEST_F(AudioOutput, OnATerminalARenderShowsHowFarItIs) {
  MusBuilder long_song;
  for (int bar = 0; bar < 60; ++bar)
    long_song.play(0, 48 + bar % 12, 100).delay(140).release(0, 48 + bar % 12);
  write_file(mus, long_song.end().build());
  const std::string wav = (dir / "song.wav").string();
  const RunResult plain = run_brelvane({mus, wav, "-bank", lump});
  const RunResult shown =
      run_brelvane({mus, wav, "-bank", lump}, {.standard_output = StandardOutput::terminal});
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_NE(shown.out.find("Rendering...  0%\b\b\b\b"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find(" 50%\b\b\b\b"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("100%\b\b\b\b\033[Kdone !\n"), std::string::npos) << shown.out;
  std::string report = shown.out;
  for (std::size_t at; (at = report.find('%')) != std::string::npos;) report.erase(at - 3, 8);
  for (std::size_t at; (at = report.find("\033[K")) != std::string::npos;) report.erase(at, 3);
  EXPECT_EQ(report, plain.out);
  const RunResult quiet = run_brelvane({mus, wav, "-bank", lump, "-nodisp"},
                                       {.standard_output = StandardOutput::terminal});
  EXPECT_EQ(quiet.out, "");
}

}  // namespace
}  // namespace brelvane::test
