// The YMF262's constant tables: the two ROMs found on the die (log-sine and exponent), the
// tables the operators read built from them, and the small tables of the data sheet (frequency
// multiple, key-scale level) and of the envelope generator's step patterns.
//
// Every table is computed here at compile time by constexpr code, from the formulas published
// with the die's analysis, so the values are the same for every compiler and target; nothing is
// computed at run time and no floating point reaches the sample path.
#pragma once

#include <array>
#include <cstdint>

#include "common/constexpr_math.hpp"

namespace brelvane::opl {

// The log-sine ROM: a quarter of a sine wave as an attenuation, in units of 1/256 of a halving
// (about 0.0235 dB), 12 bits: entry i is round(-log2(sin((i + 0.5) * pi / 512)) * 256).  Entry 0
// (the sine's smallest value) is 2137, entry 255 is 0.
inline constexpr std::array<std::uint16_t, 256> log_sine_rom = [] {
  std::array<std::uint16_t, 256> rom{};
  for (int i = 0; i < 256; ++i) {
    const double angle = (i + 0.5) * constexpr_math::pi / 512.0;
    rom[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(
        constexpr_math::round_positive(-constexpr_math::log2(constexpr_math::sine(angle)) * 256.0));
  }
  return rom;
}();

// The exponent ROM: the fraction of 2^(i/256) above 1, 10 bits: entry i is
// round((2^(i / 256) - 1) * 1024), 0 to 1018.
inline constexpr std::array<std::uint16_t, 256> exponent_rom = [] {
  std::array<std::uint16_t, 256> rom{};
  for (int i = 0; i < 256; ++i) {
    rom[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(
        constexpr_math::round_positive((constexpr_math::exp2(i / 256.0) - 1.0) * 1024.0));
  }
  return rom;
}();

// An operator's output is read in two steps.  The wave table gives, for the waveform and the
// 10-bit phase, an attenuation in log-sine units (bits 0-11) and the sign (bit 13); the envelope's
// attenuation (9 bits of 0.1875 dB, times 8 to reach the same units, at most 4088) is added, which
// cannot reach bit 13; the output table turns the sum into the signed output through the exponent
// ROM: the ROM entry for the complemented low 8 bits with its leading 1 (bit 10) restored,
// doubled, shifted right by the attenuation's upper bits, its bits complemented when bit 13 is
// set.  The largest output is 4084, the lowest -4085; an attenuation of 3072 or more gives 0, or
// -1 on a negative half wave.
inline constexpr std::uint16_t wave_negative = 0x2000;
inline constexpr std::uint16_t wave_attenuation_mask = 0x0FFF;
// A half or quarter wave that a waveform leaves out: enough attenuation for an output of 0.
inline constexpr std::uint16_t wave_muted = 0x0FFF;
inline constexpr std::size_t output_table_size = 2 * 8192;

// The output for an attenuation (in log-sine units) of 0 to 8191.
constexpr int exponent_output(unsigned attenuation) {
  if (attenuation >= 16 * 256) return 0;
  const unsigned mantissa = (exponent_rom[(attenuation & 0xFF) ^ 0xFF] | 0x400u) << 1;
  return static_cast<int>(mantissa >> (attenuation >> 8));
}

inline constexpr std::array<std::int16_t, output_table_size> output_table = [] {
  std::array<std::int16_t, output_table_size> table{};
  for (unsigned t = 0; t < output_table_size; ++t) {
    const int magnitude = exponent_output(t & (wave_negative - 1));
    table[t] = static_cast<std::int16_t>((t & wave_negative) ? ~magnitude : magnitude);
  }
  return table;
}();

// The eight waveforms (0xE0-0xF5, bits 0-2), for a 10-bit phase:
//   0 sine;  1 half sine (the negative half muted);  2 absolute sine (the negative half made
//   positive);  3 quarter sine (the rising quarters of the absolute sine, the falling ones
//   muted);  4 alternating sine (a full sine at twice the rate in the first half, the second half
//   muted);  5 camel sine (the absolute sine at twice the rate in the first half, the second half
//   muted);  6 square;  7 logarithmic sawtooth (the attenuation grows by 8 units per phase step
//   through each half: positive and falling in the first half, negative and growing towards the
//   end of the second).
// The first four are the OPL2's; the last four exist in OPL3 mode only.
inline constexpr std::size_t waveform_count = 8;
inline constexpr std::size_t wave_length = 1024;

constexpr std::uint16_t sine_half_entry(unsigned half_phase) {  // 0 to 511: a positive half wave
  const unsigned quarter = half_phase & 0xFF;
  return log_sine_rom[(half_phase & 0x100) ? 0xFF - quarter : quarter];
}

// A quarter of the sine at twice the rate (waveforms 4 and 5), for the phase's low 8 bits: the
// chip mirrors the phase's low 7 bits before it doubles them, so that only the even entries of
// the log-sine ROM are read.
constexpr std::uint16_t double_rate_entry(unsigned phase) {
  const unsigned quarter = (phase & 0x80) ? (~phase & 0x7F) : (phase & 0x7F);
  return log_sine_rom[quarter << 1];
}

constexpr std::uint16_t wave_entry(unsigned waveform, unsigned phase) {
  const bool second_half = (phase & 0x200) != 0;
  const std::uint16_t sign = second_half ? wave_negative : 0;
  switch (waveform) {
    case 0: return static_cast<std::uint16_t>(sine_half_entry(phase & 0x1FF) | sign);
    case 1: return second_half ? wave_muted : sine_half_entry(phase & 0x1FF);
    case 2: return sine_half_entry(phase & 0x1FF);
    case 3: return (phase & 0x100) ? wave_muted : sine_half_entry(phase & 0xFF);
    case 4:
      if (second_half) return wave_muted;
      return static_cast<std::uint16_t>(double_rate_entry(phase) |
                                        ((phase & 0x100) ? wave_negative : 0));
    case 5: return second_half ? wave_muted : double_rate_entry(phase);
    case 6: return sign;
    default: {
      const unsigned step = second_half ? (~phase & 0x1FF) : (phase & 0x1FF);
      return static_cast<std::uint16_t>((step << 3) | sign);
    }
  }
}

inline constexpr std::array<std::array<std::uint16_t, wave_length>, waveform_count> wave_table =
    [] {
      std::array<std::array<std::uint16_t, wave_length>, waveform_count> table{};
      for (unsigned w = 0; w < waveform_count; ++w) {
        for (unsigned p = 0; p < wave_length; ++p) table[w][p] = wave_entry(w, p);
      }
      return table;
    }();

// The frequency multiple (0x20-0x35, bits 0-3), doubled: 1/2, 1, 2, ... 10, 10, 12, 12, 15, 15.
inline constexpr std::array<std::uint8_t, 16> multiple_x2 = {1,  2,  4,  6,  8,  10, 12, 14,
                                                             16, 18, 20, 20, 24, 24, 30, 30};

// The key-scale level for block 7, by the F-number's upper 4 bits, in units of 0.375 dB: the
// data sheet's 0, 9, 12, 13.875, 15, 16.125, 16.875, 17.625, 18, 18.75, 19.125, 19.5, 19.875,
// 20.25, 20.625 and 21 dB.  Each lower block takes 3 dB (8 units) off, down to 0.  This is the
// 3 dB/octave setting; 1.5 and 6 dB/octave halve and double it.
inline constexpr std::array<std::uint8_t, 16> key_scale_rom = {0,  24, 32, 37, 40, 43, 45, 47,
                                                               48, 50, 51, 52, 53, 54, 55, 56};

// The envelope's steps, by the rate's low 2 bits and 3 bits of the envelope timer (see
// envelope_steps in opl3_rules.hpp).  Rates below 48 get a chance to step every 2^(12 - rate /
// 4) samples, and take it (a step of 1) at 4, 5, 6 or 7 of 8 consecutive chances; rates 48 to
// 51 step by 1 at 4 to 7 of 8 consecutive samples; rates 52 to 55 by 1 or 2 on every sample,
// 8, 10, 12 or 14 in 8 samples (56 to 59 twice that).  The patterns and where they fall on the
// timer are those the chip's output shows.
inline constexpr std::array<std::array<std::uint8_t, 8>, 4> slow_rate_steps = {{
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
}};
inline constexpr std::array<std::array<std::uint8_t, 8>, 4> rate_48_steps = {{
    {1, 0, 1, 0, 1, 0, 1, 0},
    {1, 0, 1, 0, 1, 0, 1, 1},
    {1, 0, 1, 1, 1, 0, 1, 1},
    {1, 1, 1, 1, 1, 0, 1, 1},
}};
inline constexpr std::array<std::array<std::uint8_t, 8>, 4> fast_rate_steps = {{
    {1, 1, 1, 1, 1, 1, 1, 1},
    {2, 1, 1, 1, 1, 1, 1, 2},
    {2, 1, 1, 2, 2, 1, 1, 2},
    {2, 2, 2, 2, 2, 1, 1, 2},
}};

}  // namespace brelvane::opl
