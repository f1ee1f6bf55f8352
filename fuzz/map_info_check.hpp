// What the readers of a WAD's text lumps (UMAPINFO, MAPINFO, GAMEINFO: wad/map_info.hpp) must
// satisfy, whatever their input: checked by the map-info fuzz target on every input it runs and
// by the replay of its corpus in the test suite.  The input is the lump, given to all three.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace brelvane::fuzz {

struct MapInfoCheckFigures {
  std::size_t maps = 0;    // read by both readers
  std::size_t titles = 0;  // of them, with a level's name
  std::size_t music = 0;   // of them, with music
};

// Reads `lump`; returns an empty text when every check holds, else the first one that failed.
// The checks, for each reader:
// - every map read has a name of 1 to 8 bytes from '!' to '~', none in lower case, and no two
//   the same; its music is empty or such a name that does not begin with '$'; its title is
//   clean text (valid UTF-8 on one line, as common/utf8.hpp's clean_text leaves it);
// - there are no more maps than times the word "map" appears in the input (in any case);
// - reading again gives the same maps;
// - the maps written back as a lump of the reader's format (every name and text in quotes,
//   with backslashes before quotes and backslashes) read back as the same maps;
// and GAMEINFO's title is clean text.
std::string check_map_info(std::span<const std::uint8_t> lump, MapInfoCheckFigures& figures);

}  // namespace brelvane::fuzz
