// Translation of the MUS event stream into MIDI channel messages, one track per MIDI channel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "brelvane/brelvane.hpp"
#include "common/byte_reader.hpp"
#include "midi/channel_track.hpp"

namespace brelvane {

// MUS controller number (0 to 14) to MIDI controller number.  Entry 0 is the instrument change,
// which becomes a program change instead of a controller.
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

inline constexpr std::uint8_t unassigned_channel = 0xFF;
inline constexpr std::uint8_t mus_percussion_channel = 15;
inline constexpr std::uint8_t midi_percussion_channel = 9;

// MUS event types (bits 4 to 6 of the event byte).
enum MusEventType : unsigned {
  mus_release_note = 0,
  mus_play_note = 1,
  mus_pitch_wheel = 2,
  mus_system_event = 3,
  mus_change_controller = 4,
  mus_undefined_5 = 5,
  mus_score_end = 6,
  mus_undefined_7 = 7,
};

struct TranslationSettings {
  std::uint16_t primary_channels = 0;  // value of the mono-mode controller, less one
  bool no_compression = false;         // write every status byte
  bool single_track = false;           // every channel's events go to track 0 (format 0)
  std::uint32_t track_capacity = 0;    // bytes a track may hold
};

struct TranslationState {
  // MUS channel to MIDI channel; `unassigned_channel` until the channel's first event.
  std::array<std::uint8_t, channel_count> channel_map;
  // MIDI channel to the index of its track; valid for assigned channels only.
  std::array<std::uint8_t, channel_count> track_of_channel{};
  // Tracks in order of first appearance of their channel.  In a single-track translation the
  // bytes of every channel go to track 0 while each channel keeps its own velocity.
  ChannelTracks tracks;
  std::uint16_t track_count = 0;
  std::uint32_t elapsed_ticks = 0;       // sum of the delays read
  std::uint32_t saved_status_bytes = 0;  // status bytes left out by running status
  bool truncated = false;                // the input ended before a score-end event
  std::size_t error_offset = 0;          // offset of the event that failed

  TranslationState() { channel_map.fill(unassigned_channel); }
};

// MIDI channel for a MUS channel 0 to 14 that has none yet: melodic channels receive 0 to 8,
// then 10 to 15, in order of first appearance; 9 stays for percussion.
std::uint8_t next_free_midi_channel(const std::array<std::uint8_t, channel_count>& channel_map);

// Translates events from `in` (positioned at the event stream) until the score-end event or the
// end of the input.  Returns Ok, Corrupted, TrackBufferFull or OutOfMemory.
ConversionStatus translate_events(ByteReader& in, const TranslationSettings& settings,
                                  TranslationState& state);

}  // namespace brelvane
