// A whole run in memory, for the library and the page: inputs given as names and bytes (files
// on their own, and the files of folders), every output named as the program names it, with its
// bytes, and the report of each input exactly as the program prints it for that input.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "run/report.hpp"
#include "run/settings.hpp"

namespace brelvane {

// (RunInput, RunItem, RunOutput and RunRecord are brelvane.hpp's.)

// The settings of a run that asks for `options`: each option that differs from its default
// counts as given (and a division or a track buffer size that does is announced).
RunSettings settings_for(const ConversionOptions& options, bool quiet);

// Runs every input with `settings`, in the order of their names (a folder's by its name): a score
// into its MIDI file, a MIDI file into its MUS score, a WAD into the folder of its music (and, with
// `rewrite_wads`, into the WAD with MUS scores too), a folder as a folder run.  The options an
// input has no use for are left out of its run, so that a MIDI file takes only the tick rate.
RunRecord run_inputs(std::span<const RunInput> inputs, const RunSettings& settings,
                     bool rewrite_wads);

}  // namespace brelvane
