// The bank built into the library: Freedoom's GENMIDI lump, compiled in from data/freedoom/,
// the bank of every render, player and check that is given none.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "render/builtin_bank.hpp"
#include "support/game_data.hpp"
#include "support/genmidi_builder.hpp"
#include "support/mus_builder.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes builtin_bytes() {
  const std::span<const std::uint8_t> bank = builtin_bank();
  return {bank.begin(), bank.end()};
}

Bytes chord_score() {
  MusBuilder score;
  score.instruments = {0, 40};
  score.play(0, 60, 100).play(1, 64, 90).delay(70).release(0, 60).release(1, 64).delay(1);
  return score.end().build();
}

TEST(BuiltinBank, IsTheCommittedLumpAndReadsAsABank) {
  EXPECT_EQ(builtin_bytes(),
            read_file(std::filesystem::path(BRELVANE_SOURCE_DIR) / "data/freedoom/GENMIDI.lmp"));
  EXPECT_EQ(bank_check(builtin_bytes()).status, ConversionStatus::Ok);
  // What is given is taken; only no bytes at all is the built-in bank.
  const Bytes given = GenmidiBuilder().build();
  EXPECT_EQ(bank_or_builtin(given).data(), given.data());
  EXPECT_EQ(bank_or_builtin({}).data(), builtin_bank().data());
}

TEST(BuiltinBank, IsFreedoomsGenmidi) {
  const std::vector<std::uint8_t> wad = load_game_wad("freedoom2.wad");
  if (wad.empty()) GTEST_SKIP() << "no freedoom2.wad";
  const std::span<const std::uint8_t> lump = find_lump(wad, "GENMIDI");
  EXPECT_EQ(builtin_bytes(), Bytes(lump.begin(), lump.end()));
}

// A render, a player and a check given no bank play and count with the built-in one, as if it
// had been given; an empty bank checked on its own is still no bank.
TEST(BuiltinBank, PlaysWhenNoBankIsGiven) {
  const Bytes score = chord_score();
  ConversionOptions options;
  options.sample_rate = 22050;
  const ConversionResult none = render_song(score, {}, options);
  ASSERT_TRUE(none.ok()) << status_message(none.status);
  EXPECT_EQ(none.bytes, render_song(score, builtin_bytes(), options).bytes);
  EXPECT_NE(none.bytes, render_song(score, distinct_bank().build(), options).bytes);

  SongPlayer player;
  ASSERT_EQ(open_player(player, score, {}, options), ConversionStatus::Ok);
  std::vector<std::int16_t> frames(2 * 4000);
  ASSERT_EQ(player_read(player, frames), 4000u);
  const std::size_t data = none.bytes.size() - 2 * static_cast<std::size_t>(none.frames) * 2;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto low = none.bytes[data + 2 * i];
    const auto high = none.bytes[data + 2 * i + 1];
    ASSERT_EQ(frames[i], static_cast<std::int16_t>(low | (high << 8))) << "sample " << i;
  }

  const SongCheck check = check_song(score, {});
  EXPECT_TRUE(check.bank);
  EXPECT_EQ(check_song(score, builtin_bytes()).findings.size(), check.findings.size());
  EXPECT_NE(bank_check({}).status, ConversionStatus::Ok);
}

}  // namespace
}  // namespace brelvane::test
