// Filling a message text with its values.  The texts keep the conversions of printf (so that a
// reader sees at once where each value goes); this fills them without the C library's stdio:
// %s a text, %u %d %llu %zu a whole number, %.2u one of at least two digits, %% a percent sign.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace brelvane {

// One value of a message: a text or a whole number.
struct MessageValue {
  bool is_text = false;
  std::string_view text;
  long long number = 0;

  MessageValue(const char* value) : is_text(true), text(value) {}
  MessageValue(std::string_view value) : is_text(true), text(value) {}
  MessageValue(const std::string& value) : is_text(true), text(value) {}
  template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
  MessageValue(Number value) : number(static_cast<long long>(value)) {}
};

// The ending of a plural noun after `count`: "" for one, "s" for any other.
inline const char* plural(std::uint64_t count) {
  return count == 1 ? "" : "s";
}

// `format` with each conversion replaced by the next of `values`, in order.
std::string format_message(std::string_view format, std::initializer_list<MessageValue> values);

}  // namespace brelvane
