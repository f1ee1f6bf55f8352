// The MUS format: a 16-byte header, an instrument list, then the event stream.
//
// Header (every 16-bit field little-endian):
//   0  4  "MUS" and 0x1A
//   4  2  length of the event stream in bytes
//   6  2  file offset of the event stream
//   8  2  melodic (primary) channels
//  10  2  secondary channels
//  12  2  entries of the instrument list
//  14  2  reserved (0)
//  16     the instrument list: that many 16-bit instrument numbers
//
// Each event begins with an event byte: bit 7 set when a delay follows the event's data bytes
// (the event closes its group), bits 4 to 6 the event type, bits 0 to 3 the MUS channel.  A delay
// is a variable-length quantity of 140 Hz ticks: 7 bits per byte, most significant group first,
// bit 7 set while another byte follows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace brelvane {

inline constexpr std::array<std::uint8_t, 4> mus_signature = {'M', 'U', 'S', 0x1A};
inline constexpr std::size_t mus_header_size = 16;
// Offsets of the header fields.
inline constexpr std::size_t mus_score_length_offset = 4;
inline constexpr std::size_t mus_score_start_offset = 6;
inline constexpr std::size_t mus_primary_channels_offset = 8;
inline constexpr std::size_t mus_secondary_channels_offset = 10;
inline constexpr std::size_t mus_instrument_count_offset = 12;

// MUS event types (bits 4 to 6 of the event byte).
enum MusEventType : unsigned {
  mus_release_note = 0,       // 1 data byte: note
  mus_play_note = 1,          // 1 data byte: note, bit 7 set when a velocity byte follows
  mus_pitch_wheel = 2,        // 1 data byte: position 0 to 255, 128 the centre
  mus_system_event = 3,       // 1 data byte: controller number (10 to 14)
  mus_change_controller = 4,  // 2 data bytes: controller number (0 = instrument), value
  mus_undefined_5 = 5,
  mus_score_end = 6,  // no data byte; the score ends
  mus_undefined_7 = 7,
};

inline constexpr std::uint8_t mus_closes_group = 0x80;  // bit of the event byte
// Set in the note byte of a play-note event when a velocity byte follows.
inline constexpr std::uint8_t mus_note_has_velocity = 0x80;
// Data bytes after the event byte of an event of type 0 to 4: a controller change has two, and a
// play-note event that gives its velocity; the others one.
constexpr unsigned mus_data_bytes(unsigned type, bool with_velocity) {
  return type == mus_change_controller || (type == mus_play_note && with_velocity) ? 2 : 1;
}

inline constexpr std::uint8_t mus_percussion_channel = 15;
inline constexpr std::uint8_t midi_percussion_channel = 9;

// MUS controller number (0 to 14) to MIDI controller number.  Entry 0 is the instrument change,
// which becomes a program change instead of a controller.  Numbers 10 to 14 are the ones system
// events use (their value is 0, or for mono mode the number of melodic channels + 1).
inline constexpr std::array<std::uint8_t, 15> controller_map = {
    0,    // instrument (program change)
    0,    // bank select
    1,    // modulation
    7,    // volume
    10,   // pan
    11,   // expression
    91,   // reverb depth
    93,   // chorus depth
    64,   // sustain pedal
    67,   // soft pedal
    120,  // all sounds off
    123,  // all notes off
    126,  // mono mode (value: number of melodic channels + 1)
    127,  // poly mode
    121,  // reset all controllers
};

// MUS controller numbers that the FM player acts on (the rest of the table it leaves alone).
inline constexpr std::uint8_t mus_instrument_controller = 0;
inline constexpr std::uint8_t mus_volume_controller = 3;
inline constexpr std::uint8_t mus_pan_controller = 4;
inline constexpr std::uint8_t mus_expression_controller = 5;
inline constexpr std::uint8_t mus_all_sounds_off = 10;
inline constexpr std::uint8_t mus_all_notes_off = 11;
inline constexpr std::uint8_t mus_reset_all_controllers = 14;

// The pitch wheel's centre: no bend.  Each step away from it bends by 1/64 semitone.
inline constexpr std::uint8_t mus_wheel_centre = 128;

// Highest MUS controller number in `controller_map`.
inline constexpr std::uint8_t last_mus_controller = controller_map.size() - 1;
// Whether a system event's or controller change's number names a controller (the others name
// nothing: the conversion writes nothing for them and the voicing does nothing).
constexpr bool names_controller(std::uint8_t number) {
  return number <= last_mus_controller;
}
// MUS controller number of the mono-mode system event.
inline constexpr std::uint8_t mus_mono_controller = 12;

}  // namespace brelvane
