// Reading the command line: the two paths and the options, found anywhere after the program name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "run/report_lines.hpp"
#include "run/settings.hpp"

namespace brelvane {

// Index of the first argument from 1 on that equals `word`, or 0 when none does.  The path
// positions and option values are searched too.
int find_option(const char* word, int argc, const char* const* argv);

// Reads a signed decimal integer: leading white space, one sign, then digits up to the first
// character that is not one; no digits read as 0.  Values beyond the 64-bit range saturate.
// `whole`, when given, says whether the text is that integer and nothing more: at least one
// digit, and nothing after the digits.
long long read_integer(const char* text, bool* whole = nullptr);

// Reads a decimal number: leading white space, one sign, digits, then a point and more digits
// (either part may be missing, not both).  `exact`, when given, says whether the text is that
// number and nothing more.
double read_decimal(const char* text, bool* exact = nullptr);

// Worker threads for `jobs`: as asked, or one per core.
unsigned worker_threads(unsigned jobs);

// What a run of the program is asked to do.
struct CommandLine {
  const char* input_path = nullptr;   // as given; "-" is standard input
  const char* output_path = nullptr;  // as given; "-" is standard output
  RunLabels labels;                   // the paths as the messages name them
  RunSettings settings;
  unsigned jobs = 0;                // -j: worker threads for a WAD or a folder; 0 for one per core
  unsigned closed_descriptors = 0;  // bit n: standard descriptor n was closed at the start
  const char* bank_path = nullptr;  // -bank: the instrument bank's file, or null
  std::vector<std::uint8_t> bank_bytes;  // the bank read for a render (settings.bank's bytes)
  const char* soundfont_path = nullptr;  // -sf2: the SoundFont's file, or null
};

// Reads the options after the two paths into `line`, printing the banner first unless quiet.
// False, with the error line printed, when an option lacks its value or has one out of range.
bool read_command_line(int argc, const char* const* argv, std::FILE* console, CommandLine& line);

// The banner box: two rules of 79 "=" around the program's name and purpose.
void print_banner(std::FILE* console);

// The banner, then the syntax and the options.
void print_usage(std::FILE* console);

}  // namespace brelvane
