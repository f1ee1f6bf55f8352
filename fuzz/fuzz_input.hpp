// The input of the fuzz target: a 4-byte prefix that chooses the conversion options, then the
// MUS bytes.  The seed corpus (fuzz/corpus) and the regression inputs (fuzz/regressions) are
// files in this layout; `fuzz/make_seeds.py` writes the seeds.
//
//   byte 0  flags: bit 0 no running status, bit 1 loop, bit 2 format0, bit 3 tick rate given,
//                  bit 4 division given, bit 5 track capacity given, bit 6 wide values (which
//                  may be out of range), bit 7 channel setup
//   byte 1  division: the byte itself (1 to 255; 0 keeps the default of 89), or with bit 6 the
//           byte repeated in both halves of a 16-bit value (0 to 65535, half of them out of
//           range, 0 too)
//   byte 2  capacity: the byte modulo 8 in KB (0 keeps 64 KB), or with bit 6 one of 2^32 - 1,
//           0 (both out of range), the largest value, one past it, or the byte times 16384
//   byte 3  tick rate: 1 + the byte modulo 200, or with bit 6 the byte times 5 (0 to 1275)
//
// A shorter input reads as that many prefix bytes followed by zeros and an empty score.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "brelvane/brelvane.hpp"

namespace brelvane::fuzz {

inline constexpr std::size_t option_prefix_size = 4;

struct FuzzInput {
  ConversionOptions options;
  std::span<const std::uint8_t> mus;
};

FuzzInput decode_fuzz_input(std::span<const std::uint8_t> data);

}  // namespace brelvane::fuzz
