// General MIDI renders through the binary (-sf2, -gm): a score's and a MIDI file's WAV is the
// synth's render of the MIDI file the conversion writes (a MIDI input made a score first), FLAC
// holds the same samples (read back by flac, the WAV by Python's wave: tests/tools/
// check_codecs.py), close to the `fluidsynth` program's render of that file; passes, fade and
// tags; a WAD's songs the same bytes on 1 and 15 threads, with the SoundFont loaded once; and
// every refusal, before anything is written.  The program linked statically hands these runs to
// its twin.
// Tests: render/gm_stream.cpp, run/soundfont_choice.cpp, gm/no_general_midi.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/codec_files.hpp"
#include "brelvane/brelvane.hpp"
#include "support/audio_readers.hpp"
#include "support/game_data.hpp"
#include "support/general_midi.hpp"
#include "support/mus_builder.hpp"
#include "support/soundfont_builder.hpp"
#include "support/test_files.hpp"
#include "support/wad_builder.hpp"

namespace brelvane::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Two channels and the percussion channel, with a bend, a pan and a volume change.
Bytes composed_score(int base = 60) {
  MusBuilder song;
  song.primary_channels = 2;
  for (int i = 0; i < 6; ++i) {
    song.play(0, base + i % 5, 110).play(1, base - 12 + i % 3, 90).play(15, 36, 100).delay(40);
    song.release(0, base + i % 5).release(1, base - 12 + i % 3).release(15, 36).delay(30);
  }
  return song.end().build();
}

// A small SoundFont of its own: the tests run without the installed one.
Bytes small_font() {
  SoundFontBuilder font;
  font.presets.push_back({128, 0, 12, true});
  return font.build();
}

// The MIDI file the conversion writes for `score` at 140 ticks a second (the engines' rate), as
// a render plays it; with `looped`, with -loop.
Bytes midi_at_140(const Bytes& score, bool looped = false) {
  ConversionOptions options;
  options.tick_rate = 140;
  options.loop = looped;
  const ConversionResult midi = convert_mus(score, options);
  EXPECT_TRUE(midi.ok());
  return midi.bytes;
}

// The synth's frames of the MIDI file the conversion writes for `score`.
std::vector<std::int16_t> synth_frames(const Bytes& score, const Bytes& font_bytes,
                                       const GmPlayback& playback = {}) {
  const ConversionResult midi = convert_mus(score, {.tick_rate = 140});
  EXPECT_TRUE(midi.ok());
  const SoundFontLoad font = load_soundfont(font_bytes);
  EXPECT_TRUE(font.ok());
  ConversionResult result;
  return render_gm(midi.bytes, font.soundfont, result, playback);
}

TEST(GeneralMidiRun, RendersTheConversionsMidiFileThroughTheSoundFont) {
  TempDir dir;
  const Bytes score = composed_score();
  write_file(dir / "song.mus", score);
  write_file(dir / "font.sf2", small_font());
  const RunResult run = run_brelvane({(dir / "song.mus").string(), (dir / "song.wav").string(),
                                      "-sf2", (dir / "font.sf2").string()});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Rendered through FluidSynth with the SoundFont " +
                         (dir / "font.sf2").string() + " (Brelvane test), at 44100 Hz: "),
            std::string::npos)
      << run.out;
  const Bytes wav = read_file(dir / "song.wav");
  const std::vector<std::int16_t> samples = samples_of(wav);
  EXPECT_EQ(samples, synth_frames(score, small_font()));
  // A release tail, until the synth is silent.
  EXPECT_NE(run.out.find("with a release tail of"), std::string::npos);
  EXPECT_EQ(samples.back(), 0);

  // Standard output, which cannot be written over: the same file, its samples held to the end.
  const RunResult piped = run_brelvane(
      {(dir / "song.mus").string(), "-", "-wav", "-sf2", (dir / "font.sf2").string(), "-nodisp"});
  ASSERT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(piped.out, std::string(wav.begin(), wav.end()));

  // FLAC: the same samples, read back by flac; the WAV by Python's wave.
  const RunResult flac = run_brelvane({(dir / "song.mus").string(), (dir / "song.flac").string(),
                                       "-sf2", (dir / "font.sf2").string(), "-nodisp"});
  ASSERT_EQ(flac.exit_code, 0) << flac.err;
  keep_codec_file("gm_song", "flac", read_file(dir / "song.flac"), samples,
                  "\"rate\": 44100, \"tags\": {\"TITLE\": \"song\"}");
  keep_codec_file("gm_song_wav", "wav", wav, samples,
                  "\"rate\": 44100, \"info\": {\"INAM\": \"song\", \"ISFT\": \"Brelvane " +
                      std::string(version()) + "\"}");

  // Opus: the synth at 48,000 Hz.
  const RunResult opus = run_brelvane({(dir / "song.mus").string(), (dir / "song.opus").string(),
                                       "-sf2", (dir / "font.sf2").string()});
  ASSERT_EQ(opus.exit_code, 0) << opus.err;
  EXPECT_NE(opus.out.find("at 48000 Hz"), std::string::npos) << opus.out;
  EXPECT_EQ(read_file(dir / "song.opus").at(0), 'O');
}

