// The WAD's text lumps: UMAPINFO, MAPINFO in both its forms (and Hexen's numbers), GAMEINFO's
// title, what the lumps' syntax allows (comments, escapes, case, values in lists), what the
// readers pass over, and the games' own music and order of maps.
#include "wad/map_info.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace brelvane::test {
namespace {

// Each test hands a lump's text to a reader as raw bytes and compares the maps that come back, in
// order, by name, title and music; an empty string stands for a title or music the reader did not
// take. The view made here owns nothing, so the text must outlive it, as the string literals in
// these tests do.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Expected {
  std::string map, title, music;
};

// The sizes are asserted first: a mismatch leaves this helper before the loop can index past the
// shorter list.
void expect_maps(const std::vector<MapInfo>& maps, const std::vector<Expected>& expected) {
  ASSERT_EQ(maps.size(), expected.size());
  for (std::size_t i = 0; i < maps.size(); ++i) {
    EXPECT_EQ(maps[i].map, expected[i].map);
    EXPECT_EQ(maps[i].title, expected[i].title) << maps[i].map;
    EXPECT_EQ(maps[i].music, expected[i].music) << maps[i].map;
  }
}

TEST(Umapinfo, MapsWithTheirNamesAndMusic) {
  // The raw string ends inside "caf and resumes after the byte 0xE9, because a raw literal cannot
  // hold an escape. The reader sees one quoted string with a byte that is not valid UTF-8.
  const std::string_view lump = R"(// A comment
MAP MAP01
{
   levelname = "Entry \"Hall\""
   label = "E1"
   music = "d_runnin"
   next = "MAP02"
   intertext = "First line",
               "second line"
   bossaction = Fatso, 23, 666
}
/* a comment
   over lines */
map e1m1 { LevelName = "Hangar"  Music = "D_E1M1" episode = "M_EPI1", "Knee-Deep", "K" }
MAP MAP02 { levelname = "No music"  sky1 = "SKY1", 0 }
MAP MAP01 { music = "D_STALKS" }
MAP MAP03 { levelname = "caf)"
                                "\xE9"
                                R"(" music = "$MUSIC_X" }
MAP
MAP03 { music = "TOOLONGNAME" }
MAP {  levelname = "no map" }
MAP MAP04 levelname = "not a block"
)";
  // The second MAP01 block changes the music to D_STALKS but keeps the title and the first place
  // in the list. MAP03 has no music because neither "$MUSIC_X" nor the 11 characters of
  // TOOLONGNAME is accepted. The block without a map name and the MAP04 without a block give no
  // entry.
  expect_maps(read_umapinfo(bytes(lump)), {{"MAP01", "Entry \"Hall\"", "D_STALKS"},
                                           {"E1M1", "Hangar", "D_E1M1"},
                                           {"MAP02", "No music", ""},
                                           {"MAP03", "caf\xEF\xBF\xBD", ""}});
}

TEST(Mapinfo, TheOlderFormItsBlocksAndHexensNumbers) {
  const std::string_view lump = R"(; Hexen's comments
map 1 "WINNOWING HALL"
warptrans 1
next 2
music WINNOWR
cdtrack 13

map 2 "SEVEN PORTALS" ; and a comment
sky1 SKY2 0
cluster 1
music should_not ; a cluster's music: the map's properties have ended

clusterdef 1
music CLUSTERM

map MAP03 lookup HUSTR_3
{
  next = "MAP04"
  music = "D_COUNTD"
  intermission { music = "inner" }
}
map MAP04 "New form" { levelname = "Eternity's" music = D_BETWEE }
defaultmap { music = "D_DEFLT" }
gameinfo { titlemusic = "D_DM2TTL" }
map MAP30 lookup "HUSTR_30"
{
  music = "$MUSIC_OPENIN"
}
)";
  // A bare number becomes a map name, 1 giving MAP01. Titles given by lookup stay empty, a
  // levelname in the block replaces the title in the heading, and the music of the nested
  // intermission block does not replace D_COUNTD. The clusterdef, defaultmap and gameinfo sections
  // add no maps.
  expect_maps(read_mapinfo(bytes(lump)), {{"MAP01", "WINNOWING HALL", "WINNOWR"},
                                          {"MAP02", "SEVEN PORTALS", ""},
                                          {"MAP03", "", "D_COUNTD"},
                                          {"MAP04", "Eternity's", "D_BETWEE"},
                                          {"MAP30", "", ""}});
}

TEST(Gameinfo, StartupTitle) {
  // Spaces at the ends are dropped and a run of them inside becomes one.
  EXPECT_EQ(read_gameinfo_title(bytes("IWAD = \"doom2.wad\"\nStartupTitle = \"  My  Mod \"\n")),
            "My Mod");
  EXPECT_EQ(read_gameinfo_title(bytes("STARTUPTITLE \"no equals\"")), "");
  EXPECT_EQ(read_gameinfo_title(bytes("")), "");
}

TEST(MapInfo, AnyBytesReadWithoutFailing) {
  const std::string_view odd[] = {"",   "\"",   "MAP",  "MAP MAP01 {",      "map map01 \"unclosed",
                                  "/*", "{{{{", "}}}}", "map 999999 \"x\"", "\\"};
  // The first loop asks only that the readers return and never give a map without a name; how many
  // maps they find is left open.
  for (const std::string_view text : odd) {
    for (const MapInfo& map : read_umapinfo(bytes(text))) EXPECT_FALSE(map.map.empty());
    for (const MapInfo& map : read_mapinfo(bytes(text))) EXPECT_FALSE(map.map.empty());
  }
  // Text that ends too early still counts: an unclosed string runs to the end of the lump, and an
  // unclosed block keeps its map.
  expect_maps(read_mapinfo(bytes("map map01 \"unclosed")), {{"MAP01", "unclosed", ""}});
  expect_maps(read_umapinfo(bytes("MAP MAP01 {")), {{"MAP01", "", ""}});
}

TEST(MapInfo, TheGamesOwnMusicAndOrderOfMaps) {
  EXPECT_EQ(default_map_music("E1M1"), "D_E1M1");
  EXPECT_EQ(default_map_music("E4M9"), "D_E4M9");
  EXPECT_EQ(default_map_music("MAP01"), "D_RUNNIN");
  // MAP15 shows that the names come from a table and cannot be built from the number; MAP32 is the
  // last map with music, and MAP33 gives an empty name.
  EXPECT_EQ(default_map_music("MAP15"), "D_RUNNI2");
  EXPECT_EQ(default_map_music("MAP32"), "D_ULTIMA");
  EXPECT_EQ(default_map_music("MAP33"), "");
  EXPECT_EQ(default_map_music("START"), "");

  std::vector<std::string> maps = {"MAP10", "START", "E2M1",  "MAP02",
                                   "E1M10", "E1M9",  "MAP1A", "E1M1"};
  std::sort(maps.begin(), maps.end(), map_comes_before);
  // E1M9 before E1M10 shows that numbers are compared by value: as plain text, E1M10 would come
  // first.
  EXPECT_EQ(maps, (std::vector<std::string>{"E1M1", "E1M9", "E1M10", "E2M1", "MAP02", "MAP10",
                                            "MAP1A", "START"}));
}

}  // namespace
}  // namespace brelvane::test
