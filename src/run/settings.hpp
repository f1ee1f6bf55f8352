// What a run is asked to do: the options of the conversion, which of them were given and how the
// report is to be said.  One struct, filled by a front end (from the command line, the page's
// form or a library call) and handed down to every step of the run.
#pragma once

#include <cstdint>

#include "brelvane/brelvane.hpp"
#include "run/report.hpp"

namespace brelvane {

// The options a run can be given, as the command line names them.
enum class OptionId : unsigned { noow, nodisp, size, ticks, nocomp, rate, loop, type0, init, jobs };

struct OptionWord {
  OptionId id;
  const char* word;       // "-size"
  bool takes_value;       // a number follows the word
  bool midi_output_only;  // only a MIDI output has a use for it: a MUS output refuses it
};

// In the order the command line takes them (and a MUS output names the first it refuses).
inline constexpr OptionWord option_words[] = {
    {OptionId::noow, "-noow", false, false},    {OptionId::nodisp, "-nodisp", false, false},
    {OptionId::size, "-size", true, true},      {OptionId::ticks, "-t", true, true},
    {OptionId::nocomp, "-nocomp", false, true}, {OptionId::rate, "-rate", true, false},
    {OptionId::loop, "-loop", false, true},     {OptionId::type0, "-type0", false, true},
    {OptionId::init, "-init", false, true},     {OptionId::jobs, "-j", true, false},
};

struct RunSettings {
  ConversionOptions options;     // the values, the defaults where none was given
  std::uint32_t given = 0;       // the options given: bit n for OptionId n
  bool quiet = false;            // errors, warnings and the messages of -noow only
  bool keep_existing = false;    // -noow: an output already there is left alone
  bool buffer_size_set = false;  // a track buffer size was asked for: the report announces it
  bool ticks_set = false;        // a division was asked for: the report announces it
  Stream stream = Stream::out;   // where the report goes
};

inline constexpr std::uint32_t option_bit(OptionId id) {
  return 1u << static_cast<unsigned>(id);
}

inline bool was_given(const RunSettings& settings, OptionId id) {
  return (settings.given & option_bit(id)) != 0;
}

// The first option given that only a MIDI output takes, or null.
const OptionWord* first_midi_output_option(const RunSettings& settings);

}  // namespace brelvane
