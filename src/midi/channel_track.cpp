/*
 * Appends bytes, variable-length quantities and packed events to a track's growing buffer. The
 * writes here reserve through `track_reserve`, which keeps `length` within `room` and `room`
 * within the caller's `capacity`, and they advance `length` only after that succeeds.
 */
#include "midi/channel_track.hpp"

#include <algorithm>

namespace brelvane {

namespace {
// First allocation of a track; later ones double it.
constexpr std::uint32_t initial_room = 4096;
}  // namespace

ConversionStatus track_reserve(ChannelTrack& track, std::uint32_t needed, std::uint32_t capacity) {
  // Subtracting avoids the overflow that `length + needed` could have; it relies on `length` never
  // exceeding `capacity`.
  if (needed > capacity - track.length) return ConversionStatus::TrackBufferFull;
  const std::uint32_t wanted = track.length + needed;
  if (wanted <= track.room) return ConversionStatus::Ok;
  // Doubled in 64 bits so that a large room can't wrap. With room 4096 and 4200 bytes wanted, the
  // new room is 8192, or `capacity` if that is less.
  const std::uint64_t doubled =
      std::max<std::uint64_t>(std::uint64_t{track.room} * 2, initial_room);
  const auto room = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(std::max<std::uint64_t>(doubled, wanted), capacity));
  void* grown = std::realloc(track.data.get(), room);
  // A failed realloc leaves the old block valid and still owned by the track.
  if (grown == nullptr) return ConversionStatus::OutOfMemory;
  (void)track.data.release();
  // The old pointer was released first because realloc has already disposed of that block, and
  // reset would free it again.
  track.data.reset(static_cast<std::uint8_t*>(grown));
  track.room = room;
  return ConversionStatus::Ok;
}

ConversionStatus track_put_bytes(ChannelTrack& track, const std::uint8_t* bytes,
                                 std::uint32_t count, std::uint32_t capacity) {
  if (count == 0) return ConversionStatus::Ok;
  if (const ConversionStatus status = track_reserve(track, count, capacity);
      status != ConversionStatus::Ok) {
    return status;
  }
  std::memcpy(track.data.get() + track.length, bytes, count);
  track.length += count;
  return ConversionStatus::Ok;
}

ConversionStatus track_put_vlq(ChannelTrack& track, std::uint32_t value, std::uint32_t capacity) {
  if (!delta_fits(value)) return ConversionStatus::Corrupted;
  std::uint8_t bytes[max_vlq_bytes];
  const std::size_t count = encode_vlq(value, bytes);
  return track_put_bytes(track, bytes, static_cast<std::uint32_t>(count), capacity);
}

ConversionStatus track_put_event_slow(ChannelTrack& track, PackedEvent event,
                                      std::uint32_t capacity) {
  // Room for the whole packed word when the capacity allows it, else for the event's own bytes.
  if (track_reserve(track, packed_event_room, capacity) == ConversionStatus::Ok) {
    return track_put_event(track, event, capacity);
  }
  // The full packed word goes into this local buffer, since near the capacity it might not fit the
  // track; only the event's `count` bytes are then appended.
  std::uint8_t bytes[packed_event_room];
  store_packed(bytes, event.bytes);
  return track_put_bytes(track, bytes, event.count, capacity);
}

}  // namespace brelvane
