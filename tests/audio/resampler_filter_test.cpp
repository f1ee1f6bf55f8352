// The resampler's filter: its design for each pair of rates, its response against the standard
// library's functions, and the table of integer coefficients.
#include "audio/resampler_filter.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "opl/opl3_clock.hpp"
#include "support/filter_formulas.hpp"

namespace brelvane::test {
namespace {

constexpr std::uint32_t rates[] = {8000, 11025, 22050, 32000, 44100, 48000, 96000, 192000};

TEST(FilterDesign, FollowsKaisersFormulasForEachRate) {
  for (const std::uint32_t rate : rates) {
    SCOPED_TRACE(rate);
    const ExpectedDesign expected = expected_design(opl3_sample_rate, rate);
    const FilterDesign design = design_filter(opl3_sample_rate, rate);
    EXPECT_NEAR(design.cutoff, expected.cutoff, 1e-15);
    EXPECT_NEAR(design.beta, expected.beta, 1e-15);
    EXPECT_EQ(design.taps, expected.taps);
    EXPECT_EQ(1u << design.phase_bits, expected.rows);
  }
  // Figures worked out by hand: 44,100 Hz keeps 19,845 Hz, cuts from 22,050 Hz; 92.05 /
  // (2.285 * 2 pi * 2,205 / 49,716) + 1 = 145.6, so 152 taps; 512 * 0.4213 = 215.7, so 256 rows.
  const FilterDesign cd = design_filter(opl3_sample_rate, 44100);
  EXPECT_NEAR(cd.cutoff, 20947.5 / 49716, 1e-12);
  EXPECT_EQ(cd.taps, 152u);
  EXPECT_EQ(cd.phase_bits, 8u);
  const FilterDesign phone = design_filter(opl3_sample_rate, 8000);
  EXPECT_EQ(phone.taps, 800u);  // a transition of 400 Hz only
  EXPECT_EQ(phone.phase_bits, 6u);
  // Above the chip's rate the band is the chip's: 96 and 192 kHz have the same filter.
  const FilterDesign high = design_filter(opl3_sample_rate, 192000);
  EXPECT_EQ(high.taps, design_filter(opl3_sample_rate, 96000).taps);
  EXPECT_NEAR(high.cutoff, 0.475, 1e-15);
}

TEST(FilterDesign, ResponseMatchesTheStandardLibrarysSineAndBessel) {
  for (const std::uint32_t rate : {8000u, 44100u, 192000u}) {
    SCOPED_TRACE(rate);
    const FilterDesign design = design_filter(opl3_sample_rate, rate);
    const ExpectedDesign expected = expected_design(opl3_sample_rate, rate);
    const double half = design.taps / 2.0;
    double largest_error = 0;
    for (double t = -half - 1; t <= half + 1; t += 0.01234) {
      const double error = std::fabs(filter_response(design, t) -
                                     static_cast<double>(expected_response(expected, t)));
      largest_error = std::max(largest_error, error);
    }
    EXPECT_LT(largest_error, 1e-14);
    EXPECT_EQ(filter_response(design, half), 0.0);
    EXPECT_EQ(filter_response(design, -half), 0.0);
    EXPECT_NEAR(filter_response(design, 0), 2 * design.cutoff, 1e-15);
  }
}

// Each row adds up to exactly 2^20, its parts rebuild the coefficients, the differences lead to
// the next row, and each coefficient is h at its place scaled to the row's sum, rounded.
TEST(FilterTable, RowsAreNormalisedRoundedResponses) {
  for (const std::uint32_t rate : {8000u, 22050u, 44100u, 96000u}) {
    SCOPED_TRACE(rate);
    FilterTable table;
    const FilterDesign design = design_filter(opl3_sample_rate, rate);
    ASSERT_TRUE(make_filter_table(design, table));
    const ExpectedDesign expected = expected_design(opl3_sample_rate, rate);
    const std::uint32_t rows = 1u << design.phase_bits;
    const std::uint32_t taps = design.taps;
    ASSERT_EQ(table.rows.size(), std::size_t{rows} * 3 * taps);
    for (std::uint32_t row = 0; row <= rows; row += (row % 7 == 0 ? 1u : 5u)) {
      SCOPED_TRACE(row);
      long double weights = 0;
      for (std::uint32_t tap = 0; tap < taps; ++tap) {
        weights += expected_response(expected, static_cast<long double>(row) / rows + taps / 2 - 1 -
                                                   static_cast<long double>(tap));
      }
      std::int64_t sum = 0;
      int off_by_more = 0;
      for (std::uint32_t tap = 0; tap < taps; ++tap) {
        const std::int32_t coefficient = filter_coefficient(table, row, tap);
        sum += coefficient;
        const long double ideal =
            expected_response(expected, static_cast<long double>(row) / rows + taps / 2 - 1 - tap) /
            weights * (1 << 20);
        // The rounding, and on one tap the correction that makes the sum exact.
        if (std::fabs(static_cast<double>(coefficient - ideal)) > 0.5 + 1e-6) ++off_by_more;
        if (row < rows) {
          const std::size_t base = std::size_t{row} * 3 * taps;
          const std::int16_t low = table.rows[base + taps + tap];
          EXPECT_GE(low, -32);
          EXPECT_LE(low, 31);
          EXPECT_EQ(table.rows[base + tap] * 64 + low, coefficient);
          EXPECT_EQ(table.rows[base + 2 * taps + tap],
                    filter_coefficient(table, row + 1, tap) - coefficient);
        }
      }
      EXPECT_EQ(sum, 1 << 20);
      EXPECT_LE(off_by_more, 1);
    }
  }
}

// The last row's differences lead to row 0 moved by one input sample.
TEST(FilterTable, RowAfterTheLastIsTheFirstOneSampleOn) {
  FilterTable table;
  ASSERT_TRUE(make_filter_table(design_filter(opl3_sample_rate, 44100), table));
  const std::uint32_t rows = 1u << table.design.phase_bits;
  for (std::uint32_t tap = 1; tap < table.design.taps; ++tap) {
    EXPECT_NEAR(filter_coefficient(table, rows, tap), filter_coefficient(table, 0, tap - 1), 1);
  }
  EXPECT_EQ(filter_coefficient(table, rows, 0), 0);
}

// The resampler's 32-bit sums cannot overflow: for every row, each part's absolute values add up
// to less than 2^16, so that 16-bit samples times them stay within 2^31.
TEST(FilterTable, PartSumsStayWithinTheAccumulators) {
  for (const std::uint32_t rate : rates) {
    SCOPED_TRACE(rate);
    FilterTable table;
    ASSERT_TRUE(make_filter_table(design_filter(opl3_sample_rate, rate), table));
    const std::uint32_t taps = table.design.taps;
    for (std::size_t row = 0; row < table.rows.size() / (3 * taps); ++row) {
      for (std::size_t part = 0; part < 3; ++part) {
        long sum = 0;
        for (std::uint32_t tap = 0; tap < taps; ++tap) {
          sum += std::labs(table.rows[(3 * row + part) * taps + tap]);
        }
        ASSERT_LT(sum, 65536);
      }
    }
  }
}

// Too coarse a grid makes the differences between rows too large for the accumulators: the
// table is refused rather than made.  The rates' own designs have grids fine enough (above).
TEST(FilterTable, TablesWhoseSumsCouldOverflowAreRefused) {
  FilterDesign design = design_filter(opl3_sample_rate, 96000);
  FilterTable table;
  design.phase_bits = 6;  // the differences add up to about 95,000
  EXPECT_FALSE(make_filter_table(design, table));
  design.phase_bits = 7;  // about 48,000
  EXPECT_TRUE(make_filter_table(design, table));
}

}  // namespace
}  // namespace brelvane::test
