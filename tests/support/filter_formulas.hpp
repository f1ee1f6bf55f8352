// The resampler's filter as its documentation states it, computed here with the standard
// library (std::sin, std::cyl_bessel_i) and long double, apart from the code under test: the
// design for a pair of rates, the response h(t), and a direct evaluation of a resampled frame.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace brelvane::test {

struct ExpectedDesign {
  double cutoff;
  double beta;
  std::uint32_t taps;
  std::uint32_t rows;
  long double i0_of_beta;  // the window's divisor
};

// Passband to 0.9 of the lower Nyquist frequency, stopband from it, cutoff between; Kaiser's
// formulas for 100 dB; taps rounded up to a multiple of 8; rows the smallest power of two at
// least 512 times the cutoff.
inline ExpectedDesign expected_design(double input_rate, double output_rate) {
  const double nyquist = std::min(input_rate, output_rate) / 2;
  const double transition = 0.1 * nyquist / input_rate;
  ExpectedDesign design;
  design.cutoff = 0.95 * nyquist / input_rate;
  design.beta = 0.1102 * (100 - 8.7);
  const double length = (100 - 7.95) / (2.285 * 2 * std::numbers::pi * transition) + 1;
  design.taps = static_cast<std::uint32_t>(std::ceil(length / 8) * 8);
  design.rows = 1;
  while (design.rows < 512 * design.cutoff) design.rows *= 2;
  design.i0_of_beta = std::cyl_bessel_i(0.0L, static_cast<long double>(design.beta));
  return design;
}

inline long double expected_response(const ExpectedDesign& design, long double t) {
  const long double half = design.taps / 2.0L;
  if (std::fabs(t) >= half) return 0;
  const long double x = 2 * design.cutoff * t;
  const long double sinc = x == 0 ? 1.0L
                                  : std::sin(std::numbers::pi_v<long double> * x) /
                                        (std::numbers::pi_v<long double> * x);
  const long double r = t / half;
  const long double window =
      std::cyl_bessel_i(0.0L, design.beta * std::sqrt(1 - r * r)) / design.i0_of_beta;
  return 2 * design.cutoff * sinc * window;
}

// Output frame n, both channels, unrounded: the input around t = n * input_rate / output_rate
// (silence outside it) weighed by h(t - k), divided by the sum of those weights, which is what
// normalising every row to unity gives.
struct ExpectedFrame {
  double left;
  double right;
};

inline ExpectedFrame expected_frame(const ExpectedDesign& design,
                                    const std::vector<std::int16_t>& input, std::uint64_t n,
                                    std::uint32_t input_rate, std::uint32_t output_rate) {
  const long double t = static_cast<long double>(n) * input_rate / output_rate;
  const auto first = static_cast<std::int64_t>(std::floor(t)) - design.taps / 2 + 1;
  const auto frames = static_cast<std::int64_t>(input.size() / 2);
  long double left = 0, right = 0, weights = 0;
  for (std::int64_t k = first; k < first + design.taps; ++k) {
    const long double weight = expected_response(design, t - static_cast<long double>(k));
    weights += weight;
    if (k >= 0 && k < frames) {
      left += weight * input[static_cast<std::size_t>(2 * k)];
      right += weight * input[static_cast<std::size_t>(2 * k + 1)];
    }
  }
  return {static_cast<double>(left / weights), static_cast<double>(right / weights)};
}

}  // namespace brelvane::test
