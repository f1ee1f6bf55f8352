// Every text the command line prints of its own.
#pragma once

#include <string_view>

#include "brelvane/brelvane.hpp"

namespace brelvane::messages {

inline constexpr std::string_view banner_rule =
    "===============================================================================";
inline constexpr const char* banner_lines[] = {
    "    Brelvane " BRELVANE_VERSION " : MUS score to Standard MIDI File converter",
    "    MUS scores to MIDI files and back, one file, a WAD or a folder at a time",
};

// The usage text, line by line.  A line that names a default holds it as %u.
struct UsageLine {
  // Holds one %u when has_default is set, since fprintf then gets default_value alone; the other
  // lines go through fputs, where a percent sign prints as itself.
  const char* format;
  bool has_default = false;
  unsigned default_value = 0;
};

// The usage text takes its numbers from the initial values of ConversionOptions, so a changed
// default shows there without an edit of the text.
inline constexpr ConversionOptions default_options{};

// Entries carry no newline: print_usage adds one after each, which makes the empty first entry a
// blank line below the banner.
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
    {"     -init     : Set every channel up first (controllers reset, pitch-bend range 2)"},
    {"     -j ###    : Worker threads for a WAD or a folder. Default = one per core"},
    {"   Also : BRELVANE wadfile|musicdir outdir, midifile musfile, wadfile newfile.wad"},
};

inline constexpr const char* output_exists = "brelvane: file %s exists, not removed.\n";
inline constexpr const char* version_line = "brelvane %s\n";
// How the messages name "-" as the input and as the output.
inline constexpr const char* standard_input_name = "(standard input)";
inline constexpr const char* standard_output_name = "(standard output)";
// Goes before a text from status_line. The messages that begin with the same words are whole and
// must not follow it.
inline constexpr const char* error_prefix = "ERROR : ";
inline constexpr const char* option_needs_value = "ERROR : Option %s needs a value.\n";
// The ranges the command line accepts: 0 keeps the default for -size and -t.
inline constexpr const char* buffer_size_range =
    "ERROR : Track buffer size must be between 0 and %u KB.\n";
inline constexpr const char* ticks_range =
    "ERROR : Ticks per quarter note must be between 0 and %u.\n";
inline constexpr const char* rate_range = "ERROR : Tick rate must be between 1 and %u.\n";
// Takes the rate, the ticks per quarter note, the tempo as unsigned long long and the limit, in
// that order. At 100 ticks per quarter note and 1 tick per second a quarter note lasts 100
// seconds, a tempo of 100000000; fewer ticks or a higher rate shortens it, hence the advice.
inline constexpr const char* rate_tempo_range =
    "ERROR : With -rate %u and %u ticks per quarter note the tempo would be %llu "
    "microseconds per quarter note; at most %u fit. Lower -t or raise -rate.\n";

inline constexpr const char* converted = "%s converted successfully.\n";
// The second %s stands right against "compressed", so its word brings its own space, as not_word
// does; an empty string gives "(compressed)". The last %s has no space before it either, which is
// why written_size starts with one.
inline constexpr const char* written = "%s (%scompressed) written%s.\n";
inline constexpr const char* written_size = " : %llu bytes";
inline constexpr const char* not_word = "NOT ";

// The line after "ERROR : " for a failed conversion, and whether it names the input (else the
// output) path; none for the statuses that print whole lines of their own.
struct StatusLine {
  // Null when the status has no line here, so it must be tested before printing;
  // print_status_error then falls back on other_failure.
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
    // Has no %s: the path that print_status_error passes anyway is a surplus argument, which
    // printf ignores.
    case ConversionStatus::OutOfMemory: return {"Not enough memory.\n", true};
    case ConversionStatus::InputTooLarge: return {"%s is larger than 1 GiB.\n", true};
    // A status added without a case of its own lands here and is still reported, by the library's
    // description of it.
    default: return {nullptr, true};
  }
}

inline constexpr const char* track_buffer_full =
    "ERROR : Track buffer full.\nIncrease the track buffer size (option -size).\n";
// Any other failure: the library's own description of its status.
inline constexpr const char* other_failure = "ERROR : %s: %s.\n";

// The report of a WAD or a folder: a line for each output, then the counts.
inline constexpr const char* lump_label = "%s:%s";  // the WAD, then the lump's name
inline constexpr const char* output_converted =
    "%s converted successfully: %s (%scompressed) written : %llu bytes.\n";
inline constexpr const char* output_copied = "%s copied: %s written : %llu bytes.\n";
inline constexpr const char* track_buffer_full_in =
    "ERROR : Track buffer full in %s.\nIncrease the track buffer size (option -size).\n";
