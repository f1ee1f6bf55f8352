/*
 * Writes the part of a growing report that the console has not shown yet. The two counters in
 * Console carry over from call to call, so each call goes on where the last one stopped, while a
 * fresh Console prints the whole report.
 */
#include "cli/console.hpp"

#include <algorithm>
#include <string_view>

namespace brelvane {

void print_new(Console& console, const Report& report) {
  for (; console.printed_lines < report.lines.size(); ++console.printed_lines) {
    const ReportLine& line = report.lines[console.printed_lines];
    std::FILE* const file = line.stream == Stream::err ? console.err : console.out;
    // A line that completes the open one: its start is on the console already.
    std::string_view text = line.text;
    // With 10 characters printed, a line of 13 adds its last 3; the minimum keeps the cut within a
    // shorter text.
    text.remove_prefix(std::min(console.printed_open, text.size()));
    console.printed_open = 0;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fputc('\n', file);
  }
  if (report.open.size() > console.printed_open) {
    std::FILE* const file = report.stream == Stream::err ? console.err : console.out;
    const std::string_view rest = std::string_view(report.open).substr(console.printed_open);
    std::fwrite(rest.data(), 1, rest.size(), file);
    std::fflush(file);
    console.printed_open = report.open.size();
  }
}

void print_report(std::FILE* out, std::FILE* err, const Report& report) {
  Console console{out, err, 0, 0};
  print_new(console, report);
}

}  // namespace brelvane
