// FLAC files made block by block into memory: the chunks and the patch of their head, the
// metadata blocks read back here, and files kept for flac and metaflac (decoded samples equal
// to those fed, at every kind of rate; the tags; the seek table: tests/tools/check_codecs.py).
#include "audio/flac_encoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/codec_files.hpp"
#include "audio/loudness.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Encoded {
  FlacStatus status = FlacStatus::ok;
  Bytes file;       // the chunks in order, the patch written over them
  Bytes unpatched;  // the chunks alone
  FilePatch patch;
  std::size_t biggest_chunk = 0;
  FlacHead head;
};

Encoded encode(std::span<const std::int16_t> samples, const FlacSettings& settings,
               const std::vector<TagField>& comments, std::size_t block_frames = 4096) {
  Encoded encoded;
  FlacEncoder encoder;
  Bytes chunk;
  const auto take = [&] {
    encoded.biggest_chunk = std::max(encoded.biggest_chunk, chunk.size());
    encoded.unpatched.insert(encoded.unpatched.end(), chunk.begin(), chunk.end());
    chunk.clear();
  };
  encoded.status = encoder.start(settings, comments, chunk);
  if (encoded.status != FlacStatus::ok) return encoded;
  take();
  for (std::size_t at = 0; at < samples.size(); at += 2 * block_frames) {
    const std::size_t count = std::min(2 * block_frames, samples.size() - at);
    encoded.status = encoder.add(samples.subspan(at, count), chunk);
    if (encoded.status != FlacStatus::ok) return encoded;
    take();
  }
  encoded.status = encoder.finish(chunk, encoded.patch);
  take();
  encoded.head = encoder.head();
  encoded.file = encoded.unpatched;
  EXPECT_TRUE(apply_patch(encoded.file, encoded.patch));
  return encoded;
}

std::uint64_t be(const Bytes& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

struct Block {
  int type = 0;
  bool last = false;
  std::size_t at = 0;  // of its data
  std::size_t length = 0;
};

// The metadata blocks, read apart from the encoder: "fLaC", then blocks up to the last.
std::vector<Block> blocks_of(const Bytes& file) {
  std::vector<Block> blocks;
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'f', 'L', 'a', 'C'}));
  for (std::size_t at = 4; at + 4 <= file.size();) {
    Block block{.type = file[at] & 0x7F,
                .last = (file[at] & 0x80) != 0,
                .at = at + 4,
                .length = static_cast<std::size_t>(be(file, at + 1, 3))};
    blocks.push_back(block);
    at = block.at + block.length;
    if (block.last) break;
  }
  return blocks;
}

std::uint64_t total_frames(const Bytes& file) {
  return be(file, 8 + 10, 8) & 0xFFFFFFFFFull;  // STREAMINFO's low 36 bits of those 8 bytes
}

