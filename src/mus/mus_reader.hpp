// The MUS format: a 16-byte header, an instrument list, then the event stream.
#pragma once

#include <cstdint>

#include "common/byte_reader.hpp"
#include "mus/mus_format.hpp"

namespace brelvane {

// The MUS header; every 16-bit field is little-endian in the file.
struct MusScoreHeader {
  std::uint8_t signature[4] = {};        // "MUS" and 0x1A
  std::uint16_t score_length = 0;        // not used
  std::uint16_t score_start = 0;         // file offset of the event stream
  std::uint16_t primary_channels = 0;    // melodic channels
  std::uint16_t secondary_channels = 0;  // not used
  std::uint16_t instrument_count = 0;    // 16-bit entries of the instrument list that follows
  std::uint16_t reserved = 0;            // not used
};


// What `read_score_header` returns.
enum HeaderResult : int { header_ok = 0, header_not_mus = 1, header_cut_short = 2 };

// Reads the header and skips the instrument list, leaving `in` after it.  The signature is
// compared before anything else is read.
int read_score_header(MusScoreHeader& header, ByteReader& in);

// Reads one delay: 7 bits per byte, most significant group first, bit 7 set while another byte
// follows.  At the end of the input it returns what it has gathered so far.
inline std::uint32_t read_delay(ByteReader& in) {
  std::uint32_t value = 0;
  for (;;) {
    const int byte = read_byte(in);
    if (byte < 0) return value;
    value = (value << 7) | static_cast<std::uint32_t>(byte & 0x7F);
    if ((byte & 0x80) == 0) return value;
  }
}

}  // namespace brelvane
