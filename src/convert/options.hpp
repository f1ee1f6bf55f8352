// The checks of the conversion options, and what follows from them.
#pragma once

#include <cstdint>

#include "brelvane/brelvane.hpp"

namespace brelvane {

// The first option found out of range, in the order the command line takes them.
enum class OptionProblem {
  none,
  track_buffer_kb,    // not 1 to max_track_buffer_kb
  ticks_per_quarter,  // not 1 to max_ticks_per_quarter
  tick_rate,          // not 0 (none) or 1 to max_tick_rate
  tempo,              // the tempo the tick rate calls for does not fit 24 bits
  sample_rate,        // not min_sample_rate to max_sample_rate
};

// `with_tempo` false leaves out the tempo, which only a MIDI file holds.
OptionProblem find_option_problem(const ConversionOptions& options, bool with_tempo = true);

// Bytes a track may hold: a channel track `track_buffer_kb` KB, the one track of a format-0
// file what the 16 channel tracks of a format-1 file could hold together, up to the largest
// capacity (`max_track_buffer_kb`).
std::uint32_t track_capacity_of(const ConversionOptions& options);

// Tempo written to the file, in microseconds per quarter note: with a tick rate the one that
// makes a MIDI tick last a score tick, else the fixed tempo.  Options must be in range.
std::uint32_t tempo_of(const ConversionOptions& options);

}  // namespace brelvane