TEST(FlacEncoder, ChunksAndTheHeadPatchMakeTheFile) {
  const std::vector<std::int16_t> samples = test_music(44100, 25);
  SongTags tags{.title = "Entryway", .album = "Test Album", .track = 1, .track_total = 3};
  const Encoded encoded = encode(samples, {.sample_rate = 44100}, vorbis_comments(tags));
  ASSERT_EQ(encoded.status, FlacStatus::ok);
  // The patch is the head, over the first bytes and of the room's size.
  EXPECT_EQ(encoded.patch.offset, 0u);
  EXPECT_EQ(encoded.patch.bytes.size(), encoded.head.room);
  EXPECT_EQ(encoded.file.size(), encoded.unpatched.size());
  EXPECT_TRUE(std::equal(
      encoded.file.begin() + static_cast<std::ptrdiff_t>(encoded.head.room), encoded.file.end(),
      encoded.unpatched.begin() + static_cast<std::ptrdiff_t>(encoded.head.room)));
  // No chunk holds more than a few blocks' worth: memory stays bounded.
  EXPECT_LT(encoded.biggest_chunk, 4096u * 4 * 3);
  EXPECT_GT(encoded.file.size(), samples.size() / 4);  // and something was encoded

  const std::vector<Block> blocks = blocks_of(encoded.file);
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].type, 0);  // STREAMINFO
  EXPECT_EQ(blocks[1].type, 3);  // SEEKTABLE: 0, 10 and 20 s
  EXPECT_EQ(blocks[2].type, 4);  // VORBIS_COMMENT
  EXPECT_EQ(blocks[3].type, 1);  // PADDING, last
  EXPECT_TRUE(blocks[3].last);
  EXPECT_EQ(blocks[3].at + blocks[3].length, encoded.head.room);
  EXPECT_EQ(total_frames(encoded.file), samples.size() / 2);
  // An MD5 checksum was filled in (the stand-in had zeros).
  EXPECT_NE(be(encoded.file, 8 + 18, 8), 0u);
  EXPECT_EQ(be(encoded.unpatched, 8 + 18, 8), 0u);
  ASSERT_EQ(blocks[1].length, 3u * 18);
  for (std::size_t point = 0; point < 3; ++point) {
    const std::size_t at = blocks[1].at + 18 * point;
    const std::uint64_t frame = be(encoded.file, at, 8);
    EXPECT_GE(frame, point * 441000);
    EXPECT_LT(frame, point * 441000 + 4096);
    // Each point's offset, from the first frame, lands on a frame's sync code.
    const std::size_t frame_at =
        encoded.head.room + static_cast<std::size_t>(be(encoded.file, at + 8, 8));
    EXPECT_EQ(be(encoded.file, frame_at, 2) & 0xFFFE, 0xFFF8u);
  }

  keep_codec_file("flac_music_44100", "flac", encoded.file, samples,
                  "\"rate\": 44100, \"seek_points\": 3, \"tags\": {\"TITLE\": \"Entryway\", "
                  "\"ALBUM\": \"Test Album\", \"TRACKNUMBER\": \"1\", \"TRACKTOTAL\": \"3\", "
                  "\"ENCODER\": \"" +
                      encoder_text() + "\"}");
}

// Every kind of rate: low, the usual ones, the chip's own (outside FLAC's subset), the highest;
// blocks of several sizes, one of a single frame.
TEST(FlacEncoder, DecodesToTheSamplesFedAtEveryKindOfRate) {
  struct Case {
    std::uint32_t rate;
    std::size_t block;
    int level;
  };
  for (const Case& c : {Case{8000, 1000, 5}, Case{22050, 4096, 0}, Case{48000, 333, 8},
                        Case{49716, 4096, 5}, Case{96000, 1, 5}, Case{192000, 8192, 5}}) {
    SCOPED_TRACE(c.rate);
    const std::vector<std::int16_t> samples = test_music(c.rate, c.block == 1 ? 0.5 : 3, 0.9);
    const Encoded encoded =
        encode(samples, {.sample_rate = c.rate, .compression_level = c.level}, {}, c.block);
    ASSERT_EQ(encoded.status, FlacStatus::ok);
    EXPECT_EQ(total_frames(encoded.file), samples.size() / 2);
    keep_codec_file("flac_rate_" + std::to_string(c.rate), "flac", encoded.file, samples,
                    "\"rate\": " + std::to_string(c.rate));
  }
}

TEST(FlacEncoder, EmptySongAndExtremeSamples) {
  const Encoded empty = encode({}, {.sample_rate = 44100}, {});
  ASSERT_EQ(empty.status, FlacStatus::ok);
  EXPECT_EQ(empty.file.size(), empty.head.room);
  keep_codec_file("flac_empty", "flac", empty.file, {}, "\"rate\": 44100, \"announced\": 0");

  std::vector<std::int16_t> extremes;
  for (int i = 0; i < 20000; ++i) {
    extremes.push_back(i % 2 == 0 ? -32768 : 32767);
    extremes.push_back(static_cast<std::int16_t>((i * 7919) % 65536 - 32768));
  }
  const Encoded loud = encode(extremes, {.sample_rate = 11025}, {});
  ASSERT_EQ(loud.status, FlacStatus::ok);
  keep_codec_file("flac_extremes", "flac", loud.file, extremes, "\"rate\": 11025");
}

