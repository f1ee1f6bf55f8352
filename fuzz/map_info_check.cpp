/*
 * Runs the library's text-lump readers on one input and tests what they return against rules that
 * hold for any bytes. `check_map_info` gives the same lump to both map readers through
 * `check_maps`, whatever format it was meant for, then tests the GAMEINFO title. `check_maps` goes
 * from single names and titles to the whole list, and last writes the maps out with `written_back`
 * and reads them again.
 */
#include "map_info_check.hpp"

#include <set>
#include <vector>

#include "common/utf8.hpp"
#include "wad/map_info.hpp"

namespace brelvane::fuzz {

namespace {

// Bytes from 0x80 up fail whether char is signed (below '!') or unsigned (above '~').
bool is_name(const std::string& name) {
  if (name.empty() || name.size() > 8) return false;
  for (const char c : name) {
    if (c < '!' || c > '~' || (c >= 'a' && c <= 'z')) return false;
  }
  return true;
}

// Counts inside longer words too ("UMAPINFO" gives one), which makes it an upper bound. Setting
// bit 0x20 folds case, and `i + 3 <= size` avoids the wrap that `size - 3` would have on shorter
// input.
std::size_t times_map_appears(std::span<const std::uint8_t> lump) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 3 <= lump.size(); ++i) {
    if ((lump[i] | 0x20) == 'm' && (lump[i + 1] | 0x20) == 'a' && (lump[i + 2] | 0x20) == 'p') {
      ++count;
    }
  }
  return count;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// Order counts: the same maps in another order are a difference.
bool same(const std::vector<MapInfo>& a, const std::vector<MapInfo>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].map != b[i].map || a[i].title != b[i].title || a[i].music != b[i].music) {
      return false;
    }
  }
  return true;
}

// The maps as a lump of either format.
std::string written_back(const std::vector<MapInfo>& maps, bool umapinfo) {
  // The title is a `levelname` line inside the braces for UMAPINFO but stands before the brace for
  // MAPINFO, as in: map "MAP01" "Entry" {. Empty titles and music are left out, and must read back
  // as empty.
  std::string lump;
  for (const MapInfo& map : maps) {
    lump += umapinfo ? "MAP " + quoted(map.map) + " {\n" : "map " + quoted(map.map) + " ";
    if (!map.title.empty()) {
      lump += umapinfo ? "  levelname = " + quoted(map.title) + "\n" : quoted(map.title) + " ";
    }
    lump += umapinfo ? "" : "{\n";
    if (!map.music.empty()) lump += "  music = " + quoted(map.music) + "\n";
    lump += "}\n";
  }
  return lump;
}

// A view only: `text` must outlive it.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string check_maps(std::span<const std::uint8_t> lump, bool umapinfo,
                       MapInfoCheckFigures& figures) {
  const auto read = [umapinfo](std::span<const std::uint8_t> bytes) {
    return umapinfo ? read_umapinfo(bytes) : read_mapinfo(bytes);
  };
  const std::string reader = umapinfo ? "UMAPINFO: " : "MAPINFO: ";
  const std::vector<MapInfo> maps = read(lump);
  std::set<std::string> names;
  for (const MapInfo& map : maps) {
    if (!is_name(map.map)) return reader + "a map named \"" + map.map + "\"";
    if (!names.insert(map.map).second) return reader + "the map " + map.map + " twice";
    if (!map.music.empty() && (!is_name(map.music) || map.music.front() == '$')) {
      return reader + "the music \"" + map.music + "\" of " + map.map;
    }
    // A title that cleaning leaves unchanged is clean already.
    if (clean_text(map.title) != map.title) return reader + "the title of " + map.map + " unclean";
    figures.titles += map.title.empty() ? 0u : 1u;
    figures.music += map.music.empty() ? 0u : 1u;
  }
  figures.maps += maps.size();
  if (maps.size() > times_map_appears(lump)) return reader + "more maps than the word map";
  if (!same(read(lump), maps)) return reader + "another reading gives other maps";
  const std::string again = written_back(maps, umapinfo);
  if (!same(read(bytes_of(again)), maps)) {
    return reader + "the maps written back read as others:\n" + again;
  }
  return {};
}

}  // namespace

// `figures` is added to, not reset, so one object can total many inputs.
std::string check_map_info(std::span<const std::uint8_t> lump, MapInfoCheckFigures& figures) {
  for (const bool umapinfo : {true, false}) {
    std::string failure = check_maps(lump, umapinfo, figures);
    if (!failure.empty()) return failure;
  }
  const std::string title = read_gameinfo_title(lump);
  if (clean_text(title) != title) return "GAMEINFO: the title is unclean";
  return {};
}

}  // namespace brelvane::fuzz
