// The resampler's low-pass filter: a Kaiser-windowed sinc, designed for a pair of rates and
// tabulated as 16-bit integers at a fine grid of fractional positions.
//
// Why this filter: a windowed sinc is the textbook band-limited interpolator, and the Kaiser
// window trades main-lobe width against side-lobe height by one parameter, with closed formulas
// (Kaiser's) for the window's beta and the length a given attenuation and transition width need:
// the design is a few lines, and its figures can be predicted and then measured.
//
// The design, for input rate fi and output rate fo (in Hz):
//   - the lower Nyquist frequency fn = min(fi, fo) / 2 bounds the band: the passband ends at
//     0.9 fn (19,845 Hz for 44,100 Hz output), the stopband begins at fn, so that nothing above
//     the output's Nyquist frequency folds back (downsampling) and no image of the input's band
//     appears above the input's (upsampling);
//   - the cutoff (the sinc's half-amplitude point) is the middle of that transition, 0.95 fn;
//   - beta = 0.1102 (A - 8.7) for A = 100 dB of attenuation; the length in input samples is
//     (A - 7.95) / (2.285 * 2 pi * transition / fi) + 1, rounded up to a multiple of 8 taps.
//
// The response h(t), at t input samples from its centre, for |t| < taps / 2:
//   h(t) = 2 fc sinc(2 fc t) I0(beta sqrt(1 - (2 t / taps)^2)) / I0(beta)
// with fc the cutoff in cycles per input sample and I0 the modified Bessel function of order 0.
//
// An output sample at time i + f (input sample i, fraction f in [0, 1)) is the sum over the
// `taps` input samples i - taps/2 + 1 ... i + taps/2 of x[k] h(i + f - k).  The table holds the
// coefficients at 2^phase_bits fractions f = p / 2^phase_bits (rows p); the resampler
// interpolates linearly between two rows.  The finer the grid, the weaker the images that the
// interpolation leaves: their level is about (cutoff / rows)^2 of the signal, and the rows are
// the smallest power of two at least 512 times the cutoff (in cycles per input sample), which
// keeps them near -108 dB at every rate.
//
// Each row is normalised so that its coefficients add up to exactly 2^20: a constant input gives
// the same constant out, at every fraction.  A coefficient c is stored as a high part
// (c + 32) >> 6, whose unity is 2^14, and the low part c - 64 * high (-32 to 31): products of
// 16-bit samples with 16-bit parts, summed in 32 bits, carry 20 fractional bits in all, which
// puts the rounding of the coefficients near -110 dB.  The third part of a row is the difference
// of each coefficient to the next row's, for the interpolation.
//
// The coefficients are computed with double arithmetic of + - * / only (resampler_filter.cpp is
// compiled with -ffp-contract=off and calls no library function), so they are the same bits
// wherever the arithmetic is IEEE double precision: natively and in WebAssembly.
#pragma once

#include <cstdint>
#include <vector>

namespace brelvane {

// Stopband attenuation the Kaiser window is designed for, in dB.
inline constexpr double filter_attenuation_db = 100.0;
// Where the passband ends, as a fraction of the lower Nyquist frequency.
inline constexpr double filter_passband_fraction = 0.9;

// Coefficients are integers with unity at 2^coefficient_bits; the low part holds the last
// low_part_bits of them.
inline constexpr int coefficient_bits = 20;
inline constexpr int low_part_bits = 6;
// Taps come in blocks of this many.
inline constexpr std::uint32_t tap_block = 8;
// The fraction between two input samples is carried with 24 bits: phase_bits choose the row, the
// next 16 bits weight the interpolation between it and the next.
inline constexpr int position_fraction_bits = 24;
inline constexpr int interpolation_bits = 16;

struct FilterDesign {
  double cutoff = 0;             // cycles per input sample
  double beta = 0;               // of the Kaiser window
  std::uint32_t taps = 0;        // input samples per output sample, a multiple of tap_block
  std::uint32_t phase_bits = 0;  // the table has 2^phase_bits rows: at most 256, the cutoff
                                 // being below half a cycle per input sample
};

FilterDesign design_filter(std::uint32_t input_rate, std::uint32_t output_rate);

// h(t) of the design, unnormalised.
double filter_response(const FilterDesign& design, double t);

struct FilterTable {
  FilterDesign design;
  // Row p (0 to 2^phase_bits - 1) is 3 * taps numbers: the high parts of the coefficients of
  // input samples i - taps/2 + 1 ... i + taps/2 for an output at i + p / 2^phase_bits, their low
  // parts, and the differences of the coefficients of row p + 1 minus those of row p.
  std::vector<std::int16_t> rows;
};

inline std::uint32_t filter_row_size(const FilterDesign& design) {
  return 3 * design.taps;
}

// The coefficient of tap `tap` in row `row` (0 to 2^phase_bits, the last being the row after the
// table's last), unity 2^coefficient_bits.
std::int32_t filter_coefficient(const FilterTable& table, std::uint32_t row, std::uint32_t tap);

// Fills the table for the design.  False when a row's sums could overflow the resampler's 32-bit
// accumulators for some input (the sums of the absolute values of each part must stay below
// 2^16); no rate from 8,000 to 192,000 Hz does that.
bool make_filter_table(const FilterDesign& design, FilterTable& table);

}  // namespace brelvane
