// Writing a MUS score (see mus_format.hpp for the layout) from plain events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mus/mus_format.hpp"

namespace brelvane {

// Every header field holds 16 bits; the event stream's length is one of them.
inline constexpr std::size_t max_mus_header_field = 0xFFFF;
inline constexpr std::size_t max_mus_score_length = max_mus_header_field;

struct MusEvent {
  MusEventType type = mus_release_note;  // one of types 0 to 4
  std::uint8_t channel = 0;              // 0 to 15
  std::uint8_t first = 0;      // note (0 to 127), wheel position (0 to 255) or controller number
  std::uint8_t second = 0;     // play-note: the velocity; change-controller: the value (0 to 127)
  bool with_velocity = false;  // play-note: `second` is written
  // Ticks from this event to the next one (or to the score's end); an event with a delay
  // closes its group.
  std::uint32_t delay = 0;
};

struct MusScore {
  std::uint16_t primary_channels = 0;
  std::vector<std::uint16_t> instruments;
  std::vector<MusEvent> events;  // the score-end event that closes the stream is not among them
};

// Bytes of one event in the stream: the event byte, its data bytes and its delay.
std::size_t mus_event_size(const MusEvent& event);

// Bytes of the event stream of `events`, the score-end event included.
std::size_t mus_score_length(std::span<const MusEvent> events);

// The MUS file of `score`: the header (secondary channels and the reserved field 0), the
// instrument list and the event stream, closed by a score-end event.  No bytes when the header
// cannot hold the score: a stream longer than `max_mus_score_length` (unless `any_length`: then
// its length field holds 0, for a player that reads to the score-end event), or an instrument
// list that puts the stream's start past 16 bits.  Throws std::bad_alloc when memory runs out.
std::vector<std::uint8_t> write_mus(const MusScore& score, bool any_length = false);

}  // namespace brelvane
