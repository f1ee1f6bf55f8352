// Translation of the MUS event stream into MIDI channel messages, one track per MIDI channel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "brelvane/brelvane.hpp"
#include "common/byte_reader.hpp"
#include "midi/channel_track.hpp"
#include "mus/mus_format.hpp"

namespace brelvane {

inline constexpr std::uint8_t unassigned_channel = 0xFF;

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
