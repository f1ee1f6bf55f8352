// What the General MIDI tests play with: the default SoundFont of the program (Debian's
// fluid-soundfont-gm in CI) and the `fluidsynth` program that they compare with.  A test
// without them is skipped, or fails when BRELVANE_REQUIRE_FLUIDSYNTH is set (as in CI).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "gm/gm_renderer.hpp"
#include "gm/soundfont.hpp"

namespace brelvane::test {

bool general_midi_required();

// The first of the program's default SoundFonts that is installed, loaded once for the whole
// test run; null (with a failure when they are required) when there is none.
std::shared_ptr<const SoundFont> installed_soundfont();
std::filesystem::path installed_soundfont_path();

// The `fluidsynth` program found on the PATH; empty (with a failure when it is required) when
// there is none.
std::filesystem::path fluidsynth_program();

// Every frame of a render of `midi` with `soundfont`, interleaved, read `block` frames at a
// time; the figures in `result`.  Empty when it cannot start (`result` says why).
std::vector<std::int16_t> render_gm(std::span<const std::uint8_t> midi,
                                    std::shared_ptr<const SoundFont> soundfont,
                                    ConversionResult& result, const GmPlayback& playback = {},
                                    std::size_t block = 4096);

// The fluidsynth program's render of `midi` with the SoundFont file `soundfont` and the
// renderer's settings (gm_settings.hpp), given as `-o` options: its 16-bit frames,
// interleaved; empty when it fails.  `midi` is played as it stands: with_channel_setup gives it
// the renderer's setup of the channels.
std::vector<std::int16_t> fluidsynth_render(std::span<const std::uint8_t> midi,
                                            const std::filesystem::path& soundfont);

// A score at 1,000 ticks a second (a MIDI tick of exactly 1 ms) whose every event falls on a
// multiple of 640 ms, 441 of FluidSynth's blocks: there the `fluidsynth` program, which starts
// events at the edges of its periods from a clock of milliseconds, starts them at the same
// blocks as the renderer, one period later (its player's first period).  It holds everything the
// conversion writes: programs, percussion, bends, volume, pan, expression, sustain, reverb and
// chorus sends.
std::vector<std::uint8_t> score_on_blocks();

// `midi` (a format-1 file) with a first track that sets every channel up at tick 0 as the
// renderer does before the song (gm_channel_setup), which the program does not.
std::vector<std::uint8_t> with_channel_setup(std::span<const std::uint8_t> midi);

// The frames by which `later` is behind `earlier`, from -range to range: the shift that makes
// them differ least over their first `frames` frames.
long best_shift(const std::vector<std::int16_t>& earlier, const std::vector<std::int16_t>& later,
                long range, std::size_t frames);

// How close two renders are once `later` is moved `shift` frames earlier: over windows of
// 100 ms in which `reference` is louder than -50 dBFS, the difference of their levels (in dB,
// as an absolute value) at the median and the 99th percentile; and the ratio of the reference's
// power to that of the difference of the samples (in dB) over the whole.
struct Closeness {
  double median_level_db = 0;
  double p99_level_db = 0;
  double signal_to_difference_db = 0;
};
Closeness closeness(const std::vector<std::int16_t>& reference,
                    const std::vector<std::int16_t>& later, long shift);

}  // namespace brelvane::test
