// Every option, once: its word, what kind of value it takes and how that is read, its range and
// its error, the outputs it applies to, where its value goes (a field of ConversionOptions and of
// brelvane_options, or what a front end keeps of it) and its words for the usage text, the man
// page and the web page.  The argument reading, the usage text, the refusals, the library's range
// check, the C struct's defaults and limits, the package's option fields and types, the page's
// fields and the man page's list of options all come from this table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "brelvane/brelvane.h"
#include "brelvane/brelvane.hpp"

namespace brelvane {

// The options, by name; the table holds them in this order, which is the order of the usage
// text, the order the command line reads their values in, and the order a job's refusal takes
// (it names the first option given that it refuses).
enum class OptionId : unsigned {
  noow,
  nodisp,
  nocomp,
  size,
  ticks,
  rate,
  loop,
  type0,
  init,
  jobs,
  samplerate,
  opl2,
  stereo,
  bank,
  sf2,
  gm,
  wav,
  vgm,
  flac,
  opus,
  vgz,
  loops,
  fade,
  bitrate,
  replaygain,
  noreplaygain,
  title,
  album,
  artist,
  check,
};

// The outputs an option has a use for, as bits: it is refused by a job that makes none of them.
inline constexpr unsigned for_midi = 1;    // MIDI files
inline constexpr unsigned for_mus = 2;     // MUS scores (and WADs of them)
inline constexpr unsigned for_wav = 4;     // WAV files
inline constexpr unsigned for_many = 8;    // the outputs of a WAD or a folder
inline constexpr unsigned for_check = 16;  // -check, which makes no output
inline constexpr unsigned for_vgm = 32;    // VGM files
inline constexpr unsigned for_flac = 64;   // FLAC files
inline constexpr unsigned for_opus = 128;  // Opus files
inline constexpr unsigned for_vgz = 256;   // gzipped VGM files
inline constexpr unsigned for_one = 512;   // one song's sound file (not those of a WAD or folder)
inline constexpr unsigned for_audio = for_wav | for_vgm | for_flac | for_opus | for_vgz;
inline constexpr unsigned for_samples = for_wav | for_flac | for_opus;  // files of frames
inline constexpr unsigned for_tagged_gain = for_flac | for_opus;        // ReplayGain's tags
inline constexpr unsigned for_all = for_midi | for_mus | for_audio | for_many;

// What the outputs of a WAD or a folder run are.
enum class OutputFormat { midi, wav, vgm, flac, opus, vgz };

// The sound file of the outputs of a run that renders them (`format` not midi).
constexpr AudioFormat sound_format_of(OutputFormat format) {
  switch (format) {
    case OutputFormat::vgm: return AudioFormat::vgm;
    case OutputFormat::flac: return AudioFormat::flac;
    case OutputFormat::opus: return AudioFormat::opus;
    case OutputFormat::vgz: return AudioFormat::vgz;
    case OutputFormat::midi:
    case OutputFormat::wav: break;
  }
  return AudioFormat::wav;
}

// The most worker threads -j may ask for.
inline constexpr unsigned max_jobs = 1024;

enum class OptionKind {
  flag,            // no value: given, it turns its field to the other value than the default
  whole_number,    // a whole number
  decimal_number,  // a number that may have a fraction ("2.5")
  text,            // a text, taken as it is
  path,            // the path of a file that a front end reads
};

// How the command line reads a number.
enum class NumberRule {
  // A whole number and nothing more: leading white space and one sign, then digits to the end
  // (so that "44100abc" or "8000.5" is refused instead of being taken for the number it begins
  // with); a decimal number may have a point and more digits after its digits.
  exact,
  // As the first options (-size, -t) have always read theirs: leading white space and one sign,
  // then digits up to the first character that is not one; no digits read as 0.
  leading,
};

// What a value of 0 means.
enum class ZeroMeans {
  nothing,        // it is out of range like any other value outside it
  keeps_default,  // on the command line and the page it keeps the default
  none,           // the library takes it as "none" (no tick rate); the command line refuses it
};

// Where a value goes in ConversionOptions: one of the pointers is set.
struct OptionField {
  std::uint16_t ConversionOptions::*u16 = nullptr;
  std::uint32_t ConversionOptions::*u32 = nullptr;
  bool ConversionOptions::*flag = nullptr;
  double ConversionOptions::*decimal = nullptr;

