/*
 * Splits interleaved stereo input into one sample window per channel, then filters out each output
 * frame whose whole span of taps has arrived; the rest of the input waits in the window for the
 * next feed. The clock and the window's start are absolute indices into the padded stream, so the
 * window can slide without touching the clock. Finishing is a feed of silence that pushes out the
 * last frames. Marks save and restore that same state, and equal rates bypass the window and the
 * filter altogether.
 */
#include "audio/resampler.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace brelvane {

namespace {

// Input frames the window takes beyond the filter's length before it is moved back.
constexpr std::uint32_t window_block = 4096;

constexpr std::uint64_t position_one = std::uint64_t{1} << position_fraction_bits;

// One output sample from its three sums and the interpolation weight (unity 2^16), rounded to
// nearest and clamped.
std::int16_t output_sample(std::int32_t high, std::int32_t low, std::int32_t difference,
                           std::uint32_t weight, std::uint64_t& clamped) {
  // The high sum is worth 2^6 times the low one, so the shift brings both to unity 2^20. The
  // product needs 64 bits: a 32-bit sum times a 16-bit weight.
  const std::int64_t sum = (std::int64_t{high} << low_part_bits) + low +
                           ((std::int64_t{difference} * weight) >> interpolation_bits);
  // Adding half of unity before the shift sends ties upward: 1.5 becomes 2 and -1.5 becomes -1.
  const std::int64_t value =
      (sum + (std::int64_t{1} << (coefficient_bits - 1))) >> coefficient_bits;
  if (value > INT16_MAX) {
    ++clamped;
    return INT16_MAX;
  }
  if (value < INT16_MIN) {
    ++clamped;
    return INT16_MIN;
  }
  return static_cast<std::int16_t>(value);
}

// Appends every output frame whose input is all in the window.
void produce(Resampler& r, std::vector<std::int16_t>& output) {
  const FilterDesign& design = r.filter.design;
  const std::uint64_t window_end = r.window_start + r.filled;
  // Past this test window_end is at least taps and position is below last_start, so neither of the
  // unsigned subtractions below can wrap.
  if ((r.position >> position_fraction_bits) + design.taps > window_end) return;
  // Each frame moves at least `step` on, so at most this many fit before the end of the window.
  const std::uint64_t last_start = (window_end - design.taps + 1) << position_fraction_bits;
  // With 10 units left before last_start and a step of 4, frames start at 0, 4 and 8: (10 - 1) / 4
  // + 1 = 3. Carries from the remainder can only make the true number smaller, so the loop never
  // writes past the resized output.
  const auto most = static_cast<std::size_t>((last_start - 1 - r.position) / r.step + 1);
  const std::size_t at = output.size();
  output.resize(at + 2 * most);
  std::int16_t* out = output.data() + at;

  const int row_shift = position_fraction_bits - static_cast<int>(design.phase_bits);
  // Needs phase_bits of at most 8, or the shift would be negative. With 8 the shifts are 16 and 0;
  // with 6 they are 18 and 2, and the two lowest bits of the fraction go unused.
  const int weight_shift = row_shift - interpolation_bits;
  const std::size_t row_size = filter_row_size(design);
  std::uint64_t position = r.position;
  std::uint32_t remainder = r.remainder;
  std::uint64_t clamped = r.clamped;
  while (position < last_start) {
    const auto first =
        static_cast<std::size_t>((position >> position_fraction_bits) - r.window_start);
    const auto fraction = static_cast<std::uint32_t>(position & (position_one - 1));
    // The mask removes the row's bits. With phase_bits 8, fraction 0x808000 gives row 128 and
    // weight 0x8000, halfway to row 129.
    const std::uint32_t weight = (fraction >> weight_shift) & ((1u << interpolation_bits) - 1);
    const std::int16_t* row = &r.filter.rows[(fraction >> row_shift) * row_size];
    const bool same = (position >> position_fraction_bits) >= r.stereo_end;
    const std::int16_t* left = &r.left[first];
    // Passing the left pointer twice is what makes the kernels take their one-channel path; they
    // compare addresses, not samples.
    const RowSums sums = r.row_sums(left, same ? left : &r.right[first], row, design.taps);
    out[0] = output_sample(sums.left_high, sums.left_low, sums.left_difference, weight, clamped);
    out[1] = output_sample(sums.right_high, sums.right_low, sums.right_difference, weight, clamped);
    out += 2;
    position += r.step;
    remainder += r.step_remainder;
    // Both terms are below output_rate, so one subtraction is enough. At 44,100 Hz step_remainder
    // is 4,356: the eleventh frame reaches 47,916, which adds one unit to position and leaves
    // 3,816.
    if (remainder >= r.output_rate) {
      remainder -= r.output_rate;
      ++position;
    }
  }
  const auto made = static_cast<std::size_t>(out - (output.data() + at)) / 2;
  // Trims the frames that were reserved but not made.
  output.resize(at + 2 * made);
  r.output_frames += made;
  r.position = position;
  r.remainder = remainder;
  r.clamped = clamped;
}

// Moves the input the next output frame needs to the front of the window.
void move_window(Resampler& r) {
  const std::uint64_t needed = r.position >> position_fraction_bits;
  const auto drop =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(needed - r.window_start, r.filled));
  const std::uint32_t kept = r.filled - drop;
  std::memmove(r.left.data(), r.left.data() + drop, kept * sizeof(std::int16_t));
  std::memmove(r.right.data(), r.right.data() + drop, kept * sizeof(std::int16_t));
  r.filled = kept;
  r.window_start += drop;
}

