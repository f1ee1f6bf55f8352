// Composing Standard MIDI Files in tests: a header with chosen fields, then chunks, each track
// written event by event after its delta time.
//
//     MidiTrackBuilder track;
//     track.on(0, 0, 60, 100).off(96, 0, 60).end();
//     MidiBuilder file;                      // format 1, 96 ticks per quarter note
//     std::vector<std::uint8_t> bytes = file.track(track).build();
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace brelvane::test {

using MidiBytes = std::vector<std::uint8_t>;

// A variable-length quantity: 7 bits per byte, most significant first.
MidiBytes midi_vlq(std::uint32_t value);

struct MidiTrackBuilder {
  MidiBytes body;
  // Leave out a channel message's status byte when it repeats the last one (running status).
  bool running_status = false;

  MidiTrackBuilder& on(std::uint32_t delta, int channel, int note, int velocity);
  MidiTrackBuilder& off(std::uint32_t delta, int channel, int note, int velocity = 64);
  MidiTrackBuilder& key_pressure(std::uint32_t delta, int channel, int note, int value);
  MidiTrackBuilder& controller(std::uint32_t delta, int channel, int number, int value);
  MidiTrackBuilder& program(std::uint32_t delta, int channel, int program);
  MidiTrackBuilder& channel_pressure(std::uint32_t delta, int channel, int value);
  // `value` is the 14-bit bend, 8192 the centre.
  MidiTrackBuilder& bend(std::uint32_t delta, int channel, int value);
  MidiTrackBuilder& tempo(std::uint32_t delta, std::uint32_t microseconds_per_quarter);
  MidiTrackBuilder& meta(std::uint32_t delta, int type, const MidiBytes& data);
  // `status` F0 or F7; `data` follows the length.
  MidiTrackBuilder& sysex(std::uint32_t delta, const MidiBytes& data, int status = 0xF0);
  MidiTrackBuilder& end(std::uint32_t delta = 0);
  // Bytes as they are (a delta time included, if any), for tracks no well-behaved writer makes.
  MidiTrackBuilder& raw(std::initializer_list<std::uint8_t> bytes);

  // "MTrk", the length of the body, the body.
  MidiBytes chunk() const;

 private:
  MidiTrackBuilder& channel_message(std::uint32_t delta, int status,
                                    std::initializer_list<int> data);
  MidiTrackBuilder& put_delta(std::uint32_t delta);
  int last_status_ = 0;
};

struct MidiBuilder {
  std::uint16_t format = 1;
  std::optional<std::uint16_t> track_count;  // default: the track chunks added
  std::uint16_t division = 96;
  std::uint32_t header_length = 6;  // longer headers are padded with zeros
  std::vector<MidiBytes> chunks;

  MidiBuilder& track(const MidiTrackBuilder& track);
  // A chunk of any tag, which a reader must skip unless it is a track.
  MidiBuilder& chunk(const std::string& tag, const MidiBytes& body);

  MidiBytes build() const;

 private:
  std::uint16_t tracks_added_ = 0;
};

}  // namespace brelvane::test
