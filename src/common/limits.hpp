// Fixed figures of the two formats and the defaults of a conversion.
#pragma once

#include <cstdint>

#include "brelvane/brelvane.hpp"

namespace brelvane {

// Track capacity when the options leave it alone: 64 KB.
inline constexpr std::uint32_t default_track_capacity = 65536;
// MIDI division when the options leave it alone.
inline constexpr std::uint16_t default_ticks_per_quarter = 89;
// MUS time runs at 140 ticks per second.
inline constexpr std::uint32_t mus_ticks_per_second = 140;
// Tempo of the title track when no tick rate is given: 631578 microseconds per quarter note.
inline constexpr std::uint32_t default_tempo = 631578;
// The set-tempo event holds 24 bits.
inline constexpr std::uint32_t max_tempo = 0xFFFFFF;
// A MIDI variable-length quantity of at most 4 bytes holds values below 2^28.
inline constexpr std::uint32_t max_vlq_value = (1u << 28) - 1;
// MIDI and MUS both have 16 channels.
inline constexpr int channel_count = 16;

// Byte capacity of every track for a `buffer_kb` option already known to be in range.
constexpr std::uint32_t track_capacity_for(std::int32_t buffer_kb) {
  return buffer_kb == 0 ? default_track_capacity : static_cast<std::uint32_t>(buffer_kb) * 1024u;
}

// Division for a `ticks_per_quarter` option: 0 selects the default.
constexpr std::uint16_t division_for(std::uint16_t ticks_per_quarter) {
  return ticks_per_quarter == 0 ? default_ticks_per_quarter : ticks_per_quarter;
}

// Tempo, in microseconds per quarter note, that makes one MIDI tick last one score tick at
// `tick_rate` ticks per second, rounded to the nearest microsecond.  Not clamped.
constexpr std::uint64_t tempo_for_rate(std::uint16_t division, std::int32_t tick_rate) {
  const auto rate = static_cast<std::uint64_t>(tick_rate);
  return (static_cast<std::uint64_t>(division) * 1000000u + rate / 2) / rate;
}

}  // namespace brelvane
