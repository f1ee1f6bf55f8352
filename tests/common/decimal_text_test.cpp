// Numbers with a fixed count of decimals: rounding to nearest with halves away from zero, no
// minus sign before what rounds to zero, leading zeros, and no point without decimals.
#include "common/decimal_text.hpp"

#include <gtest/gtest.h>

namespace brelvane::test {
namespace {

TEST(DecimalText, RoundsToNearestWithHalvesAwayFromZero) {
  EXPECT_EQ(decimal_text(-21.754, 2), "-21.75");
  EXPECT_EQ(decimal_text(-21.756, 2), "-21.76");
  EXPECT_EQ(decimal_text(2.5, 0), "3");
  EXPECT_EQ(decimal_text(-2.5, 0), "-3");
  EXPECT_EQ(decimal_text(0.4491875, 6), "0.449188");
  EXPECT_EQ(decimal_text(12, 2), "12.00");
}

TEST(DecimalText, SmallValuesKeepTheirZerosAndZeroHasNoSign) {
  EXPECT_EQ(decimal_text(0.05, 2), "0.05");
  EXPECT_EQ(decimal_text(-0.05, 2), "-0.05");
  EXPECT_EQ(decimal_text(-0.004, 2), "0.00");
  EXPECT_EQ(decimal_text(0, 3), "0.000");
  EXPECT_EQ(decimal_text(-0.4, 0), "0");
}

}  // namespace
}  // namespace brelvane::test