// The album's gain, known after the song: the head made again with more tags, the same size.
TEST(FlacEncoder, HeadMadeAgainWithTheAlbumsGain) {
  const std::vector<std::int16_t> samples = test_music(32000, 12);
  const std::vector<TagField> first = vorbis_comments({.title = "Song"});
  const Encoded encoded = encode(samples, {.sample_rate = 32000}, first);
  ASSERT_EQ(encoded.status, FlacStatus::ok);

  LoudnessMeter meter;
  ASSERT_EQ(meter.start(32000), LoudnessStatus::ok);
  ASSERT_EQ(meter.add(samples), LoudnessStatus::ok);
  std::vector<TagField> comments = first;
  for (const TagField& field :
       replaygain_comments(replay_gain(meter.loudness(), meter.loudness()))) {
    comments.push_back(field);
  }
  FilePatch patch;
  ASSERT_EQ(flac_head_patch(encoded.head, comments, patch), FlacStatus::ok);
  EXPECT_EQ(patch.bytes.size(), encoded.head.room);
  Bytes file = encoded.file;
  ASSERT_TRUE(apply_patch(file, patch));
  // The STREAMINFO and the seek table are those of the first patch.
  const std::vector<Block> blocks = blocks_of(file);
  ASSERT_GE(blocks.size(), 3u);
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(blocks[2].at - 4),
                         encoded.file.begin()));
  std::string tags;
  for (const TagField& field : comments) tags += ", \"" + field.key + "\": \"" + field.value + "\"";
  keep_codec_file("flac_replaygain", "flac", file, samples,
                  "\"rate\": 32000, \"loudgain\": true, \"tags\": {" + tags.substr(2) + "}");

  // Tags too big for the room: the seek table goes first, then the call fails.
  std::vector<TagField> huge = comments;
  huge.push_back({"COMMENT", std::string(encoded.head.room, 'x')});
  EXPECT_EQ(flac_head_patch(encoded.head, huge, patch), FlacStatus::no_room);
  const std::size_t table = 2 * 18 + 4;           // two points and the block's header
  const std::size_t left = blocks.back().length;  // the padding's
  std::vector<TagField> fills = comments;
  fills.push_back({"COMMENT", std::string(left + 4 + table - 8 - 4, 'y')});
  ASSERT_EQ(flac_head_patch(encoded.head, fills, patch), FlacStatus::ok);
  ASSERT_TRUE(apply_patch(file, patch));
  const std::vector<Block> thinned = blocks_of(file);
  ASSERT_EQ(thinned.size(), 2u);  // no seek table, no padding
  EXPECT_EQ(thinned[1].type, 4);
  EXPECT_TRUE(thinned[1].last);
  keep_codec_file("flac_no_seek_table", "flac", file, samples, "\"rate\": 32000");
}

// A pipe: no patch, the head final from the start, the length announced.
TEST(FlacEncoder, OutputThatCannotGoBack) {
  const std::vector<std::int16_t> samples = test_music(44100, 4);
  const std::uint64_t frames = samples.size() / 2;
  const Encoded piped =
      encode(samples, {.sample_rate = 44100, .seekable = false, .expected_frames = frames},
             vorbis_comments({.title = "Piped"}));
  ASSERT_EQ(piped.status, FlacStatus::ok);
  EXPECT_TRUE(piped.patch.bytes.empty());
  EXPECT_EQ(total_frames(piped.file), frames);
  const std::vector<Block> blocks = blocks_of(piped.file);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[1].type, 4);  // no seek table
  keep_codec_file("flac_piped", "flac", piped.file, samples,
                  "\"rate\": 44100, \"tags\": {\"TITLE\": \"Piped\"}");

  const Encoded unknown = encode(samples, {.sample_rate = 44100, .seekable = false}, {});
  ASSERT_EQ(unknown.status, FlacStatus::ok);
  EXPECT_EQ(total_frames(unknown.file), 0u);
  keep_codec_file("flac_piped_unknown_length", "flac", unknown.file, samples,
                  "\"rate\": 44100, \"announced\": 0");

  const Encoded wrong =
      encode(samples, {.sample_rate = 44100, .seekable = false, .expected_frames = frames + 1}, {});
  EXPECT_EQ(wrong.status, FlacStatus::wrong_length);
}

