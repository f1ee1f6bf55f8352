// What a converted MIDI file must hold, written out by hand for comparisons, and a small reader
// that turns a file back into events with absolute times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "support/mus_builder.hpp"

namespace brelvane::test {

using Bytes = std::vector<std::uint8_t>;

// The 22-byte notice and 29-byte title the program writes.
std::string expected_notice();
std::string expected_title();

// The 51-byte title track with the given tempo.
Bytes title_track(std::uint32_t tempo = 631578);

// The 14-byte header chunk.
Bytes header_chunk(std::uint16_t format, std::uint16_t chunks, std::uint16_t division);

// "MTrk", the length of `body`, then `body`.
Bytes track_chunk(const Bytes& body);

// The track-name event that opens the first channel track (33 bytes).
Bytes track_name_event();

// A whole format-1 file whose channel tracks hold `track_data` (without their end of track).
Bytes midi_file(const std::vector<Bytes>& track_data, std::uint16_t division = 89,
                std::uint32_t tempo = 631578);

// A whole format-0 file: the title events, the track name when `with_name`, `events`, the end.
Bytes format0_file(const Bytes& events, std::uint16_t division = 89, bool with_name = true);

std::uint32_t big_endian(const Bytes& bytes, std::size_t at, int count);

// The event bytes of each channel track of a format-1 file, without the track-name event of the
// first one and without the end of track; fails the current test when the layout is off.
std::vector<Bytes> channel_track_data(const Bytes& midi);

// Converts `score` through the library; a file it produces is kept for the independent reader.
ConversionResult convert_kept(const MusBuilder& score, const ConversionOptions& options = {});

struct MidiEvent {
  std::uint64_t tick = 0;  // absolute time in ticks
  std::uint8_t status = 0;
  Bytes data;  // data bytes, or for a meta event its type followed by its bytes
};

struct MidiTrack {
  std::vector<MidiEvent> events;
  bool running_status_used = false;
};

struct MidiFile {
  int format = -1;
  int division = 0;
  std::vector<MidiTrack> tracks;
};

// Reads a file as the converter writes it; fails the current test on anything malformed.
MidiFile parse_midi(const Bytes& bytes);

// The channel events (not meta events) of every track, in time order; ties keep track order.
std::vector<MidiEvent> channel_events_in_time_order(const MidiFile& file);

}  // namespace brelvane::test
