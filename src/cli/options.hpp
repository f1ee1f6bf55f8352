// Reading the command line: the two paths and the options, found anywhere after the program name.
#pragma once

#include <cstdint>
#include <cstdio>

namespace brelvane {

// True when the host stores the low byte of a 16-bit integer first.
bool host_is_little_endian();

// Index of the first argument from 1 on that equals `word`, or 0 when none does.  The path
// positions and option values are searched too.
int find_option(const char* word, int argc, const char* const* argv);

// Reads a signed decimal integer: leading white space, one sign, then digits up to the first
// character that is not one; no digits read as 0.  Values beyond the 64-bit range saturate.
long long read_integer(const char* text);

// The banner box: two rules of 79 "=" around the program's name and purpose.
void print_banner(std::FILE* console);

// The banner, then the syntax and the options.
void print_usage(std::FILE* console);

}  // namespace brelvane
