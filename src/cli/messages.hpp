// Every text the command line prints of its own.
#pragma once

#include <array>
#include <string_view>

#include "brelvane/brelvane.hpp"
#include "brelvane/version.hpp"

namespace brelvane::messages {

inline constexpr std::string_view banner_rule =
    "===============================================================================";
inline constexpr const char* banner_lines[] = {
    "    Brelvane " BRELVANE_VERSION " : MUS score to Standard MIDI File converter",
    "    Writes format 1 MIDI files, one track for each channel of the score",
};

inline constexpr const char* usage_lines[] = {
    "",
    "Syntax : BRELVANE musfile midifile [options]",
    "   Options are :",
    "     -noow     : Don't overwrite !",
    "     -nodisp   : Display nothing ! (except errors)",
    "     -nocomp   : Don't compress !",
    "     -size ### : Set the track buffer size to ### (in KB). Default = 64 KB",
    "     -t ###    : Ticks per quarter note. Default = 89",
    "     -rate ### : Score ticks per second; the tempo follows it. Default = none",
    "     -loop     : Keep the time after the last note (for looping music)",
    "     -type0    : Write a format 0 file (one track)",
};

inline constexpr const char* big_endian_host =
    "\nSorry, this program presently only works on little-endian machines... \n\n";

inline constexpr const char* output_exists = "brelvane: file %s exists, not removed.\n";
inline constexpr const char* error_prefix = "ERROR : ";
inline constexpr const char* option_needs_value = "ERROR : Option %s needs a value.\n";
inline constexpr const char* buffer_size_range =
    "ERROR : Track buffer size must be between 0 and 4194303 KB.\n";
inline constexpr const char* ticks_range =
    "ERROR : Ticks per quarter note must be between 0 and 32767.\n";
inline constexpr const char* rate_range = "ERROR : Tick rate must be between 1 and 1000.\n";
inline constexpr const char* rate_tempo_range =
    "ERROR : With -rate %d and %d ticks per quarter note the tempo would be %llu "
    "microseconds per quarter note; at most 16777215 fit. Lower -t or raise -rate.\n";

inline constexpr const char* converted = "%s converted successfully.\n";
inline constexpr const char* written = "%s (%scompressed) written%s.\n";
inline constexpr const char* written_size = " : %llu bytes";
inline constexpr const char* not_word = "NOT ";

// The line after "ERROR : " for a failed conversion, and whether it names the input (else the
// output) path.  TrackBufferFull and InvalidOptions print whole lines of their own.
struct StatusLine {
  const char* format;
  bool names_input;
};

inline StatusLine status_line(ConversionStatus status) {
  switch (status) {
    case ConversionStatus::NotMus: return {"%s is not a MUS file.\n", true};
    case ConversionStatus::ReadError: return {"Can't open %s for read.\n", true};
    case ConversionStatus::WriteError: return {"Can't write %s (?).\n", false};
    case ConversionStatus::Corrupted: return {"%s is corrupted.\n", true};
    case ConversionStatus::TooManyChannels: return {"%s contains more than 16 channels.\n", true};
    case ConversionStatus::OutOfMemory: return {"Not enough memory.\n", true};
    default: return {nullptr, true};
  }
}

inline constexpr const char* track_buffer_full =
    "ERROR : Track buffer full.\nIncrease the track buffer size (option -size).\n";
inline constexpr const char* invalid_options = "ERROR : An option value is out of range.\n";

}  // namespace brelvane::messages
