/*
 * Turns one fuzz input into conversion options and the MUS bytes to convert. The leading bytes go
 * into a zeroed copy, so a short input decodes too; the flags in the first byte then decide which
 * of the other three are used, and whether as narrow or wide values. The MUS part is a view into
 * the caller's bytes, which must outlive it.
 */
#include "fuzz_input.hpp"

namespace brelvane::fuzz {

namespace {

enum : std::uint8_t {
  flag_no_running_status = 1 << 0,
  flag_loop = 1 << 1,
  flag_format0 = 1 << 2,
  flag_tick_rate = 1 << 3,
  flag_division = 1 << 4,
  flag_capacity = 1 << 5,
  flag_wide = 1 << 6,
  flag_setup = 1 << 7,
};

std::uint32_t wide_capacity(std::uint8_t byte) {
  switch (byte % 5) {
    case 0: return 0xFFFFFFFF;
    case 1: return 0;
    case 2: return max_track_buffer_kb;
    case 3: return max_track_buffer_kb + 1;
    default: return std::uint32_t{byte} * 16384;  // up to 4177920, in range
  }
}

}  // namespace

FuzzInput decode_fuzz_input(std::span<const std::uint8_t> data) {
  std::uint8_t prefix[option_prefix_size] = {};
  const std::size_t prefix_size =
      data.size() < option_prefix_size ? data.size() : option_prefix_size;
  for (std::size_t i = 0; i < prefix_size; ++i) prefix[i] = data[i];

  const std::uint8_t flags = prefix[0];
  const bool wide = (flags & flag_wide) != 0;
  FuzzInput input;
  ConversionOptions& options = input.options;
  options.running_status = (flags & flag_no_running_status) == 0;
  options.loop = (flags & flag_loop) != 0;
  options.format0 = (flags & flag_format0) != 0;
  options.setup_channels = (flags & flag_setup) != 0;
  // The narrow forms keep the default for 0.
  if (flags & flag_division) {
    if (wide) {
      // Repeating the byte reaches both halves of the 16-bit range: 0x12 gives 0x1212, or 4626,
      // and 0x80 gives 0x8080, above 32767.
      options.ticks_per_quarter = static_cast<std::uint16_t>(prefix[1] << 8 | prefix[1]);
    } else if (prefix[1] != 0) {
      options.ticks_per_quarter = prefix[1];
    }
  }
  if (flags & flag_capacity) {
    if (wide) {
      options.track_buffer_kb = wide_capacity(prefix[2]);
    } else if (prefix[2] % 8 != 0) {
      options.track_buffer_kb = prefix[2] % 8u;
    }
  }
  if (flags & flag_tick_rate) {
    options.tick_rate = wide ? std::uint32_t{prefix[3]} * 5 : 1u + prefix[3] % 200u;
  }
  // `prefix_size` is at most the input's length, so a short input gives an empty span and not an
  // offset past the end.
  input.mus = data.subspan(prefix_size);
  return input;
}

}  // namespace brelvane::fuzz
