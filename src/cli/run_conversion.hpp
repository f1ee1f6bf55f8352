// One conversion as the command line runs it, and the messages that tell how it went.
#pragma once

#include <cstdio>

#include "cli/options.hpp"
#include "io/input_file.hpp"

namespace brelvane {

// What `run_conversion` returns.
enum RunOutcome : int { run_converted = 0, run_not_overwritten = 2, run_failed = 4 };

// With -noow, when something is already at the output (standard output aside): says so, and
// true.
bool refuse_existing_output(const CommandLine& line, std::FILE* console);

// Refuses an existing output unless `line.overwrite`; otherwise converts the score `input`
// (opened, its head read), printing the report unless quiet, and then the error line or,
// unless quiet, the success report.
int run_conversion(const CommandLine& line, InputFile& input, std::FILE* console);

// The whole program: reads the arguments, prints its report to `out` (the program's standard
// output) or, when the MIDI file goes to standard output, to `err`; returns the exit status.
// Bit n of `closed_descriptors`: the standard descriptor n was closed when the program started
// (an output there is a write error).
int run_command_line(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                     unsigned closed_descriptors = 0);

// Whether the file written to `output` goes to standard output: "-", or a path that is the
// same open file as descriptor 1.
bool goes_to_standard_output(const char* output);

}  // namespace brelvane
