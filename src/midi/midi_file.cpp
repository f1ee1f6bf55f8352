#include "midi/midi_file.hpp"

#include "midi/meta_events.hpp"

namespace brelvane {

namespace {

template <std::size_t N>
void put(ByteSink& sink, const std::array<std::uint8_t, N>& bytes) {
  sink_write(sink, bytes.data(), N);
}

void put_track_data(ByteSink& sink, const ChannelTrack& track) {
  if (track.length > 0) sink_write(sink, track.data.get(), track.length);
}

void put_end_of_track(ByteSink& sink, std::uint32_t end_delta) {
  std::uint8_t delta[4];
  sink_write(sink, delta, static_cast<std::size_t>(encode_vlq(end_delta, delta)));
  put(sink, end_of_track);
}

std::uint32_t end_of_track_length(std::uint32_t end_delta) {
  std::uint8_t delta[4];
  return static_cast<std::uint32_t>(encode_vlq(end_delta, delta)) + end_of_track.size();
}

void put_title_events(ByteSink& sink, std::uint32_t tempo) {
  put(sink, notice_event);
  put(sink, notice_text);
  put(sink, key_signature_event);
  put(sink, tempo_event);
  write_big_endian(sink, tempo, 3);
}

void put_track_name(ByteSink& sink) {
  put(sink, track_name_event);
  put(sink, title_text);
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

void write_title_track(ByteSink& sink, std::uint32_t tempo) {
  put(sink, track_chunk_tag);
  write_big_endian(sink, title_track_length, 4);
  put_title_events(sink, tempo);
  put_end_of_track(sink, 0);
}

void write_channel_track(ByteSink& sink, const ChannelTrack& track, bool with_name,
                         std::uint32_t end_delta) {
  put(sink, track_chunk_tag);
  write_big_endian(
      sink, (with_name ? track_name_length : 0) + track.length + end_of_track_length(end_delta), 4);
  if (with_name) put_track_name(sink);
  put_track_data(sink, track);
  put_end_of_track(sink, end_delta);
}

void write_single_track(ByteSink& sink, std::uint32_t tempo, const ChannelTrack& track,
                        bool with_name, std::uint32_t end_delta) {
  put(sink, track_chunk_tag);
  write_big_endian(sink,
                   title_events_length + (with_name ? track_name_length : 0) + track.length +
                       end_of_track_length(end_delta),
                   4);
  put_title_events(sink, tempo);
  if (with_name) put_track_name(sink);
  put_track_data(sink, track);
  put_end_of_track(sink, end_delta);
}

}  // namespace brelvane
