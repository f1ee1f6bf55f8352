#include "cli/options.hpp"

#include <bit>
#include <climits>
#include <cstring>

#include "cli/messages.hpp"

namespace brelvane {

bool host_is_little_endian() {
  return std::endian::native == std::endian::little;
}

int find_option(const char* word, int argc, const char* const* argv) {
  for (int index = 1; index < argc; ++index) {
    if (std::strcmp(argv[index], word) == 0) return index;
  }
  return 0;
}

long long read_integer(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  unsigned long long magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const auto digit = static_cast<unsigned long long>(*text - '0');
    magnitude = magnitude > (ULLONG_MAX - digit) / 10 ? ULLONG_MAX : magnitude * 10 + digit;
  }
  if (magnitude > static_cast<unsigned long long>(LLONG_MAX))
    return negative ? LLONG_MIN : LLONG_MAX;
  const auto value = static_cast<long long>(magnitude);
  return negative ? -value : value;
}

void print_banner(std::FILE* console) {
  std::fprintf(console, "%.*s\n", static_cast<int>(messages::banner_rule.size()),
               messages::banner_rule.data());
  for (const char* line : messages::banner_lines) std::fprintf(console, "%s\n", line);
  std::fprintf(console, "%.*s\n", static_cast<int>(messages::banner_rule.size()),
               messages::banner_rule.data());
}

void print_usage(std::FILE* console) {
  print_banner(console);
  for (const char* line : messages::usage_lines) std::fprintf(console, "%s\n", line);
}

}  // namespace brelvane
