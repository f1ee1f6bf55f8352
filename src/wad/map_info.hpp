// The text lumps in which a WAD describes its maps, read for what a soundtrack needs: each map's
// name, the level's name and the music it plays; and the WAD's own title.
//
// UMAPINFO (the format shared by many engines): blocks of a map's fields,
//   MAP MAP01 { levelname = "Entryway"  music = "D_RUNNIN"  next = "MAP02" ... }
// each field `key = value` with values separated by commas (numbers, words, "strings").
//
// MAPINFO and ZMAPINFO (the Hexen engine's form and its successors'): a map is
//   map MAP01 "Entryway"           (or `map MAP01 lookup HUSTR_1`: the name is in a language
//                                   lump, and is not known here; Hexen's `map 1` is MAP01)
// followed either by a block { music = "D_RUNNIN" ... } or, in the older form, by lines of
// properties up to the next definition (`music D_RUNNIN`).  Other definitions (cluster,
// episode, defaultmap, gameinfo, ...) and their blocks are passed over.
//
// GAMEINFO: lines `KEY = value`; STARTUPTITLE = "..." is the title of what the WAD holds.
//
// All three: comments run from // to the end of the line or between /* and */ (and, in MAPINFO,
// from ; to the end of the line); strings are in double quotes, a backslash taking the next byte
// as it is; words, keys and map names are read without regard to case.  The readers take any
// bytes: what they cannot read as the format they pass over, and they never fail.  A map
// defined twice keeps the fields of its last definition that gives them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brelvane {

struct MapInfo {
  std::string map{};    // upper case: "E1M1", "MAP01", or a name of the WAD's own
  std::string title{};  // the level's name, cleaned (common/utf8.hpp); empty when not given
  std::string music{};  // the music lump's name, upper case, at most 8 bytes; empty when not given
};

// The maps in the order of their first definition; every name once.
std::vector<MapInfo> read_umapinfo(std::span<const std::uint8_t> lump);
std::vector<MapInfo> read_mapinfo(std::span<const std::uint8_t> lump);

// GAMEINFO's STARTUPTITLE, cleaned; empty when there is none.
std::string read_gameinfo_title(std::span<const std::uint8_t> lump);

// The music a map plays where no lump says otherwise: D_ and the map's name for the maps of the
// episodes (E1M1 plays D_E1M1), and for MAP01 to MAP32 the second game's own list (MAP01
// D_RUNNIN, MAP02 D_STALKS, ...); empty for any other map.
std::string default_map_music(std::string_view map);

// Where a map comes in a soundtrack's order: the episodes' maps first, by episode and map
// (E1M1, ..., E1M9, E2M1, ...), then MAPnn by number, then any other name, in byte order.
bool map_comes_before(std::string_view a, std::string_view b);

}  // namespace brelvane
