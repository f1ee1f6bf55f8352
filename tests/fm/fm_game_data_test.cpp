// Real banks and songs that no test composed: the GENMIDI lumps and the music of the WADs of
// Debian's freedoom and freedm packages.  Each bank reads and writes back byte for byte; every
// song (a MIDI lump, made a MUS score by the library's own conversion) plays to its end with the
// WAD's own bank in each mode, never keying on more channels than the mode has.  When a WAD is
// missing the test is skipped, or fails when BRELVANE_REQUIRE_GAME_DATA=1 (as in CI).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "fm/fm_player.hpp"
#include "support/game_data.hpp"
#include "support/opl_decoder.hpp"
#include "support/test_files.hpp"
#include "wad/wad_format.hpp"

namespace brelvane::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class FmGameData : public ::testing::TestWithParam<const char*> {};

TEST_P(FmGameData, TheBankReadsAndWritesBackByteForByte) {
  const Bytes wad = load_game_wad(GetParam());
  if (wad.empty()) GTEST_SKIP() << GetParam() << " is not installed";
  const std::span<const std::uint8_t> lump = find_lump(wad, "GENMIDI");
  ASSERT_EQ(lump.size(), 11908u);
  GenmidiBank bank;
  const GenmidiCheck check = read_genmidi(lump, bank);
  ASSERT_TRUE(check.ok()) << genmidi_error_text(check.error) << " at " << check.error_offset;
  std::array<std::uint8_t, genmidi_size> written{};
  write_genmidi(bank, written);
  EXPECT_TRUE(std::equal(written.begin(), written.end(), lump.begin(), lump.end()));
  EXPECT_EQ(genmidi_name(bank, 0), "Acoustic Grand Piano");
  EXPECT_EQ(genmidi_name(bank, 128), "Acoustic Bass Drum");
}

TEST_P(FmGameData, EverySongPlaysThroughWithinTheVoicesOfEachMode) {
  const Bytes wad = load_game_wad(GetParam());
  if (wad.empty()) GTEST_SKIP() << GetParam() << " is not installed";
  GenmidiBank bank;
  ASSERT_TRUE(read_genmidi(find_lump(wad, "GENMIDI"), bank).ok());
  const WadListing listing = list_wad_music(wad);
  ASSERT_TRUE(listing.ok());
  ASSERT_FALSE(listing.music.empty());
  for (const OplMode mode : {OplMode::opl2, OplMode::dual_opl2, OplMode::opl3}) {
    const unsigned limit = mode == OplMode::opl2 ? 9 : 18;
    std::size_t songs = 0, exceeding = 0, losing = 0;
    std::uint64_t notes = 0, cut = 0;
    std::uint32_t most_needed = 0;
    for (const WadMusic& music : listing.music) {
      SCOPED_TRACE(music.name);
      const auto lump = std::span<const std::uint8_t>(wad).subspan(music.offset, music.size);
      Bytes mus(lump.begin(), lump.end());
      if (music.kind == InputKind::Midi) {
        const ConversionResult converted = convert_midi(lump);
        ASSERT_EQ(converted.status, ConversionStatus::Ok);
        mus = converted.bytes;
      }
      const ConversionResult as_midi = convert_mus(mus);
      ASSERT_TRUE(as_midi.ok());
      const PlayedScore played = play_score(mus, bank, mode);
      ASSERT_EQ(played.start, ConversionStatus::Ok);
      EXPECT_EQ(played.player.status, ConversionStatus::Ok);
      EXPECT_TRUE(played.player.ended);
      EXPECT_FALSE(played.player.truncated);
      EXPECT_EQ(played.end_tick, as_midi.elapsed_ticks);
      EXPECT_LE(played.chip.most_keyed, limit);
      if (mode == OplMode::opl2) {
        EXPECT_LT(played.chip.highest_address, 0x100);
      }
      EXPECT_EQ(played.chip.registers[0x105], mode == OplMode::opl3 ? 1 : 0);
      const FmFigures& figures = played.player.figures;
      EXPECT_EQ(figures.most_voices_in_use, played.chip.most_keyed);
      EXPECT_GT(figures.notes_played, 0u);
      EXPECT_EQ(figures.voices_exceeded, figures.most_voices_needed > limit);
      if (!figures.voices_exceeded) {
        EXPECT_EQ(figures.notes_cut, 0u);
        EXPECT_EQ(figures.most_voices_in_use, figures.most_voices_needed);
      }
      ++songs;
      notes += figures.notes_played;
      cut += figures.notes_cut;
      exceeding += figures.voices_exceeded ? 1 : 0;
      losing += figures.notes_cut > 0 ? 1 : 0;
      most_needed = std::max(most_needed, figures.most_voices_needed);
    }
    const char* chip = mode == OplMode::opl2        ? "OPL2"
                       : mode == OplMode::dual_opl2 ? "OPL3 as two OPL2s"
                                                    : "OPL3 in stereo";
    std::printf(
        "%s, %s, %u voices: %zu songs, %llu notes, %llu cut in %zu songs; %zu songs need more "
        "voices (at most %u)\n",
        GetParam(), chip, limit, songs, static_cast<unsigned long long>(notes),
        static_cast<unsigned long long>(cut), losing, exceeding, most_needed);
  }
}

INSTANTIATE_TEST_SUITE_P(Freedoom, FmGameData, ::testing::ValuesIn(game_data_wads),
                         game_wad_test_name);

}  // namespace
}  // namespace brelvane::test