// Feeds `count` frames, from interleaved samples or (when `frames` is null) silence.
void feed_window(Resampler& r, const std::int16_t* frames, std::size_t count,
                 std::vector<std::int16_t>& output) {
  const auto capacity = static_cast<std::uint32_t>(r.left.size());
  while (count > 0) {
    if (r.filled == capacity) move_window(r);
    const auto take = static_cast<std::uint32_t>(std::min<std::size_t>(capacity - r.filled, count));
    std::int16_t* left = r.left.data() + r.filled;
    std::int16_t* right = r.right.data() + r.filled;
    if (frames == nullptr) {
      // Silence is equal in both channels, so stereo_end stays as it is.
      std::fill(left, left + take, std::int16_t{0});
      std::fill(right, right + take, std::int16_t{0});
    } else {
      const std::size_t stereo = split_channels(frames, take, left, right);
      // Must come before `filled` grows, since `stereo` counts from the start of this chunk. With
      // window_start 0, filled 75 and the third frame the last that differs, stereo_end becomes
      // 78. Zero means no frame differs, and the earlier mark stands.
      if (stereo != 0) r.stereo_end = r.window_start + r.filled + stereo;
      frames += 2 * static_cast<std::size_t>(take);
    }
    r.filled += take;
    count -= take;
    produce(r, output);
  }
}

}  // namespace

// Everything is built in a local object and moved out at the end, so a failure leaves the caller's
// resampler as it was.
ResamplerStatus make_resampler(Resampler& resampler, std::uint32_t output_rate) {
  if (output_rate < min_output_rate || output_rate > max_output_rate) {
    return ResamplerStatus::unsupported_rate;
  }
  Resampler r;
  r.output_rate = output_rate;
  r.pass_through = output_rate == r.input_rate;
  if (!r.pass_through) {
    if (!make_filter_table(design_filter(r.input_rate, output_rate), r.filter)) {
      return ResamplerStatus::unsupported_rate;
    }
    r.row_sums = fastest_row_sums();
    const std::uint32_t taps = r.filter.design.taps;
    r.left.assign(taps + window_block, 0);
    r.right.assign(taps + window_block, 0);
    // With 152 taps this is 75 zeros, which puts the first input frame at padded index 75, the
    // centre of the filter for position 0.
    r.filled = taps / 2 - 1;  // the silence before the first frame
    const std::uint64_t scaled_input = std::uint64_t{r.input_rate} << position_fraction_bits;
    // For 44,100 Hz the step is 18,913,743 with remainder 4,356, about 1.127 input samples.
    r.step = scaled_input / output_rate;
    r.step_remainder = static_cast<std::uint32_t>(scaled_input % output_rate);
  }
  resampler = std::move(r);
  return ResamplerStatus::ok;
}

void resampler_feed(Resampler& resampler, std::span<const std::int16_t> frames,
                    std::vector<std::int16_t>& output) {
  if (resampler.finished) return;
  const std::size_t count = frames.size() / 2;
  // Counts real input only; the silence fed at the end is not included.
  resampler.input_frames += count;
  if (resampler.pass_through) {
    output.insert(output.end(), frames.begin(),
                  frames.begin() + static_cast<std::ptrdiff_t>(2 * count));
    resampler.output_frames += count;
    return;
  }
  feed_window(resampler, frames.data(), count, output);
}

