// The report of a run (brelvane.hpp's Report): its lines as the program prints them, in order,
// each with the stream it goes to and its tone.  Built from the results after the work, by the
// functions of this folder; a front end only prints or shows them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "brelvane/brelvane.hpp"

namespace brelvane {

// Says a line (completing the open one).  An error line marks the report failed.
void say(Report& report, Tone tone, std::string text);

// Opens a line with `text` ("Converting..."): what is said next completes it.
void open_line(Report& report, std::string_view text);

// Ends the open line as it stands.
void close_line(Report& report);

// The lines of `from`, said after those of `report`.
void append(Report& report, const Report& from);

}  // namespace brelvane