inline constexpr const char* damaged = "ERROR : %s is corrupted: %s (byte %llu).\n";
inline constexpr const char* not_a_folder = "ERROR : %s is not a folder.\n";
inline constexpr const char* no_music = "%s holds no music.\n";
inline constexpr const char* summary = "%u converted, %u copied, %u skipped, %u failed.\n";
// A carriage return and no newline, so the next count is written over this one. Both values must
// be std::size_t to match %zu.
inline constexpr const char* progress = "\r%zu of %zu...";
// Goes back to the start of the line and has the terminal erase to its end; a carriage return
// alone would leave the tail of a long count behind a shorter text.
inline constexpr const char* clear_progress = "\r\033[K";
inline constexpr const char* jobs_range = "ERROR : Worker threads must be between 1 and %u.\n";

// The report of a MIDI file converted into a MUS score, and of a WAD whose MIDI music is.
inline constexpr const char* midi_summary =
    "%s (%llu bytes) is a MIDI file of format %u with %u track%s, %s.\n";
// This or smpte_division fits the last %s of midi_summary, as a MIDI file counts its ticks either
// per quarter note or per SMPTE frame.
inline constexpr const char* ticks_division = "%u ticks per quarter note";
// The frame rate is text because one of the SMPTE rates, 29.97, is not a whole number.
inline constexpr const char* smpte_division = "%s frames per second and %u ticks per frame";
inline constexpr const char* dropped = "Dropped : %s.\n";
// The brackets have room for dropped_controller: 3 changes, all of controller 91, read "3
// controller changes (3 of controller 91)".
inline constexpr const char* dropped_controllers = "%u controller change%s (%s)";
inline constexpr const char* dropped_controller = "%u of controller %u";
// The kinds below are singular and take a plain "s": 2 with sysex_kind gives "2 SysEx messages". A
// kind with an irregular plural would not fit.
inline constexpr const char* dropped_kind = "%u %s%s";  // count, kind, plural "s"
inline constexpr const char* key_pressure_kind = "key pressure event";
inline constexpr const char* channel_pressure_kind = "channel pressure event";
inline constexpr const char* sysex_kind = "SysEx message";
inline constexpr const char* meta_kind = "meta event";
inline constexpr const char* mus_written = "%s written : %llu bytes.\n";
inline constexpr const char* lump_to_mus = "%s converted successfully : %llu bytes of MUS.\n";
inline constexpr const char* format2 =
    "ERROR : %s is a MIDI file of format 2 (independent patterns), which a MUS score cannot "
    "hold.\n";
inline constexpr const char* score_too_many_bytes =
    "ERROR : %s would need %llu bytes of MUS events; a MUS score holds at most %u.\n";
// The limit is part of the text here, unlike in score_too_many_bytes, so a change of it has to be
// made in this line too.
inline constexpr const char* score_too_long_in_time =
    "ERROR : %s lasts 2^28 MUS ticks or more, longer than a MUS score can hold.\n";
inline constexpr const char* option_not_for_midi =
    "ERROR : Option %s does not apply to a MIDI input.\n";
inline constexpr const char* wad_not_written =
    "ERROR : %s not written: %u MIDI lump%s cannot be converted.\n";
// The options that only make sense for a MIDI output.
inline constexpr const char* midi_output_options[] = {"-size", "-t",     "-nocomp",
                                                      "-loop", "-type0", "-init"};

// The report of a conversion.
inline constexpr const char* input_summary = "%s (%llu bytes) contains %u melodic channel%s.\n";
inline constexpr const char* buffer_size_set = "Track buffer size set to %u KB.\n";
inline constexpr const char* buffer_size_set_format0 =
    "Track buffer size set to %u KB (the one track of a format 0 file holds %u KB).\n";
// Has no newline: the line stays open during the work, and the text of done ends it.
inline constexpr const char* converting = "Converting...";
inline constexpr const char* writing = "Writing...";
inline constexpr const char* done = "done !\n";
inline constexpr const char* truncation_warning =
    "WARNING : There are bytes missing at the end of %s.\n"
    "          The end of the MIDI file might not fit the original one.\n";
inline constexpr const char* ticks_set = "Ticks per quarter note set to %u.\n";
// The seconds are padded to two digits: 65 seconds print as 1'05''.
inline constexpr const char* playing_time = "%s : %u'%.2u''.\n";
inline constexpr const char* playing_time_label = "Playing time";
inline constexpr const char* mus_time_label = "Playing time of the MUS file";
// Padded with 20 spaces to the 28 characters of mus_time_label, so that "MID file" stands under
// "MUS file" and the times line up.
inline constexpr const char* mid_time_label = "                    MID file";
inline constexpr const char* compression = "Compression : %u%%.\n";
inline constexpr const char* channel_setup =
    "Channel setup : %u controller changes, at the start of every channel track.\n";

}  // namespace brelvane::messages
