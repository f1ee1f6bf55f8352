#include "fm/fm_frequency.hpp"

#include <array>

#include "common/constexpr_math.hpp"
#include "fm/opl_registers.hpp"
#include "opl/opl3_clock.hpp"
#include "opl/opl3_pitch.hpp"

namespace brelvane {

namespace {

// Fractional bits of the phase steps the pitches ask for: enough to tell which of two steps is
// nearer to within a millionth of a semitone, few enough that a step's square fits in 64 bits.
constexpr int fraction_bits = 14;

// The phase step (opl3_pitch.hpp), times 2^14, that each step of the lowest octave (notes 0 to
// 11, in 1/64 semitones) asks for.  Step s of that octave is note s / 64, whose frequency is
//   440 * 2^((s / 64 - 69) / 12) = 440 * 2^-6 * 2^((192 + s) / 768) Hz
// (69 / 12 = 5.75 = 6 - 192 / 768), and whose phase step is that times 2^19 / 49716.  Octave k
// above asks for twice the step k times over.
constexpr std::array<std::uint32_t, pitch_steps_per_octave> lowest_octave_steps = [] {
  std::array<std::uint32_t, pitch_steps_per_octave> table{};
  constexpr double scale = 440.0 * (1 << (opl3_phase_bits - 6 + fraction_bits)) / opl3_sample_rate;
  for (int step = 0; step < pitch_steps_per_octave; ++step) {
    const double ratio = constexpr_math::exp2((192.0 + step) / pitch_steps_per_octave);
    table[static_cast<std::size_t>(step)] =
        static_cast<std::uint32_t>(constexpr_math::round_positive(scale * ratio));
  }
  return table;
}();

// A4 (note 69: octave 5, 9 semitones up) asks for the step of F-number 580 in block 4, for
// 580 * 49716 / 2^16 = 440.0 Hz: the engines' F-number for A.
static_assert(((std::uint64_t{lowest_octave_steps[9 * pitch_steps_per_semitone]} << 5) +
               (1u << (fraction_bits + 2))) >>
                  (fraction_bits + 3) ==
              engine_f_numbers[2]);
// Each step rises: no two steps share a phase step at this precision.
constexpr bool rising(const std::array<std::uint32_t, pitch_steps_per_octave>& table) {
  for (std::size_t i = 1; i < table.size(); ++i) {
    if (table[i] <= table[i - 1]) return false;
  }
  return true;
}
static_assert(rising(lowest_octave_steps));

// Pitches above this (note 120) all play at the chip's highest frequency, as note 115 already
// does.
constexpr std::int32_t highest_pitch = 10 * pitch_steps_per_octave;

// Whether a phase step `a` is nearer than `b` to `wanted` (all times 2^14), in the ratio of
// frequencies (cents), not the difference.
constexpr bool nearer(std::uint64_t a, std::uint64_t b, std::uint64_t wanted) {
  if (a == b || a == 0) return false;
  if (b == 0) return true;
  if (a >= wanted && b >= wanted) return a < b;
  if (a <= wanted && b <= wanted) return a > b;
  // On either side: wanted / low against high / wanted.
  const std::uint64_t low = a < b ? a : b;
  const std::uint64_t high = a < b ? b : a;
  const bool low_nearer = wanted * wanted < low * high;
  return (a == low) == low_nearer;
}

// The F-number and block whose phase step is nearest to `wanted` (times 2^14), the lowest block
// of the nearest.
OplFrequency nearest_frequency(std::uint64_t wanted) {
  OplFrequency best{0, 0};
  std::uint64_t best_step = 0;
  for (unsigned block = 0; block <= opl_max_block; ++block) {
    // The steps a block can give: multiples of 2^(block - 1), at block 0 of 1 (the F-number
    // halved); the two on either side of the one asked for.
    const unsigned shift = fraction_bits + (block == 0 ? 0 : block - 1);
    const std::uint64_t below = wanted >> shift;
    for (const std::uint64_t multiple : {below, below + 1}) {
      std::uint64_t f_number = std::min<std::uint64_t>(block == 0 ? 2 * multiple : multiple,
                                                       opl_max_f_number - (block == 0 ? 1 : 0));
      // At block 0, of the two F-numbers that give the step, the one nearer the F-number asked
      // for.
      if (block == 0 && (wanted >> (fraction_bits - 2)) > 2 * f_number) ++f_number;
      const std::uint64_t step =
          std::uint64_t{opl3_phase_step(static_cast<std::uint32_t>(f_number), block)}
          << fraction_bits;
      if (best_step == 0 || nearer(step, best_step, wanted)) {
        best = {static_cast<std::uint16_t>(f_number), static_cast<std::uint8_t>(block)};
        best_step = step;
      }
    }
  }
  return best;
}

}  // namespace

OplFrequency opl_frequency(std::int32_t pitch) {
  if (pitch < 0) pitch = 0;
  if (pitch > highest_pitch) pitch = highest_pitch;
  if (pitch % pitch_steps_per_semitone == 0) {
    const int note = pitch / pitch_steps_per_semitone;
    if (note >= engine_lowest_note && note <= engine_highest_note) {
      const int from_g0 = note - engine_lowest_note;
      return {engine_f_numbers[static_cast<std::size_t>(from_g0 % semitones_per_octave)],
              static_cast<std::uint8_t>(from_g0 / semitones_per_octave)};
    }
  }
  const auto octave = static_cast<unsigned>(pitch / pitch_steps_per_octave);
  const auto step = static_cast<std::size_t>(pitch % pitch_steps_per_octave);
  return nearest_frequency(std::uint64_t{lowest_octave_steps[step]} << octave);
}

}  // namespace brelvane
