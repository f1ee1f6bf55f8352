// The conversion of one MUS file into one MIDI file, with its console report.
#pragma once

#include <cstdio>

#include "brelvane/brelvane.hpp"

namespace brelvane {

// Converts `mus_path` into `midi_path`.  With a `console`, prints the report lines at their
// points when `options.quiet` is not set, and the truncation warning in any case; without one,
// prints nothing.  The output is checked before the score is read and replaced only by a
// complete file.
ConversionResult convert_score(const char* mus_path, const char* midi_path,
                               const ConversionOptions& options, std::FILE* console);

}  // namespace brelvane
