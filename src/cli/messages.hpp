// Every text the command line prints of its own.
#pragma once

#include <string_view>

#include "brelvane/brelvane.hpp"

namespace brelvane::messages {

inline constexpr std::string_view banner_rule =
    "===============================================================================";
inline constexpr const char* banner_lines[] = {
    "    Brelvane " BRELVANE_VERSION " : MUS score to Standard MIDI File converter",
    "    Writes format 1 MIDI files, one track for each channel of the score",
};

// The usage text, line by line.  A line that names a default holds it as %u.
struct UsageLine {
  const char* format;
  bool has_default = false;
  unsigned default_value = 0;
};

inline constexpr ConversionOptions default_options{};

inline constexpr UsageLine usage_lines[] = {
    {""},
    {"Syntax : BRELVANE musfile midifile [options]"},
    {"   Options are :"},
    {"     -noow     : Don't overwrite !"},
    {"     -nodisp   : Display nothing ! (except errors)"},
    {"     -nocomp   : Don't compress !"},
    {"     -size ### : Set the track buffer size to ### (in KB). Default = %u KB", true,
     default_options.track_buffer_kb},
    {"     -t ###    : Ticks per quarter note. Default = %u", true,
     default_options.ticks_per_quarter},
    {"     -rate ### : Score ticks per second; the tempo follows it. Default = none"},
    {"     -loop     : Keep the time after the last note (for looping music)"},
    {"     -type0    : Write a format 0 file (one track)"},
};

inline constexpr const char* output_exists = "brelvane: file %s exists, not removed.\n";
inline constexpr const char* version_line = "brelvane %s\n";
// How the messages name "-" as the input and as the output.
inline constexpr const char* standard_input_name = "(standard input)";
inline constexpr const char* standard_output_name = "(standard output)";
inline constexpr const char* error_prefix = "ERROR : ";
inline constexpr const char* option_needs_value = "ERROR : Option %s needs a value.\n";
// The ranges the command line accepts: 0 keeps the default for -size and -t.
inline constexpr const char* buffer_size_range =
    "ERROR : Track buffer size must be between 0 and %u KB.\n";
inline constexpr const char* ticks_range =
    "ERROR : Ticks per quarter note must be between 0 and %u.\n";
inline constexpr const char* rate_range = "ERROR : Tick rate must be between 1 and %u.\n";
inline constexpr const char* rate_tempo_range =
    "ERROR : With -rate %u and %u ticks per quarter note the tempo would be %llu "
    "microseconds per quarter note; at most %u fit. Lower -t or raise -rate.\n";

inline constexpr const char* converted = "%s converted successfully.\n";
inline constexpr const char* written = "%s (%scompressed) written%s.\n";
inline constexpr const char* written_size = " : %llu bytes";
inline constexpr const char* not_word = "NOT ";

// The line after "ERROR : " for a failed conversion, and whether it names the input (else the
// output) path; none for the statuses that print whole lines of their own.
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
    case ConversionStatus::InputTooLarge: return {"%s is larger than 1 GiB.\n", true};
    default: return {nullptr, true};
  }
}

inline constexpr const char* track_buffer_full =
    "ERROR : Track buffer full.\nIncrease the track buffer size (option -size).\n";
// Any other failure: the library's own description of its status.
inline constexpr const char* other_failure = "ERROR : %s: %s.\n";

// The report of a conversion.
inline constexpr const char* input_summary = "%s (%llu bytes) contains %u melodic channel%s.\n";
inline constexpr const char* buffer_size_set = "Track buffer size set to %u KB.\n";
inline constexpr const char* buffer_size_set_format0 =
    "Track buffer size set to %u KB (the one track of a format 0 file holds %u KB).\n";
inline constexpr const char* converting = "Converting...";
inline constexpr const char* writing = "Writing...";
inline constexpr const char* done = "done !\n";
inline constexpr const char* truncation_warning =
    "WARNING : There are bytes missing at the end of %s.\n"
    "          The end of the MIDI file might not fit the original one.\n";
inline constexpr const char* ticks_set = "Ticks per quarter note set to %u.\n";
inline constexpr const char* playing_time = "%s : %u'%.2u''.\n";
inline constexpr const char* playing_time_label = "Playing time";
inline constexpr const char* mus_time_label = "Playing time of the MUS file";
inline constexpr const char* mid_time_label = "                    MID file";
inline constexpr const char* compression = "Compression : %u%%.\n";

}  // namespace brelvane::messages
