// A WAD's soundtrack: titles from UMAPINFO, MAPINFO, the MIDI file's name or the lump's name;
// track order by map then by name; the album from GAMEINFO or the file's name.  And freedoom2's.
#include "convert/soundtrack.hpp"

#include <gtest/gtest.h>

#include "convert/wad_music.hpp"
#include "support/game_data.hpp"
#include "support/midi_builder.hpp"
#include "support/mus_builder.hpp"
#include "support/wad_builder.hpp"
#include "wad/map_info.hpp"

namespace brelvane::test {
namespace {

// The smallest score used here: one note held for 70 ticks. A MUS score gives no song name, so a
// lump made of it can take its title only from a level name or from the lump itself.
std::vector<std::uint8_t> score() {
  MusBuilder score;
  score.play(0, 60, 100).delay(70).release(0, 60).end();
  return score.build();
}

// Meta event 0x03 is MIDI's track name, and the title of the song is read from it. The name goes
// in byte for byte, control bytes and outer spaces included, so that the cleaning of titles can be
// tested.
std::vector<std::uint8_t> named_midi(const std::string& name) {
  MidiTrackBuilder track;
  track.meta(0, 0x03, MidiBytes(name.begin(), name.end())).on(0, 0, 60, 100).off(96, 0, 60).end();
  MidiBuilder file;
  return file.track(track).build();
}

// The directory is checked with EXPECT because the ASSERT macros return without a value, which a
// function that returns a Soundtrack cannot do.
Soundtrack soundtrack_of_wad(const std::vector<std::uint8_t>& wad, std::string_view name) {
  WadDirectory directory;
  EXPECT_TRUE(read_wad_directory(wad, directory).ok());
  const std::vector<WadMusic> music = music_of(wad, directory);
  return soundtrack_of(wad, directory, music, name);
}

struct Track {
  std::string lump, title, map;
};

// A track's song is an index into the list music_of gives, so the list is made again from the same
// bytes to turn it into a lump name. The sizes are asserted first, as the loop indexes both lists
// by the same i.
void expect_tracks(const std::vector<std::uint8_t>& wad, const Soundtrack& soundtrack,
                   const std::vector<Track>& expected) {
  WadDirectory directory;
  ASSERT_TRUE(read_wad_directory(wad, directory).ok());
  const std::vector<WadMusic> music = music_of(wad, directory);
  ASSERT_EQ(soundtrack.tracks.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const SoundtrackTrack& track = soundtrack.tracks[i];
    EXPECT_EQ(track.track, i + 1);
    EXPECT_EQ(music[track.song].name, expected[i].lump) << i;
    EXPECT_EQ(track.title, expected[i].title) << i;
    EXPECT_EQ(track.map, expected[i].map) << i;
  }
}

TEST(Soundtrack, TitlesAndOrderFromTheWadsLumps) {
  const std::vector<std::uint8_t> mus = score();
  WadBuilder wad;
  // The numbers at the ends of these lines count every lump, while a track's song counts music
  // lumps only: UMAPINFO and MAPINFO take numbers 3 and 4 here but no song index.
  wad.lump("D_ZEBRA", mus)                      // 0: no map plays it
      .lump("D_STALKS", named_midi("Stalker"))  // 1: MAP02 by the games' list
      .lump("D_RUNNIN", mus)                    // 2: replaced by the later one
      .lump("UMAPINFO", bytes_of("MAP MAP01 { levelname = \"Entryway\" }\n"
                                 "MAP E1M1 { music = \"D_OTHER\" }\n"))
      .lump("MAPINFO", bytes_of("map MAP01 \"Ignored: UMAPINFO names it\"\n"
                                "map MAP02 \"Underhalls\"\n"
                                "map SECRET \"Secret\" { music = \"D_ALPHA\" }\n"))
      .lump("D_OTHER", named_midi(" Other\x01song "))  // 5: E1M1's, by UMAPINFO
      .lump("D_RUNNIN", mus)                           // 6: MAP01's
      .lump("D_ALPHA", mus)                            // 7: SECRET's
      .lump("D_ALONE", named_midi("Alone"))            // 8: no map
      .lump("GAMEINFO", bytes_of("STARTUPTITLE = \"The Mod\"\n"));
  const std::vector<std::uint8_t> bytes = wad.build();
  const Soundtrack soundtrack = soundtrack_of_wad(bytes, "mod");
  EXPECT_EQ(soundtrack.album, "The Mod");
  // E1M1 has no levelname, so its title is the MIDI name with the control byte made a space and
  // the ends trimmed. MAP02's level name wins over the MIDI name "Stalker". The three tracks
  // without a map come last, sorted by name.
  expect_tracks(bytes, soundtrack,
                {{"D_OTHER", "Other song", "E1M1"},
                 {"D_RUNNIN", "Entryway", "MAP01"},
                 {"D_STALKS", "Underhalls", "MAP02"},
                 {"D_ALPHA", "Secret", "SECRET"},
                 {"D_ALONE", "Alone", ""},
                 {"D_RUNNIN", "D_RUNNIN", ""},
                 {"D_ZEBRA", "D_ZEBRA", ""}});
  // Among the music lumps the order is D_ZEBRA 0, D_STALKS 1, the first D_RUNNIN 2, D_OTHER 3 and
  // the second D_RUNNIN 4.
  EXPECT_EQ(soundtrack.tracks[1].song, 4u);  // the last D_RUNNIN plays MAP01
}

TEST(Soundtrack, AlbumFromTheFileNameAndATitleOfItsOwn) {
  WadBuilder wad;
  wad.lump("D_E1M2", score());
  const std::vector<std::uint8_t> bytes = wad.build();
  // Without a GAMEINFO lump the album is the name passed in, cleaned like a title: the tab becomes
  // a space and the outer spaces go.
  const Soundtrack soundtrack = soundtrack_of_wad(bytes, " my\twad ");
  EXPECT_EQ(soundtrack.album, "my wad");
  expect_tracks(bytes, soundtrack, {{"D_E1M2", "D_E1M2", "E1M2"}});
  EXPECT_EQ(midi_song_name(named_midi("Theme")), "Theme");
  EXPECT_EQ(midi_song_name(score()), "");
  // A track name that is present but empty counts as no name, so the fallback is used.
  EXPECT_EQ(song_title_of(named_midi(""), "file"), "file");
  EXPECT_EQ(song_title_of(named_midi("Named"), "file"), "Named");
}

// freedoom2.wad names no level in MAPINFO: its maps play the second game's list in map order,
// then the title, intermission and text screens' music by name.
TEST(Soundtrack, Freedoom2InMapOrder) {
  const std::vector<std::uint8_t> wad = load_game_wad("freedoom2.wad");
  if (wad.empty()) GTEST_SKIP() << "freedoom2.wad is not installed";
  const Soundtrack soundtrack = soundtrack_of_wad(wad, "freedoom2");
  EXPECT_EQ(soundtrack.album, "freedoom2");
  WadDirectory directory;
  ASSERT_TRUE(read_wad_directory(wad, directory).ok());
  const std::vector<WadMusic> music = music_of(wad, directory);
  // 32 maps and the three screens checked at the end.
  ASSERT_EQ(soundtrack.tracks.size(), 35u);
  for (std::size_t i = 0; i < 32; ++i) {
    // Map numbers have two digits: i = 8 gives MAP09 and i = 9 gives MAP10.
    const std::string map = std::string(i < 9 ? "MAP0" : "MAP") + std::to_string(i + 1);
    EXPECT_EQ(soundtrack.tracks[i].map, map);
    EXPECT_EQ(music[soundtrack.tracks[i].song].name, default_map_music(map));
    EXPECT_FALSE(soundtrack.tracks[i].title.empty());
  }
  EXPECT_EQ(music[soundtrack.tracks[32].song].name, "D_DM2INT");
  EXPECT_EQ(music[soundtrack.tracks[33].song].name, "D_DM2TTL");
  EXPECT_EQ(music[soundtrack.tracks[34].song].name, "D_READ_M");
}

}  // namespace
}  // namespace brelvane::test
