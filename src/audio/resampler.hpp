// Resampling the chip's stereo output (49,716 Hz) to another rate from 8,000 to 192,000 Hz,
// as a stream: frames go in, the frames they complete come out, and the memory held is the
// filter's table and a window of recent input, whatever the length of the song.
//
// The filter (audio/resampler_filter.hpp) is a Kaiser-windowed sinc; an output frame at time
// t = n * 49716 / rate input samples is the filter's sum over the input samples around t, with
// the coefficients interpolated linearly between the two table rows around t's fraction.  The
// time of each output is exact: it is kept as an integer count of 2^-24 input samples and the
// remainder of that division, so no error accumulates however long the song.
//
// Output frame n is aligned with input time t (the filter delays nothing): input before the
// first frame and after the last counts as silence.  A stream of F input frames gives exactly
// ceil(F * rate / 49716) output frames: those whose time is before the end of the input, the
// last ones when the stream is finished.  At 49,716 Hz the frames pass through unchanged.
//
// The arithmetic of each output sample is integer only: 16-bit samples times 16-bit
// coefficient parts summed in 32 bits, combined in 64 bits, rounded to nearest and clamped to
// 16 bits (each clamped sample is counted).  It gives the same bytes on every platform.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "audio/resampler_filter.hpp"
#include "audio/resampler_kernel.hpp"
#include "opl/opl3_clock.hpp"

namespace brelvane {

inline constexpr std::uint32_t min_output_rate = 8000;
inline constexpr std::uint32_t max_output_rate = 192000;

enum class ResamplerStatus {
  ok,
  unsupported_rate,  // outside 8,000 to 192,000 Hz
};

struct Resampler {
  std::uint32_t input_rate = opl3_sample_rate;
  std::uint32_t output_rate = opl3_sample_rate;
  bool pass_through = true;  // equal rates
  FilterTable filter;
  RowSumsFunction row_sums = nullptr;  // the fastest version the processor runs
  // The window of recent input, one channel each: `filled` samples, the first of which is
  // padded input sample `window_start` (padded: counted from taps/2 - 1 samples of silence
  // before the first input frame).
  std::vector<std::int16_t> left;
  std::vector<std::int16_t> right;
  std::uint32_t filled = 0;
  std::uint64_t window_start = 0;
  // One past the last padded input sample whose channels differ: an output frame whose input
  // all comes after it has the same two channels, computed once.
  std::uint64_t stereo_end = 0;
  // Time of the next output frame, in 2^-24 padded input samples: its integer part is the
  // padded index of the first input sample the frame needs.  The exact time is
  // position + remainder / output_rate.
  std::uint64_t position = 0;
  std::uint32_t remainder = 0;
  // One output frame's step, the same way.
  std::uint64_t step = 0;
  std::uint32_t step_remainder = 0;
  std::uint64_t input_frames = 0;   // fed so far
  std::uint64_t output_frames = 0;  // given so far
  std::uint64_t clamped = 0;        // output samples (either channel) clamped to 16 bits
  bool finished = false;
};

// Sets up a resampler from the chip's rate to `output_rate`, designing and tabulating its
// filter (a few milliseconds).
ResamplerStatus make_resampler(Resampler& resampler, std::uint32_t output_rate);

// Feeds interleaved stereo frames (left, right, left, ...; a last odd sample is ignored) and
// appends to `output` the interleaved frames they complete.  Nothing is taken after the
// stream has been finished.
void resampler_feed(Resampler& resampler, std::span<const std::int16_t> frames,
                    std::vector<std::int16_t>& output);

// Ends the stream: appends the frames still owed, computed with silence after the input.
void resampler_finish(Resampler& resampler, std::vector<std::int16_t>& output);

// Starts a new stream with the same filter, from silence as the first one started, whether the
// last one was finished or not (its input still in the window is dropped); the counts go on.
void resampler_restart(Resampler& resampler);

// What a resampler carries from one frame to the next, without its filter: its clock, its counts
// and the input its next output frames need, to be taken up again later by a resampler of the
// same rates (a player that seeks).  A few hundred bytes.
struct ResamplerMark {
  std::vector<std::int16_t> left;  // the window from the first input sample still needed
  std::vector<std::int16_t> right;
  std::uint64_t window_start = 0;  // the padded index of the first of them
  std::uint64_t stereo_end = 0;
  std::uint64_t position = 0;
  std::uint32_t remainder = 0;
  std::uint64_t input_frames = 0;
  std::uint64_t output_frames = 0;
  std::uint64_t clamped = 0;
  bool finished = false;
};

// Notes where `resampler` is in `mark`.
void mark_resampler(const Resampler& resampler, ResamplerMark& mark);

// Puts `resampler` (made for the same rates) where `mark` was taken: the frames it then gives are
// those the marked one gave.
void resume_resampler(Resampler& resampler, const ResamplerMark& mark);

// The output frames a stream of `input_frames` frames gives in all: ceil(input_frames * rate /
// 49716).
std::uint64_t resampled_frame_count(std::uint64_t input_frames, std::uint32_t output_rate);

// The input frames that the first `output_frames` output frames need, every sample the filter
// reaches for included (a few more than that): a stream fed at least this many and cut at
// `output_frames` is the same as a longer one.
std::uint64_t resampler_input_needed(const Resampler& resampler, std::uint64_t output_frames);

// Bytes the resampler holds (its table and input window), for the figures.
std::size_t resampler_memory(const Resampler& resampler);

}  // namespace brelvane
