// Variable-length quantities, as MIDI delta times and MUS delays both store them: 7 bits per
// byte, most significant group first, bit 7 set on every byte but the last.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brelvane {

// The most bytes a 32-bit value takes.
inline constexpr std::size_t max_vlq_bytes = 5;

// Bytes `value` takes.
inline constexpr std::size_t vlq_size(std::uint32_t value) {
  return value < (1u << 7)    ? 1
         : value < (1u << 14) ? 2
         : value < (1u << 21) ? 3
         : value < (1u << 28) ? 4
                              : 5;
}

// Writes `value` into `out` (room for `max_vlq_bytes`, or for `vlq_size(value)`); returns the
// byte count.
inline std::size_t encode_vlq(std::uint32_t value, std::uint8_t* out) {
  if (value < 0x80) {
    out[0] = static_cast<std::uint8_t>(value);
    return 1;
  }
  const std::size_t count = vlq_size(value);
  for (std::size_t i = count; i-- > 0;) {
    out[i] = static_cast<std::uint8_t>((value & 0x7F) | (i + 1 == count ? 0 : 0x80));
    value >>= 7;
  }
  return count;
}

}  // namespace brelvane
