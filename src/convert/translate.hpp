// Translation of the MUS event stream into MIDI channel messages, one track per MIDI channel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "brelvane/brelvane.hpp"
#include "common/byte_reader.hpp"
#include "common/note_set.hpp"
#include "midi/channel_track.hpp"
#include "mus/mus_format.hpp"

namespace brelvane {

inline constexpr std::uint8_t unassigned_channel = 0xFF;
// Velocity of a channel's notes before one of them gives its own.
inline constexpr std::uint8_t initial_velocity = 64;

// The MUS channels as the translation sees them, indexed by MUS channel.
struct ChannelTable {
  ChannelTable() {
    midi_channel.fill(unassigned_channel);
    velocity.fill(initial_velocity);
  }
  // Its MIDI channel; `unassigned_channel` until its first event.
  std::array<std::uint8_t, channel_count> midi_channel;
  // Velocity of its last play-note event that carried one, as written (at most 127).
  std::array<std::uint8_t, channel_count> velocity;
  // The track its events go to: its own, or in a single-track file the one track.  Null until
  // its first event opens it.
  std::array<ChannelTrack*, channel_count> track{};
};

struct TranslationSettings {
  std::uint16_t primary_channels = 0;  // value of the mono-mode controller, less one
  bool running_status = true;          // leave out a status byte that repeats the one before
  bool format0 = false;                // every channel's events go to track 0 (format 0)
  std::uint32_t track_capacity = 0;    // bytes a track may hold
  bool setup_channels = false;         // a channel's setup events open its own track
};

// A MUS channel as the translation opened it, in the order the channels first play.
struct OpenedChannel {
  std::uint8_t midi_channel = 0;
};

struct TranslationState {
  // Tracks in order of first appearance of their channel; in a single-track translation every
  // channel's bytes go to track 0.
  ChannelTracks tracks;
  std::uint16_t track_count = 0;                      // channels met, each with its track
  std::array<OpenedChannel, channel_count> opened{};  // the first `track_count` of them
  std::uint32_t elapsed_ticks = 0;                    // sum of the delays read
  std::uint32_t saved_status_bytes = 0;               // status bytes left out by running status
  std::uint32_t setup_events = 0;                     // channel setup events written
  std::uint32_t setup_saved_status_bytes = 0;         // status bytes they left out
  bool truncated = false;                             // the input ended before a score-end event
  std::size_t error_offset = 0;                       // offset of the event that failed
};

// MIDI channel for a MUS channel 0 to 14 that has none yet: melodic channels receive 0 to 8,
// then 10 to 15, in order of first appearance; 9 stays for percussion.  It follows the highest
// MIDI channel given to a melodic MUS channel so far, comparing the bytes as signed so that
// `unassigned_channel` (0xFF) reads as -1, below every channel.
inline std::uint8_t next_free_midi_channel(const ChannelTable& channels) {
  int highest = -1;
  for (int mus_channel = 0; mus_channel < mus_percussion_channel; ++mus_channel) {
    const int channel =
        static_cast<std::int8_t>(channels.midi_channel[static_cast<std::size_t>(mus_channel)]);
    if (channel > highest) highest = channel;
  }
  if (highest < 0) return 0;
  if (highest == midi_percussion_channel - 1) return midi_percussion_channel + 1;
  return static_cast<std::uint8_t>(highest + 1);
}

// Whether the conversion writes a MIDI message for an event of type 0 to 4 whose first data byte
// is `first`: every event does but a system event or controller change whose number names no
// controller.  Only a message has a delta time, so only such an event can find its delta too
// long.
constexpr bool converts_to_message(unsigned type, std::uint8_t first) {
  return type < mus_system_event || names_controller(first);
}

// The delta time of a message at score tick `elapsed` on a track whose last message was at
// `last_event_tick`, which becomes `elapsed`.  False when a MIDI file cannot hold it: the score
// is damaged there.  Every message the conversion writes takes its delta time here, and the
// voicing takes the same, to end a score where the conversion ends it.
inline bool take_message_delta(std::uint32_t& last_event_tick, std::uint32_t elapsed,
                               std::uint32_t& delta) {
  delta = elapsed - last_event_tick;
  last_event_tick = elapsed;
  return delta_fits(delta);
}

// Translates events from `in` (positioned at the event stream) until the score-end event or the
// end of the input, leaving `in` after the last byte read.  Returns Ok, Corrupted,
// TrackBufferFull or OutOfMemory.
//
// The loop reads the events itself rather than through `read_score_event`, for speed: it takes
// each event's type apart once, for its data bytes and its message together, and reads the
// bytes where they are (through the reader, which takes the type apart a second time, the
// typical benchmark score converted 4 to 10 % slower in every arrangement tried).  It keeps the
// reader's rules, a score cut short included, and the fuzz target holds it to them: every message
// written here must be the one that a second, plain translation of the same score asks for
// (`walk_score` in fuzz/conversion_check.cpp, one event at a time, without the shortcuts taken
// here), and that translation's reading of the events must be the reader's, event for event.
ConversionStatus translate_events(ByteReader& in, const TranslationSettings& settings,
                                  TranslationState& state);

// The events that set a channel up before its music: reset all controllers, then a pitch-bend
// range of 2 semitones through registered parameter 0, closed again.  Each is a controller
// change at delta 0; running status applies as to any event.
inline constexpr std::array<std::array<std::uint8_t, 2>, 7> channel_setup = {{
    {121, 0},    // reset all controllers
    {101, 0},    // registered parameter number, high: pitch-bend range
    {100, 0},    // registered parameter number, low
    {6, 2},      // data entry: 2 semitones
    {38, 0},     // data entry, low: 0 cents
    {101, 127},  // no registered parameter
    {100, 127},
}};

// Writes the setup events of MIDI channel `midi_channel` at the track's current end.
ConversionStatus write_channel_setup(ChannelTrack& track, std::uint8_t midi_channel,
                                     const TranslationSettings& settings, TranslationState& state);

// Releases, at the score's end, every note still sounding: for each channel in the order they
// first play, its notes in ascending order, as the conversion writes releases.  The first one
// on a track comes after the time left to the score's end; the others at delta 0.
ConversionStatus release_sounding_notes(const TranslationSettings& settings,
                                        TranslationState& state);

}  // namespace brelvane
