#include "fm/fm_frequency.hpp"

#include <array>

#include "common/constexpr_math.hpp"
#include "fm/opl_registers.hpp"

namespace brelvane {

namespace {

// Fractional bits of the table's F-numbers.
constexpr int table_fraction_bits = 16;

// The F-number in block 0, times 2^16, of each step of the lowest octave (notes 0 to 11, in
// 1/64 semitones).  Step s of that octave is note s / 64, whose frequency is
//   440 * 2^((s / 64 - 69) / 12) = 440 * 2^-6 * 2^((192 + s) / 768) Hz
// (69 / 12 = 5.75 = 6 - 192 / 768), and whose F-number in block 0 is that times 2^20 / 49716.
// Octave k above has twice the F-number k times over.
constexpr std::array<std::uint32_t, pitch_steps_per_octave> block0_f_numbers = [] {
  std::array<std::uint32_t, pitch_steps_per_octave> table{};
  constexpr double scale = 440.0 * (1 << (20 - 6 + table_fraction_bits)) / opl3_sample_rate;
  for (int step = 0; step < pitch_steps_per_octave; ++step) {
    const double ratio = constexpr_math::exp2((192.0 + step) / pitch_steps_per_octave);
    table[static_cast<std::size_t>(step)] =
        static_cast<std::uint32_t>(constexpr_math::round_positive(scale * ratio));
  }
  return table;
}();

// A4 (note 69: octave 5, 9 semitones up) is 440 Hz: F-number 580 in block 4, for
// 580 * 49716 / 2^16 = 440.0 Hz.
static_assert(((std::uint64_t{block0_f_numbers[9 * pitch_steps_per_semitone]} << 5) + (1u << 19)) >>
                  20 ==
              580);
// Each step rises: no two steps share an F-number at this precision.
constexpr bool rising(const std::array<std::uint32_t, pitch_steps_per_octave>& table) {
  for (std::size_t i = 1; i < table.size(); ++i) {
    if (table[i] <= table[i - 1]) return false;
  }
  return true;
}
static_assert(rising(block0_f_numbers));

// Pitches above this all play at the chip's highest frequency.
constexpr std::int32_t highest_pitch = 16 * pitch_steps_per_octave;

}  // namespace

OplFrequency opl_frequency(std::int32_t pitch) {
  if (pitch < 0) pitch = 0;
  if (pitch > highest_pitch) pitch = highest_pitch;
  const auto octave = static_cast<unsigned>(pitch / pitch_steps_per_octave);
  const auto step = static_cast<std::size_t>(pitch % pitch_steps_per_octave);
  const std::uint64_t scaled = std::uint64_t{block0_f_numbers[step]} << octave;
  for (unsigned block = 0; block <= opl_max_block; ++block) {
    const unsigned shift = table_fraction_bits + block;
    const std::uint64_t f_number = (scaled + (std::uint64_t{1} << (shift - 1))) >> shift;
    if (f_number <= opl_max_f_number) {
      return {static_cast<std::uint16_t>(f_number), static_cast<std::uint8_t>(block)};
    }
  }
  return {opl_max_f_number, opl_max_block};
}

}  // namespace brelvane
