/*
 * Writes the header and track chunks front to back into a sink, without going back to patch a
 * length. A track's length is therefore computed from its `TrackChunk` before its body is written,
 * so `chunk_length` and `write_track` must agree on every optional part. A part added to one and
 * not the other would give a wrong chunk length.
 */
#include "midi/midi_file.hpp"

#include "midi/meta_events.hpp"

namespace brelvane {

namespace {

template <std::size_t N>
void put(ByteSink& sink, const std::array<std::uint8_t, N>& bytes) {
  sink_write(sink, bytes.data(), N);
}

// An end delta of 200 takes 2 bytes, so with the 3 bytes of the event the result is 5.
std::uint32_t end_of_track_length(std::uint32_t end_delta) {
  return static_cast<std::uint32_t>(vlq_size(end_delta) + end_of_track.size());
}

std::uint32_t chunk_length(const TrackChunk& chunk) {
  return (chunk.title_events ? title_events_length : 0) +
         (chunk.track_name ? track_name_length : 0) + (chunk.loop_marks ? loop_marks_length : 0) +
         (chunk.events != nullptr ? chunk.events->length : 0) +
         end_of_track_length(chunk.end_delta);
}

}  // namespace

void write_big_endian(ByteSink& sink, std::uint32_t value, int byte_count) {
  for (int shift = (byte_count - 1) * 8; shift >= 0; shift -= 8) {
    sink_put(sink, static_cast<std::uint8_t>(value >> shift));
  }
}

void write_file_header(ByteSink& sink, std::uint16_t format, std::uint16_t chunk_count,
                       std::uint16_t division) {
  put(sink, header_chunk_tag);
  write_big_endian(sink, header_chunk_length, 4);
  write_big_endian(sink, format, 2);
  write_big_endian(sink, chunk_count, 2);
  write_big_endian(sink, division, 2);
}

void write_track(ByteSink& sink, const TrackChunk& chunk) {
  put(sink, track_chunk_tag);
  write_big_endian(sink, chunk_length(chunk), 4);
  if (chunk.title_events) {
    put(sink, notice_event);
    put(sink, notice_text);
    put(sink, key_signature_event);
    put(sink, tempo_event);
    write_big_endian(sink, chunk.tempo, 3);
  }
  if (chunk.track_name) {
    put(sink, track_name_event);
    put(sink, title_text);
  }
  if (chunk.loop_marks) {
    sink_put(sink, 0);
    put(sink, loop_start_event);
  }
  if (chunk.events != nullptr && chunk.events->length > 0) {
    // A gathering sink only points at the track's data, which must then stay allocated and unmoved
    // until the file is written.
    sink_refer(sink, {chunk.events->data.get(), chunk.events->length});
  }
  std::uint8_t delta[max_vlq_bytes];
  sink_write(sink, delta, encode_vlq(chunk.end_delta, delta));
  // The delta just written now belongs to "loopEnd", so the end of track needs its own delta 0;
  // `loop_marks_length` already counts that byte.
  if (chunk.loop_marks) {
    put(sink, loop_end_event);
    sink_put(sink, 0);
  }
  put(sink, end_of_track);
}

}  // namespace brelvane
