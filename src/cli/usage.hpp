// The texts the program prints of its own, beside the report of a run: the banner, the usage
// text, its version, and what is wrong with the arguments themselves.
#pragma once

#include <string_view>

#include "brelvane/brelvane.hpp"

namespace brelvane::usage {

inline constexpr std::string_view banner_rule =
    "===============================================================================";
inline constexpr const char* banner_lines[] = {
    "    Brelvane " BRELVANE_VERSION " : MUS score to Standard MIDI File converter",
    "    MUS scores to MIDI files and back, one file, a WAD or a folder at a time",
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
    {"     -init     : Set every channel up first (controllers reset, pitch-bend range 2)"},
    {"     -j ###    : Worker threads for a WAD or a folder. Default = one per core"},
    {"     -samplerate ### : WAV sample rate. Default = %u (49716: the chip's own)", true,
     default_options.sample_rate},
    {"     -opl2     : Render on an OPL2 (9 voices) instead of an OPL3 (18)"},
    {"     -bank FILE: Instruments of a render (a GENMIDI lump, or a WAD holding one)"},
    {"     -wav, -vgm: A WAD's or a folder's songs as WAV or VGM files"},
    {"   Also : BRELVANE wadfile|musicdir outdir, midifile musfile, wadfile newfile.wad,"},
    {"          musfile|midifile song.wav|song.vgm (the music as an FM sound card played it),"},
    {"          -check path... [-rate ###] [-bank FILE] (what the original engines would do)"},
};

inline constexpr const char* version_line = "brelvane %s\n";
inline constexpr const char* option_needs_value = "ERROR : Option %s needs a value.\n";
inline constexpr const char* not_a_number = "ERROR : Option %s takes a whole number, not \"%s\".\n";
inline constexpr const char* jobs_range = "ERROR : Worker threads must be between 1 and %u.\n";
inline constexpr const char* wav_and_vgm = "ERROR : Options -wav and -vgm cannot both be given.\n";
// Where a render finds its instruments when -bank gives none and a WAD has none of its own: the
// GENMIDI of the Freedoom WADs, where Debian's freedoom and freedm packages put them.
inline constexpr const char* default_bank_wads[] = {
    "/usr/share/games/doom/freedoom2.wad",
    "/usr/share/games/doom/freedoom1.wad",
    "/usr/share/games/doom/freedm.wad",
};
// Where a General MIDI render finds its SoundFont when none is given: Debian's
// fluid-soundfont-gm, then whichever packaged General MIDI SoundFont the system chose
// (every such package, FluidR3 Mono, MuseScore General, TimGM6mb, ..., offers itself as
// default-GM.sf2 or default-GM.sf3 through update-alternatives).
inline constexpr const char* default_soundfonts[] = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf3/default-GM.sf3",
};
// The progress line, shown on a terminal while a folder is converted, and what wipes it.
inline constexpr const char* progress = "\r%zu of %zu...";
inline constexpr const char* clear_progress = "\r\033[K";
// The share of a render done, shown on a terminal after "Rendering..." while it renders (four
// characters, the cursor put back before them), and what wipes it.
inline constexpr const char* render_progress = "%3u%%\b\b\b\b";
inline constexpr const char* clear_render_progress = "\033[K";

}  // namespace brelvane::usage
