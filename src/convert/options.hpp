// The options' values in ConversionOptions, as the option table describes them; their check, and
// what follows from them.
#pragma once

#include <cstdint>

#include "brelvane/brelvane.hpp"
#include "convert/option_table.hpp"

namespace brelvane {

// The value of `option`'s field in `options`, a flag as 0 or 1; 0 for an option without a field.
double option_value(const ConversionOptions& options, const OptionSpec& option);

// Gives `option`'s field `value`: a number that the field's type cannot hold becomes the nearest
// one it can (which the check refuses), a flag any value but 0 as true.
void set_option_value(ConversionOptions& options, const OptionSpec& option, double value);

// A flag given: its field takes the other value than its default.
void give_flag(ConversionOptions& options, const OptionSpec& option);

// `option`'s field holds another value than ConversionOptions' default.
bool differs_from_default(const ConversionOptions& options, const OptionSpec& option);

// `value` is in `option`'s range: from its lowest to its highest, or 0 where 0 means none.
bool in_range(const OptionSpec& option, double value);

// The first option out of range, in the table's order, then -loop with -loops, then the tempo a
// tick rate calls for, then stereo asked of an OPL2.
struct OptionProblem {
  const OptionSpec* out_of_range = nullptr;
  bool tempo = false;  // the tempo the tick rate calls for does not fit 24 bits
  // `loop` with loops: both say how a render ends.
  bool loop_with_passes = false;
  bool stereo_on_opl2 = false;  // -stereo with -opl2: an OPL2 plays mono

  bool any() const {
    return out_of_range != nullptr || tempo || loop_with_passes || stereo_on_opl2;
  }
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
