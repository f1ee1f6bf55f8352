// Reading a MUS score: its header and the delays of its event stream.
#pragma once

#include <cstdint>

#include "common/byte_reader.hpp"
#include "mus/mus_format.hpp"

namespace brelvane {

// The fields of the MUS header that the conversion uses.
struct MusScoreHeader {
  std::uint16_t score_start = 0;       // file offset of the event stream
  std::uint16_t primary_channels = 0;  // melodic channels
  std::uint16_t instrument_count = 0;  // 16-bit entries of the instrument list that follows
};

// What `read_score_header` returns.
enum class HeaderResult { ok, not_mus, cut_short };

// Reads the header and skips the instrument list, leaving `in` after it (or, when it is cut
// short, at the end of the input).  The signature is compared before anything else is read, so
// an input of 4 bytes or more with another signature is `not_mus`, and a shorter one `cut_short`.
HeaderResult read_score_header(MusScoreHeader& header, ByteReader& in);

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
