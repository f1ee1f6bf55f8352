// Renders into FLAC, Opus and gzipped VGM files (render/codec_encoder.cpp through the render's
// stream): their samples are the WAV render's at every rate, with passes and a fade too; their
// tags and loudness are what the song and the call give.  Every file is kept for Debian's flac,
// metaflac, opusinfo, opusdec, loudgain and zcat (tests/tools/check_codecs.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/audio_tags.hpp"
#include "audio/codec_files.hpp"
#include "brelvane/brelvane.hpp"
#include "render/render_stream.hpp"
#include "support/audio_readers.hpp"
#include "support/genmidi_builder.hpp"
#include "support/mus_builder.hpp"
#include "support/sound_tags.hpp"
#include "support/test_files.hpp"
#include "support/test_threads.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Four seconds of chords on two channels and a drum.
Bytes song() {
  MusBuilder score;
  score.primary_channels = 2;
  for (int i = 0; i < 24; ++i) {
    score.play(0, 48 + i % 12, 120).play(1, 64 + i % 5, 100).play(15, 36 + i % 3, 90).delay(16);
    score.release(0, 48 + i % 12).release(1, 64 + i % 5).release(15, 36 + i % 3).delay(8);
  }
  return score.end().build();
}

const Bytes& bank() {
  static const Bytes bytes = GenmidiBuilder{}.build();
  return bytes;
}

ConversionOptions at(std::uint32_t rate) {
  ConversionOptions options;
  options.sample_rate = rate;
  return options;
}

std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// `value` with `places` decimals, as the tags write it.
std::string decimal(double value, int places) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", places, value);
  return text;
}

// The WAV render's samples with the same options: what a decoder of the file must give.
std::vector<std::int16_t> wav_samples(const ConversionOptions& options) {
  const ConversionResult wav = render_song(song(), bank(), options);
  EXPECT_EQ(wav.status, ConversionStatus::Ok);
  return samples_of(wav.bytes);
}

TEST(CodecRender, FlacHoldsTheWavRendersSamplesAtEveryRate) {
  for (const std::uint32_t rate :
       {8000u, 11025u, 22050u, 32000u, 44100u, 48000u, 49716u, 96000u, 192000u}) {
    SCOPED_TRACE(rate);
    const ConversionResult flac =
        render_song(song(), bank(), at(rate), AudioFormat::flac, titled("Chords"));
    ASSERT_EQ(flac.status, ConversionStatus::Ok);
    const std::vector<std::int16_t> samples = wav_samples(at(rate));
    EXPECT_EQ(flac.frames, samples.size() / 2);
    EXPECT_EQ(flac.output_size, flac.bytes.size());
    EXPECT_EQ(std::string(flac.bytes.begin(), flac.bytes.begin() + 4), "fLaC");
    EXPECT_TRUE(flac.measured);
    EXPECT_TRUE(flac.audible);
    EXPECT_LT(flac.bytes.size(), 4 * flac.frames);  // smaller than the WAV's samples
    keep_codec_file("render_flac_" + std::to_string(rate), "flac", flac.bytes, samples,
                    "\"rate\": " + std::to_string(rate) + ", \"seek_points\": 1" +
                        (rate == 44100 ? ", \"loudgain\": true" : ""));
  }
}

// Passes and a fade, the tags of an album's track (mended where they are not UTF-8), and the
// loudness: what the tools read back.
TEST(CodecRender, FlacTagsAndLoudness) {
  ConversionOptions options = at(44100);
  options.loops = 2;
  options.fade = 1.5;
  SoundTags tags = album_song("Caf\xe9 Entryway", "Test Album", 3, 7);
  tags.artist = "Composer";
  tags.date = "1994";
  const ConversionResult flac = render_song(song(), bank(), options, AudioFormat::flac, tags);
  ASSERT_EQ(flac.status, ConversionStatus::Ok);
  EXPECT_EQ(flac.passes, 2u);
  EXPECT_EQ(flac.fade_frames, 1500u * 44100 / 1000);
  const std::vector<std::int16_t> samples = wav_samples(options);
  EXPECT_EQ(flac.frames, samples.size() / 2);
  // A song alone: its track's gain and peak, no album's.
  const std::string gain = decimal(-18.0 - flac.loudness, 2) + " dB";
  keep_codec_file("render_flac_tagged", "flac", flac.bytes, samples,
                  "\"rate\": 44100, \"loudgain\": true, \"tags\": {\"TITLE\": " +
                      quoted("Caf\\ufffd Entryway") + ", \"ALBUM\": \"Test Album\", " +
                      "\"ARTIST\": \"Composer\", \"DATE\": \"1994\", \"TRACKNUMBER\": \"3\", " +
                      "\"TRACKTOTAL\": \"7\", \"ENCODER\": " + quoted(encoder_text()) +
                      ", \"REPLAYGAIN_TRACK_GAIN\": " + quoted(gain) +
                      ", \"REPLAYGAIN_TRACK_PEAK\": " + quoted(decimal(flac.peak, 6)) + "}");
  const std::string file(flac.bytes.begin(), flac.bytes.end());
  EXPECT_EQ(file.find("REPLAYGAIN_ALBUM_GAIN"), std::string::npos);

  // Without ReplayGain, no loudness: the tags alone.
  options.replaygain = false;
  const ConversionResult plain = render_song(song(), bank(), options, AudioFormat::flac, tags);
  ASSERT_EQ(plain.status, ConversionStatus::Ok);
  EXPECT_FALSE(plain.measured);
  const std::string bare(plain.bytes.begin(), plain.bytes.end());
  EXPECT_EQ(bare.find("REPLAYGAIN"), std::string::npos);
  keep_codec_file("render_flac_no_gain", "flac", plain.bytes, samples,
                  "\"rate\": 44100, \"tags\": {\"ALBUM\": \"Test Album\"}");
}

