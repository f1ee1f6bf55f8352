// The lines that several reports share: errors by status, what a score holds, the playing
// times, the share running status saved, an output that was there already.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "brelvane/brelvane.hpp"
#include "run/report.hpp"
#include "run/settings.hpp"

namespace brelvane {

// How the report names what was read and what was written ("(standard input)" for "-").
struct RunLabels {
  std::string input;
  std::string output;
};

// What became of an output that a front end was to put in place.
enum class PutOutcome { written, exists, failed };

// "GAME.wad:D_E1M1": a lump as the report names it.
std::string lump_label(std::string_view wad, std::string_view lump);

// "ERROR : " and the status's own line, which names the input or the output; for a status
// without one, the library's description of it.  A full track gives its two lines.
void say_status_error(Report& report, ConversionStatus status, std::string_view input,
                      std::string_view output);

// "ERROR : <label> is corrupted: <what `detail` says> (byte <offset>)."
void say_damaged(Report& report, std::string_view label, ErrorDetail detail, std::size_t offset);

// The line of an option out of range, when one is (in the order the command line reads them);
// the tempo a tick rate calls for only when `with_tempo` (a MIDI output).  False when all fit.
bool say_option_problem(Report& report, const ConversionOptions& options, bool with_tempo);

// The range error of `option`, with its range.
void say_out_of_range(Report& report, const OptionSpec& option);

// With -noow: "brelvane: file <output> exists, not removed."
void say_exists(Report& report, std::string_view output);

// What became of a single output, when it was not written: a file that appeared meanwhile
// (with -noow, which the open progress line gives way to), or a write error.  True when it was
// written.
bool say_put(Report& report, const RunLabels& labels, PutOutcome put);

// "<input> (<size> bytes) contains <n> melodic channel(s)."
void say_input_summary(Report& report, std::string_view input, std::uint64_t input_size,
                       std::uint16_t primary_channels);

// "Track buffer size set to <kb> KB.", and for a format-0 file what its one track holds.
void say_buffer_size(Report& report, const ConversionOptions& options);

// The warning for a score that ends without its score-end event.
void say_truncation(Report& report, std::string_view input);

// The division when one was asked for, then the playing times.
void say_timing(Report& report, const RunSettings& settings, const ConversionResult& result);

// "Compression : <n>%.", the share of the uncompressed size that running status removed.
void say_compression(Report& report, const ConversionResult& result);

// "Playing time : m'ss''." for `seconds`.
void say_playing_time(Report& report, const char* label, std::uint32_t seconds);

}  // namespace brelvane
