// The inner loop of the resampler: for one output frame, the sums of each channel's input
// samples times a filter row's three parts (high parts, low parts, differences to the next row).
//
// Three versions give the same sums (integer arithmetic is exact): SSE2 (every x86-64
// processor), AVX2 (chosen at run time where the processor has it: twice the samples per
// instruction) and a portable loop for every other target, WebAssembly included.  The sums fit
// 32 bits because each part's absolute values add up to less than 2^16 (make_filter_table
// checks it), so no partial sum can overflow either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace brelvane {

struct RowSums {
  std::int32_t left_high = 0, left_low = 0, left_difference = 0;
  std::int32_t right_high = 0, right_low = 0, right_difference = 0;
};

// `taps` samples of each channel from `left` and `right`; `row` holds the taps high parts, then
// the taps low parts, then the taps differences.  `taps` is a multiple of 8.  When `left` and
// `right` are the same pointer (a stretch where both channels hold the same samples, as they do
// whenever no voice is panned), the sums are computed once and given for both: half the work.
using RowSumsFunction = RowSums (*)(const std::int16_t* left, const std::int16_t* right,
                                    const std::int16_t* row, std::size_t taps);

struct RowSumsVersion {
  const char* name;
  RowSumsFunction function;
};

// Splits `count` interleaved stereo frames into the two channels (SSE2 where there is SSE2, else
// a plain loop: the same values).  Returns one past the last frame whose two samples differ, 0
// when there is none.
std::size_t split_channels(const std::int16_t* frames, std::size_t count, std::int16_t* left,
                           std::int16_t* right);

// The versions this processor can run, the fastest first.
std::span<const RowSumsVersion> row_sums_versions();

inline RowSumsFunction fastest_row_sums() {
  return row_sums_versions().front().function;
}

}  // namespace brelvane
