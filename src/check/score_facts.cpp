/*
 * Walks a MUS score once and sets what its header claims beside what its events do.
 * read_score_facts lists the header's instruments, then steps through the events with a running
 * tick, which `plays` and `loud` use to stamp the first time an instrument sounds and the first
 * value above 127. The facts are only gathered here, not judged.
 */
#include "check/score_facts.hpp"

#include <algorithm>

#include "common/byte_reader.hpp"
#include "common/limits.hpp"
#include "mus/mus_format.hpp"
#include "mus/mus_reader.hpp"

namespace brelvane {

namespace {

constexpr std::uint8_t highest_value = 127;

struct Walk {
  ScoreFacts facts;
  std::uint32_t tick = 0;
};

void plays(Walk& walk, std::size_t instrument) {
  std::uint32_t& first = walk.facts.first_played[instrument];
  first = std::min(first, walk.tick);
}

void loud(Walk& walk, std::uint8_t value) {
  if (value <= highest_value) return;
  if (walk.facts.loud_values++ == 0) walk.facts.first_loud_tick = walk.tick;
}

// A channel's instrument as the conversion writes it: a value above 127 is 127.
std::size_t instrument_of(std::uint8_t value) {
  return std::min(value, highest_value);
}

}  // namespace

ScoreFacts read_score_facts(std::span<const std::uint8_t> mus) {
  Walk walk;
  // `plays` keeps the smaller tick, so each entry must start at the largest value; left at 0 it
  // could never change.
  walk.facts.first_played.fill(not_played);
  walk.facts.header_length = little_endian16(mus.data() + mus_score_length_offset);
  const ScoreStart start = read_score_start(mus);
  for (std::size_t entry = 0; entry < start.header.instrument_count; ++entry) {
    walk.facts.listed.push_back(little_endian16(mus.data() + mus_header_size + 2 * entry));
  }
  // The melodic channels that play before any instrument change play instrument 0.
  std::array<std::uint8_t, channel_count> instrument{};
  ScoreReader events = score_reader(start.events);
  ScoreEvent event;
  while (read_score_event(events, event)) {
    const unsigned channel = event.channel;
    if (event.type == mus_play_note) {
      if (event.with_velocity()) loud(walk, event.second);
      // Percussion ignores the channel's instrument: note 38 counts as instrument 138.
      plays(walk, channel == mus_percussion_channel ? percussion_instrument_base + event.note()
                                                    : instrument[channel]);
    } else if (event.type == mus_change_controller) {
      if (event.first == mus_instrument_controller && channel != mus_percussion_channel) {
        instrument[channel] = static_cast<std::uint8_t>(instrument_of(event.second));
      }
      if (event.first == mus_volume_controller) loud(walk, event.second);
    }
    // The delay follows its event, so the tick moves only after the event is stamped.
    walk.tick += event.delay;
  }
  walk.facts.events_length = reader_offset(events.in) - reader_offset(start.events);
  return walk.facts;
}

}  // namespace brelvane
