#include "run/message_format.hpp"

#include <charconv>

namespace brelvane {

namespace {

void append_number(std::string& text, long long number, std::size_t least_digits) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
  const auto count = static_cast<std::size_t>(end - digits);
  if (count < least_digits) text.append(least_digits - count, '0');
  text.append(digits, count);
}

}  // namespace

std::string format_message(std::string_view format, std::initializer_list<MessageValue> values) {
  std::string text;
  text.reserve(format.size() + 16 * values.size());
  const MessageValue* value = values.begin();
  for (std::size_t at = 0; at < format.size(); ++at) {
    if (format[at] != '%' || at + 1 == format.size()) {
      text += format[at];
      continue;
    }
    ++at;
    if (format[at] == '%') {
      text += '%';
      continue;
    }
    // A precision (".2") is the least number of digits; length letters (l, ll, z) say nothing
    // here, as every number is held as a long long.
    std::size_t least_digits = 0;
    if (format[at] == '.' && at + 1 < format.size()) {
      least_digits = static_cast<std::size_t>(format[at + 1] - '0');
      at += 2;
    }
    while (at < format.size() && (format[at] == 'l' || format[at] == 'z')) ++at;
    if (at == format.size() || value == values.end()) break;
    if (value->is_text) {
      text += value->text;
    } else {
      append_number(text, value->number, least_digits);
    }
    ++value;
  }
  return text;
}

}  // namespace brelvane
