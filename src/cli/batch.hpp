// Many outputs in one run: the music of a WAD into a folder, and the scores and WADs of a
// folder, at any depth, into another folder.  Each output is written with the same care as a
// single file, the work runs on `-j` threads, and the report comes in a fixed order (the WAD's
// directory, the folder's paths sorted) whatever the number of threads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "cli/arguments.hpp"

namespace brelvane {

// Converts (or copies) every music lump of `wad`, read from `line.input_path`, into the folder
// `line.output_path`.  Returns the exit status: 0 when nothing failed.
int run_wad_to_folder(const CommandLine& line, const std::vector<std::uint8_t>& wad, std::FILE* out,
                      std::FILE* err);

// Converts every MUS score and the music of every WAD under the folder `line.input_path` into
// the folder `line.output_path`, keeping the folders they are in.  Returns the exit status.
int run_folder(const CommandLine& line, std::FILE* out, std::FILE* err);

}  // namespace brelvane
