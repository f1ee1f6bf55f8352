// Reading MUS bytes from memory with the end-of-input rules of a byte stream: a read past the
// last byte returns nothing and raises `at_end`, which stays raised until the next seek.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace brelvane {

struct ByteReader {
  const std::uint8_t* begin = nullptr;
  const std::uint8_t* cur = nullptr;
  const std::uint8_t* end = nullptr;
  bool at_end = false;  // a read found no more bytes
};

inline ByteReader make_reader(std::span<const std::uint8_t> bytes) {
  return {bytes.data(), bytes.data(), bytes.data() + bytes.size(), false};
}

inline std::size_t reader_offset(const ByteReader& in) {
  return static_cast<std::size_t>(in.cur - in.begin);
}

// Moves to an absolute offset; an offset past the end leaves nothing to read.
inline void reader_seek(ByteReader& in, std::size_t offset) {
  const auto size = static_cast<std::size_t>(in.end - in.begin);
  in.cur = in.begin + (offset < size ? offset : size);
  in.at_end = false;
}

// The next byte, or -1 at the end of the input.
inline int read_byte(ByteReader& in) {
  if (in.cur == in.end) {
    in.at_end = true;
    return -1;
  }
  return *in.cur++;
}

}  // namespace brelvane
