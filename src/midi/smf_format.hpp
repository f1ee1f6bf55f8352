// The Standard MIDI File as it is read: chunk layout, the header fields, the kinds of event a
// track holds and what the division means.
//
// A file is a sequence of chunks, each a 4-byte tag and a 32-bit big-endian length followed by
// that many bytes.  The header chunk "MThd" comes first: format, track count and division, each
// 16-bit big-endian (a longer header chunk may hold more, which is skipped).  Then the track
// chunks "MTrk"; chunks of any other tag are skipped.  A track is a sequence of events, each
// after its delta time (a variable-length quantity of at most 4 bytes, in ticks):
//   80-EF  a channel message: status byte, then 1 or 2 data bytes below 0x80.  After a channel
//          message the status byte may be left out (running status) when it repeats.
//   F0 F7  system exclusive: a variable-length length, then that many bytes.
//   FF     meta event: a type byte, a variable-length length, then that many bytes.
// System-exclusive and meta events cancel running status.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "midi/meta_events.hpp"

namespace brelvane {

// A chunk's tag and its 32-bit length.
inline constexpr std::size_t chunk_header_size = 8;
// Offsets in the file of the header chunk's length and of its fields.
inline constexpr std::size_t smf_header_length_offset = 4;
inline constexpr std::size_t smf_format_offset = 8;
inline constexpr std::size_t smf_track_count_offset = 10;
inline constexpr std::size_t smf_division_offset = 12;

// The formats: one track; tracks played together; tracks that are separate sequences.
inline constexpr std::uint16_t smf_single_track = 0;
inline constexpr std::uint16_t smf_simultaneous_tracks = 1;
inline constexpr std::uint16_t smf_sequential_tracks = 2;

// A variable-length quantity in a file holds at most 4 bytes (values below 2^28).
inline constexpr std::size_t max_vlq_length = 4;

inline constexpr std::uint8_t status_bit = 0x80;  // set in a status byte, clear in a data byte

// Channel messages: the high nibble of the status byte (the low one is the channel).
enum MidiMessageKind : std::uint8_t {
  midi_note_off = 0x80,
  midi_note_on = 0x90,
  midi_key_pressure = 0xA0,
  midi_control_change = 0xB0,
  midi_program_change = 0xC0,
  midi_channel_pressure = 0xD0,
  midi_pitch_bend = 0xE0,
};
inline constexpr std::uint8_t midi_kind_mask = 0xF0;
inline constexpr std::uint8_t midi_channel_mask = 0x0F;

// Data bytes after the status byte of a channel message.
constexpr int channel_message_data_bytes(std::uint8_t status) {
  const auto kind = static_cast<std::uint8_t>(status & midi_kind_mask);
  return kind == midi_program_change || kind == midi_channel_pressure ? 1 : 2;
}

// The 14-bit value of a pitch bend: the first data byte holds the low 7 bits.
inline constexpr unsigned pitch_bend_low_bits = 7;

// Status bytes of the events that are not channel messages.
inline constexpr std::uint8_t sysex_start = 0xF0;
inline constexpr std::uint8_t sysex_continuation = 0xF7;
inline constexpr std::uint8_t meta_event_status = end_of_track[0];
// Meta-event types the conversion reads, taken from the events the writer uses.
inline constexpr std::uint8_t meta_end_of_track = end_of_track[1];
inline constexpr std::uint8_t meta_set_tempo = tempo_event[2];
inline constexpr std::uint8_t set_tempo_length = tempo_event[3];

// Microseconds per quarter note until the first set-tempo event.
inline constexpr std::uint32_t default_midi_tempo = 500000;
inline constexpr std::uint32_t microseconds_per_second = 1000000;

// The division: with the top bit clear, ticks per quarter note; with it set, SMPTE time: the
// high byte is the negative frame rate (-24, -25, -29 or -30, where -29 means 29.97 frames per
// second, 30000/1001) and the low byte the ticks per frame.
inline constexpr std::uint16_t smpte_division_bit = 0x8000;

struct SmpteRate {
  std::int8_t code;      // the high byte of the division, as a signed number
  std::uint32_t frames;  // frames per second: frames / per_seconds
  std::uint32_t per_seconds;
};
inline constexpr std::array<SmpteRate, 4> smpte_rates = {{
    {-24, 24, 1},
    {-25, 25, 1},
    {-29, 30000, 1001},
    {-30, 30, 1},
}};

}  // namespace brelvane
