/*
 * Checks a score's signature, takes three 16-bit fields from its header and steps over the
 * instrument list, testing how many bytes are left before each step so that nothing past the input
 * is read.
 */
#include "mus/mus_reader.hpp"

#include <algorithm>

namespace brelvane {

namespace {

HeaderResult cut_short(ByteReader& in) {
  in.cur = in.end;
  return HeaderResult::cut_short;
}

}  // namespace

HeaderResult read_score_header(MusScoreHeader& header, ByteReader& in) {
  const std::uint8_t* const start = in.cur;
  if (reader_left(in) < mus_signature.size()) return cut_short(in);
  if (!std::equal(mus_signature.begin(), mus_signature.end(), start)) {
    in.cur += mus_signature.size();
    return HeaderResult::not_mus;
  }
  if (reader_left(in) < mus_header_size) return cut_short(in);
  header.score_start = little_endian16(start + mus_score_start_offset);
  header.primary_channels = little_endian16(start + mus_primary_channels_offset);
  header.instrument_count = little_endian16(start + mus_instrument_count_offset);
  in.cur += mus_header_size;

  // A count of 65535 makes 131070 bytes, more than 16 bits hold. The header fields stay filled in
  // even if the list is cut short.
  const std::size_t list_bytes = std::size_t{2} * header.instrument_count;
  if (reader_left(in) < list_bytes) return cut_short(in);
  in.cur += list_bytes;
  return HeaderResult::ok;
}

}  // namespace brelvane