  constexpr bool empty() const {
    return u16 == nullptr && u32 == nullptr && flag == nullptr && decimal == nullptr;
  }
};

constexpr OptionField option_field(std::uint16_t ConversionOptions::*field) {
  return {.u16 = field};
}
constexpr OptionField option_field(std::uint32_t ConversionOptions::*field) {
  return {.u32 = field};
}
constexpr OptionField option_field(bool ConversionOptions::*field) {
  return {.flag = field};
}
constexpr OptionField option_field(double ConversionOptions::*field) {
  return {.decimal = field};
}

// How a field of brelvane_options holds its value.
enum class CFieldType {
  none,     // the option has no field in brelvane_options
  whole,    // uint32_t
  flag,     // int, 0 or 1
  decimal,  // double
};

// Where a value goes in brelvane_options: the field's name (the package's name for it is the same
// in camel case), its offset and its size.
struct CField {
  const char* name = nullptr;
  std::size_t offset = 0;
  std::size_t size = 0;
  CFieldType type = CFieldType::none;
};

template <typename T>
constexpr CFieldType c_field_type() {
  if constexpr (std::is_same_v<T, std::uint32_t>) return CFieldType::whole;
  if constexpr (std::is_same_v<T, int>) return CFieldType::flag;
  if constexpr (std::is_same_v<T, double>) return CFieldType::decimal;
  static_assert(
      std::is_same_v<T, std::uint32_t> || std::is_same_v<T, int> || std::is_same_v<T, double>,
      "a field of brelvane_options is a uint32_t, an int or a double");
  return CFieldType::none;
}

#define BRELVANE_C_OPTION(field)                                                            \
  ::brelvane::CField {                                                                      \
#field, offsetof(brelvane_options, field), sizeof(brelvane_options::field),             \
        ::brelvane::c_field_type < std::remove_cv_t < decltype(brelvane_options::field)>>() \
  }

// Where the page shows an option: its field's id, its label in plain words (the page adds the
// option's word as a hint), words that follow its range under the field, and the part of the
// form it is in ("midi", "timing", "sound").  No id: the page has no field for it.
struct PageField {
  const char* id = nullptr;
  const char* label = nullptr;
  const char* hint = "";
  const char* group = nullptr;
};

struct OptionSpec {
  OptionId id;
  const char* word;  // "-size"
  OptionKind kind = OptionKind::flag;
  unsigned outputs = for_all;  // the outputs it has a use for (for_* bits)
  // A number: how the command line reads it, what 0 means, and the values it may take.
  NumberRule rule = NumberRule::exact;
  ZeroMeans zero = ZeroMeans::nothing;
  std::int64_t lowest = 0;
  std::int64_t highest = 0;
  // The report line of a value out of range: its two %u are the lowest value a front end takes
  // (0 where 0 keeps the default) and the highest.
  const char* range_error = nullptr;
  // Where the value goes.  No field: a front end keeps it (the program's -j and -bank) or the run
  // reads that it was given (-noow, -nodisp, -check).
  OptionField field{};
  CField c_field{};
  // A flag that chooses what the songs of a WAD or a folder become.
  OutputFormat many = OutputFormat::midi;
  // An option of the FM chip and its bank, which a General MIDI render (-sf2, -gm) has no use for.
  bool fm_only = false;
  // Its line of the usage text ("%u" stands for the default); none for an option that shares the
  // line of the last one before it that has one.
  const char* usage = nullptr;
  // Its entry in the man page's list of options, in roff, after the list's ".TP"; none for an
  // option that shares the entry of the last one before it that has one.
  const char* manual = nullptr;
  PageField page{};
};

inline constexpr OptionSpec option_table[] = {
    {
        .id = OptionId::noow,
        .word = "-noow",
        .usage = "     -noow     : Don't overwrite !",
        .manual = R"man(.B \-noow
Do not overwrite: when anything already exists at
.I midifile
(a file, a directory, even a dangling symbolic link), print that it exists and convert
nothing; an output file that is there is refused before the input is even read.
)man",
    },
    {
        .id = OptionId::nodisp,
        .word = "-nodisp",
        .outputs = for_all | for_check,
        .usage = "     -nodisp   : Display nothing ! (except errors)",
        .manual = R"man(.B \-nodisp
Print nothing but error lines, the warning for a score cut short and the message of
.BR \-noow .
)man",
    },
    {
        .id = OptionId::nocomp,
        .word = "-nocomp",
        .outputs = for_midi,
        .field = option_field(&ConversionOptions::running_status),
        .c_field = BRELVANE_C_OPTION(running_status),
        .usage = "     -nocomp   : Don't compress !",
        .manual = R"man(.B \-nocomp
Do not use running status: write every status byte.
)man",
        .page = {.id = "running-status", .label = "Running status", .group = "midi"},
    },
    {
        .id = OptionId::size,
        .word = "-size",
        .kind = OptionKind::whole_number,
        .outputs = for_midi,
        .rule = NumberRule::leading,
        .zero = ZeroMeans::keeps_default,
        .lowest = 1,
        .highest = max_track_buffer_kb,
        .range_error = "ERROR : Track buffer size must be between %u and %u KB.",
        .field = option_field(&ConversionOptions::track_buffer_kb),
        .c_field = BRELVANE_C_OPTION(track_buffer_kb),
        .usage = "     -size ### : Set the track buffer size to ### (in KB). Default = %u KB",
        .manual = R"man(.BI \-size " kb"
Capacity of every channel track in KB (1024 bytes), from 0 to 4194303; 0 keeps the default
of 64 KB.
A score whose channel needs more fails with
.RB \(lq "Track buffer full" \(rq.
With
.B \-type0
the single track may hold what the 16 channel tracks could hold together, 16 times the
capacity, but no more than 4194303 KB: beyond
.B \-size
262143 it stops growing.
)man",
        .page = {.id = "buffer", .label = "Track buffer in KB", .group = "midi"},
    },
    {
        .id = OptionId::ticks,
        .word = "-t",
        .kind = OptionKind::whole_number,
        .outputs = for_midi,
        .rule = NumberRule::leading,
        .zero = ZeroMeans::keeps_default,
        .lowest = 1,
        .highest = max_ticks_per_quarter,
        .range_error = "ERROR : Ticks per quarter note must be between %u and %u.",
        .field = option_field(&ConversionOptions::ticks_per_quarter),
        .c_field = BRELVANE_C_OPTION(ticks_per_quarter),
        .usage = "     -t ###    : Ticks per quarter note. Default = %u",
        .manual = R"man(.BI \-t " ticks"
MIDI division in ticks per quarter note, from 0 to 32767; 0 keeps the default of 89.
Without
.BR \-rate ,
the tempo does not follow the division, so another value changes the playing speed.
)man",
        .page = {.id = "ticks", .label = "Ticks per quarter note", .group = "midi"},
    },
    {
        .id = OptionId::rate,
        .word = "-rate",
        .kind = OptionKind::whole_number,
        .outputs = for_all | for_check,
        .zero = ZeroMeans::none,
        .lowest = 1,
        .highest = max_tick_rate,
        .range_error = "ERROR : Tick rate must be between %u and %u.",
        .field = option_field(&ConversionOptions::tick_rate),
        .c_field = BRELVANE_C_OPTION(tick_rate),
        .usage = "     -rate ### : Score ticks per second; the tempo follows it. Default = none",
        .manual = R"man(.BI \-rate " ticks_per_second"
The score's tick rate, from 1 to 1000: 140 for standard MUS scores, 70 for the scores of some
games.
The tempo is then set so that one MIDI tick lasts exactly one score tick, rounded to the
nearest microsecond per quarter note, whatever
.B \-t
says; the tempo must fit the 24 bits of the set\-tempo event (at most 16777215 microseconds
per quarter note, so that with the default division of 89,
.B \-rate
1 to 5 are refused for a MIDI output), or the run fails with a line that names the limit.
A render writes no tempo: every rate renders.
For a MIDI input,
.B \-rate
is the tick rate of the MUS score written, 140 by default.
Without
.BR \-rate ,
the tempo is the fixed 631578 microseconds per quarter note, which plays a score about 0.65%
faster than at 140 ticks per second.
)man",
        .page = {.id = "rate",
                 .label = "Score ticks per second",
                 .hint = "The score's own rate; empty: the fixed tempo, and MIDI files become "
                         "scores of the MUS rate.",
                 .group = "timing"},
    },
    {
        .id = OptionId::loop,
        .word = "-loop",
        .outputs = for_midi | for_audio,
        .field = option_field(&ConversionOptions::loop),
        .c_field = BRELVANE_C_OPTION(loop),
        .usage = "     -loop     : Keep the time after the last note (for looping music)",
        .manual = R"man(.B \-loop
Keep the score's full length for music that loops: every note still sounding at the score's
last tick is released there (the original engines cut such notes when a song loops), and
every channel track ends there, so that the music starts again at the right time with no note
hanging.
The title track (with
.B \-type0
the one track) marks the loop for players that honour marker events: a
.B loopStart
marker at tick 0, after the title events (and the track name), and a
.B loopEnd
marker at the score's end, where that track ends too.
)man",
        .page = {.id = "loop", .label = "Keep the full length for looping", .group = "midi"},
    },
    {
        .id = OptionId::type0,
        .word = "-type0",
        .outputs = for_midi,
        .field = option_field(&ConversionOptions::format0),
        .c_field = BRELVANE_C_OPTION(format0),
        .usage = "     -type0    : Write a format 0 file (one track)",
        .manual = R"man(.B \-type0
Write a format\-0 file (one track) for devices and programs that accept only that: the title
events first, then the events of every channel merged in time order; events at the same tick
keep the order of the score.
Do not put format\-0 files in WADs for the original DOS engines: their sound library is
reported to crash on them.
)man",
        .page = {.id = "format0", .label = "Format 0: one track", .group = "midi"},
    },
    {
        .id = OptionId::init,
        .word = "-init",
        .outputs = for_midi,
        .field = option_field(&ConversionOptions::setup_channels),
        .c_field = BRELVANE_C_OPTION(setup_channels),
        .usage =
            "     -init     : Set every channel up first (controllers reset, pitch-bend range 2)",
        .manual = R"man(.B \-init
Set every channel up before its music: each channel track begins, at tick 0, with reset all
controllers and a pitch\-bend range of 2 semitones (the range MUS scores are written for), set
through registered parameter 0 and closed again; in a format\-0 file, every channel's, in the
order the channels first play.
A player or synthesizer then starts each song from the same state, whatever the song before
left in it (bend range, modulation, sustain, expression).
)man",
        .page = {.id = "setup", .label = "Set every channel up first", .group = "midi"},
    },
    {
        .id = OptionId::jobs,
        .word = "-j",
        .kind = OptionKind::whole_number,
        .zero = ZeroMeans::none,
        .lowest = 1,
        .highest = max_jobs,
        .range_error = "ERROR : Worker threads must be between %u and %u.",
        .usage = "     -j ###    : Worker threads for a WAD or a folder. Default = one per core",
        .manual = R"man(.BI \-j " threads"
Worker threads for a WAD or a folder, from 1 to 1024; one per core by default.
)man",
    },
    {
        .id = OptionId::samplerate,
        .word = "-samplerate",
        .kind = OptionKind::whole_number,
        .outputs = for_wav | for_flac,
        .lowest = min_sample_rate,
        .highest = max_sample_rate,
        .range_error = "ERROR : Sample rate must be between %u and %u Hz.",
        .field = option_field(&ConversionOptions::sample_rate),
        .c_field = BRELVANE_C_OPTION(sample_rate),
        .fm_only = true,
        .usage =
            "     -samplerate ###: WAV, FLAC sample rate. Default = %u (49716: the chip's own)",
        .manual = R"man(.BI \-samplerate " hz"
The sample rate of a WAV or FLAC output, from 8000 to 192000 (default 44100); 49716, the chip's
own rate, gives the chip's samples unresampled.
Refused for a VGM output, whose times count 44100 a second, and for an Opus output, which is
48000 Hz.
)man",
        .page = {.id = "sample-rate", .label = "Sample rate in Hz", .group = "sound"},
    },
    {
        .id = OptionId::opl2,
        .word = "-opl2",
        .outputs = for_audio,
        .field = option_field(&ConversionOptions::opl2),
        .c_field = BRELVANE_C_OPTION(opl2),
        .fm_only = true,
        .usage = "     -opl2     : Render on an OPL2 (9 voices) instead of an OPL3 (18, mono)",
        .manual = R"man(.B \-opl2
Render on an OPL2: 9 voices, mono.
The default is an OPL3 as the engines used one unless told otherwise, as two OPL2s: 18 voices,
mono, the OPL2's four waveforms.
)man",
        .page = {.id = "opl2", .label = "An OPL2: 9 voices, not the OPL3's 18", .group = "sound"},
    },
    {
        .id = OptionId::stereo,
        .word = "-stereo",
        .outputs = for_audio,
        .field = option_field(&ConversionOptions::stereo),
        .c_field = BRELVANE_C_OPTION(stereo),
        .fm_only = true,
        .usage = "     -stereo   : Render on an OPL3 in stereo, its own mode (18 voices panned)",
        .manual = R"man(.B \-stereo
Render on an OPL3 in its own mode, as the engines used one with their
.B \-opl3
option: 18 voices, the pan of each channel (left, centre or right), the eight waveforms.
Not with
.BR \-opl2 .
)man",
        .page = {.id = "stereo",
                 .label = "An OPL3 in stereo, its own mode, not as two OPL2s",
                 .group = "sound"},
    },
    {
        .id = OptionId::bank,
        .word = "-bank",
        .kind = OptionKind::path,
        .outputs = for_audio | for_check,
        .fm_only = true,
        .usage = "     -bank FILE: Instruments of a render (a GENMIDI lump, or a WAD holding one)",
        .manual = R"man(.BI \-bank " file"
The instrument bank of a render or a check, for the songs that have none of their own: a WAD
holding a GENMIDI lump, or the lump on its own.
A file that holds no bank, or a damaged one, stops the run with its error.
)man",
        .page = {.id = "bank",
                 .label = "Instrument bank for songs outside a WAD",
                 .hint = "A WAD holding GENMIDI, or a GENMIDI lump. A WAD's songs play with its "
                         "own.",
                 .group = "sound"},
    },
    {
        .id = OptionId::sf2,
        .word = "-sf2",
        .kind = OptionKind::path,
        .outputs = for_samples,
        .usage =
            "     -sf2 FILE : Render through a SoundFont (General MIDI) instead of the FM chip",
        .manual = R"man(.BI \-sf2 " file"
Render as a General MIDI card played the music: the MIDI file that the conversion writes for
the score (a MIDI input made a score first, as the engines did) played through the SoundFont
.I file
(SF2 or SF3) by FluidSynth, in place of the FM chip and its bank, at 44100 Hz (48000 Hz for
Opus), with reverb and chorus; the file ends once the synth is silent after the song (at most
10 seconds).
For WAV, FLAC and Opus outputs; not with
.BR \-opl2 ,
.BR \-stereo ,
.B \-bank
or
.BR \-samplerate .
A file that is missing, damaged or not a SoundFont stops the run with its error before anything
is written; the songs of a WAD or a folder share it, loaded once.
)man",
    },
    {
        .id = OptionId::gm,
        .word = "-gm",
        .outputs = for_samples,
        .usage =
            "     -gm       : As -sf2 with Debian's General MIDI SoundFont (fluid-soundfont-gm)",
        .manual = R"man(.B \-gm
As
.B \-sf2
with the system's General MIDI SoundFont: Debian's fluid\-soundfont\-gm
.RI ( /usr/share/sounds/sf2/FluidR3_GM.sf2 ),
else the one the system chose
.RI ( /usr/share/sounds/sf2/default\-GM.sf2 ,
.IR /usr/share/sounds/sf3/default\-GM.sf3 ).
)man",
    },
    {
        .id = OptionId::wav,
        .word = "-wav",
        .outputs = for_many,
        .many = OutputFormat::wav,
        .usage = "     -wav, -vgm, -flac, -opus, -vgz: A WAD's or a folder's songs as such files",
        .manual = R"man(.BR \-wav ", " \-vgm ", " \-flac ", " \-opus ", " \-vgz
For a WAD or a folder: render every song into a WAV, VGM, FLAC, Opus or gzipped VGM file in
place of a MIDI file, tagged as the songs of an album, with a
.B PLAYLIST.m3u
of them in track order; see
.BR SOUNDTRACKS .
With
.B \-
as the output, what one song goes to standard output as.
)man",
    },
    {
        .id = OptionId::vgm,
        .word = "-vgm",
        .outputs = for_many,
        .many = OutputFormat::vgm,
    },
    {
        .id = OptionId::flac,
        .word = "-flac",
        .outputs = for_many,
        .many = OutputFormat::flac,
    },
    {
        .id = OptionId::opus,
        .word = "-opus",
        .outputs = for_many,
        .many = OutputFormat::opus,
    },
    {
        .id = OptionId::vgz,
        .word = "-vgz",
        .outputs = for_many,
        .many = OutputFormat::vgz,
    },
    {
        .id = OptionId::loops,
        .word = "-loops",
        .kind = OptionKind::whole_number,
        .outputs = for_audio,
        .zero = ZeroMeans::none,
        .lowest = 1,
        .highest = max_loops,
        .range_error = "ERROR : Loops must be between %u and %u.",
        .field = option_field(&ConversionOptions::loops),
        .c_field = BRELVANE_C_OPTION(loops),
        .usage = "     -loops ###: Play the song ### times (1 to 100), then fade (-fade alone: 2)",
        .manual = R"man(.BI \-loops " passes"
Play the song that many times in a row (1 to 100) as the engines loop it, the chip carrying on
from one pass into the next, then fade the next pass out (see
.BR \-fade ).
A WAV file's loop marks the first pass; a VGM file holds the passes and loops over them, with no
fade (its players fade as they loop).
Not with
.BR \-loop .
)man",
        .page = {.id = "loops", .label = "Passes of the song, then a fade", .group = "sound"},
    },
    {
        .id = OptionId::fade,
        .word = "-fade",
        .kind = OptionKind::decimal_number,
        .outputs = for_samples,
        .lowest = 0,
        .highest = max_fade_seconds,
        .range_error = "ERROR : Fade must be between %u and %u seconds.",
        .field = option_field(&ConversionOptions::fade),
        .c_field = BRELVANE_C_OPTION(fade),
        .usage =
            "     -fade ### : Fade over ### seconds (0 to 600) after the loops (-loops alone: %u)",
        .manual = R"man(.BI \-fade " seconds"
The fade after the passes of
.BR \-loops ,
0 to 600 seconds, fractions allowed (counted in whole milliseconds); default 10.
Given alone, it plays 2 passes.
The gain falls as the square of the time left, to digital silence at the file's end.
)man",
        .page = {.id = "fade", .label = "Fade in seconds after the passes", .group = "sound"},
    },
    {
        .id = OptionId::bitrate,
        .word = "-bitrate",
        .kind = OptionKind::whole_number,
        .outputs = for_opus,
        .lowest = min_bitrate,
        .highest = max_bitrate,
        .range_error = "ERROR : Bit rate must be between %u and %u kbit/s.",
        .field = option_field(&ConversionOptions::bitrate),
        .c_field = BRELVANE_C_OPTION(bitrate),
        .usage = "     -bitrate ###: Opus bit rate in kbit/s (6 to 510). Default = %u",
        .manual = R"man(.BI \-bitrate " kbits"
The bit rate of an Opus output, from 6 to 510 kbit/s; default 96, which keeps this music's
spectrum whole (see
.BR SOUNDTRACKS ).
)man",
        .page = {.label = "Opus bit rate in kbit/s"},
    },
    {
        .id = OptionId::replaygain,
        .word = "-replaygain",
        .outputs = for_tagged_gain,
        .usage = "     -replaygain, -noreplaygain: ReplayGain in FLAC and Opus files, or not",
        .manual = R"man(.BR \-replaygain ", " \-noreplaygain
A FLAC or Opus output carries its ReplayGain (the default, which
.B \-replaygain
says again) or not: the track's gain and peak, and for the songs of a WAD or a folder the
album's; an Opus file its output gain and R128 tags.
)man",
    },
    {
        .id = OptionId::noreplaygain,
        .word = "-noreplaygain",
        .outputs = for_tagged_gain,
        .field = option_field(&ConversionOptions::replaygain),
        .c_field = BRELVANE_C_OPTION(replaygain),
        .page = {.label = "ReplayGain in FLAC and Opus files"},
    },
    {
        .id = OptionId::title,
        .word = "-title",
        .kind = OptionKind::text,
        .outputs = for_one,
        .usage = "     -title, -album, -artist TEXT: The tags of one song's sound file",
        .manual = R"man(.BR \-title ", " \-album ", " \-artist
.I text
The tags of one song's sound file (the title otherwise the MIDI file's own name, else the
file's); the songs of a WAD or a folder take theirs from it.
)man",
    },
    {
        .id = OptionId::album,
        .word = "-album",
        .kind = OptionKind::text,
        .outputs = for_one,
    },
    {
        .id = OptionId::artist,
        .word = "-artist",
        .kind = OptionKind::text,
        .outputs = for_one,
    },
    {
        .id = OptionId::check,
        .word = "-check",
        .outputs = for_check,
        .manual = R"man(.B \-check
Check the songs of the paths that follow (scores, MIDI files, WADs, folders) for the original
engines; see
.BR CHECK .
)man",
    },
};

