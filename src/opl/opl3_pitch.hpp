// The pitch the YMF262 makes of an F-number and a block.  An operator's phase is a 19-bit
// accumulator, one period of the wave, and moves each sample by the F-number shifted left by the
// block and halved, times the multiple: at block 0 the halving loses the F-number's lowest bit,
// so F-numbers 2n and 2n + 1 sound alike there.  At multiple 1 a channel sounds at
// opl3_phase_step(F, B) * 49716 / 2^19 Hz.
#pragma once

#include <cstdint>

namespace brelvane {

inline constexpr unsigned opl3_phase_bits = 19;

// The phase step per sample of an F-number (10 bits, or more with the vibrato) and a block, at
// multiple 1.
constexpr std::uint32_t opl3_phase_step(std::uint32_t f_number, std::uint32_t block) {
  return (f_number << block) >> 1;
}

}  // namespace brelvane