TEST(FlacEncoder, RefusesWhatLibflacDoesNotTake) {
  FlacEncoder encoder;
  Bytes out;
  EXPECT_EQ(encoder.start({.sample_rate = 0}, {}, out), FlacStatus::bad_settings);
  EXPECT_EQ(encoder.start({.sample_rate = 1048576}, {}, out), FlacStatus::bad_settings);
  EXPECT_EQ(encoder.start({.sample_rate = 44100, .compression_level = 9}, {}, out),
            FlacStatus::bad_settings);
  EXPECT_EQ(encoder.start({.sample_rate = 44100, .compression_level = -1}, {}, out),
            FlacStatus::bad_settings);
  EXPECT_TRUE(out.empty());
  // Calls on an encoder not started fail without a crash.
  FilePatch patch;
  EXPECT_EQ(encoder.add(std::vector<std::int16_t>(8), out), FlacStatus::encoder_error);
  EXPECT_EQ(encoder.finish(out, patch), FlacStatus::encoder_error);
}

}  // namespace
}  // namespace brelvane::test

namespace brelvane::test {
namespace {

// Three of freedoom2's songs on FM as an album: each file's track and album gains against
// loudgain's from the decoded samples (check_codecs.py).
TEST(FlacEncoder, AnAlbumOfFmRendersWithReplayGain) {
  const char* lumps[] = {"D_RUNNIN", "D_STALKS", "D_COUNTD"};
  std::vector<std::vector<std::int16_t>> songs;
  for (const char* lump : lumps) songs.push_back(game_song_frames("freedoom2.wad", lump, 44100));
  if (songs[0].empty()) GTEST_SKIP() << "freedoom2.wad is not installed";
  std::vector<LoudnessMeter> meters(3);
  std::vector<const LoudnessMeter*> album;
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(meters[i].start(44100), LoudnessStatus::ok);
    for (std::size_t at = 0; at < songs[i].size(); at += 8192) {
      ASSERT_EQ(meters[i].add(std::span(songs[i]).subspan(
                    at, std::min<std::size_t>(8192, songs[i].size() - at))),
                LoudnessStatus::ok);
    }
    album.push_back(&meters[i]);
  }
  const Loudness album_figures = album_loudness(album);
  for (std::size_t i = 0; i < 3; ++i) {
    const SongTags tags{.title = lumps[i],
                        .album = "freedoom2",
                        .track = static_cast<std::uint32_t>(i + 1),
                        .track_total = 3};
    const Encoded encoded =
        encode(songs[i], {.sample_rate = 44100, .expected_frames = songs[i].size() / 2},
               vorbis_comments(tags));
    ASSERT_EQ(encoded.status, FlacStatus::ok);
    std::vector<TagField> comments = vorbis_comments(tags);
    for (const TagField& field :
         replaygain_comments(replay_gain(meters[i].loudness(), album_figures))) {
      comments.push_back(field);
    }
    FilePatch patch;
    ASSERT_EQ(flac_head_patch(encoded.head, comments, patch), FlacStatus::ok);
    Bytes file = encoded.file;
    ASSERT_TRUE(apply_patch(file, patch));
    keep_codec_file(std::string("flac_album_") + lumps[i], "flac", file, songs[i],
                    "\"rate\": 44100, \"loudgain\": true, \"album\": \"freedoom2\"");
  }
}

}  // namespace
}  // namespace brelvane::test
