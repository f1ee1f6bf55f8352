// Fixed figures of the two formats and of a conversion.
#pragma once

#include <cstdint>

namespace brelvane {

// MUS time runs at 140 ticks per second.
inline constexpr std::uint32_t mus_ticks_per_second = 140;
// Tempo of the title track when no tick rate is given: 631578 microseconds per quarter note
// (95 quarter notes per minute), so that at the default division of 89 a MIDI tick lasts about
// one MUS tick.
inline constexpr std::uint32_t default_tempo = 631578;
// MIDI and MUS both have 16 channels.
inline constexpr int channel_count = 16;
// Bytes in a KB of track capacity.
inline constexpr std::uint32_t bytes_per_kb = 1024;

// Tempo, in microseconds per quarter note, that makes one MIDI tick last one score tick at
// `tick_rate` ticks per second, rounded to the nearest microsecond.  Not clamped.
constexpr std::uint64_t tempo_for_rate(std::uint16_t division, std::uint32_t tick_rate) {
  const std::uint64_t rate = tick_rate;
  return (std::uint64_t{division} * 1000000u + rate / 2) / rate;
}

}  // namespace brelvane
