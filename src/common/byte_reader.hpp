// Reading input bytes held in memory, one at a time, with the end of the input in view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace brelvane {

struct ByteReader {
  const std::uint8_t* begin = nullptr;
  const std::uint8_t* cur = nullptr;
  const std::uint8_t* end = nullptr;
};

inline ByteReader make_reader(std::span<const std::uint8_t> bytes) {
  return {bytes.data(), bytes.data(), bytes.data() + bytes.size()};
}

inline std::size_t reader_offset(const ByteReader& in) {
  return static_cast<std::size_t>(in.cur - in.begin);
}

inline std::size_t reader_left(const ByteReader& in) {
  return static_cast<std::size_t>(in.end - in.cur);
}

// Moves to an absolute offset; an offset past the end leaves nothing to read.
inline void reader_seek(ByteReader& in, std::size_t offset) {
  const auto size = static_cast<std::size_t>(in.end - in.begin);
  in.cur = in.begin + (offset < size ? offset : size);
}

// The 16-bit little-endian number at `bytes` (the caller has checked that two bytes are there).
inline std::uint16_t little_endian16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The next byte, or -1 at the end of the input.
inline int read_byte(ByteReader& in) {
  if (in.cur == in.end) return -1;
  return *in.cur++;
}

}  // namespace brelvane
