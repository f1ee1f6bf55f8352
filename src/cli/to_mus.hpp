// The other way: a MIDI file into a MUS score, and a WAD whose MIDI music becomes MUS scores.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "cli/options.hpp"
#include "io/input_file.hpp"

namespace brelvane {

// Refuses the options that only a MIDI output takes; true, with the error line printed, when
// one was given.
bool refuse_midi_output_options(const CommandLine& line, std::FILE* console);

// Converts the MIDI file `input` (opened, its head read) into the MUS score `line.output`.
// Returns the exit status.
int run_midi_to_mus(const CommandLine& line, InputFile& input, std::FILE* console);

// Writes `line.output`, a WAD like `wad` with every MIDI lump converted into a MUS score; when
// any cannot be, names each with its reason and writes nothing.  Returns the exit status.
int run_wad_rewrite(const CommandLine& line, const std::vector<std::uint8_t>& wad,
                    std::FILE* console);

// Whether an output path names a WAD to write: it ends in ".wad", in any case.
bool names_a_wad(const char* path);

}  // namespace brelvane
