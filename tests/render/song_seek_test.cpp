// The player's seeks, length and muted channels: a seek gives exactly the frames that continuous
// play gives there, wherever the player was and however far it has looked ahead; the length is
// the frames a render gives; a muted channel is silent while the others play on as they would.
// Tests: render/channel_mask.cpp, audio/resampler.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "support/game_data.hpp"
#include "support/mus_builder.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

ConversionOptions at(std::uint32_t sample_rate, bool loop = false) {
  ConversionOptions options;
  options.sample_rate = sample_rate;
  options.loop = loop;
  return options;
}

// Five seconds of notes that hold across seconds (the player notes where it is every second),
// on two channels, and drums.
Bytes held_notes() {
  MusBuilder score;
  score.instruments = {0, 40, 128 + 35};
  for (int step = 0; step < 10; ++step) {
    score.play(0, 48 + step, 100).play(1, 64 - step, 80).play(15, 36);
    score.delay(50).release(15, 36).delay(20).release(1, 64 - step).release(0, 48 + step);
  }
  return score.end().build();
}

Samples read_all(SongPlayer& player, std::size_t at_most = SIZE_MAX) {
  Samples played;
  Samples block(2 * 1000);
  while (played.size() / 2 < at_most) {
    const std::size_t count = player_read(player, block);
    played.insert(played.end(), block.begin(),
                  block.begin() + static_cast<std::ptrdiff_t>(2 * count));
    if (count < 1000) break;
  }
  if (played.size() / 2 > at_most) played.resize(2 * at_most);
  return played;
}

int loudest(const Samples& samples) {
  int most = 0;
  for (const std::int16_t sample : samples) most = std::max(most, std::abs(int{sample}));
  return most;
}

Samples slice(const Samples& all, std::uint64_t from, std::uint64_t count) {
  const auto first = static_cast<std::ptrdiff_t>(2 * std::min<std::uint64_t>(from, all.size() / 2));
  const auto last =
      static_cast<std::ptrdiff_t>(2 * std::min<std::uint64_t>(from + count, all.size() / 2));
  return {all.begin() + first, all.begin() + last};
}

TEST(SongSeek, TheLengthIsTheFramesOfTheRenderAndOfPlay) {
  const Bytes score = held_notes();
  const Bytes bank;  // the built-in bank's instruments
  for (const std::uint32_t rate : {22050u, 48000u, 49716u}) {
    SCOPED_TRACE(rate);
    SongPlayer player;
    ASSERT_EQ(open_player(player, score, bank, at(rate)), ConversionStatus::Ok);
    const std::uint64_t length = player_length(player);
    EXPECT_EQ(length, render_song(score, bank, at(rate)).frames);
    EXPECT_EQ(read_all(player).size() / 2, length);
    EXPECT_EQ(player_position(player), length);
    // A loop's length is one pass: a render that loops ends there.
    SongPlayer looping;
    ASSERT_EQ(open_player(looping, score, bank, at(rate, true)), ConversionStatus::Ok);
    EXPECT_EQ(player_length(looping), render_song(score, bank, at(rate, true)).frames);
  }
}

// Every seek, forwards and back, before the player has looked ahead and after, lands on the
// frames continuous play gives there.
TEST(SongSeek, ASeekGivesTheFramesOfContinuousPlay) {
  const Bytes score = held_notes();
  const Bytes bank;  // the built-in bank's instruments
  for (const std::uint32_t rate : {44100u, 49716u}) {
    SCOPED_TRACE(rate);
    SongPlayer continuous;
    ASSERT_EQ(open_player(continuous, score, bank, at(rate)), ConversionStatus::Ok);
    const Samples all = read_all(continuous);
    ASSERT_GT(loudest(all), 1000);
    const std::uint64_t length = all.size() / 2;
    const std::vector<std::uint64_t> targets = {
        3 * rate + 17, rate, 1, 0, rate - 1, rate * 5 / 2, length - 5, length, 2 * rate + 1};
    SongPlayer player;
    ASSERT_EQ(open_player(player, score, bank, at(rate)), ConversionStatus::Ok);
    for (const bool scanned : {false, true}) {
      for (const std::uint64_t target : targets) {
        SCOPED_TRACE(std::to_string(target) + (scanned ? " after looking ahead" : ""));
        EXPECT_EQ(player_seek(player, target), target);
        EXPECT_EQ(player_position(player), target);
        ASSERT_EQ(read_all(player, 3000), slice(all, target, 3000));
      }
      while (!player_scan(player, 12345)) {
      }
    }
    // Back to the start as the first seek of a player that has played.
    SongPlayer back;
    ASSERT_EQ(open_player(back, score, bank, at(rate)), ConversionStatus::Ok);
    read_all(back, 5000);
    EXPECT_EQ(player_seek(back, 0), 0u);
    EXPECT_EQ(read_all(back, 3000), slice(all, 0, 3000));
    // Beyond the end: the end.
    EXPECT_EQ(player_seek(player, length + 100), length);
    EXPECT_TRUE(read_all(player).empty());
  }
}

// A player that loops seeks past the first pass too, as it plays on.
TEST(SongSeek, ALoopSeeksIntoLaterPasses) {
  const Bytes score = held_notes();
  const Bytes bank;  // the built-in bank's instruments
  SongPlayer continuous;
  ASSERT_EQ(open_player(continuous, score, bank, at(22050, true)), ConversionStatus::Ok);
  const std::uint64_t pass = player_length(continuous);
  const Samples all = read_all(continuous, 2 * pass + 5000);
  SongPlayer player;
  ASSERT_EQ(open_player(player, score, bank, at(22050, true)), ConversionStatus::Ok);
  while (!player_scan(player, 50000)) {
  }
  for (const std::uint64_t target : {pass + 300, 2 * pass - 1, pass / 3}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(player_seek(player, target), target);
    ASSERT_EQ(read_all(player, 4000), slice(all, target, 4000));
  }
}

