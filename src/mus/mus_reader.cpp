/*
 * Turns the bytes of a score into a checked header, then one event per call. The starting step
 * maps the header's result to a conversion status and seeks to the event stream; from there a
 * ScoreReader carries the position and the end state from call to call. Once that end state is
 * set, further calls read nothing until the reader is rewound.
 */
#include "mus/mus_reader.hpp"

#include <algorithm>

#include "common/limits.hpp"

namespace brelvane {

namespace {

// Moving to the end first makes `reader_offset` in `read_score_start` report where the input ends.
HeaderResult cut_short(ByteReader& in) {
  in.cur = in.end;
  return HeaderResult::cut_short;
}

// A data byte, or 0 at the end of the input.
std::uint8_t data_byte(ByteReader& in) {
  const int byte = read_byte(in);
  return byte < 0 ? 0 : static_cast<std::uint8_t>(byte);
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

  // Widened before doubling: 65535 entries take 131070 bytes, more than 16 bits hold.
  const std::size_t list_bytes = std::size_t{2} * header.instrument_count;
  if (reader_left(in) < list_bytes) return cut_short(in);
  in.cur += list_bytes;
  return HeaderResult::ok;
}

ScoreStart read_score_start(std::span<const std::uint8_t> mus) {
  ScoreStart start;
  ByteReader in = make_reader(mus);
  MusScoreHeader header;
  switch (read_score_header(header, in)) {
    case HeaderResult::not_mus: start.status = ConversionStatus::NotMus; return start;
    case HeaderResult::cut_short:
      start.status = ConversionStatus::ReadError;
      start.error_offset = reader_offset(in);
      return start;
    case HeaderResult::ok: break;
  }
  start.header = header;
  if (header.primary_channels >= channel_count) {
    start.status = ConversionStatus::TooManyChannels;
    start.error_offset = mus_primary_channels_offset;
    return start;
  }
  // The header's offset decides where events begin, so bytes between the instrument list and the
  // stream are skipped.
  reader_seek(in, header.score_start);
  start.events = in;
  return start;
}

bool read_score_event(ScoreReader& reader, ScoreEvent& event) {
  if (reader.end != ScoreEnd::none) return false;
  ByteReader& in = reader.in;
  // Taken before `read_byte` moves the position, as it tells an empty score from a cut one.
  const bool at_start = in.cur == reader.start;
  const int byte = read_byte(in);
  if (byte < 0) {
    reader.end = at_start ? ScoreEnd::empty : ScoreEnd::cut_short;
    return false;
  }
  event = ScoreEvent{};
  event.offset = reader_offset(in) - 1;
  event.type = static_cast<unsigned>(byte >> 4) & 7u;
  event.channel = static_cast<unsigned>(byte) & 0x0Fu;
  if (event.type == mus_score_end) {
    reader.end = ScoreEnd::score_end;
    return false;
  }
  if (event.type == mus_undefined_5 || event.type == mus_undefined_7) {
    reader.end = ScoreEnd::undefined;
    return false;
  }
  event.first = data_byte(in);
  // The first byte decides whether a second follows: a play note of 0xBC is note 60 with a
  // velocity, while a wheel position of 200, which also has bit 7 set, still takes one byte.
  if (mus_data_bytes(event.type, (event.first & mus_note_has_velocity) != 0) == 2) {
    event.second = data_byte(in);
  }
  event.last = (byte & mus_closes_group) != 0;
  if (event.last) event.delay = read_delay(in);
  return true;
}

}  // namespace brelvane
