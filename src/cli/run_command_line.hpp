// The whole program: the arguments read, the input told apart, and the run it calls for.
#pragma once

#include <cstdio>

namespace brelvane {

// Reads the arguments, runs what they ask for and prints its report to `out` (the program's
// standard output) or, when the output file goes to standard output, to `err`; returns the exit
// status.  Bit n of `closed_descriptors`: the standard descriptor n was closed when the program
// started (an output there is a write error).
int run_command_line(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                     unsigned closed_descriptors = 0);

// Whether the file written to `output` goes to standard output: "-", or a path that is the
// same open file as descriptor 1.
bool goes_to_standard_output(const char* output);

}  // namespace brelvane
