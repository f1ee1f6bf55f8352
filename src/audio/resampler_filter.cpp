// Compiled with -ffp-contract=off (see CMakeLists.txt): no multiply-add is fused, so every
// operation rounds as IEEE double arithmetic says, on every target.
#include "audio/resampler_filter.hpp"

#include <cstddef>

namespace brelvane {

namespace {

constexpr double pi = 3.14159265358979323846;

// The nearest integer to x (|x| below 2^62), halves away from zero.
std::int64_t nearest_integer(double x) {
  return static_cast<std::int64_t>(x >= 0 ? x + 0.5 : x - 0.5);
}

// sin(pi x): x reduced to r in [-1/2, 1/2] by the nearest integer n, sin(pi x) = (-1)^n sin(pi r),
// and sin(z) for |z| <= pi/2 by its Taylor series to z^25 (the next term is below 2^-70).
double sin_pi(double x) {
  const std::int64_t n = nearest_integer(x);
  const double z = pi * (x - static_cast<double>(n));
  const double z2 = z * z;
  double term = z;
  double sum = z;
  for (int k = 1; k <= 12; ++k) {
    term = -term * z2 / static_cast<double>((2 * k) * (2 * k + 1));
    sum += term;
  }
  return (n % 2 == 0) ? sum : -sum;
}

// I0(z) for z^2 = `z_squared`: the sum over k of ((z^2 / 4)^k / k!^2), to the last term that
// changes the sum.
double bessel_i0_of_square(double z_squared) {
  const double quarter = z_squared / 4;
  double term = 1;
  double sum = 1;
  for (int k = 1; k < 500; ++k) {
    term = term * quarter / static_cast<double>(k * k);
    const double next = sum + term;
    if (next == sum) break;
    sum = next;
  }
  return sum;
}

std::uint32_t round_up_to_block(double taps) {
  const auto whole = static_cast<std::uint32_t>(taps);
  const std::uint32_t at_least = whole + (static_cast<double>(whole) < taps ? 1 : 0);
  return (at_least + tap_block - 1) / tap_block * tap_block;
}

// h(t), with I0(beta) given.
double windowed_sinc(const FilterDesign& design, double t, double i0_of_beta) {
  const double half = design.taps / 2.0;
  if (t <= -half || t >= half) return 0;
  const double x = 2 * design.cutoff * t;
  const double sinc = x == 0 ? 1.0 : sin_pi(x) / (pi * x);
  const double r = t / half;
  const double window = bessel_i0_of_square(design.beta * design.beta * (1 - r * r)) / i0_of_beta;
  return 2 * design.cutoff * sinc * window;
}

}  // namespace

FilterDesign design_filter(std::uint32_t input_rate, std::uint32_t output_rate) {
  const double rate = input_rate;
  const double nyquist = (input_rate < output_rate ? input_rate : output_rate) / 2.0;
  const double passband_edge = filter_passband_fraction * nyquist;
  const double transition = (nyquist - passband_edge) / rate;
  FilterDesign design;
  design.cutoff = (passband_edge + nyquist) / 2 / rate;
  design.beta = 0.1102 * (filter_attenuation_db - 8.7);
  design.taps =
      round_up_to_block((filter_attenuation_db - 7.95) / (2.285 * 2 * pi * transition) + 1);
  design.phase_bits = 0;
  while ((1u << design.phase_bits) < 512 * design.cutoff) ++design.phase_bits;
  return design;
}

double filter_response(const FilterDesign& design, double t) {
  return windowed_sinc(design, t, bessel_i0_of_square(design.beta * design.beta));
}

std::int32_t filter_coefficient(const FilterTable& table, std::uint32_t row, std::uint32_t tap) {
  const std::uint32_t taps = table.design.taps;
  const std::uint32_t last = (1u << table.design.phase_bits) - 1;
  const std::uint32_t base = (row > last ? last : row) * filter_row_size(table.design);
  const std::int32_t coefficient =
      table.rows[base + tap] * (1 << low_part_bits) + table.rows[base + taps + tap];
  return row > last ? coefficient + table.rows[base + 2 * taps + tap] : coefficient;
}

bool make_filter_table(const FilterDesign& design, FilterTable& table) {
  const std::uint32_t taps = design.taps;
  const std::uint32_t row_count = 1u << design.phase_bits;
  const double unity = static_cast<double>(std::int32_t{1} << coefficient_bits);
  const double half = taps / 2.0;
  // The coefficients of rows 0 to row_count; the last is only needed for the differences.
  std::vector<std::int32_t> coefficients(static_cast<std::size_t>(row_count + 1) * taps);
  std::vector<double> response(taps);
  const double i0_of_beta = bessel_i0_of_square(design.beta * design.beta);
  for (std::uint32_t row = 0; row <= row_count; ++row) {
    const double fraction = static_cast<double>(row) / row_count;
    double sum = 0;
    for (std::uint32_t tap = 0; tap < taps; ++tap) {
      response[tap] = windowed_sinc(design, fraction + half - 1 - tap, i0_of_beta);
      sum += response[tap];
    }
    std::int32_t* out = &coefficients[static_cast<std::size_t>(row) * taps];
    std::int32_t total = 0;
    std::uint32_t largest = 0;
    for (std::uint32_t tap = 0; tap < taps; ++tap) {
      out[tap] = static_cast<std::int32_t>(nearest_integer(response[tap] * unity / sum));
      total += out[tap];
      if (out[tap] > out[largest]) largest = tap;
    }
    out[largest] += (std::int32_t{1} << coefficient_bits) - total;
  }

  table.design = design;
  table.rows.assign(static_cast<std::size_t>(row_count) * filter_row_size(design), 0);
  constexpr std::int32_t limit = 1 << 16;  // of each part's sum of absolute values
  for (std::uint32_t row = 0; row < row_count; ++row) {
    const std::int32_t* now = &coefficients[static_cast<std::size_t>(row) * taps];
    const std::int32_t* next = now + taps;
    std::int16_t* out = &table.rows[static_cast<std::size_t>(row) * filter_row_size(design)];
    std::int32_t sums[3] = {0, 0, 0};
    for (std::uint32_t tap = 0; tap < taps; ++tap) {
      const std::int32_t high = (now[tap] + (1 << (low_part_bits - 1))) >> low_part_bits;
      const std::int32_t parts[3] = {high, now[tap] - high * (1 << low_part_bits),
                                     next[tap] - now[tap]};
      for (std::uint32_t part = 0; part < 3; ++part) {
        const std::int32_t magnitude = parts[part] < 0 ? -parts[part] : parts[part];
        sums[part] += magnitude;
        if (magnitude >= limit / 2) return false;  // does not fit 16 bits
        out[part * taps + tap] = static_cast<std::int16_t>(parts[part]);
      }
    }
    for (const std::int32_t sum : sums) {
      if (sum >= limit) return false;
    }
  }
  return true;
}

}  // namespace brelvane
