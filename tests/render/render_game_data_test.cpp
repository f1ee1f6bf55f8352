// Complete renders of real songs, which no test composed: music of the WADs of Debian's freedoom
// and freedm packages, played with each WAD's own GENMIDI bank.  Each WAV file must be the very
// bytes whose FNV-1a checksums are below, which change only on purpose, the commit that changes
// one saying why (the chip made the reference model's samples, the engines' F-numbers, the
// engines' modes); and the writes of the start of a song, given to the block-by-block chip and to
// the plain model, must give the same samples.  When a WAD is missing the tests are skipped, or
// fail when BRELVANE_REQUIRE_GAME_DATA is set (as in CI).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "opl/opl3.hpp"
#include "opl/opl3_reference.hpp"
#include "render/song_events.hpp"
#include "support/game_data.hpp"
#include "support/test_files.hpp"
#include "wad/wad_format.hpp"

namespace brelvane::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// FNV-1a, 64 bits.
std::uint64_t fnv1a(const Bytes& bytes) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001B3u;
  return hash;
}

struct KnownRender {
  const char* wad;
  const char* song;
  std::uint32_t sample_rate;
  bool opl2;
  bool loop;
  bool stereo;
  std::size_t size;  // of the WAV file
  std::uint64_t checksum;
};

// The three chips (the OPL3 as two OPL2s by default, in stereo, and the OPL2), the chip's own
// rate and four others, a loop, a song that loses notes to the voice limit (D_RUNNIN on an OPL2,
// 269 of its 3,099); 6 minutes of music.
constexpr KnownRender known_renders[] = {
    {"freedoom1.wad", "D_INTROA", 44100, false, false, false, 2108024, 0x6dbb25da1e1abc6au},
    {"freedoom1.wad", "D_INTROA", 49716, true, false, false, 2376468, 0xbefe845f565e89e0u},
    {"freedoom1.wad", "D_INTROA", 22050, false, true, false, 877704, 0x62543aa863f161c2u},
    {"freedm.wad", "D_DOOM", 44100, false, false, false, 11735684, 0x9a4fc74fd3759624u},
    {"freedm.wad", "D_DOOM", 44100, false, false, true, 11735684, 0xb1a4cb0af9fe2c84u},
    {"freedoom1.wad", "D_INTROA", 48000, false, false, false, 2294444, 0xd8e25b9393291c46u},
    {"freedoom2.wad", "D_RUNNIN", 49716, false, false, false, 16998652, 0x73742fa93d86f285u},
    {"freedoom2.wad", "D_RUNNIN", 44100, true, false, false, 15078464, 0x1bafd8844ec3932au},
    {"freedoom2.wad", "D_RUNNIN", 49716, false, false, true, 16998652, 0x1815bd0800c223afu},
};

TEST(RenderGameData, SongsRenderToTheSameBytesAsBefore) {
  for (const KnownRender& known : known_renders) {
    SCOPED_TRACE(std::string(known.wad) + " " + known.song + " at " +
                 std::to_string(known.sample_rate) + (known.opl2 ? ", OPL2" : "") +
                 (known.loop ? ", loop" : "") + (known.stereo ? ", stereo" : ""));
    const Bytes wad = load_game_wad(known.wad);
    if (wad.empty()) continue;
    const std::span<const std::uint8_t> song = find_lump(wad, known.song);
    ASSERT_FALSE(song.empty());
    ConversionOptions options;
    options.sample_rate = known.sample_rate;
    options.opl2 = known.opl2;
    options.loop = known.loop;
    options.stereo = known.stereo;
    const ConversionResult result = render_song(song, wad, options, AudioFormat::wav, known.song);
    ASSERT_EQ(result.status, ConversionStatus::Ok);
    EXPECT_EQ(result.bytes.size(), known.size);
    EXPECT_EQ(fnv1a(result.bytes), known.checksum);
    // The file's room was known before the render, and taken once.
    EXPECT_EQ(result.bytes.capacity(), result.bytes.size());
  }
}

// The first 10 seconds of a song's writes, at their times, through both chips.
TEST(RenderGameData, TheChipGivesThePlainModelsSamplesOnARealSong) {
  const Bytes wad = load_game_wad("freedoom2.wad");
  if (wad.empty()) GTEST_SKIP() << "freedoom2.wad is not installed";
  const ConversionResult score = convert_midi(find_lump(wad, "D_RUNNIN"));
  ASSERT_EQ(score.status, ConversionStatus::Ok);
  GenmidiBank bank;
  ASSERT_TRUE(read_genmidi(find_lump(wad, "GENMIDI"), bank).ok());
  SongEvents events;
  ASSERT_EQ(start_song_events(events, score.bytes, bank, OplMode::opl3, 0), ConversionStatus::Ok);
  Opl3Chip fast;
  Opl3Chip plain;
  opl3_reset(fast);
  opl3_reset(plain);
  constexpr std::uint64_t frames = 10 * opl3_sample_rate;
  std::vector<std::int16_t> fast_samples(2 * frames);
  std::vector<std::int16_t> plain_samples(2 * frames);
  std::uint64_t done = 0;
  TimedWrites group;
  while (done < frames && next_writes(events, group)) {
    const std::uint64_t until = std::min(chip_sample_of(group.time), frames);
    opl3_generate(fast, &fast_samples[2 * done], until - done);
    opl3_generate_reference(plain, &plain_samples[2 * done], until - done);
    done = until;
    for (const OplWrite& write : group.writes) {
      opl3_write(fast, write.address, write.value);
      opl3_write(plain, write.address, write.value);
    }
  }
  ASSERT_EQ(done, frames);
  EXPECT_GT(events.player.figures.notes_played, 100u);
  EXPECT_NE(std::count(fast_samples.begin(), fast_samples.end(), 0), std::ssize(fast_samples));
  EXPECT_EQ(fast.clipped_samples, plain.clipped_samples);
  for (std::size_t i = 0; i < fast_samples.size(); ++i) {
    ASSERT_EQ(fast_samples[i], plain_samples[i])
        << "sample " << i / 2 << (i % 2 ? " right" : " left");
  }
  for (std::size_t op = 0; op < opl3_operator_count; ++op) {
    EXPECT_EQ(fast.operators[op].level, plain.operators[op].level) << "operator " << op;
    EXPECT_EQ(fast.operators[op].last, plain.operators[op].last) << "operator " << op;
  }
}

}  // namespace
}  // namespace brelvane::test
