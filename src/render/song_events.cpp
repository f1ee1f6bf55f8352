/*
 * Steps a score through its player and hands out its register writes in timed groups: the chip's
 * setup first, the played groups next, the final releases last. A start comes before the first
 * group, and a repeat comes after the end group, whose time becomes the new pass's origin.
 */
#include "render/song_events.hpp"

namespace brelvane {

ConversionStatus start_song_events(SongEvents& events, std::span<const std::uint8_t> mus,
                                   const GenmidiBank& bank, OplMode mode, std::uint32_t tick_rate) {
  events = SongEvents{};
  events.tick_rate = tick_rate == 0 ? mus_ticks_per_second : tick_rate;
  return fm_player_start(events.player, mus, bank, mode, events.setup);
}

namespace {

// The VGM time of the player's tick `tick` in the current pass.
std::uint64_t pass_time(SongEvents& events, std::uint32_t tick) {
  // The unsigned 32-bit difference stays right when the player's count wraps: from 4,294,967,290
  // to 5 it adds 11.
  events.pass_ticks += static_cast<std::uint32_t>(tick - events.player_tick);
  events.player_tick = tick;
  return events.pass_start + vgm_time_of(events.pass_ticks, events.tick_rate);
}

}  // namespace

bool next_writes(SongEvents& events, TimedWrites& group) {
  group.writes.clear();
  if (!events.set_up) {
    group.writes = events.setup;
    group.time = 0;
    events.set_up = true;
    return true;
  }
  if (events.ended) return false;
  std::uint32_t tick = 0;
  if (fm_play_group(events.player, tick, group.writes)) {
    group.time = pass_time(events, tick);
    return true;
  }
  events.end_time = pass_time(events, tick);
  group.time = events.end_time;
  events.elapsed_ticks = events.player.elapsed_ticks;
  events.truncated = events.player.truncated;
  fm_player_restart(events.player, group.writes);
  events.ended = true;
  return true;
}

// `set_up` stays true, so a new pass does not send the chip's setup again.
void repeat_song(SongEvents& events) {
  events.pass_start = events.end_time;
  events.pass_ticks = 0;
  events.player_tick = 0;
  events.ended = false;
}

}  // namespace brelvane
