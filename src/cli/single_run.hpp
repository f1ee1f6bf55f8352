// A run of one input into one output: a score into a MIDI file, a MIDI file into a MUS score, a
// WAD into a WAD whose MIDI music is MUS scores, a song rendered into a WAV or a VGM file.
#pragma once

#include <cstdio>

#include "cli/arguments.hpp"
#include "io/input_file.hpp"
#include "run/job.hpp"

namespace brelvane {

// Checks that the output can be written, reads the rest of `input` (opened, its head read),
// converts it as `job` asks, writes the output as it is made, puts it in place and prints the
// report.  (The options, and with -noow what is at the output, were checked before.)  Returns
// the exit status.
int run_single_output(const CommandLine& line, Job job, InputFile& input, std::FILE* out,
                      std::FILE* err);

}  // namespace brelvane
