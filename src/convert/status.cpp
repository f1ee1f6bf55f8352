/*
 * Finds a status's name and message by searching the shared table by value, not by index, so a
 * number without an entry gives unknown_status; also totals dropped events.
 */
#include "convert/status.hpp"

#include <numeric>

namespace brelvane {

const StatusText& status_text(int value) {
  for (const StatusText& text : status_texts) {
    if (static_cast<int>(text.status) == value) return text;
  }
  return unknown_status;
}

inline namespace BRELVANE_ABI_NAMESPACE {

const char* status_name(ConversionStatus status) {
  return status_text(static_cast<int>(status)).name;
}

const char* status_message(ConversionStatus status) {
  return status_text(static_cast<int>(status)).message;
}

std::uint32_t DroppedEvents::total() const {
  // The typed zero makes the controller sum run in 32 unsigned bits.
  return std::accumulate(controllers.begin(), controllers.end(), std::uint32_t{0}) + key_pressure +
         channel_pressure + sysex + meta;
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
