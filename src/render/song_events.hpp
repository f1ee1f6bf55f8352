// A song's register writes in time.  One timing rule for every render: the writes of score tick
// t happen at VGM time floor(t * 44100 / rate) (rate 140, or the tick rate asked for), and at the
// chip's rate a write at VGM time T takes effect before output sample floor(T * 49716 / 44100).
// So a WAV at 49,716 Hz is exactly what the chip makes of a VGM's writes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "audio/vgm_file.hpp"
#include "brelvane/brelvane.hpp"
#include "fm/fm_player.hpp"
#include "opl/opl3_clock.hpp"

namespace brelvane {

// The release tail after the last tick of a song that does not loop: two seconds, in VGM
// samples, for the releases of the last notes to die away.
inline constexpr std::uint64_t release_tail = 2 * vgm_sample_rate;

// VGM time (samples of 1/44,100 s) of score tick `tick` at `tick_rate` ticks per second.
constexpr std::uint64_t vgm_time_of(std::uint64_t tick, std::uint32_t tick_rate) {
  return tick * vgm_sample_rate / tick_rate;
}

// The chip's output sample before which a write at VGM time `time` takes effect.
constexpr std::uint64_t chip_sample_of(std::uint64_t time) {
  return time * opl3_sample_rate / vgm_sample_rate;
}

// The writes of one moment.
struct TimedWrites {
  std::uint64_t time = 0;  // VGM time
  std::vector<OplWrite> writes;
};

struct SongEvents {
  FmPlayer player;
  std::vector<OplWrite> setup;  // the chip's setup, given first
  std::uint32_t tick_rate = mus_ticks_per_second;
  std::uint64_t pass_start = 0;  // VGM time at which the score's current pass began
  std::uint64_t end_time = 0;    // VGM time of the score's end, once it is reached
  // Ticks of the current pass so far: the player counts them in 32 bits, as a score stores
  // them, which a song of 2^32 ticks (355 days at 140 a second) would wrap; the render's times
  // never go back.
  std::uint64_t pass_ticks = 0;
  std::uint32_t player_tick = 0;  // the player's count when `pass_ticks` was last brought up
  bool set_up = false;            // the chip's setup was given
  bool ended = false;             // the score's end was given, with its releases
  // Once the score's end was reached: its length in ticks, and whether the input ended before
  // its score-end event.
  std::uint32_t elapsed_ticks = 0;
  bool truncated = false;
};

// Sets the score `mus` up to play with `bank`; the status of `fm_player_start`.  `tick_rate`
// 0 is 140.
ConversionStatus start_song_events(SongEvents& events, std::span<const std::uint8_t> mus,
                                   const GenmidiBank& bank, OplMode mode, std::uint32_t tick_rate);

// The next writes: the chip's setup at time 0, then each group of events of the score at its
// time, then at the score's end the release of every note that still sounds.  False, with
// `group` left empty, once the end was given.
bool next_writes(SongEvents& events, TimedWrites& group);

// A new pass of the score from its start, at the end of the last (for a loop): its groups are
// timed from there on.
void repeat_song(SongEvents& events);

}  // namespace brelvane
