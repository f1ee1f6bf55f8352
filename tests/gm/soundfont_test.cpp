// SoundFonts loaded from memory: every refusal named before anything is rendered, the file's
// sample data held once (by FluidSynth's cache, not by the SoundFont), and one SoundFont shared
// by renders on many threads at once.
#include "gm/soundfont.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/general_midi.hpp"
#include "support/midi_builder.hpp"
#include "support/soundfont_builder.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

MidiBytes a_few_notes() {
  MidiTrackBuilder track;
  track.program(0, 1, 5).on(0, 0, 69, 100).on(10, 1, 60, 90).on(20, 9, 38, 127);
  track.off(60, 0, 69).bend(0, 1, 12000).off(40, 1, 60).off(0, 9, 38).end();
  return MidiBuilder{}.track(track).build();
}

SoundFontBuilder a_font() {
  SoundFontBuilder font;
  font.presets.push_back({0, 5, 7, false});
  font.presets.push_back({128, 0, 12, true});
  return font;
}

TEST(SoundFont, LoadsAComposedOneAndKeepsAllButItsSampleData) {
  const Bytes file = a_font().build();
  const SoundFontLoad load = load_soundfont(file);
  ASSERT_TRUE(load.ok());
  ASSERT_NE(load.soundfont, nullptr);
  EXPECT_EQ(soundfont_name(*load.soundfont), "Brelvane test");
  EXPECT_EQ(soundfont_kept_bytes(*load.soundfont), file.size() - find_chunk(file, "smpl").size);
}

TEST(SoundFont, RefusesWhatIsNotOneOrIsDamagedBeforeAnythingIsRendered) {
  const Bytes good = a_font().build();
  struct Case {
    const char* name;
    Bytes file;
    ConversionStatus status;
    ErrorDetail detail;
    std::size_t offset;
  };
  Bytes cut = good;
  cut.resize(cut.size() / 2);
  Bytes wave = good;
  wave[8] = 'W';
  Bytes no_presets = good;
  no_presets[find_chunk(good, "pdta").header + 8] = 'P';
  // Structurally sound, but what FluidSynth reads is wrong: a first preset whose zones would
  // begin after the last one's end, and a version 1 file.
  Bytes bad_records = good;
  bad_records[find_chunk(good, "phdr").data + 24] = 9;
  Bytes old_version = good;
  old_version[find_chunk(good, "ifil").data] = 1;
  const Case cases[] = {
      {"nothing", {}, ConversionStatus::NoBank, ErrorDetail::soundfont_missing, 0},
      {"a MIDI file", MidiBuilder{}.build(), ConversionStatus::Corrupted,
       ErrorDetail::soundfont_not_sf2, 0},
      {"a WAVE file", wave, ConversionStatus::Corrupted, ErrorDetail::soundfont_not_sf2, 0},
      {"cut short", cut, ConversionStatus::Corrupted, ErrorDetail::soundfont_cut_short, cut.size()},
      {"no preset data", no_presets, ConversionStatus::Corrupted,
       ErrorDetail::soundfont_part_missing, good.size()},
      {"preset records cut", bad_records, ConversionStatus::Corrupted,
       ErrorDetail::soundfont_unreadable, 0},
      {"version 1", old_version, ConversionStatus::Corrupted, ErrorDetail::soundfont_unreadable, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SoundFontLoad load = load_soundfont(c.file);
    EXPECT_EQ(load.status, c.status);
    EXPECT_EQ(load.detail, c.detail);
    EXPECT_EQ(load.error_offset, c.offset);
    EXPECT_EQ(load.soundfont, nullptr);
  }
}

TEST(SoundFont, NeedsTheCallersBytesOnlyWhileItLoads) {
  // The renders after the load read the sample data from FluidSynth's cache: the bytes given
  // are overwritten and freed (a read of them would be a fault the address sanitizer names).
  const MidiBytes midi = a_few_notes();
  ConversionResult result;
  const SoundFontLoad kept = load_soundfont(a_font().build());
  const std::vector<std::int16_t> expected = render_gm(midi, kept.soundfont, result);
  ASSERT_FALSE(expected.empty());

  auto file = std::make_unique<Bytes>(a_font().build());
  const SoundFontLoad load = load_soundfont(*file);
  ASSERT_TRUE(load.ok());
  std::fill(file->begin(), file->end(), 0);
  file.reset();
  EXPECT_EQ(render_gm(midi, load.soundfont, result), expected);
}

TEST(SoundFont, LivesAsLongAsARendererHoldsIt) {
  const MidiBytes midi = a_few_notes();
  ConversionResult result;
  const std::vector<std::int16_t> expected =
      render_gm(midi, load_soundfont(a_font().build()).soundfont, result);
  GmRendererPointer renderer =
      start_gm_renderer(midi, load_soundfont(a_font().build()).soundfont, {}, result);
  ASSERT_NE(renderer, nullptr);
  std::vector<std::int16_t> frames(expected.size() + 2);
  EXPECT_EQ(read_gm_frames(*renderer, frames), expected.size() / 2);
  frames.resize(expected.size());
  EXPECT_EQ(frames, expected);
}

TEST(SoundFont, OneIsSharedByRendersOnManyThreadsAtOnce) {
  // Each thread starts its own renderers of the same SoundFont (a synth each, loading it while
  // the others play) and reads them in blocks of its own size: every render is the one a single
  // thread makes.
  const SoundFontLoad load = load_soundfont(a_font().build());
  const MidiBytes midi = a_few_notes();
  ConversionResult result;
  const std::vector<std::int16_t> expected = render_gm(midi, load.soundfont, result);
  constexpr std::size_t threads = 8;
  std::vector<int> same(threads, 0);
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int run = 0; run < 4; ++run) {
        ConversionResult own;
        const std::size_t block = 1 + 97 * t + static_cast<std::size_t>(run);
        if (render_gm(midi, load.soundfont, own, {}, block) == expected) ++same[t];
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (std::size_t t = 0; t < threads; ++t) EXPECT_EQ(same[t], 4) << "thread " << t;
}

TEST(SoundFont, LoadsTheInstalledGeneralMidiOne) {
  const std::filesystem::path path = installed_soundfont_path();
  if (path.empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  const std::shared_ptr<const SoundFont> soundfont = installed_soundfont();
  ASSERT_NE(soundfont, nullptr);
  // Of the 148 MB of FluidR3 a SoundFont keeps its presets and headers, a fraction of a
  // percent; the sample data is FluidSynth's, once.
  EXPECT_LT(soundfont_kept_bytes(*soundfont), std::filesystem::file_size(path) / 100);
  ConversionResult result;
  const std::vector<std::int16_t> frames = render_gm(a_few_notes(), soundfont, result);
  EXPECT_GT(result.notes_played, 0u);
  EXPECT_NE(std::count(frames.begin(), frames.end(), 0), static_cast<long>(frames.size()));
}

}  // namespace
}  // namespace brelvane::test
