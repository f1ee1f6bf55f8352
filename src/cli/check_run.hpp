// brelvane -check PATH...: what the original engines would make of the songs of scores, MIDI
// files, WADs and folders (every score, MIDI file and WAD below them), without writing anything.
#pragma once

#include <cstdio>
#include <vector>

#include "cli/arguments.hpp"

namespace brelvane {

// The paths of a -check command line: every argument after the program's name that is neither
// an option nor an option's value.
std::vector<const char*> check_paths(int argc, const char* const* argv);

// Checks every path, printing each input's lines as soon as it is checked, then the summary.
// Its exit status: 1 when any song would not play as written or any input failed.
int run_check(const CommandLine& line, const std::vector<const char*>& paths, std::FILE* out,
              std::FILE* err);

}  // namespace brelvane
