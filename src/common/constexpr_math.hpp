// Arithmetic for constant tables, evaluated by the compiler only (no libm: these run in the
// compiler).  The tables built with it are constexpr, so the values are the same for every
// compiler and target and no floating point reaches the code that plays.  The series are summed
// far past double precision.
#pragma once

namespace brelvane::constexpr_math {

inline constexpr double pi = 3.14159265358979323846264338327950288;
inline constexpr double ln2 = 0.69314718055994530942;
inline constexpr double ln10 = 2.30258509299404568402;

// sin(x) for 0 <= x <= pi/2, by its power series (the terms fall below 1e-20 before the end).
constexpr double sine(double x) {
  double term = x;
  double sum = x;
  for (int k = 1; k < 30; ++k) {
    term *= -x * x / static_cast<double>((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

// e to the power x, for |x| up to about 2: the Taylor series.
constexpr double exp_series(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= x / k;
    sum += term;
  }
  return sum;
}

// 2 to the power x, for |x| up to about 2.
constexpr double exp2(double x) {
  return exp_series(x * ln2);
}

// The natural logarithm of y > 0: y = m * 2^e with m in [1, 2), and ln m = 2 atanh(z) with
// z = (m - 1) / (m + 1) below 1/3.
constexpr double ln(double y) {
  int exponent = 0;
  while (y >= 2.0) {
    y /= 2.0;
    ++exponent;
  }
  while (y < 1.0) {
    y *= 2.0;
    --exponent;
  }
  const double z = (y - 1.0) / (y + 1.0);
  double sum = 0.0;
  double power = z;
  for (int k = 1; k < 80; k += 2) {
    sum += power / k;
    power *= z * z;
  }
  return exponent * ln2 + 2.0 * sum;
}

constexpr double log2(double y) {
  return ln(y) / ln2;
}

constexpr double log10(double y) {
  return ln(y) / ln10;
}

// The nearest integer to x >= 0.
constexpr long long round_positive(double x) {
  return static_cast<long long>(x + 0.5);
}

}  // namespace brelvane::constexpr_math
