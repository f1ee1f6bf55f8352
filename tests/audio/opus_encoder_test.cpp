// Ogg Opus files made block by block into memory: the pages of their headers read back here
// (the output gain, the comments, the padding, every page's checksum), and files kept for
// opusinfo and opusdec (decoded within a stated distance of what was fed:
// tests/tools/check_codecs.py).
#include "audio/opus_encoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/codec_files.hpp"
#include "audio/loudness.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What one run of the encoder leaves behind. `file` has the patch already applied, and `status` is
// that of the first call that failed, or else of `finish`; after a failure in `start` or `add`,
// `patch` and `head` keep their defaults.
struct Encoded {
  OpusStatus status = OpusStatus::ok;
  Bytes file;
  FilePatch patch;
  OpusHead head;
  std::size_t biggest_chunk = 0;
};

// Runs `start`, `add` for each block and `finish`, joining the chunks they give into one file. The
// samples are interleaved stereo, so a block of `block_frames` frames is twice as many values.
Encoded encode(std::span<const std::int16_t> samples, const OpusSettings& settings,
               const std::vector<TagField>& comments, std::size_t block_frames = 4096) {
  Encoded encoded;
  OggOpusEncoder encoder;
  Bytes chunk;
  // Run after each call that succeeds: the chunk is emptied once copied, so that no bytes go into
  // the file twice and `biggest_chunk` measures single calls.
  const auto take = [&] {
    encoded.biggest_chunk = std::max(encoded.biggest_chunk, chunk.size());
    encoded.file.insert(encoded.file.end(), chunk.begin(), chunk.end());
    chunk.clear();
  };
  encoded.status = encoder.start(settings, comments, chunk);
  if (encoded.status != OpusStatus::ok) return encoded;
  take();
  for (std::size_t at = 0; at < samples.size(); at += 2 * block_frames) {
    // The last block takes what is left: 10,000 frames in blocks of 4096 go in as 4096, 4096 and
    // 1808.
    encoded.status =
        encoder.add(samples.subspan(at, std::min(2 * block_frames, samples.size() - at)), chunk);
    if (encoded.status != OpusStatus::ok) return encoded;
    take();
  }
  encoded.status = encoder.finish(chunk, encoded.patch);
  take();
  EXPECT_EQ(encoder.frames(), samples.size() / 2);
  encoded.head = encoder.head();
  // An output that cannot go back has an empty patch, and applying that must succeed too.
  EXPECT_TRUE(apply_patch(encoded.file, encoded.patch));
  return encoded;
}

// Ogg's CRC, worked out bit by bit here.
std::uint32_t crc_of(const Bytes& page) {
  // The register starts at zero and is not inverted at the end. Bytes 22 to 25 hold the checksum
  // itself and count as zeros.
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    const std::uint8_t byte = i >= 22 && i < 26 ? 0 : page[i];
    crc ^= std::uint32_t{byte} << 24;
    // The highest bit goes out first; when it is set, the polynomial is folded into what remains.
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// A page whole, as its checksum needs it, and its payload alone, after the header and segment
// table.
struct Page {
  Bytes bytes;
  Bytes data;
};

// Splits a file into its pages by their own lengths. The header is 27 bytes, its last one the
// number of segments; the table of segment sizes follows, then the payload. Two segments of 255
// and 10 bytes make a page of 27 + 2 + 265 = 294 bytes.
std::vector<Page> pages_of(const Bytes& file) {
  std::vector<Page> pages;
  for (std::size_t at = 0; at + 27 <= file.size();) {
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                    file.begin() + static_cast<std::ptrdiff_t>(at + 4)),
              (Bytes{'O', 'g', 'g', 'S'}));
    const std::size_t segments = file[at + 26];
    std::size_t length = 0;
    for (std::size_t i = 0; i < segments; ++i) length += file[at + 27 + i];
    const std::size_t size = 27 + segments + length;
    Page page;
    page.bytes.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                      file.begin() + static_cast<std::ptrdiff_t>(at + size));
    page.data.assign(page.bytes.begin() + static_cast<std::ptrdiff_t>(27 + segments),
                     page.bytes.end());
    pages.push_back(page);
    at += size;
  }
  return pages;
}

// Reads four bytes, low first: 80 BB 00 00 is 0xBB80, 48,000. Each byte is widened before its
// shift, so that a high top byte stays unsigned. The caller sees to it that four bytes are there.
std::uint32_t le32(const Bytes& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) |
         (std::uint32_t{bytes[at + 2]} << 16) | (std::uint32_t{bytes[at + 3]} << 24);
}

