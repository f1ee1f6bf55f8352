// Pitches to F-numbers and blocks: the engines' table for whole notes, the nearest the chip can
// play otherwise, both through the chip's own phase rule (tests/support/opl_decoder.hpp).
#include "fm/fm_frequency.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "opl/opl3_pitch.hpp"
#include "support/opl_decoder.hpp"

namespace brelvane::test {
namespace {

OplFrequency expected_of(double pitch) {
  const ExpectedFrequency e = expected_frequency(pitch);
  return {static_cast<std::uint16_t>(e.f_number), static_cast<std::uint8_t>(e.block)};
}

// Every whole note from G0 to F#8 gets the engines' F-number in the block of its octave; as the
// chip plays them they are within 2.5 cents of equal temperament from block 1 up, and at block
// 0, where the F-numbers' lowest bit is lost, up to 5 cents flat.
TEST(OplFrequency, WholeNotesFromG0ToFSharp8AreTheEnginesFNumbers) {
  double worst = 0;
  int worst_note = 0;
  for (int note = 19; note <= 114; ++note) {
    SCOPED_TRACE(note);
    const OplFrequency frequency = opl_frequency(note_pitch(note));
    ASSERT_EQ(frequency, expected_of(note));
    const double cents =
        cents_between(opl_hertz(frequency.f_number, frequency.block), note_hertz(note));
    EXPECT_LT(cents, 0.5);  // the table is tuned a little flat
    EXPECT_GT(cents, frequency.block == 0 ? -5.0 : -2.5);
    if (std::abs(cents) > std::abs(worst)) {
      worst = cents;
      worst_note = note;
    }
  }
  std::printf("whole notes: worst %.2f cents from equal temperament (note %d)\n", worst,
              worst_note);
}

// The lowest notes sound flat, as the cards played them: G#0's F-number 547 plays as 546 would.
TEST(OplFrequency, AtBlock0TheChipLosesTheLowestBit) {
  const OplFrequency g_sharp_0 = opl_frequency(note_pitch(20));
  EXPECT_EQ(g_sharp_0, (OplFrequency{0x223, 0}));
  EXPECT_EQ(opl_hertz(0x223, 0), opl_hertz(0x222, 0));
  EXPECT_LT(cents_between(opl_hertz(0x223, 0), note_hertz(20)), -4.0);
  // An octave up the same F-number keeps its bit.
  EXPECT_EQ(opl_frequency(note_pitch(32)), (OplFrequency{0x223, 1}));
  EXPECT_GT(cents_between(opl_hertz(0x223, 1), note_hertz(32)), -2.0);
}

// Every other pitch, in 1/64 semitones (bends, tuning, the notes outside the table), is the
// F-number and block nearest in cents to equal temperament as the chip plays it.  The chip's
// phase steps are whole numbers: from G1 (note 31, a step of 516) up that is within 1.7 cents,
// lower within half a step.
TEST(OplFrequency, EveryOtherPitchIsTheNearestTheChipCanPlay) {
  double worst = 0;
  double worst_from_g1 = 0;
  for (int pitch = 0; pitch <= 127 * 64; ++pitch) {
    if (pitch % 64 == 0 && pitch >= 19 * 64 && pitch <= 114 * 64) continue;
    const OplFrequency frequency = opl_frequency(pitch);
    // The block and the sound; at block 0, of two F-numbers that sound alike, the one nearer the
    // exact F-number (within the rounding of the voicing's table of steps).
    const OplFrequency expected = expected_of(pitch / 64.0);
    ASSERT_EQ(frequency.block, expected.block) << "pitch " << pitch;
    ASSERT_EQ(opl3_phase_step(frequency.f_number, frequency.block),
              opl3_phase_step(expected.f_number, expected.block))
        << "pitch " << pitch;
    if (frequency.block == 0) {
      const double exact = note_hertz(pitch / 64.0) * std::pow(2.0, 20) / 49716;
      const unsigned other = frequency.f_number ^ 1u;
      ASSERT_LE(std::abs(frequency.f_number - exact), std::abs(other - exact) + 1e-3)
          << "pitch " << pitch;
    }
    if (pitch > 114 * 64 + 48) continue;  // beyond what the chip plays
    const double cents = std::abs(
        cents_between(opl_hertz(frequency.f_number, frequency.block), note_hertz(pitch / 64.0)));
    worst = std::max(worst, cents);
    if (pitch >= 31 * 64) worst_from_g1 = std::max(worst_from_g1, cents);
    // Within half of what the block's steps move by (1 at blocks 0 and 1, 2^(block - 1) above).
    const double step = opl3_phase_step(frequency.f_number, frequency.block);
    const double half = frequency.block <= 1 ? 0.5 : std::pow(2.0, frequency.block - 2);
    EXPECT_LE(cents, 1200 * std::log2(step / (step - half)) + 0.01) << "pitch " << pitch;
  }
  EXPECT_LE(worst_from_g1, 1.7);
  std::printf("other pitches: worst %.2f cents from equal temperament, %.2f from G1 up\n", worst,
              worst_from_g1);
}

TEST(OplFrequency, A440IsFNumber580InBlock4) {
  // The engines' A, 440 Hz * 2^(20 - 4) / 49716 = 580.01
  EXPECT_EQ(opl_frequency(69 * 64), (OplFrequency{580, 4}));
  // An octave down: the same F-number a block lower.
  EXPECT_EQ(opl_frequency(57 * 64), (OplFrequency{580, 3}));
}

TEST(OplFrequency, PitchesOutsideTheChipsRangeStopAtItsEnds) {
  EXPECT_EQ(opl_frequency(-1), opl_frequency(0));
  EXPECT_EQ(opl_frequency(-100000), opl_frequency(0));
  EXPECT_EQ(opl_frequency(0).block, 0u);
  EXPECT_NEAR(opl_hertz(opl_frequency(0).f_number, 0), note_hertz(0), 0.05);
  // 6,208 Hz is the highest the chip plays: note 114.8.
  EXPECT_EQ(opl_frequency(127 * 64), (OplFrequency{1023, 7}));
  EXPECT_EQ(opl_frequency(1 << 30), (OplFrequency{1023, 7}));
  EXPECT_NE(opl_frequency(114 * 64), (OplFrequency{1023, 7}));
}

}  // namespace
}  // namespace brelvane::test
