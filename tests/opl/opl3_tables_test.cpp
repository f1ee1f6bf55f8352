// The chip's constant tables against their formulas, computed here with the C library's
// floating point, and against the data sheet's figures.
#include "opl/opl3_tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace brelvane::test {
namespace {

constexpr double pi = 3.14159265358979323846;

TEST(Opl3Tables, LogSineRomIsItsFormula) {
  for (int i = 0; i < 256; ++i) {
    const double value = -std::log2(std::sin((i + 0.5) * pi / 512.0)) * 256.0;
    EXPECT_EQ(opl::log_sine_rom[static_cast<std::size_t>(i)], std::lround(value)) << i;
    // No entry sits so near a half that the rounding could go either way.
    EXPECT_GT(std::abs(value - std::floor(value) - 0.5), 1e-6) << i;
  }
  EXPECT_EQ(opl::log_sine_rom[0], 2137);
  EXPECT_EQ(opl::log_sine_rom[255], 0);
}

TEST(Opl3Tables, ExponentRomIsItsFormula) {
  for (int i = 0; i < 256; ++i) {
    const double value = (std::exp2(i / 256.0) - 1.0) * 1024.0;
    EXPECT_EQ(opl::exponent_rom[static_cast<std::size_t>(i)], std::lround(value)) << i;
    EXPECT_GT(std::abs(value - std::floor(value) - 0.5), 1e-6) << i;
  }
  EXPECT_EQ(opl::exponent_rom[0], 0);
  EXPECT_EQ(opl::exponent_rom[255], 1018);
}

// The output for an attenuation t (1/256 of a halving each) is about 4096 * 2^(-(t + 1) / 256),
// cut down to a whole number; 0 from 12 halvings on; with the sign bit its bits complemented
// (so -1 where the magnitude is 0).
TEST(Opl3Tables, OutputTableIsTheExponential) {
  for (unsigned t = 0; t < 8192; ++t) {
    const double want = 4096.0 * std::exp2(-(t + 1.0) / 256.0);
    const int out = opl::output_table[t];
    const int negative = opl::output_table[t | opl::wave_negative];
    if (t >= 3072) {
      ASSERT_EQ(out, 0) << t;
    } else {
      ASSERT_NEAR(out, want, 1.0 + 0.002 * want) << t;  // the shift cuts off up to 1
    }
    ASSERT_EQ(negative, ~out) << t;
  }
  EXPECT_EQ(opl::output_table[0], 4084);
  EXPECT_EQ(opl::output_table[opl::wave_negative], -4085);
}

// Every wave entry plus the largest envelope attenuation stays inside the output table and
// clear of the sign bit.
TEST(Opl3Tables, WaveEntriesLeaveRoomForTheEnvelope) {
  for (const auto& wave : opl::wave_table) {
    for (const std::uint16_t entry : wave) {
      ASSERT_LE((entry & opl::wave_attenuation_mask) + 511u * 8, opl::wave_negative - 1u);
      ASSERT_EQ(entry & ~(opl::wave_attenuation_mask | opl::wave_negative), 0);
    }
  }
}

TEST(Opl3Tables, MultipleAndKeyScaleTablesAreTheDataSheets) {
  const double multiple[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(opl::multiple_x2[i], 2 * multiple[i]) << i;
  // Block 7, 3 dB/octave, in dB, by the F-number's upper 4 bits.
  const double key_scale_db[16] = {0,  9,     12,     13.875, 15,     16.125, 16.875, 17.625,
                                   18, 18.75, 19.125, 19.5,   19.875, 20.25,  20.625, 21};
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(opl::key_scale_rom[i] * 0.375, key_scale_db[i]) << i;
  }
}

// For each rate's low 2 bits, 4, 5, 6 or 7 steps in 8 chances (below 48), in 8 samples (48 to
// 51), and 8, 10, 12 or 14 steps in 8 samples (52 to 59, before scaling).
TEST(Opl3Tables, EnvelopeStepPatternsHaveTheirAverages) {
  for (std::size_t low = 0; low < 4; ++low) {
    int slow = 0;
    int rate_48 = 0;
    int fast = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      slow += opl::slow_rate_steps[low][i];
      rate_48 += opl::rate_48_steps[low][i];
      fast += opl::fast_rate_steps[low][i];
    }
    EXPECT_EQ(slow, 4 + static_cast<int>(low));
    EXPECT_EQ(rate_48, 4 + static_cast<int>(low));
    EXPECT_EQ(fast, 8 + 2 * static_cast<int>(low));
  }
}

}  // namespace
}  // namespace brelvane::test
