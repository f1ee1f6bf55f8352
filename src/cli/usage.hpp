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

// The usage text around the options' lines, which the option table holds.
inline constexpr const char* usage_before_options[] = {
    "",
    "Syntax : BRELVANE musfile midifile [options]",
    "   Options are :",
};
inline constexpr const char* usage_after_options[] = {
    "   Also : BRELVANE wadfile|musicdir outdir, midifile musfile, wadfile newfile.wad,",
    "          musfile|midifile song.wav|.flac|.opus|.vgm|.vgz (as an FM card plays it),",
    "          -check path... [-rate ###] [-bank FILE] (what the original engines would do)",
};

inline constexpr const char* version_line = "brelvane %s\n";
inline constexpr const char* option_needs_value = "ERROR : Option %s needs a value.\n";
inline constexpr const char* not_a_number = "ERROR : Option %s takes a whole number, not \"%s\".\n";
inline constexpr const char* not_a_decimal =
    "ERROR : Option %s takes a number (such as 2.5), not \"%s\".\n";
// Two options that each choose what a WAD's or a folder's songs become.
inline constexpr const char* outputs_conflict = "ERROR : Options %s and %s cannot both be given.\n";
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
