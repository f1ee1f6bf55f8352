#include "mus/mus_reader.hpp"

#include <cstring>

namespace brelvane {

namespace {

bool read_u16(ByteReader& in, std::uint16_t& value) {
  const int low = read_byte(in);
  const int high = read_byte(in);
  if (high < 0) return false;
  value = static_cast<std::uint16_t>(low | (high << 8));
  return true;
}

}  // namespace

int read_score_header(MusScoreHeader& header, ByteReader& in) {
  if (in.end - in.cur < 4) {
    in.cur = in.end;
    in.at_end = true;
    return header_cut_short;
  }
  std::memcpy(header.signature, in.cur, 4);
  in.cur += 4;
  if (std::memcmp(header.signature, mus_signature.data(), 4) != 0) return header_not_mus;

  for (std::uint16_t* field :
       {&header.score_length, &header.score_start, &header.primary_channels,
        &header.secondary_channels, &header.instrument_count, &header.reserved}) {
    if (!read_u16(in, *field)) return header_cut_short;
  }

  const std::size_t list_bytes = std::size_t{2} * header.instrument_count;
  if (static_cast<std::size_t>(in.end - in.cur) < list_bytes) {
    in.cur = in.end;
    in.at_end = true;
    return header_cut_short;
  }
  in.cur += list_bytes;
  return header_ok;
}

}  // namespace brelvane