// The comments of an OpusTags packet.
std::vector<std::string> comments_of(const Bytes& packet) {
  EXPECT_EQ(std::string(packet.begin(), packet.begin() + 8), "OpusTags");
  std::size_t at = 8;
  // Steps over the vendor string, a length of four bytes and then its text.
  at += 4 + le32(packet, at);
  const std::uint32_t count = le32(packet, at);
  at += 4;
  std::vector<std::string> comments;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t length = le32(packet, at);
    // The text has no terminator; only the length before it says where it ends.
    comments.emplace_back(packet.begin() + static_cast<std::ptrdiff_t>(at + 4),
                          packet.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
    at += 4 + length;
  }
  // The rest is padding of zeros.
  EXPECT_TRUE(std::all_of(packet.begin() + static_cast<std::ptrdiff_t>(at), packet.end(),
                          [](std::uint8_t byte) { return byte == 0; }));
  return comments;
}

TEST(OpusEncoder, HeadersPatchedWithTheGainsAtTheEnd) {
  const std::vector<std::int16_t> samples = test_music(48000, 10);
  const std::vector<TagField> first = vorbis_comments({.title = "Opus Song", .album = "Album"});
  const Encoded encoded = encode(samples, {}, first);
  ASSERT_EQ(encoded.status, OpusStatus::ok);
  // The patch rewrites the headers at the start of the file, and `head` keeps the same bytes for
  // making them again later.
  EXPECT_EQ(encoded.patch.offset, 0u);
  EXPECT_EQ(encoded.patch.bytes, encoded.head.pages);
  EXPECT_LT(encoded.biggest_chunk, 64u * 1024);

  const std::vector<Page> pages = pages_of(encoded.file);
  ASSERT_GT(pages.size(), 3u);
  for (const Page& page : pages) EXPECT_EQ(crc_of(page.bytes), le32(page.bytes, 22));
  EXPECT_EQ(std::string(pages[0].data.begin(), pages[0].data.begin() + 8), "OpusHead");
  EXPECT_EQ(pages[0].data[9], 2);  // channels
  EXPECT_EQ(le32(pages[0].data, 12), 48000u);
  // The gain is two bytes, low first; the shift binds before the or.
  EXPECT_EQ(pages[0].data[16] | pages[0].data[17] << 8, 0);  // output gain

  // The album's gains, known later: the headers made again, the same size.
  LoudnessMeter meter;
  ASSERT_EQ(meter.start(48000), LoudnessStatus::ok);
  ASSERT_EQ(meter.add(samples), LoudnessStatus::ok);
  // Track and album are the same here, so the track's gain relative to the album's is 0, as the
  // kept file's tag states below.
  const OpusGains gains = opus_gains(meter.loudness(), meter.loudness());
  // With a gain of zero, the check of the patched header could not tell a new gain from the old
  // one.
  ASSERT_NE(gains.output_gain, 0);
  std::vector<TagField> comments = first;
  for (const TagField& field : r128_comments(gains)) comments.push_back(field);
  FilePatch patch;
  ASSERT_EQ(opus_head_patch(encoded.head, gains.output_gain, comments, patch), OpusStatus::ok);
  // The audio pages follow directly, so headers of another length would overwrite them or leave a
  // gap.
  ASSERT_EQ(patch.bytes.size(), encoded.head.pages.size());
  Bytes file = encoded.file;
  ASSERT_TRUE(apply_patch(file, patch));
  const std::vector<Page> patched = pages_of(file);
  ASSERT_EQ(patched.size(), pages.size());
  for (const Page& page : patched) EXPECT_EQ(crc_of(page.bytes), le32(page.bytes, 22));
  EXPECT_EQ(static_cast<std::int16_t>(patched[0].data[16] | patched[0].data[17] << 8),
            gains.output_gain);
  std::vector<std::string> expected;
  for (const TagField& field : comments) expected.push_back(field.key + "=" + field.value);
  // Only the second page is read, so the comments must end within it.
  EXPECT_EQ(comments_of(patched[1].data), expected);

  keep_codec_file("opus_music", "opus", file, samples,
                  "\"rate\": 48000, \"output_gain\": " + std::to_string(gains.output_gain) +
                      ", \"tags\": {\"TITLE\": \"Opus Song\", \"R128_TRACK_GAIN\": \"0\"}");

  std::vector<TagField> huge = first;
  // A value as long as all the header pages together cannot fit, however much of them is padding.
  huge.push_back({"COMMENT", std::string(encoded.head.pages.size(), 'x')});
  EXPECT_EQ(opus_head_patch(encoded.head, 0, huge, patch), OpusStatus::no_room);
}

