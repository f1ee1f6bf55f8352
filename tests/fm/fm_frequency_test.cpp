// Pitches to F-numbers and blocks, against equal temperament computed here in floating point.
#include "fm/fm_frequency.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/opl_decoder.hpp"

namespace brelvane::test {
namespace {

TEST(OplFrequency, EveryPitchFromNote10To114IsWithin3Cents) {
  double worst = 0;
  double worst_above_g0 = 0;
  for (int pitch = 10 * 64; pitch <= 114 * 64; ++pitch) {
    const OplFrequency frequency = opl_frequency(pitch);
    ASSERT_LE(frequency.f_number, 1023u);
    ASSERT_LE(frequency.block, 7u);
    const double cents = std::abs(
        cents_between(opl_hertz(frequency.f_number, frequency.block), note_hertz(pitch / 64.0)));
    ASSERT_LE(cents, 3.0) << "pitch " << pitch;
    worst = std::max(worst, cents);
    if (pitch >= 19 * 64) {
      // From G0 up the F-number keeps its 10 bits: the lowest block that holds it.
      EXPECT_GE(frequency.f_number, 512u) << "pitch " << pitch;
      worst_above_g0 = std::max(worst_above_g0, cents);
    }
  }
  EXPECT_LE(worst_above_g0, 1.7);
  std::printf("worst: %.3f cents from note 10, %.3f from note 19\n", worst, worst_above_g0);
}

TEST(OplFrequency, A440IsFNumber580InBlock4) {
  // 440 Hz * 2^(20 - 4) / 49716 = 580.01
  EXPECT_EQ(opl_frequency(69 * 64), (OplFrequency{580, 4}));
  // An octave down: the same F-number a block lower.
  EXPECT_EQ(opl_frequency(57 * 64), (OplFrequency{580, 3}));
}

TEST(OplFrequency, PitchesOutsideTheChipsRangeStopAtItsEnds) {
  EXPECT_EQ(opl_frequency(-1), opl_frequency(0));
  EXPECT_EQ(opl_frequency(-100000), opl_frequency(0));
  EXPECT_EQ(opl_frequency(0).block, 0u);
  EXPECT_NEAR(opl_hertz(opl_frequency(0).f_number, 0), note_hertz(0), 0.03);
  // 6,208 Hz is the highest the chip plays: note 114.8.
  EXPECT_EQ(opl_frequency(127 * 64), (OplFrequency{1023, 7}));
  EXPECT_EQ(opl_frequency(1 << 30), (OplFrequency{1023, 7}));
  EXPECT_NE(opl_frequency(114 * 64), (OplFrequency{1023, 7}));
}

}  // namespace
}  // namespace brelvane::test
