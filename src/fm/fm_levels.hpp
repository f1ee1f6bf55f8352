// Loudness: note velocity, channel volume and expression as attenuation of an operator's
// output level.
//
// Each of the three values v (0 to 127) attenuates by 40 * log10(127 / v) dB, the curve that
// General MIDI recommends for velocity and volume (v = 0 silences), counted in the output
// level's steps of 0.75 dB and rounded.  The three add up with the instrument's own level, and
// the sum stops at the most attenuation the chip has, 63 steps.
#pragma once

#include <array>
#include <cstdint>

#include "common/constexpr_math.hpp"
#include "fm/opl_registers.hpp"

namespace brelvane {

inline constexpr unsigned max_controller_value = 127;

// Steps of 0.75 dB of attenuation for each value 0 to 127; 63 for the values whose attenuation
// is that or more (0 to 8).
inline constexpr std::array<std::uint8_t, max_controller_value + 1> value_attenuation = [] {
  std::array<std::uint8_t, max_controller_value + 1> table{};
  table[0] = opl_silent_level;
  for (unsigned value = 1; value <= max_controller_value; ++value) {
    const double decibels = 40.0 * constexpr_math::log10(double{max_controller_value} / value);
    const long long steps = constexpr_math::round_positive(decibels / 0.75);
    table[value] = static_cast<std::uint8_t>(steps < opl_silent_level ? steps : opl_silent_level);
  }
  return table;
}();
static_assert(value_attenuation[127] == 0 && value_attenuation[64] == 16 &&
              value_attenuation[100] == 6);

// Steps of headroom every sounding operator keeps, 1.5 dB: the chip's 16 bits hold the sum of
// its channels, and without it the loudest chords of a score (17 voices of freedm's D_THEDA3 at
// their fullest) pass the chip's limit and are clipped.
inline constexpr unsigned headroom_steps = 2;

// The output level (0 to 63) of an operator whose instrument level is `level` (its low 6 bits
// count), for a note at `velocity` on a channel at `volume` and `expression` (each 0 to 127).
constexpr std::uint8_t scaled_level(std::uint8_t level, unsigned velocity, unsigned volume,
                                    unsigned expression) {
  const unsigned sum = (unsigned{level} & opl_level_bits) + headroom_steps +
                       value_attenuation[velocity] + value_attenuation[volume] +
                       value_attenuation[expression];
  return static_cast<std::uint8_t>(sum < opl_silent_level ? sum : opl_silent_level);
}

}  // namespace brelvane