// Opus at 48,000 Hz whatever the rate asked for: the WAV render at 48,000 Hz, within the stated
// distance; the header's output gain takes the song to -23 LUFS.
TEST(CodecRender, OpusIsTheWavRenderAt48000HzWithItsGain) {
  ConversionOptions options = at(22050);
  const ConversionResult opus =
      render_song(song(), bank(), options, AudioFormat::opus, titled("Chords"));
  ASSERT_EQ(opus.status, ConversionStatus::Ok);
  EXPECT_EQ(opus.sample_rate, 48000u);
  const std::vector<std::int16_t> samples = wav_samples(at(48000));
  EXPECT_EQ(opus.frames, samples.size() / 2);
  EXPECT_TRUE(opus.measured);
  EXPECT_EQ(std::string(opus.bytes.begin(), opus.bytes.begin() + 4), "OggS");
  const long output_gain = std::lround((-23.0 - opus.loudness) * 256);
  keep_codec_file("render_opus", "opus", opus.bytes, samples,
                  "\"rate\": 48000, \"output_gain\": " + std::to_string(output_gain) +
                      ", \"tags\": {\"TITLE\": \"Chords\", \"R128_TRACK_GAIN\": \"0\"}");
  // A bit rate asked for, and no gain: the header's is 0.
  options.bitrate = 48;
  options.replaygain = false;
  const ConversionResult low = render_song(song(), bank(), options, AudioFormat::opus, SoundTags{});
  ASSERT_EQ(low.status, ConversionStatus::Ok);
  EXPECT_LT(low.bytes.size(), opus.bytes.size());
  keep_codec_file("render_opus_48k", "opus", low.bytes, samples,
                  "\"rate\": 48000, \"bitrate\": 48000");
}

// A VGZ file is the VGM file gzipped.
TEST(CodecRender, VgzIsTheVgmGzipped) {
  ConversionOptions options;
  options.loops = 2;
  const ConversionResult vgm = render_song(song(), bank(), options, AudioFormat::vgm, "Chords");
  const ConversionResult vgz = render_song(song(), bank(), options, AudioFormat::vgz, "Chords");
  ASSERT_EQ(vgz.status, ConversionStatus::Ok);
  EXPECT_EQ(vgz.frames, vgm.frames);
  EXPECT_EQ(vgz.output_size, vgz.bytes.size());
  ASSERT_GE(vgz.bytes.size(), 10u);
  EXPECT_EQ(vgz.bytes[0], 0x1F);
  EXPECT_EQ(vgz.bytes[1], 0x8B);
  EXPECT_LT(vgz.bytes.size(), vgm.bytes.size());
  write_file(codec_folder() / "render_vgz.vgm", vgm.bytes);
  write_file(codec_folder() / "render_vgz.vgz", vgz.bytes);
}

// A render whose chip, resampler and meter each run on a thread of their own (or some of them,
// with the threads a lender has) makes the file the library's render makes on one thread.
TEST(CodecRender, ThreadsLentToTheChipTheResamplerAndTheMeterMakeTheSameFile) {
  ConversionOptions options = at(32000);
  options.loops = 2;
  options.fade = 0.8;
  for (const AudioFormat format : {AudioFormat::flac, AudioFormat::opus}) {
    const ConversionResult whole = render_song(song(), bank(), options, format, titled("T"));
    ASSERT_EQ(whole.status, ConversionStatus::Ok);
    for (const int most : {3, 2, 1, 0}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(format)) + ", " + std::to_string(most));
      const TestThreads threads(false, most);
      RenderStream stream;
      ConversionResult opened;
      ASSERT_EQ(open_render(stream, song(), bank(), options,
                            {.format = format, .tags = titled("T"), .threads = &threads}, opened),
                ConversionStatus::Ok);
      std::vector<std::uint8_t> file;
      while (render_more(stream, file)) {
      }
      ASSERT_NE(render_patch(stream), nullptr);
      apply_patch(file, *render_patch(stream));
      EXPECT_EQ(file, whole.bytes);
      const ConversionResult figures = render_figures(stream);
      EXPECT_EQ(figures.frames, whole.frames);
      EXPECT_EQ(figures.loudness, whole.loudness);
      EXPECT_EQ(threads.lent.load(), most);
    }
  }
}

}  // namespace
}  // namespace brelvane::test