// For a stream of F frames the silence brings the window's end to F + taps - 1, so last_start in
// produce is F input samples and exactly the frames starting before F come out. A second call adds
// nothing.
void resampler_finish(Resampler& resampler, std::vector<std::int16_t>& output) {
  if (resampler.finished) return;
  resampler.finished = true;
  if (resampler.pass_through) return;
  // The last frame owed starts before the end of the input; it needs taps/2 samples after it.
  feed_window(resampler, nullptr, resampler.filter.design.taps / 2, output);
}

// The step depends on the rates alone and is kept. The clock, window_start and stereo_end share
// one origin and must be reset together, and the buffers are zeroed because the first `filled`
// samples have to be silence.
void resampler_restart(Resampler& resampler) {
  resampler.finished = false;
  if (resampler.pass_through) return;
  std::fill(resampler.left.begin(), resampler.left.end(), std::int16_t{0});
  std::fill(resampler.right.begin(), resampler.right.end(), std::int16_t{0});
  resampler.filled = resampler.filter.design.taps / 2 - 1;
  resampler.window_start = 0;
  resampler.stereo_end = 0;
  resampler.position = 0;
  resampler.remainder = 0;
}

void mark_resampler(const Resampler& resampler, ResamplerMark& mark) {
  // The input before the next frame's first sample is never read again.
  const std::uint64_t needed = resampler.position >> position_fraction_bits;
  // The inner min stops the subtraction from wrapping, and the outer one keeps the copy inside the
  // filled part. When passing through, both windows are empty and so are the copies.
  const auto drop = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(needed - std::min(needed, resampler.window_start), resampler.filled));
  const auto first = static_cast<std::ptrdiff_t>(drop);
  const auto end = static_cast<std::ptrdiff_t>(resampler.filled);
  mark.left.assign(resampler.left.begin() + first, resampler.left.begin() + end);
  mark.right.assign(resampler.right.begin() + first, resampler.right.begin() + end);
  mark.window_start = resampler.window_start + drop;
  mark.stereo_end = resampler.stereo_end;
  mark.position = resampler.position;
  mark.remainder = resampler.remainder;
  mark.input_frames = resampler.input_frames;
  mark.output_frames = resampler.output_frames;
  mark.clamped = resampler.clamped;
  mark.finished = resampler.finished;
}

// The buffers are not resized, so they must already hold the mark's samples, which the same rates
// ensure. Older samples beyond `filled` may remain; produce doesn't read that far.
void resume_resampler(Resampler& resampler, const ResamplerMark& mark) {
  std::copy(mark.left.begin(), mark.left.end(), resampler.left.begin());
  std::copy(mark.right.begin(), mark.right.end(), resampler.right.begin());
  resampler.filled = static_cast<std::uint32_t>(mark.left.size());
  resampler.window_start = mark.window_start;
  resampler.stereo_end = mark.stereo_end;
  resampler.position = mark.position;
  resampler.remainder = mark.remainder;
  resampler.input_frames = mark.input_frames;
  resampler.output_frames = mark.output_frames;
  resampler.clamped = mark.clamped;
  resampler.finished = mark.finished;
}

// Splitting off whole seconds keeps the products small without changing the result. 100,000 frames
// at 44,100 Hz are 2 seconds and 568 frames: 88,200 + 504 = 88,704.
std::uint64_t resampled_frame_count(std::uint64_t input_frames, std::uint32_t output_rate) {
  const std::uint64_t whole = input_frames / opl3_sample_rate;
  const std::uint64_t rest = input_frames % opl3_sample_rate;
  return whole * output_rate + (rest * output_rate + opl3_sample_rate - 1) / opl3_sample_rate;
}

std::uint64_t resampler_input_needed(const Resampler& resampler, std::uint64_t output_frames) {
  // Returning on zero also keeps `last` from wrapping.
  if (resampler.pass_through || output_frames == 0) return output_frames;
  // The last frame's time, rounded down, and the half of the filter after it, and one for the
  // rounding of its exact time.
  const std::uint64_t last = output_frames - 1;
  const std::uint64_t time =
      last / resampler.output_rate * opl3_sample_rate +
      last % resampler.output_rate * opl3_sample_rate / resampler.output_rate;
  // For 1,000 frames at 44,100 Hz the last time is 999 * 49,716 / 44,100, or 1,126 rounded down;
  // with 152 taps the answer is 1,126 + 76 + 2 = 1,204.
  return time + resampler.filter.design.taps / 2 + 2;
}

std::size_t resampler_memory(const Resampler& resampler) {
  // Uses capacity, not size, to count what the vectors have allocated.
  return sizeof(Resampler) + (resampler.filter.rows.capacity() + resampler.left.capacity() +
                              resampler.right.capacity()) *
                                 sizeof(std::int16_t);
}

}  // namespace brelvane
