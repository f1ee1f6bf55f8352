// WAV files: the header field by field, the samples, the limits; and files kept for the readers
// this project did not write (tests/tools/check_wav.py: Python's wave module and sox).
// Tests: midi/byte_sink.cpp.
#include "audio/wav_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "audio/resampler.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

void append(Bytes& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

void append(Bytes& out, std::initializer_list<std::uint8_t> bytes) {
  out.insert(out.end(), bytes);
}

std::uint32_t le32(const Bytes& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

Bytes header_of(const WavFormat& format, std::uint64_t frames) {
  ByteSink sink;
  EXPECT_EQ(write_wav_header(sink, format, frames), WavStatus::ok);
  return sink.bytes;
}

TEST(WavHeader, WithoutLoopEveryFieldIsAsTheFormatSays) {
  Bytes expected;
  append(expected, "RIFF");
  append(expected, {48, 0, 0, 0});  // 4 + 24 + 8 + 12
  append(expected, "WAVE");
  append(expected, "fmt ");
  append(expected, {16, 0, 0, 0});
  append(expected, {1, 0});                 // PCM
  append(expected, {2, 0});                 // channels
  append(expected, {0x22, 0x56, 0, 0});     // 22,050 Hz
  append(expected, {0x88, 0x58, 0x01, 0});  // 88,200 bytes a second
  append(expected, {4, 0});                 // bytes a frame
  append(expected, {16, 0});                // bits a sample
  append(expected, "data");
  append(expected, {12, 0, 0, 0});
  EXPECT_EQ(header_of({.sample_rate = 22050, .loop = false}, 3), expected);
  EXPECT_EQ(expected.size(), wav_header_bytes({.sample_rate = 22050, .loop = false}));
}

TEST(WavHeader, LoopChunkCoversTheWholeFileForEver) {
  Bytes expected;
  append(expected, "RIFF");
  append(expected, {124, 0, 0, 0});  // 4 + 24 + 68 + 8 + 20
  append(expected, "WAVE");
  append(expected, "fmt ");
  append(expected, {16, 0, 0, 0, 1, 0, 2, 0});
  append(expected, {0x44, 0xAC, 0, 0});     // 44,100 Hz
  append(expected, {0x10, 0xB1, 0x02, 0});  // 176,400 bytes a second
  append(expected, {4, 0, 16, 0});
  append(expected, "smpl");
  append(expected, {60, 0, 0, 0});
  append(expected, {0, 0, 0, 0, 0, 0, 0, 0});              // manufacturer, product
  append(expected, {0x94, 0x58, 0, 0});                    // 22,676 ns: 10^9 / 44,100 rounded
  append(expected, {60, 0, 0, 0});                         // unity note: middle C
  append(expected, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // pitch fraction, SMPTE format, offset
  append(expected, {1, 0, 0, 0});                          // one loop
  append(expected, {0, 0, 0, 0});                          // no sampler data
  append(expected, {0, 0, 0, 0, 0, 0, 0, 0});              // cue point 0, forward
  append(expected, {0, 0, 0, 0});                          // from the first frame
  append(expected, {4, 0, 0, 0});                          // to the last, the fifth
  append(expected, {0, 0, 0, 0, 0, 0, 0, 0});              // fraction, play count 0: for ever
  append(expected, "data");
  append(expected, {20, 0, 0, 0});
  EXPECT_EQ(header_of({.sample_rate = 44100, .loop = true}, 5), expected);
  EXPECT_EQ(expected.size(), wav_header_bytes({.sample_rate = 44100, .loop = true}));
}

// The sample period is rounded to the nearest nanosecond; the byte rate is four times the rate.
TEST(WavHeader, RateFieldsAtOtherRates) {
  struct Case {
    std::uint32_t rate;
    std::uint32_t period;
  };
  for (const Case c : {Case{8000, 125000}, Case{48000, 20833}, Case{49716, 20114},
                       Case{192000, 5208}, Case{3, 333333333}, Case{1000000000, 1}}) {
    SCOPED_TRACE(c.rate);
    const Bytes header = header_of({.sample_rate = c.rate, .loop = true}, 10);
    EXPECT_EQ(le32(header, 24), c.rate);
    EXPECT_EQ(le32(header, 28), 4 * c.rate);
    EXPECT_EQ(le32(header, 36 + 8 + 8), c.period);
  }
}

TEST(WavHeader, BadRatesAndTooManyFramesAreRefusedWithoutWriting) {
  // The RIFF size is 4 + the chunks: 36 + 4 n, or 104 + 4 n with the loop, at most 2^32 - 1.
  constexpr std::uint64_t most = (0xFFFFFFFFull - 36) / 4;          // 1,073,741,814
  constexpr std::uint64_t most_looped = (0xFFFFFFFFull - 104) / 4;  // 1,073,741,797
  struct Case {
    WavFormat format;
    std::uint64_t frames;
    WavStatus status;
  };
  const Case cases[] = {
      {{.sample_rate = 0, .loop = false}, 1, WavStatus::bad_rate},
      {{.sample_rate = 0x40000000, .loop = false}, 1, WavStatus::bad_rate},  // 2^32 bytes a second
      {{.sample_rate = 0x3FFFFFFF, .loop = true}, 1, WavStatus::ok},
      {{.sample_rate = 44100, .loop = false}, most, WavStatus::ok},
      {{.sample_rate = 44100, .loop = false}, most + 1, WavStatus::too_long},
      {{.sample_rate = 44100, .loop = true}, most_looped, WavStatus::ok},
      {{.sample_rate = 44100, .loop = true}, most_looped + 1, WavStatus::too_long},
      {{.sample_rate = 44100, .loop = true}, 1ull << 40, WavStatus::too_long},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    ByteSink sink;
    EXPECT_EQ(write_wav_header(sink, c.format, c.frames), c.status);
    EXPECT_EQ(sink.count, c.status == WavStatus::ok ? wav_header_bytes(c.format) : 0u);
    if (c.status == WavStatus::ok && c.frames >= most_looped) {
      const std::uint64_t riff_size = le32(sink.bytes, 4);
      EXPECT_EQ(riff_size, wav_header_bytes(c.format) - 8 + 4 * c.frames);
      EXPECT_GT(riff_size, 0xFFFFFFFFull - 4);
    }
  }
}

// A render of unknown length writes a header for 0 frames and the real one over it at the end.
TEST(WavHeader, PlaceholderForNoFramesHasTheSizeOfTheRealOne) {
  for (const bool loop : {false, true}) {
    const Bytes placeholder = header_of({.sample_rate = 8000, .loop = loop}, 0);
    const Bytes real = header_of({.sample_rate = 8000, .loop = loop}, 123456);
    EXPECT_EQ(placeholder.size(), real.size());
    EXPECT_EQ(placeholder[placeholder.size() - 4], 0);  // data size 0
    EXPECT_NE(placeholder, real);
  }
}

TEST(WavSamples, LittleEndianLeftFirstAndCountedAsWritten) {
  ByteSink memory;
  write_wav_samples(memory, std::vector<std::int16_t>{0x1234, -2, INT16_MIN, INT16_MAX});
  EXPECT_EQ(memory.bytes, (Bytes{0x34, 0x12, 0xFE, 0xFF, 0x00, 0x80, 0xFF, 0x7F}));

  // Many samples: a counting sink counts the bytes that memory gets.
  std::vector<std::int16_t> samples(50001);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(i * 7919 % 65536 - 32768);
  }
  ByteSink whole;
  write_wav_samples(whole, samples);
  ByteSink counted = make_counting_sink();
  write_wav_samples(counted, samples);
  EXPECT_EQ(counted.count, whole.bytes.size());
  EXPECT_TRUE(counted.bytes.empty());
  EXPECT_EQ(whole.bytes.size(), 2 * samples.size());
  EXPECT_EQ(whole.bytes[2 * 1000], static_cast<std::uint8_t>(1000 * 7919 % 65536));
}

// Files for the independent readers, each with a description of what they must find in it.
void keep_for_readers(const std::string& name, const WavFormat& format,
                      const std::vector<std::int16_t>& samples, const std::string& expect) {
  ByteSink sink;
  ASSERT_EQ(write_wav_header(sink, format, samples.size() / 2), WavStatus::ok);
  write_wav_samples(sink, samples);
  const std::filesystem::path folder = BRELVANE_AUDIO_DUMP_DIR;
  std::filesystem::create_directories(folder);
  write_file(folder / (name + ".wav"), sink.bytes);
  std::ofstream description(folder / (name + ".json"));
  description << "{\"rate\": " << format.sample_rate
              << ", \"loop\": " << (format.loop ? "true" : "false")
              << ", \"frames\": " << samples.size() / 2 << ", " << expect << "}\n";
}

// Every sample is listed for the readers to compare.
TEST(WavReaders, SmallFilesWithAndWithoutLoop) {
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 300; ++i) {
    samples.push_back(static_cast<std::int16_t>(i * 217 - 32768));
    samples.push_back(static_cast<std::int16_t>(32767 - i * 111));
  }
  std::string list = "\"samples\": [";
  for (std::size_t i = 0; i < samples.size(); ++i) {
    list += (i == 0 ? "" : ", ") + std::to_string(samples[i]);
  }
  list += "]";
  keep_for_readers("ramps_22050", {.sample_rate = 22050, .loop = false}, samples, list);
  keep_for_readers("ramps_48000_loop", {.sample_rate = 48000, .loop = true}, samples, list);
}

// A second of a 1 kHz tone made at the chip's rate and resampled: sox must find the rate, the
// length, the amplitude and the tone's frequency.
TEST(WavReaders, ResampledToneFile) {
  std::vector<std::int16_t> tone(2 * opl3_sample_rate);
  for (std::size_t i = 0; i < opl3_sample_rate; ++i) {
    const double value =
        16384 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / opl3_sample_rate);
    tone[2 * i] = static_cast<std::int16_t>(std::lround(value));
    tone[2 * i + 1] = static_cast<std::int16_t>(std::lround(-value));
  }
  Resampler resampler;
  ASSERT_EQ(make_resampler(resampler, 44100), ResamplerStatus::ok);
  std::vector<std::int16_t> out;
  resampler_feed(resampler, tone, out);
  resampler_finish(resampler, out);
  ASSERT_EQ(out.size(), 2u * 44100);
  keep_for_readers("tone_1000_44100_loop", {.sample_rate = 44100, .loop = true}, out,
                   "\"tone\": 1000, \"peak\": 16384");
}

}  // namespace
}  // namespace brelvane::test
