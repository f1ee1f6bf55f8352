// The clock of the OPL3 (YMF262) and the sample rate it makes: the chip produces one stereo
// sample every 288 cycles of the 14,318,180 Hz crystal of the PC's sound cards.
#pragma once

#include <cstdint>

namespace brelvane {

inline constexpr std::uint32_t opl3_clock = 14318180;
inline constexpr std::uint32_t opl3_clocks_per_sample = 288;
// 14,318,180 / 288 = 49,715.97 Hz, taken as 49,716 Hz (rounded to the nearest hertz).
inline constexpr std::uint32_t opl3_sample_rate =
    (opl3_clock + opl3_clocks_per_sample / 2) / opl3_clocks_per_sample;
static_assert(opl3_sample_rate == 49716);

}  // namespace brelvane
