// The tags in each format's form: Vorbis comments, the WAV's LIST/INFO chunk (and a file kept
// for Python's wave and sox), the GD3 strings (a title alone as today); the M3U playlist.
// Tests: audio/m3u_playlist.cpp.
#include "audio/audio_tags.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/codec_files.hpp"
#include "audio/m3u_playlist.hpp"
#include "audio/wav_file.hpp"
#include "brelvane/version.h"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks how one set of song tags comes out in each container, and how playlist entries become M3U
// text. The tests feed tag structs to the formatters and compare the result with literals or with
// bytes built by hand. The WAV test also puts its chunk into a whole file and keeps that for
// outside readers. This fixture sets both album and game, so formats that have room for one of
// them show which they prefer.
const SongTags full = {.title = "Entryway",
                       .album = "Freedoom: Phase 2",
                       .artist = "Someone",
                       .game = "Freedoom",
                       .date = "2019",
                       .track = 4,
                       .track_total = 35};

TEST(AudioTags, VorbisCommentsInOrderCleanedAndWithTheEncoder) {
  std::vector<std::pair<std::string, std::string>> got;
  for (const TagField& field : vorbis_comments(full)) got.emplace_back(field.key, field.value);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"TITLE", "Entryway"}, {"ALBUM", "Freedoom: Phase 2"},
      {"ARTIST", "Someone"}, {"GAME", "Freedoom"},
      {"DATE", "2019"},      {"TRACKNUMBER", "4"},
      {"TRACKTOTAL", "35"},  {"ENCODER", std::string("Brelvane ") + BRELVANE_VERSION}};
  EXPECT_EQ(got, expected);

  // Empty tags are left out; text is mended and put on one line.
  const std::vector<TagField> few = vorbis_comments({.title = "  Line\none\t\x01 \xE9t\xC3\xA9 "});
  // The newline becomes a space, the run of tab, control byte and space shrinks to one space, and
  // the outer spaces go. The lone E9 byte is not valid UTF-8 and turns into U+FFFD, while the
  // well-formed C3 A9 stays.
  ASSERT_EQ(few.size(), 2u);
  EXPECT_EQ(few[0].value, "Line one \xEF\xBF\xBDt\xC3\xA9");
  EXPECT_EQ(few[1].key, "ENCODER");

  Bytes packed;
  put_vorbis_comments(packed, "vendor", few);
  EXPECT_EQ(packed.size(), vorbis_comments_size("vendor", few));
  const Bytes start = {6, 0, 0, 0, 'v', 'e', 'n', 'd', 'o', 'r', 2, 0, 0, 0};
  EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 14), start);
  // Bytes 0 to 13 are the vendor length, the vendor and the comment count, so 14 starts the first
  // comment's length. "TITLE=" adds 6 to the 15 bytes of the value, and 21 fits in the low byte
  // checked here.
  EXPECT_EQ(packed[14], 6 + few[0].value.size());
}

