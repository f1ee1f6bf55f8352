// What the check of a song (check_song, check_wad) must satisfy whatever its input: run by the
// score, MIDI and WAD fuzz targets on every input and by their corpus replays.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "brelvane/brelvane.hpp"

namespace brelvane::fuzz {

// Checks `song` (any bytes) and holds the check to its rules; "" when they hold, else the first
// that failed:
// - an input of neither kind is refused with the score conversion's status;
// - it says Ok exactly when the song converts (a score by convert_mus with the largest track
//   buffer, a MIDI file by convert_midi), and then its length is the conversion's;
// - the findings come in the order of their kinds; a song that cannot be played has no other
//   finding but a format 0 before it; each kind's figures fit it (voices above the chip's 9 or
//   18, the OPL3's only with the OPL2's; values above 127);
// - it plays as written exactly when no finding matters; the same check twice is the same.
std::string check_song_check(std::span<const std::uint8_t> song, const ConversionOptions& options);

// The same for every song of a WAD, and check_wad's status is list_wad_music's, with as many
// songs as it lists music lumps.
std::string check_wad_check(std::span<const std::uint8_t> wad, const ConversionOptions& options);

}  // namespace brelvane::fuzz
