// Printing a run's report: each line on the stream it is marked for, and a line still open
// ("Converting...") at once, flushed, so that the progress shows while the work goes on.
#pragma once

#include <cstddef>
#include <cstdio>

#include "run/report.hpp"

namespace brelvane {

struct Console {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  std::size_t printed_lines = 0;  // lines of the report printed so far
  std::size_t printed_open = 0;   // characters of its open line printed so far
};

// Prints what `report` holds that was not printed yet.
void print_new(Console& console, const Report& report);

// Prints the whole of `report`.
void print_report(std::FILE* out, std::FILE* err, const Report& report);

}  // namespace brelvane
