// The conversion of a Standard MIDI File into a MUS score (`convert_midi`, brelvane.hpp): the
// file's clock, which times every event in MUS ticks, and the translation of its events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "midi/smf_reader.hpp"

namespace brelvane {

__extension__ typedef unsigned __int128 uint128;

// From a set-tempo event on: the tempo, and the time at its tick, in microseconds times the
// division (the time of a tick at tempo T is T such units).
struct TempoSegment {
  std::uint64_t start_tick = 0;
  std::uint32_t tempo = 0;  // microseconds per quarter note
  uint128 start_time = 0;
};

// MIDI ticks to MUS ticks.  A time counts `time_units` of the file: with ticks per quarter
// note, microseconds times the division (from the tempo map); with SMPTE division, ticks.  Its
// MUS tick is time x `numerator` / `denominator`, rounded to the nearest tick, halves up.
struct MidiClock {
  bool smpte = false;
  uint128 numerator = 1;
  uint128 denominator = 1;
  std::vector<TempoSegment> tempo_map;  // ticks per quarter note only: the first at tick 0
};

// The clock of `file` at `tick_rate` MUS ticks per second: the set-tempo events of every track
// in the order of the file's timeline (tick, then track, then place in the track), the last of
// those at the same tick holding from there on; 500,000 microseconds per quarter note before the
// first.  With SMPTE division the tempo does not apply.
MidiClock make_midi_clock(const SmfFile& file, std::uint32_t tick_rate);

// The MUS tick of an absolute MIDI tick (at most 2^64 - 1).
std::uint64_t mus_tick_of(const MidiClock& clock, std::uint64_t midi_tick);

// `convert_midi` without its guard against running out of memory, and with the choice of what
// becomes of a score whose events need more than the 65,535 bytes a MUS score holds: refused
// as `convert_midi` refuses it, or with `any_length` made all the same (its header's length
// field then 0), for a render, which plays a score of any length.  `event_bytes` gets the bytes
// of the score's events (the score-end event included) once they are known.
ConversionResult convert_midi_score(std::span<const std::uint8_t> midi,
                                    const ConversionOptions& options, bool any_length,
                                    std::size_t& event_bytes);

}  // namespace brelvane
