// Real WADs that no test composed: those of Debian's freedoom and freedm packages.  Their music
// is listed and copied out, and checked against their directories read here in a few lines.
// When a WAD is missing the test is skipped, or fails when BRELVANE_REQUIRE_GAME_DATA=1 (as in
// CI).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "support/game_data.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t le32(const Bytes& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{bytes.at(at + i)} << (8 * i);
  return value;
}

bool begins_with(const Bytes& wad, std::size_t offset, std::size_t size, const std::string& tag) {
  return size >= tag.size() &&
         std::equal(tag.begin(), tag.end(), wad.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The music lumps of a WAD by its own directory: entry index and name.
std::vector<std::pair<std::uint32_t, std::string>> music_entries(const Bytes& wad) {
  std::vector<std::pair<std::uint32_t, std::string>> music;
  const std::uint32_t count = le32(wad, 4);
  const std::uint32_t directory = le32(wad, 8);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = directory + 16 * std::size_t{i};
    const std::uint32_t offset = le32(wad, entry);
    const std::uint32_t size = le32(wad, entry + 4);
    if (begins_with(wad, offset, size, "MThd") || begins_with(wad, offset, size, "MUS\x1a")) {
      const auto name = wad.begin() + static_cast<std::ptrdiff_t>(entry + 8);
      music.emplace_back(i, std::string(name, std::find(name, name + 8, 0)));
    }
  }
  return music;
}

class GameData : public ::testing::TestWithParam<const char*> {};

TEST_P(GameData, MusicIsListedAndCopiedAsStored) {
  const Bytes wad = load_game_wad(GetParam());
  if (wad.empty()) GTEST_SKIP() << GetParam() << " is not installed";
  const WadListing listing = list_wad_music(wad);
  ASSERT_EQ(listing.status, ConversionStatus::Ok) << listing.error_detail;
  EXPECT_TRUE(listing.iwad);
  EXPECT_EQ(listing.lump_count, le32(wad, 4));

  const auto entries = music_entries(wad);
  ASSERT_EQ(listing.music.size(), entries.size());
  std::set<std::string> stems;
  std::size_t midi = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const WadMusic& music = listing.music[i];
    SCOPED_TRACE(music.name);
    EXPECT_EQ(music.index, entries[i].first);
    EXPECT_EQ(music.name, entries[i].second);
    EXPECT_TRUE(stems.insert(music.file_stem).second) << music.file_stem;
    const Bytes lump(wad.begin() + music.offset, wad.begin() + music.offset + music.size);
    const ConversionResult result = convert_wad_music(wad, music);
    ASSERT_EQ(result.status, ConversionStatus::Ok);
    if (music.kind == InputKind::Midi) {
      ++midi;
      EXPECT_EQ(result.bytes, lump);
    } else {
      EXPECT_EQ(result.bytes, convert_mus(lump).bytes);
    }
  }
  std::printf("%s: %u lumps, %zu music lumps (%zu MIDI), %zu unique stems\n", GetParam(),
              listing.lump_count, listing.music.size(), midi, stems.size());
}

INSTANTIATE_TEST_SUITE_P(Freedoom, GameData, ::testing::ValuesIn(game_data_wads),
                         game_wad_test_name);

}  // namespace
}  // namespace brelvane::test
