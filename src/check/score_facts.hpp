// What a check reads from a MUS score beyond what playing it needs: the header's own account of
// the score (its length, its instrument list) against the events, and the values above 127.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "mus/mus_from_midi.hpp"

namespace brelvane {

inline constexpr std::uint32_t not_played = 0xFFFFFFFF;

struct ScoreFacts {
  std::uint16_t header_length = 0;    // the length of the event stream, as the header gives it
  std::uint64_t events_length = 0;    // bytes of the events up to the score-end event, included
  std::vector<std::uint16_t> listed;  // the header's instrument list, in its order
  // Per instrument (programs 0-127, then percussion note n as 100 + n): the tick it first plays
  // at, `not_played` when it never does.
  std::array<std::uint32_t, instrument_number_count> first_played{};
  std::uint32_t loud_values = 0;  // note volumes and volume changes above 127
  std::uint32_t first_loud_tick = 0;
};

// Reads the facts of `mus`, a score that the conversion reads (its header is sound).  The
// events are walked up to the score-end event, an undefined event or the end of the input.
ScoreFacts read_score_facts(std::span<const std::uint8_t> mus);

}  // namespace brelvane
