/*
 * Rounds the scaled magnitude to a whole number, then sets the sign and the point by cutting its
 * digits.
 */
#include "common/decimal_text.hpp"

#include <charconv>
#include <cmath>

namespace brelvane {

std::string decimal_text(double value, int places) {
  double scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  const auto scaled = static_cast<unsigned long long>(std::round(std::fabs(value) * scale));
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, scaled);
  std::string digits(buffer, end);
  const auto decimals = static_cast<std::size_t>(places);
  // Zeros in front leave one digit before the point: 0.05 at two places scales to "5", becomes
  // "005" and ends as "0.05".
  if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
  std::string text = scaled != 0 && value < 0 ? "-" : "";
  text.append(digits, 0, digits.size() - decimals);
  if (decimals > 0) {
    text += '.';
    text.append(digits, digits.size() - decimals);
  }
  return text;
}

}  // namespace brelvane
