// A soundtrack's render: the score played several times in a row as the engines loop it, then
// faded out to digital silence.
//
// The passes follow each other as the engines play a looping song: at the score's end every note
// still sounding is released and the score starts again at once, on the same chip (no reset, no
// tail between passes), so that the notes released go on dying away into the next pass.  Each
// pass lasts the same time (the score's length in VGM time), and the first pass is the chip's
// frames of a render of one pass, sample for sample.  The fade then plays the next pass (and as
// many more as it lasts) with its gain falling from 1 to 0 over the fade's frames:
//
//   output frame n of the fade (0 to K - 1, K = fade_ms * rate / 1000, rounded down):
//     l = floor((K - 1 - n) * 2^16 / K)        the linear ramp, from just under 2^16 down to 0
//     g = l * l                                its square: the gain in units of 2^-32
//     sample' = sign(sample) * floor((|sample| * g + 2^31) / 2^32)
//
// The gain falls as the square of the time left (-6 dB at 29 % of the fade, -12 dB at half,
// -20 dB at 68 %, -40 dB at 90 %): a fade that sounds even to the ear, where a linear one seems
// to hold and then drop.  It reaches digital silence: the last 1/256 of it rounds every sample
// to 0, and its last frame is 0 whatever its length.  Integer arithmetic only: the same samples
// natively and in WebAssembly.  The file ends with the fade's last frame.
#pragma once

#include <cstdint>
#include <span>

#include "brelvane/brelvane.hpp"

namespace brelvane {

// What the options ask for: `passes` 0 without loops (a render plays the score once, as it always
// has); the fade in whole milliseconds.
struct PassChoice {
  std::uint32_t passes = 0;
  std::uint32_t fade_ms = 0;
  bool asked() const { return passes != 0; }
};

PassChoice pass_choice(const ConversionOptions& options);

// The frames of a render of passes, at its output rate.
struct PassFrames {
  std::uint64_t pass = 0;        // of the first pass: its frames whose time is before its end
  std::uint64_t fade_start = 0;  // of all the passes
  std::uint64_t fade = 0;        // of the fade
  std::uint64_t total() const { return fade_start + fade; }
};

// The frames of `choice` at `rate` for a score whose pass takes `pass_time` VGM samples.
PassFrames pass_frames(const PassChoice& choice, std::uint64_t pass_time, std::uint32_t rate);

// Applies the fade to `frames` (interleaved left and right), output frames `first` on of the
// file: those before the fade are left as they are.
void apply_fade(std::span<std::int16_t> frames, std::uint64_t first, const PassFrames& plan);

}  // namespace brelvane
