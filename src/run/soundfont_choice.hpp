// The SoundFont of a General MIDI run (-sf2 FILE, or -gm: the system's own): its bytes read by a
// front end, loaded here once for every song of the run, or refused with its error before
// anything is written.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "run/report.hpp"
#include "run/settings.hpp"

namespace brelvane {

// Loads `bytes`, the file the report names `label`, as the run's SoundFont into `source`; the
// bytes may be let go afterwards.  False, with its error said, for a file that is not a
// SoundFont, is damaged or cannot be loaded.
bool read_soundfont_source(Report& report, std::string_view label,
                           std::span<const std::uint8_t> bytes, SoundFontSource& source);

// -gm, and no SoundFont at any of the places it looks (`first` the first of them).
void say_no_default_soundfont(Report& report, std::string_view first);

// Says why the options do not suit a General MIDI render of `job`'s outputs (`samples`: the
// job makes WAV, FLAC or Opus files), and true, when they do not.
bool refuse_general_midi(Report& report, bool samples, const RunSettings& settings);

}  // namespace brelvane