inline constexpr std::size_t option_count = std::size(option_table);

// The table holds each option at the place of its id.
constexpr bool options_in_order() {
  for (std::size_t index = 0; index < option_count; ++index) {
    if (static_cast<std::size_t>(option_table[index].id) != index) return false;
  }
  return true;
}
static_assert(options_in_order(), "option_table holds the options in the order of OptionId");
static_assert(option_count <= 64, "a run's given options are bits of 64");

constexpr const OptionSpec& option_spec(OptionId id) {
  return option_table[static_cast<std::size_t>(id)];
}

// The word of option `id` ("-size").
constexpr const char* option_word(OptionId id) {
  return option_spec(id).word;
}

constexpr std::uint64_t option_bit(OptionId id) {
  return std::uint64_t{1} << static_cast<unsigned>(id);
}

constexpr bool takes_value(const OptionSpec& option) {
  return option.kind != OptionKind::flag;
}

constexpr bool takes_number(const OptionSpec& option) {
  return option.kind == OptionKind::whole_number || option.kind == OptionKind::decimal_number;
}

// The lowest value a front end takes for a number: 0 where 0 keeps the default.
constexpr std::int64_t lowest_taken(const OptionSpec& option) {
  return option.zero == ZeroMeans::keeps_default ? 0 : option.lowest;
}

}  // namespace brelvane