TEST(GeneralMidiRun, TheLibrarysCallsMakeTheProgramsFile) {
  TempDir dir;
  const Bytes score = composed_score();
  write_file(dir / "song.mus", score);
  write_file(dir / "font.sf2", small_font());
  const RunResult run = run_brelvane({(dir / "song.mus").string(), (dir / "song.wav").string(),
                                      "-sf2", (dir / "font.sf2").string(), "-nodisp"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const SoundTags tags{.title = "song"};
  const ConversionResult from_bytes =
      render_song_gm(score, small_font(), {}, AudioFormat::wav, tags);
  ASSERT_TRUE(from_bytes.ok());
  EXPECT_EQ(from_bytes.bytes, read_file(dir / "song.wav"));
  const ConversionResult from_file =
      render_song_gm_file(score, dir / "font.sf2", {}, AudioFormat::wav, tags);
  EXPECT_EQ(from_file.bytes, from_bytes.bytes);
  EXPECT_EQ(render_song_gm_file(score, dir / "none.sf2").status, ConversionStatus::ReadError);
  EXPECT_EQ(soundfont_check(Bytes{'x'}).detail, ErrorDetail::soundfont_not_sf2);
  EXPECT_EQ(render_song_gm(score, small_font(), {}, AudioFormat::vgm).status,
            ConversionStatus::InvalidOptions);
}

TEST(GeneralMidiRun, AMidiInputIsMadeAScoreFirstAsTheEnginesDid) {
  TempDir dir;
  const ConversionResult midi = convert_mus(composed_score());
  ASSERT_TRUE(midi.ok());
  // As the engines load a MIDI song: the score the conversion back makes of it.
  const ConversionResult score = convert_midi(midi.bytes);
  ASSERT_TRUE(score.ok());
  write_file(dir / "song.mid", midi.bytes);
  write_file(dir / "font.sf2", small_font());
  const RunResult run = run_brelvane({(dir / "song.mid").string(), (dir / "song.wav").string(),
                                      "-sf2", (dir / "font.sf2").string(), "-nodisp"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(samples_of(read_file(dir / "song.wav")), synth_frames(score.bytes, small_font()));
}

TEST(GeneralMidiRun, PassesFadeAndTagsApply) {
  TempDir dir;
  const Bytes score = composed_score();
  write_file(dir / "song.mus", score);
  write_file(dir / "font.sf2", small_font());
  const RunResult run = run_brelvane({(dir / "song.mus").string(), (dir / "song.wav").string(),
                                      "-sf2", (dir / "font.sf2").string(), "-loops", "2", "-fade",
                                      "0.5", "-title", "Fanfare"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const Bytes wav = read_file(dir / "song.wav");
  const std::vector<std::int16_t> samples = samples_of(wav);
  // 2 passes of the score's 420 ticks at 140 a second (3 s), then half a second of fade.
  const std::size_t pass = 3 * 44100;
  ASSERT_EQ(samples.size(), 2 * (2 * pass + 22050));
  // The first pass: the synth's frames of the score played with its notes released at its end.
  const SoundFontLoad font = load_soundfont(small_font());
  ConversionResult result;
  const std::vector<std::int16_t> endless =
      render_gm(midi_at_140(score, true), font.soundfont, result, {.passes = 3, .tail = false});
  ASSERT_GE(endless.size(), samples.size());
  EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + 2 * 2 * pass, endless.begin()));
  EXPECT_NE(samples[2 * 2 * pass], 0);
  EXPECT_EQ(samples[samples.size() - 1], 0);
  EXPECT_EQ(samples[samples.size() - 2], 0);
  const std::string text(wav.begin(), wav.end());
  EXPECT_NE(text.find("smpl"), std::string::npos);
  EXPECT_NE(text.find("Fanfare"), std::string::npos);
  EXPECT_NE(run.out.find("2 passes of 0'03'' and a fade of 0'00''"), std::string::npos) << run.out;
}

TEST(GeneralMidiRun, AWadsSongsAreTheSameBytesOnOneThreadAndOnFifteen) {
  TempDir dir;
  WadBuilder wad;
  for (int song = 0; song < 6; ++song) {
    wad.lump("D_SONG" + std::to_string(song), composed_score(48 + 3 * song));
  }
  write_file(dir / "game.wad", wad.build());
  write_file(dir / "font.sf2", small_font());
  for (const char* jobs : {"1", "15"}) {
    const RunResult run =
        run_brelvane({(dir / "game.wad").string(), (dir / ("out" + std::string(jobs))).string(),
                      "-flac", "-sf2", (dir / "font.sf2").string(), "-j", jobs});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("play through the SoundFont"), std::string::npos) << run.out;
  }
  const std::vector<std::string> names = {"D_SONG0.flac", "D_SONG1.flac", "D_SONG2.flac",
                                          "D_SONG3.flac", "D_SONG4.flac", "D_SONG5.flac",
                                          "PLAYLIST.m3u"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Bytes one = read_file(dir.path / "out1" / name);
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one, read_file(dir.path / "out15" / name));
  }
}

// The program renders 2 s more after its last voice has ended; ours ends when the last voice
// and its echoes have: beyond that, within a period early and three late.
void expect_length_close(const std::vector<std::int16_t>& ours,
                         const std::vector<std::int16_t>& theirs) {
  const auto extra = static_cast<long>(theirs.size() / 2) - static_cast<long>(ours.size() / 2) -
                     2 * static_cast<long>(gm_sample_rate);
  EXPECT_GE(extra, -64);
  EXPECT_LE(extra, 192);
}

TEST(GeneralMidiRun, IsCloseToTheFluidsynthProgramsRenderOfTheSameFile) {
  const fs::path soundfont = installed_soundfont_path();
  if (soundfont.empty() || fluidsynth_program().empty()) {
    GTEST_SKIP() << "the fluidsynth program or a General MIDI SoundFont is missing";
  }
  TempDir dir;
  const Bytes score = score_on_blocks();
  write_file(dir / "song.mus", score);
  const RunResult run = run_brelvane({(dir / "song.mus").string(), (dir / "song.wav").string(),
                                      "-gm", "-rate", "1000", "-nodisp"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::int16_t> ours = samples_of(read_file(dir / "song.wav"));
  ConversionOptions options;
  options.tick_rate = 1000;
  const std::vector<std::int16_t> theirs =
      fluidsynth_render(with_channel_setup(convert_mus(score, options).bytes), soundfont);
  ASSERT_FALSE(theirs.empty());
  // As the renderer's own test holds it: one period later, the samples more than 35 dB apart,
  // the levels of 100 ms within 0.01 dB at the median and 0.1 dB at the 99th percentile.
  EXPECT_EQ(best_shift(ours, theirs, 128, gm_sample_rate), 64);
  const Closeness close = closeness(ours, theirs, 64);
  EXPECT_GT(close.signal_to_difference_db, 35);
  EXPECT_LT(close.median_level_db, 0.01);
  EXPECT_LT(close.p99_level_db, 0.1);
  expect_length_close(ours, theirs);
}

TEST(GeneralMidiRun, PlaysAFreedoomSongCloseToTheFluidsynthProgram) {
  const fs::path soundfont = installed_soundfont_path();
  if (soundfont.empty() || fluidsynth_program().empty()) {
    GTEST_SKIP() << "the fluidsynth program or a General MIDI SoundFont is missing";
  }
  const Bytes wad = load_game_wad("freedoom2.wad");
  if (wad.empty()) GTEST_SKIP() << "no freedoom2.wad";
  Bytes song;
  for (const WadMusic& lump : list_wad_music(wad).music) {
    if (lump.name == "D_RUNNIN")
      song.assign(wad.begin() + lump.offset, wad.begin() + lump.offset + lump.size);
  }
  ASSERT_FALSE(song.empty());
  TempDir dir;
  write_file(dir / "D_RUNNIN.mid", song);
  const RunResult run = run_brelvane(
      {(dir / "D_RUNNIN.mid").string(), (dir / "D_RUNNIN.wav").string(), "-gm", "-nodisp"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::int16_t> ours = samples_of(read_file(dir / "D_RUNNIN.wav"));
  // (Freedoom's songs are MIDI files: the score the engines made of it, at 140 ticks a second.)
  const ConversionResult score = convert_midi(song);
  ASSERT_TRUE(score.ok());
  const std::vector<std::int16_t> theirs =
      fluidsynth_render(with_channel_setup(midi_at_140(score.bytes)), soundfont);
  ASSERT_FALSE(theirs.empty());
  // As tests/gm/gm_game_data_test.cpp holds Freedoom songs: the levels of 100 ms within 0.2 dB
  // at the median and 2 dB at the 99th percentile.
  const Closeness close = closeness(ours, theirs, 64);
  EXPECT_LT(close.median_level_db, 0.2);
  EXPECT_LT(close.p99_level_db, 2.0);
  expect_length_close(ours, theirs);
}

TEST(GeneralMidiRun, RefusesBeforeAnythingIsWritten) {
  TempDir dir;
  write_file(dir / "song.mus", composed_score());
  write_file(dir / "font.sf2", small_font());
  Bytes cut = small_font();
  cut.resize(cut.size() / 2);
  write_file(dir / "cut.sf2", cut);
  write_file(dir / "text.sf2", Bytes{'h', 'e', 'l', 'l', 'o'});
  const Bytes old = {'o', 'l', 'd'};
  const std::string song = (dir / "song.mus").string();
  const std::string font = (dir / "font.sf2").string();
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"out.wav", "-sf2", (dir / "none.sf2").string()},
       "ERROR : Can't open " + (dir / "none.sf2").string() + " for read."},
      {{"out.wav", "-sf2", (dir / "cut.sf2").string()},
       "ERROR : " + (dir / "cut.sf2").string() + " is corrupted: "},
      {{"out.flac", "-sf2", (dir / "text.sf2").string()},
       "ERROR : " + (dir / "text.sf2").string() +
           " is corrupted: not a SoundFont (no RIFF sfbk header) (byte 0)."},
      {{"out.vgm", "-sf2", font},
       "ERROR : Option -sf2 renders through a SoundFont into WAV, FLAC and Opus files only (a "
       "VGM file holds the FM chip's register writes)."},
      {{"out.vgz", "-gm"}, "ERROR : Option -gm renders through a SoundFont"},
      {{"out.mid", "-sf2", font}, "ERROR : Option -sf2 renders through a SoundFont"},
      {{"out.wav", "-sf2", font, "-opl2"},
       "ERROR : Option -opl2 is the FM chip's: it has no use with -sf2, which plays through a "
       "SoundFont."},
      {{"out.wav", "-gm", "-bank", font}, "ERROR : Option -bank is the FM chip's"},
      {{"out.opus", "-sf2", font, "-stereo"}, "ERROR : Option -stereo is the FM chip's"},
      {{"out.flac", "-sf2", font, "-samplerate", "48000"},
       "ERROR : Option -samplerate is the FM chip's"},
      {{"out.wav", "-sf2", font, "-gm"}, "ERROR : Options -sf2 and -gm cannot both be given."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2 % c.args.size()]);
    const fs::path out = dir / c.args[0];
    write_file(out, old);
    std::vector<std::string> args = {song, out.string()};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    const RunResult run = run_brelvane(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.out.find(c.error), std::string::npos) << run.out << run.err;
    EXPECT_EQ(read_file(out), old);
  }
  // A WAD's run too: no folder made.
  WadBuilder wad;
  wad.lump("D_SONG", composed_score());
  write_file(dir / "game.wad", wad.build());
  const RunResult run = run_brelvane({(dir / "game.wad").string(), (dir / "songs").string(), "-wav",
                                      "-sf2", (dir / "text.sf2").string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("is corrupted: not a SoundFont"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(dir / "songs"));
}

}  // namespace
}  // namespace brelvane::test
