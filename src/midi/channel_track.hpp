// One MIDI track as it is filled while the score is read: the bytes of its events and the
// running state the next event depends on.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "brelvane/brelvane.hpp"
#include "common/limits.hpp"
#include "common/vlq.hpp"

namespace brelvane {

struct FreeBytes {
  void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};

struct ChannelTrack {
  // Bytes stored in `data`.
  std::uint32_t length = 0;
  // Score time (sum of delays) of the track's last written event, or 0 before it has one.  The
  // pending delta of the track is the score time elapsed since then, modulo 2^32.
  std::uint32_t last_event_tick = 0;
  // Last status byte appended, for running status; 0 before any.
  std::uint8_t last_status = 0;
  // Bytes allocated at `data`: grows on demand, never beyond the track capacity.
  std::uint32_t room = 0;
  std::unique_ptr<std::uint8_t, FreeBytes> data;
};

using ChannelTracks = std::array<ChannelTrack, channel_count>;

// A MIDI variable-length quantity of at most 4 bytes holds values below 2^28.
inline constexpr std::uint32_t max_vlq_value = (1u << 28) - 1;

// Whether a delta time can be written: every delta the conversion writes is checked here.
constexpr bool delta_fits(std::uint32_t ticks) {
  return ticks <= max_vlq_value;
}

// Ticks to be written as the delta time of the track's next event.
inline std::uint32_t pending_delta(const ChannelTrack& track, std::uint32_t elapsed_ticks) {
  return elapsed_ticks - track.last_event_tick;
}

// Makes room for at least `needed` more bytes, within `capacity`.  TrackBufferFull when the
// capacity does not allow them, OutOfMemory when the allocation fails.
ConversionStatus track_reserve(ChannelTrack& track, std::uint32_t needed, std::uint32_t capacity);

// Appends bytes to the track; a track holds at most `capacity` bytes.
ConversionStatus track_put_bytes(ChannelTrack& track, const std::uint8_t* bytes,
                                 std::uint32_t count, std::uint32_t capacity);

inline ConversionStatus track_put_byte(ChannelTrack& track, std::uint8_t byte,
                                       std::uint32_t capacity) {
  return track_put_bytes(track, &byte, 1, capacity);
}

// Appends `value` as a variable-length quantity; Corrupted when it does not fit 4 bytes.
ConversionStatus track_put_vlq(ChannelTrack& track, std::uint32_t value, std::uint32_t capacity);

// One event's bytes (delta time, status, data; at most 7) packed in the order they are
// written, the first in the low byte.
struct PackedEvent {
  std::uint64_t bytes = 0;
  std::uint32_t count = 0;
};

// Room the fast path of `track_put_event` wants: it stores all 8 bytes of the packed word,
// whatever part of it the event uses (the next event overwrites the rest).
inline constexpr std::uint32_t packed_event_room = 8;

// The slow path: the track grows, or near its capacity takes the event whole or not at all.
ConversionStatus track_put_event_slow(ChannelTrack& track, PackedEvent event,
                                      std::uint32_t capacity);

inline void store_packed(std::uint8_t* at, std::uint64_t bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &bytes, sizeof bytes);
  } else {
    for (std::size_t i = 0; i < sizeof bytes; ++i)
      at[i] = static_cast<std::uint8_t>(bytes >> (8 * i));
  }
}

// Appends one event.  Nearly every call finds the room and stores one word.
inline ConversionStatus track_put_event(ChannelTrack& track, PackedEvent event,
                                        std::uint32_t capacity) {
  if (track.room - track.length >= packed_event_room) {
    store_packed(track.data.get() + track.length, event.bytes);
    track.length += event.count;
    return ConversionStatus::Ok;
  }
  return track_put_event_slow(track, event, capacity);
}

}  // namespace brelvane
