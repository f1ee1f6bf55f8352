// The report of a run: its lines as the program prints them, in order, each with the stream it
// goes to and its tone (for a page that colours them).  Built from the results after the work,
// by the functions of this folder; a front end only prints or shows them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brelvane {

enum class Stream : int { out = 0, err = 1 };  // standard output, standard error
enum class Tone : int { info = 0, warning = 1, error = 2 };

struct ReportLine {
  Stream stream = Stream::out;
  Tone tone = Tone::info;
  std::string text;  // one line, without its newline
};

struct Report {
  Stream stream = Stream::out;  // where its lines go
  std::vector<ReportLine> lines;
  // The start of a line still open ("Converting..."), which the next line said completes, as on
  // a console where a progress word is followed by its outcome.
  std::string open;
  bool failed = false;  // something failed: the run ends with status 1
};

// Says a line (completing the open one).  An error line marks the report failed.
void say(Report& report, Tone tone, std::string text);

// Opens a line with `text` ("Converting..."): what is said next completes it.
void open_line(Report& report, std::string_view text);

// Ends the open line as it stands.
void close_line(Report& report);

// The lines of `from`, said after those of `report`.
void append(Report& report, const Report& from);

}  // namespace brelvane