TEST(AudioTags, WavInfoChunk) {
  const Bytes chunk = wav_info_chunk({.title = "Abc", .album = "Game", .track = 12});
  const std::string version = std::string("Brelvane ") + BRELVANE_VERSION;
  Bytes expected = {'L', 'I', 'S', 'T', 0, 0, 0, 0, 'I', 'N', 'F', 'O'};
  const auto sub = [&expected](const std::string& id, const std::string& text) {
    expected.insert(expected.end(), id.begin(), id.end());
    // The stored length counts the closing NUL but not the pad byte: "Game" stores 5 and takes 6
    // bytes, "Abc" stores 4 and needs no pad.
    const std::size_t length = text.size() + 1;
    for (int i = 0; i < 4; ++i) expected.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    expected.insert(expected.end(), text.begin(), text.end());
    expected.push_back(0);
    if (length % 2 != 0) expected.push_back(0);
  };
  sub("INAM", "Abc");
  sub("IPRD", "Game");
  sub("ITRK", "12");
  sub("ISFT", version);
  // The size excludes the LIST id and the size field itself. Setting the low byte alone is enough
  // while the chunk stays under 264 bytes.
  expected[4] = static_cast<std::uint8_t>(expected.size() - 8);
  EXPECT_EQ(chunk, expected);
  EXPECT_EQ(chunk.size() % 2, 0u);

  // In a file: before the data, the sizes counting it.
  const std::vector<std::int16_t> samples = test_music(22050, 1);
  ByteSink sink;
  ASSERT_EQ(write_wav_header(sink, {.sample_rate = 22050, .loop = true}, samples.size() / 2, chunk),
            WavStatus::ok);
  // The loop chunk counts here because the header was asked for with loop set.
  EXPECT_EQ(sink.bytes.size(), wav_header_size + wav_loop_chunk_size + chunk.size());
  write_wav_samples(sink, samples);
  keep_codec_file("wav_info", "wav", sink.bytes, samples,
                  "\"rate\": 22050, \"info\": {\"INAM\": \"Abc\", \"IPRD\": \"Game\", \"ITRK\": "
                  "\"12\", \"ISFT\": \"" +
                      version + "\"}");
  // Without tags, the header is today's.
  ByteSink plain, none;
  ASSERT_EQ(write_wav_header(plain, {.sample_rate = 22050, .loop = false}, 10), WavStatus::ok);
  ASSERT_EQ(write_wav_header(none, {.sample_rate = 22050, .loop = false}, 10, {}), WavStatus::ok);
  EXPECT_EQ(plain.bytes, none.bytes);
  // A stereo 16-bit frame takes 4 bytes, so the chunk's bytes come off the longest length at that
  // rate.
  EXPECT_EQ(wav_max_frames({}, chunk.size()), wav_max_frames({}) - chunk.size() / 4);
}

TEST(AudioTags, Gd3Strings) {
  const VgmTags gd3 = vgm_tags(full);
  EXPECT_EQ(gd3.track_name, "Entryway");
  EXPECT_EQ(gd3.game_name, "Freedoom");
  EXPECT_EQ(gd3.author, "Someone");
  EXPECT_EQ(gd3.release_date, "2019");
  // The album stands in when no game is given; above, with both set, the game won.
  EXPECT_EQ(vgm_tags({.title = "T", .album = "Album"}).game_name, "Album");
  // A title alone: the GD3 a render writes today, byte for byte.
  VgmWriter writer;
  vgm_wait(writer, 100);
  VgmTags today;
  today.track_name = "D_RUNNIN";
  ByteSink old_bytes, new_bytes;
  ASSERT_EQ(vgm_finish(writer, today, false, old_bytes), VgmStatus::ok);
  // The same writer is finished twice, so finishing must leave its recorded commands as they were
  // for the bytes to match.
  ASSERT_EQ(vgm_finish(writer, vgm_tags({.title = "D_RUNNIN"}), false, new_bytes), VgmStatus::ok);
  EXPECT_EQ(old_bytes.bytes, new_bytes.bytes);
}

// The lengths sit on both sides of the rounding point: 93 s and 22049 of 44100 frames gives 93, 2
// s and exactly half gives 3. A rate of 0 gives -1 for an unknown length.
TEST(Playlist, ExtendedM3u) {
  const PlaylistEntry entries[] = {
      {.path = "music/D_RUNNIN.flac",
       .title = "Entryway",
       .artist = "",
       .frames = 44100 * 93 + 22049,
       .sample_rate = 44100},
      {.path = "D_STALKS.opus",
       .title = "Two\nlines",
       .artist = "Band",
       .frames = 48000 * 2 + 24000,
       .sample_rate = 48000},
      {.path = "bad\rname.vgm", .title = "", .artist = "", .frames = 0, .sample_rate = 0}};
  EXPECT_EQ(m3u_playlist("Freedoom: Phase 2", entries),
            "#EXTM3U\n#PLAYLIST:Freedoom: Phase 2\n"
            "#EXTINF:93,Entryway\nmusic/D_RUNNIN.flac\n"
            "#EXTINF:3,Band - Two lines\nD_STALKS.opus\n"
            "#EXTINF:-1,\nbad_name.vgm\n");
  EXPECT_EQ(m3u_playlist("", {}), "#EXTM3U\n");
}

}  // namespace
}  // namespace brelvane::test
