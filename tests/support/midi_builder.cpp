/*
 * Builds Standard MIDI Files from events. The track methods append to the body and return the
 * builder for chaining; channel messages go through channel_message, which may leave out a
 * repeated status byte, while meta and sysex events reset that memory. MidiBuilder stores finished
 * tracks as length-prefixed chunks, and build puts the header before them in the order they were
 * added.
 */
#include "support/midi_builder.hpp"

namespace brelvane::test {

namespace {

void append(MidiBytes& out, const MidiBytes& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void append_big_endian(MidiBytes& out, std::uint32_t value, int count) {
  // For a count of 2 the shifts are 8 and 0, so higher bits of the value are dropped.
  for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

MidiBytes chunk_of(const std::string& tag, const MidiBytes& body) {
  MidiBytes out(tag.begin(), tag.end());
  append_big_endian(out, static_cast<std::uint32_t>(body.size()), 4);
  append(out, body);
  return out;
}

}  // namespace

MidiBytes midi_vlq(std::uint32_t value) {
  MidiBytes bytes;
  do {
    // The lowest 7 bits come first and each later group goes in front with its high bit set: 200
    // gives 48, then 81 48 (hexadecimal). The do loop makes 0 a single zero byte.
    bytes.insert(bytes.begin(),
                 static_cast<std::uint8_t>((value & 0x7F) | (bytes.empty() ? 0 : 0x80)));
    value >>= 7;
  } while (value != 0);
  return bytes;
}

MidiTrackBuilder& MidiTrackBuilder::put_delta(std::uint32_t delta) {
  append(body, midi_vlq(delta));
  return *this;
}

MidiTrackBuilder& MidiTrackBuilder::channel_message(std::uint32_t delta, int status,
                                                    std::initializer_list<int> data) {
  put_delta(delta);
  if (!running_status || status != last_status_) body.push_back(static_cast<std::uint8_t>(status));
  // Kept even while running_status is off, so that it can be switched on in mid-track.
  last_status_ = status;
  for (int byte : data) body.push_back(static_cast<std::uint8_t>(byte));
  return *this;
}

MidiTrackBuilder& MidiTrackBuilder::on(std::uint32_t delta, int channel, int note, int velocity) {
  return channel_message(delta, 0x90 | channel, {note, velocity});
}

MidiTrackBuilder& MidiTrackBuilder::off(std::uint32_t delta, int channel, int note, int velocity) {
  // The channel must be 0 to 15: it is not masked, and 0x80 | 16 would be 0x90, a note-on.
  return channel_message(delta, 0x80 | channel, {note, velocity});
}

MidiTrackBuilder& MidiTrackBuilder::key_pressure(std::uint32_t delta, int channel, int note,
                                                 int value) {
  return channel_message(delta, 0xA0 | channel, {note, value});
}

MidiTrackBuilder& MidiTrackBuilder::controller(std::uint32_t delta, int channel, int number,
                                               int value) {
  return channel_message(delta, 0xB0 | channel, {number, value});
}

MidiTrackBuilder& MidiTrackBuilder::program(std::uint32_t delta, int channel, int program) {
  return channel_message(delta, 0xC0 | channel, {program});
}

MidiTrackBuilder& MidiTrackBuilder::channel_pressure(std::uint32_t delta, int channel, int value) {
  return channel_message(delta, 0xD0 | channel, {value});
}

MidiTrackBuilder& MidiTrackBuilder::bend(std::uint32_t delta, int channel, int value) {
  // Low 7 bits first: the centre, 8192, is sent as 0 and 64.
  return channel_message(delta, 0xE0 | channel, {value & 0x7F, value >> 7});
}

MidiTrackBuilder& MidiTrackBuilder::tempo(std::uint32_t delta, std::uint32_t microseconds) {
  // Only the low 24 bits are written: 500000 becomes 07 A1 20.
  return meta(
      delta, 0x51,
      {static_cast<std::uint8_t>(microseconds >> 16), static_cast<std::uint8_t>(microseconds >> 8),
       static_cast<std::uint8_t>(microseconds)});
}

MidiTrackBuilder& MidiTrackBuilder::meta(std::uint32_t delta, int type, const MidiBytes& data) {
  put_delta(delta);
  body.push_back(0xFF);
  body.push_back(static_cast<std::uint8_t>(type));
  append(body, midi_vlq(static_cast<std::uint32_t>(data.size())));
  append(body, data);
  // Running status does not carry over a meta event; 0 matches no channel status, so the next
  // message writes its own.
  last_status_ = 0;
  return *this;
}

MidiTrackBuilder& MidiTrackBuilder::sysex(std::uint32_t delta, const MidiBytes& data, int status) {
  put_delta(delta);
  body.push_back(static_cast<std::uint8_t>(status));
  append(body, midi_vlq(static_cast<std::uint32_t>(data.size())));
  append(body, data);
  last_status_ = 0;
  return *this;
}

MidiTrackBuilder& MidiTrackBuilder::end(std::uint32_t delta) {
  return meta(delta, 0x2F, {});
}

MidiTrackBuilder& MidiTrackBuilder::raw(std::initializer_list<std::uint8_t> bytes) {
  body.insert(body.end(), bytes);
  return *this;
}

MidiBytes MidiTrackBuilder::chunk() const {
  return chunk_of("MTrk", body);
}

MidiBuilder& MidiBuilder::track(const MidiTrackBuilder& track) {
  // The chunk is a snapshot: events added to the track afterwards do not reach the file.
  chunks.push_back(track.chunk());
  ++tracks_added_;
  return *this;
}

MidiBuilder& MidiBuilder::chunk(const std::string& tag, const MidiBytes& body) {
  chunks.push_back(chunk_of(tag, body));
  return *this;
}

MidiBytes MidiBuilder::build() const {
  MidiBytes out = {'M', 'T', 'h', 'd'};
  append_big_endian(out, header_length, 4);
  append_big_endian(out, format, 2);
  // Chunks added through chunk() do not count here, even with the tag MTrk.
  append_big_endian(out, track_count.value_or(tracks_added_), 2);
  append_big_endian(out, division, 2);
  // A length below 6 changes only the field; the three values are still written in full.
  if (header_length > 6) out.resize(out.size() + header_length - 6, 0);
  for (const MidiBytes& chunk : chunks) append(out, chunk);
  return out;
}

}  // namespace brelvane::test