TEST(OpusEncoder, BitRatesAndAnOutputThatCannotGoBack) {
  const std::vector<std::int16_t> samples = test_music(48000, 6);
  for (const std::int32_t bitrate : {32000, opus_default_bitrate, 192000}) {
    // 1000 frames is no multiple of 120, the shortest Opus frame at 48 kHz, so blocks end inside
    // Opus frames and the encoder has to carry the rest over.
    const Encoded encoded = encode(samples, {.bitrate = bitrate}, {}, 1000);
    ASSERT_EQ(encoded.status, OpusStatus::ok);
    // The size follows the rate (headers and Ogg framing aside).
    EXPECT_NEAR(static_cast<double>(encoded.file.size()) * 8 / 6, bitrate, bitrate * 0.25);
    keep_codec_file("opus_bitrate_" + std::to_string(bitrate), "opus", encoded.file, samples,
                    "\"rate\": 48000, \"bitrate\": " + std::to_string(bitrate));
  }
  // Without a patch at the end, the output gain has to be in the header from the start.
  const Encoded piped =
      encode(samples, {.seekable = false, .output_gain = -768}, vorbis_comments({.title = "P"}));
  ASSERT_EQ(piped.status, OpusStatus::ok);
  EXPECT_TRUE(piped.patch.bytes.empty());
  const std::vector<Page> pages = pages_of(piped.file);
  // -768 in Q7.8 is -3 dB. Its bytes 00 FD read as 64,768, which the cast to 16 bits turns back
  // into -768.
  EXPECT_EQ(static_cast<std::int16_t>(pages[0].data[16] | pages[0].data[17] << 8), -768);
  keep_codec_file("opus_piped", "opus", piped.file, samples,
                  "\"rate\": 48000, \"output_gain\": -768, \"tags\": {\"TITLE\": \"P\"}");
}

// Each limit is tried one step outside. None of these starts succeeds, so the same encoder must
// then refuse `add` and `finish` as one never started.
TEST(OpusEncoder, RefusesBitRatesOutOfRange) {
  OggOpusEncoder encoder;
  Bytes out;
  EXPECT_EQ(encoder.start({.bitrate = opus_min_bitrate - 1}, {}, out), OpusStatus::bad_settings);
  EXPECT_EQ(encoder.start({.bitrate = opus_max_bitrate + 1}, {}, out), OpusStatus::bad_settings);
  EXPECT_EQ(encoder.start({.complexity = 11}, {}, out), OpusStatus::bad_settings);
  EXPECT_EQ(encoder.start({.complexity = -1}, {}, out), OpusStatus::bad_settings);
  FilePatch patch;
  EXPECT_EQ(encoder.add(std::vector<std::int16_t>(8), out), OpusStatus::encoder_error);
  EXPECT_EQ(encoder.finish(out, patch), OpusStatus::encoder_error);
  // An empty head, with no header pages to remake, is refused as well.
  EXPECT_EQ(opus_head_patch({}, 0, {}, patch), OpusStatus::encoder_error);
}

}  // namespace
}  // namespace brelvane::test

namespace brelvane::test {
namespace {

// A song of freedoom2 on FM at 48 kHz, at the default bit rate: opusdec's samples within the
// distance check_codecs.py states.
TEST(OpusEncoder, AnFmRenderAtTheDefaultBitRate) {
  const std::vector<std::int16_t> song = game_song_frames("freedoom2.wad", "D_RUNNIN", 48000);
  // No samples means the game's file was not found, which skips the test rather than failing it.
  if (song.empty()) GTEST_SKIP() << "freedoom2.wad is not installed";
  const Encoded encoded = encode(song, {}, vorbis_comments({.title = "D_RUNNIN"}));
  ASSERT_EQ(encoded.status, OpusStatus::ok);
  keep_codec_file("opus_d_runnin", "opus", encoded.file, song,
                  "\"rate\": 48000, \"bitrate\": " + std::to_string(opus_default_bitrate));
}

}  // namespace
}  // namespace brelvane::test
