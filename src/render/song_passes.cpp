#include "render/song_passes.hpp"

#include <algorithm>
#include <cmath>

#include "audio/resampler.hpp"
#include "render/song_events.hpp"

namespace brelvane {

PassChoice pass_choice(const ConversionOptions& options) {
  if (options.loops == 0) return {};
  // (Whole milliseconds: a fade out of range is refused before a render begins.)
  const double milliseconds = std::clamp(options.fade, 0.0, double{max_fade_seconds}) * 1000;
  return {options.loops, static_cast<std::uint32_t>(std::llround(milliseconds))};
}

namespace {

// The most VGM time the passes are counted to: far beyond what any file holds (about 12,600
// years), so that a song too long is refused as such, and within what the chip's sample count of
// a time can hold.
constexpr std::uint64_t longest_time = std::uint64_t{1} << 44;

}  // namespace

PassFrames pass_frames(const PassChoice& choice, std::uint64_t pass_time, std::uint32_t rate) {
  PassFrames frames;
  const std::uint64_t time = std::min(pass_time, longest_time);
  frames.pass = resampled_frame_count(chip_sample_of(time), rate);
  frames.fade_start =
      resampled_frame_count(chip_sample_of(std::min(choice.passes * time, longest_time)), rate);
  frames.fade = std::uint64_t{choice.fade_ms} * rate / 1000;
  return frames;
}

void apply_fade(std::span<std::int16_t> frames, std::uint64_t first, const PassFrames& plan) {
  const std::uint64_t fade = plan.fade;
  for (std::size_t at = 0; at + 1 < frames.size(); at += 2) {
    const std::uint64_t frame = first + at / 2;
    if (frame < plan.fade_start) continue;
    const std::uint64_t into = frame - plan.fade_start;
    const std::int64_t ramp =
        into >= fade ? 0 : static_cast<std::int64_t>(((fade - 1 - into) << 16) / fade);
    const std::int64_t gain = ramp * ramp;
    for (std::size_t channel = 0; channel < 2; ++channel) {
      const std::int64_t sample = frames[at + channel];
      const std::int64_t magnitude =
          ((sample < 0 ? -sample : sample) * gain + (std::int64_t{1} << 31)) >> 32;
      frames[at + channel] = static_cast<std::int16_t>(sample < 0 ? -magnitude : magnitude);
    }
  }
}

}  // namespace brelvane
