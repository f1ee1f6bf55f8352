#include "fuzz_input.hpp"

namespace brelvane::fuzz {

namespace {

enum : std::uint8_t {
  flag_no_compression = 1 << 0,
  flag_loop = 1 << 1,
  flag_format0 = 1 << 2,
  flag_tick_rate = 1 << 3,
  flag_division = 1 << 4,
  flag_capacity = 1 << 5,
  flag_wide = 1 << 6,
};

std::int32_t wide_capacity(std::uint8_t byte) {
  switch (byte % 5) {
    case 0: return -1;
    case 1: return 0;
    case 2: return max_buffer_kb;
    case 3: return max_buffer_kb + 1;
    default: return std::int32_t{byte} * 16384;  // up to 4177920, in range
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
  options.no_compression = (flags & flag_no_compression) != 0;
  options.loop = (flags & flag_loop) != 0;
  options.format0 = (flags & flag_format0) != 0;
  if (flags & flag_division) {
    options.ticks_per_quarter =
        wide ? static_cast<std::uint16_t>(prefix[1] << 8 | prefix[1]) : prefix[1];
  }
  if (flags & flag_capacity) {
    options.buffer_kb = wide ? wide_capacity(prefix[2]) : prefix[2] % 8;
  }
  if (flags & flag_tick_rate) {
    options.tick_rate = wide ? std::int32_t{prefix[3]} * 5 : 1 + prefix[3] % 200;
  }
  input.mus = data.subspan(prefix_size);
  return input;
}

}  // namespace brelvane::fuzz
