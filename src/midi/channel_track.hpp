// One MIDI channel's output track: the bytes of its events, appended while the score is read,
// and the running state that the next event depends on.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "brelvane/brelvane.hpp"
#include "common/limits.hpp"

namespace brelvane {

struct FreeBytes {
  void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};

struct ChannelTrack {
  // Bytes stored in `data`.
  std::uint32_t length = 0;
  // Velocity of the last play-note event that carried one, as written: at most 127.
  std::uint8_t last_velocity = 64;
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

// Ticks to be written as the delta time of the track's next event.
inline std::uint32_t pending_delta(const ChannelTrack& track, std::uint32_t elapsed_ticks) {
  return elapsed_ticks - track.last_event_tick;
}

// Writes `value` (below 2^28) as a variable-length quantity into `out`; returns the byte count.
// Most significant group first, bit 7 set on every byte but the last.
inline int encode_vlq(std::uint32_t value, std::uint8_t* out) {
  if (value < 0x80) {
    out[0] = static_cast<std::uint8_t>(value);
    return 1;
  }
  int count = value < (1u << 14) ? 2 : value < (1u << 21) ? 3 : 4;
  for (int i = count - 1; i >= 0; --i) {
    out[i] = static_cast<std::uint8_t>((value & 0x7F) | (i == count - 1 ? 0 : 0x80));
    value >>= 7;
  }
  return count;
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

// Appends `value` as a variable-length quantity; Corrupted when it needs more than 4 bytes.
ConversionStatus track_put_vlq(ChannelTrack& track, std::uint32_t value, std::uint32_t capacity);

}  // namespace brelvane
