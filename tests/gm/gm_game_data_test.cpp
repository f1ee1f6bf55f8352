// General MIDI renders of real songs, which no test composed: music of the WADs of Debian's
// freedoom and freedm packages, converted as the engines played it (the MIDI file of the
// conversion) and played through the installed General MIDI SoundFont (fluid-soundfont-gm in
// CI).  The same bytes on every run and on any number of threads at once, and close to what the
// `fluidsynth` program makes of the same file.  Without the game data, the SoundFont or the
// program the tests are skipped, or fail when BRELVANE_REQUIRE_GAME_DATA and
// BRELVANE_REQUIRE_FLUIDSYNTH are set (as in CI).
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "brelvane/brelvane.hpp"
#include "support/game_data.hpp"
#include "support/general_midi.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// FNV-1a, 64 bits, of the samples.
std::uint64_t fnv1a(const std::vector<std::int16_t>& samples) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (const std::int16_t sample : samples) {
    const auto bits = static_cast<std::uint16_t>(sample);
    hash = (hash ^ (bits & 0xFF)) * 0x100000001B3u;
    hash = (hash ^ (bits >> 8)) * 0x100000001B3u;
  }
  return hash;
}

// The MIDI files the conversion writes for the first `count` songs of `wad` (all when 0).
std::vector<Bytes> midi_files(const Bytes& wad, std::size_t count = 0) {
  std::vector<Bytes> files;
  const WadListing listing = list_wad_music(wad);
  for (const WadMusic& lump : listing.music) {
    if (count != 0 && files.size() == count) break;
    const ConversionResult midi = convert_wad_music(wad, lump);
    EXPECT_TRUE(midi.ok()) << lump.name;
    files.push_back(midi.bytes);
  }
  return files;
}

Bytes song_of(const Bytes& wad, const std::string& name) {
  const WadListing listing = list_wad_music(wad);
  for (const WadMusic& lump : listing.music) {
    if (lump.name == name) return convert_wad_music(wad, lump).bytes;
  }
  ADD_FAILURE() << "no " << name;
  return {};
}

TEST(GmGameData, SongsRenderToTheSameBytesOnEveryRunAndEveryThread) {
  const Bytes wad = load_game_wad("freedoom2.wad");
  const std::shared_ptr<const SoundFont> soundfont = installed_soundfont();
  if (wad.empty() || soundfont == nullptr) GTEST_SKIP() << "no game data or no SoundFont";
  const std::vector<Bytes> songs = midi_files(wad, 6);
  std::vector<std::uint64_t> alone;
  for (const Bytes& song : songs) {
    ConversionResult result;
    alone.push_back(fnv1a(render_gm(song, soundfont, result)));
    EXPECT_GT(result.notes_played, 100u);
  }
  // Every song at once, each on a thread of its own, twice over, with the one SoundFont.
  std::vector<std::uint64_t> together(2 * songs.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < together.size(); ++i) {
    threads.emplace_back([&, i] {
      ConversionResult result;
      together[i] = fnv1a(render_gm(songs[i % songs.size()], soundfont, result, {}, 1000 + i));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < together.size(); ++i) {
    EXPECT_EQ(together[i], alone[i % songs.size()]) << "song " << i % songs.size();
  }
}

struct ProgramCase {
  const char* wad;
  const char* song;
  // A note still sounds at the song's end: the renderer releases it there, as the FM renders
  // do, where the program plays it until it has died away.
  bool held_at_end;
};

TEST(GmGameData, SongsSoundAsTheFluidsynthProgramPlaysThem) {
  // The program starts each event at the edge of one of its periods from a clock of
  // milliseconds (up to half a MIDI tick early, here 3.5 ms, or a period late), where the
  // renderer starts it at the first block from its frame: the samples differ wherever an event
  // falls elsewhere, but not what is heard.  Over 100 ms (aligned at the program's first
  // period), the levels of the two renders, measured on these songs: at most 0.13 dB apart at
  // the median and 1.5 dB at the 99th percentile.
  const std::filesystem::path soundfont = installed_soundfont_path();
  if (soundfont.empty() || fluidsynth_program().empty()) {
    GTEST_SKIP() << "the fluidsynth program or a General MIDI SoundFont is missing";
  }
  const ProgramCase cases[] = {
      {"freedoom2.wad", "D_RUNNIN", false},
      {"freedoom1.wad", "D_E1M1", true},
      {"freedm.wad", "D_DM2TTL", false},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(std::string(c.wad) + " " + c.song);
    const Bytes wad = load_game_wad(c.wad);
    if (wad.empty()) continue;
    const Bytes midi = song_of(wad, c.song);
    ConversionResult result;
    const std::vector<std::int16_t> ours = render_gm(midi, installed_soundfont(), result);
    const std::vector<std::int16_t> theirs = fluidsynth_render(with_channel_setup(midi), soundfont);
    ASSERT_FALSE(ours.empty());
    ASSERT_FALSE(theirs.empty());
    const Closeness close = closeness(ours, theirs, 64);
    EXPECT_LT(close.median_level_db, 0.2);
    EXPECT_LT(close.p99_level_db, 2.0);
    // The program renders 2 s more after its last voice has ended; ours ends when the last
    // voice and its echoes have.  Beyond that, within a period early and three late (measured:
    // 8 frames early to 56 late).
    const auto extra = static_cast<long>(theirs.size() / 2) - static_cast<long>(ours.size() / 2) -
                       2 * static_cast<long>(gm_sample_rate);
    if (c.held_at_end) {
      EXPECT_GT(extra, 192);
    } else {
      EXPECT_GE(extra, -64);
      EXPECT_LE(extra, 192);
    }
  }
}

}  // namespace
}  // namespace brelvane::test
