/*
 * Walks a MUS score once, event by event, and collects what its header claims beside what its
 * events do. The header's length and instrument list are copied first. The loop then carries the
 * current tick in `Walk` and each channel's instrument in a local array, and both helpers stamp
 * their facts with that tick. Input that ends early stops the walk, and the facts gathered so far
 * are returned.
 */
#include "check/score_facts.hpp"

#include <algorithm>

#include "common/byte_reader.hpp"
#include "common/limits.hpp"
#include "mus/mus_format.hpp"
#include "mus/mus_reader.hpp"
#include "mus/mus_writer.hpp"

namespace brelvane {

namespace {

constexpr std::uint8_t highest_value = 127;

struct Walk {
  ScoreFacts facts;
  std::uint32_t tick = 0;
};

void plays(Walk& walk, std::size_t instrument) {
  std::uint32_t& first = walk.facts.first_played[instrument];
  // `not_played` is the largest 32-bit value, so the first tick always replaces it and later,
  // larger ticks leave it alone.
  first = std::min(first, walk.tick);
}

void loud(Walk& walk, std::uint8_t value) {
  if (value <= highest_value) return;
  // The count is tested before it is raised, so just the first loud value sets the tick.
  if (walk.facts.loud_values++ == 0) walk.facts.first_loud_tick = walk.tick;
}

// A channel's instrument as the conversion writes it: a value above 127 is 127.
std::size_t instrument_of(std::uint8_t value) {
  return std::min(value, highest_value);
}

}  // namespace

ScoreFacts read_score_facts(std::span<const std::uint8_t> mus) {
  Walk walk;
  walk.facts.first_played.fill(not_played);
  walk.facts.header_length = little_endian16(mus.data() + mus_score_length_offset);
  ByteReader in = make_reader(mus);
  MusScoreHeader header;
  read_score_header(header, in);
  for (std::size_t entry = 0; entry < header.instrument_count; ++entry) {
    walk.facts.listed.push_back(little_endian16(mus.data() + mus_header_size + 2 * entry));
  }
  // The melodic channels that play before any instrument change play instrument 0.
  std::array<std::uint8_t, channel_count> instrument{};
  reader_seek(in, header.score_start);
  const std::size_t start = reader_offset(in);
  for (;;) {
    const int event = read_byte(in);
    if (event < 0) break;
    const auto type = static_cast<unsigned>(event >> 4) & 7u;
    const auto channel = static_cast<unsigned>(event) & 15u;
    // These types end the walk before a data byte is read, so the measured length stops right
    // after the event byte.
    if (type == mus_score_end || type == mus_undefined_5 || type == mus_undefined_7) break;
    // Every other type has at least one data byte; types without a branch below just have it
    // consumed.
    const int first = read_byte(in);
    if (first < 0) break;
    const auto byte = static_cast<std::uint8_t>(first);
    if (type == mus_play_note) {
      if ((byte & mus_note_has_velocity) != 0) {
        const int velocity = read_byte(in);
        if (velocity < 0) break;
        loud(walk, static_cast<std::uint8_t>(velocity));
      }
      const auto note = static_cast<std::size_t>(byte & 0x7F);
      plays(walk, channel == mus_percussion_channel ? percussion_instrument_base + note
                                                    : instrument[channel]);
    } else if (type == mus_change_controller) {
      const int value = read_byte(in);
      if (value < 0) break;
      const auto controller_value = static_cast<std::uint8_t>(value);
      // A change alone does not mark the instrument as played; a later note on the channel does.
      if (byte == mus_instrument_controller && channel != mus_percussion_channel) {
        instrument[channel] = static_cast<std::uint8_t>(instrument_of(controller_value));
      }
      if (byte == mus_volume_controller) loud(walk, controller_value);
    }
    // Delay bytes follow just the event that closes a group, so events of one group share a tick.
    if ((event & mus_closes_group) != 0) walk.tick += read_delay(in);
  }
  walk.facts.events_length = reader_offset(in) - start;
  return walk.facts;
}

}  // namespace brelvane
