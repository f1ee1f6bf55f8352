// The report of -check: for each input (a score, a MIDI file or a WAD) a heading, a line for
// each finding of each song, a line for each song, and at the end a summary.  The same words
// for the program, the library's run call and the page.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "brelvane/brelvane.hpp"
#include "run/report.hpp"
#include "run/settings.hpp"

namespace brelvane {

struct CheckTally {
  std::uint32_t songs = 0;
  std::uint32_t as_written = 0;
  std::uint32_t unchecked = 0;  // inputs that could not be checked: unreadable, damaged, no song
};

// The line of one finding of the song named `label` (`wad_label` the WAD it is a lump of, ""
// for a file on its own).
std::string finding_text(const SongCheck& song, const CheckFinding& finding, std::string_view label,
                         std::string_view wad_label);

// Checks the input `label` (its `bytes`) with the bank of the settings (a WAD's own first) and
// says what was found.  An input that is no song and no WAD is an error line.
void report_check(Report& report, std::string_view label, std::span<const std::uint8_t> bytes,
                  const RunSettings& settings, CheckTally& tally);

// The summary; the report fails when any song would not play as written or any input could not
// be checked.
void report_check_summary(Report& report, const CheckTally& tally, const RunSettings& settings);

}  // namespace brelvane