// A soundtrack's passes and fade: the length is the render's frames, and a seek into the second
// pass or the fade gives the frames of continuous play there (the fade's gain where it is).
TEST(SongSeek, ThePassesAndTheFadeOfASoundtrackAreSoughtIntoExactly) {
  const Bytes score = held_notes();
  const Bytes bank;  // the built-in bank's instruments
  ConversionOptions options = at(22050);
  options.loops = 2;
  options.fade = 1.5;
  const ConversionResult render = render_song(score, bank, options);
  ASSERT_TRUE(render.ok());
  SongPlayer continuous;
  ASSERT_EQ(open_player(continuous, score, bank, options), ConversionStatus::Ok);
  EXPECT_EQ(player_length(continuous), render.frames);
  const Samples all = read_all(continuous);
  ASSERT_EQ(all.size() / 2, render.frames);
  const std::uint64_t fade_start = render.frames - render.fade_frames;
  SongPlayer player;
  ASSERT_EQ(open_player(player, score, bank, options), ConversionStatus::Ok);
  for (const bool scanned : {false, true}) {
    for (const std::uint64_t target :
         {render.pass_frames + 100, fade_start + 700, std::uint64_t{10}, render.frames - 50}) {
      SCOPED_TRACE(std::to_string(target) + (scanned ? " after looking ahead" : ""));
      EXPECT_EQ(player_seek(player, target), target);
      ASSERT_EQ(read_all(player, 3000), slice(all, target, 3000));
    }
    while (!player_scan(player, 20000)) {
    }
  }
  // Beyond the fade's end: the end.
  EXPECT_EQ(player_seek(player, render.frames + 10), render.frames);
  EXPECT_TRUE(read_all(player).empty());
}

// A song of the game, a minute in: the same frames as continuous play.
TEST(SongSeek, AGameSongSoughtAMinuteIn) {
  const std::vector<std::uint8_t> wad = load_game_wad("freedoom2.wad");
  if (wad.empty()) GTEST_SKIP() << "no freedoom2.wad";
  const std::span<const std::uint8_t> song = find_lump(wad, "D_RUNNIN");
  SongPlayer continuous;
  ASSERT_EQ(open_player(continuous, song, wad, at(44100)), ConversionStatus::Ok);
  const Samples all = read_all(continuous, 62 * 44100);
  SongPlayer player;
  ASSERT_EQ(open_player(player, song, wad, at(44100)), ConversionStatus::Ok);
  read_all(player, 5000);
  EXPECT_EQ(player_seek(player, 60 * 44100 + 123), 60u * 44100 + 123);
  EXPECT_EQ(read_all(player, 44100), slice(all, 60 * 44100 + 123, 44100));
}

// Channel 1 muted: the frames of the score without channel 1 (its voice never sounds; the others
// take the same voices); heard again, its held notes sound again; no channel muted: as before.
TEST(SongSeek, AMutedChannelIsSilentAndTheOthersPlayOn) {
  const Bytes bank;  // the built-in bank's instruments
  MusBuilder both;
  both.instruments = {0, 40};
  both.play(0, 60, 100).play(1, 67, 100).delay(140).release(0, 60).release(1, 67);
  MusBuilder alone;
  alone.instruments = {0, 40};
  alone.play(0, 60, 100).delay(140).release(0, 60);
  const Bytes score = both.end().build();

  SongPlayer muted;
  ASSERT_EQ(open_player(muted, score, bank, at(22050)), ConversionStatus::Ok);
  player_mute(muted, 1u << 1);
  SongPlayer without;
  ASSERT_EQ(open_player(without, alone.end().build(), bank, at(22050)), ConversionStatus::Ok);
  const Samples without_channel = read_all(without);
  ASSERT_GT(loudest(without_channel), 200);
  EXPECT_EQ(read_all(muted), without_channel);

  SongPlayer plain;
  ASSERT_EQ(open_player(plain, score, bank, at(22050)), ConversionStatus::Ok);
  const Samples all = read_all(plain);
  ASSERT_NE(all, without_channel);
  SongPlayer unmuted;
  ASSERT_EQ(open_player(unmuted, score, bank, at(22050)), ConversionStatus::Ok);
  player_mute(unmuted, 0);
  EXPECT_EQ(read_all(unmuted), all);

  // Muted for half a second, then heard: silent meanwhile as without it, sounding again after.
  SongPlayer later;
  ASSERT_EQ(open_player(later, score, bank, at(22050)), ConversionStatus::Ok);
  player_mute(later, 1u << 1);
  EXPECT_EQ(read_all(later, 11025), slice(without_channel, 0, 11025));
  player_mute(later, 0);
  const Samples after = read_all(later, 5000);
  EXPECT_NE(after, slice(without_channel, 11025, 5000));
  // After a seek the muted channel is still silent.
  player_mute(later, 1u << 1);
  EXPECT_EQ(player_seek(later, 2000), 2000u);
  EXPECT_EQ(read_all(later, 3000), slice(without_channel, 2000, 3000));
}

}  // namespace
}  // namespace brelvane::test
