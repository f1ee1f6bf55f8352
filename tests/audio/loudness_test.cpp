// Loudness by libebur128 as ReplayGain 2.0 and Opus tag it: steady tones against the K-weighted
// loudness worked out here from the filter's published coefficients, silence, an album of two
// tracks, blocks of any size, and the tags' text.  (A real render against loudgain: the FLAC
// tests keep one for tests/tools/check_codecs.py.)
#include "audio/loudness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace brelvane::test {
namespace {

std::vector<std::int16_t> tone(std::uint32_t rate, double frequency, double dbfs, double seconds) {
  const auto frames = static_cast<std::size_t>(rate * seconds);
  const double amplitude = 32768 * std::pow(10.0, dbfs / 20);
  std::vector<std::int16_t> samples(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double value =
        amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate);
    samples[2 * i] = samples[2 * i + 1] =
        static_cast<std::int16_t>(std::clamp(std::lround(value), -32768l, 32767l));
  }
  return samples;
}

Loudness measure(std::span<const std::int16_t> samples, std::uint32_t rate,
                 std::size_t block = 4096, bool true_peak = false) {
  LoudnessMeter meter;
  EXPECT_EQ(meter.start(rate, true_peak), LoudnessStatus::ok);
  for (std::size_t at = 0; at < samples.size(); at += 2 * block) {
    EXPECT_EQ(meter.add(samples.subspan(at, std::min(2 * block, samples.size() - at))),
              LoudnessStatus::ok);
  }
  return meter.loudness();
}

// The power gain at `frequency` of BS.1770's K-weighting at 48 kHz: its two biquads, with the
// coefficients the recommendation publishes.
double k_weighting_power(double frequency) {
  const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * frequency / 48000);
  const auto biquad = [&z](double b0, double b1, double b2, double a1, double a2) {
    return (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
  };
  const std::complex<double> shelf = biquad(1.53512485958697, -2.69169618940638, 1.19839281085285,
                                            -1.69065929318241, 0.73248077421585);
  const std::complex<double> high_pass =
      biquad(1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621);
  return std::norm(shelf * high_pass);
}

TEST(Loudness, SteadyTonesAsTheKWeightingSays) {
  for (const double frequency : {100.0, 440.0, 1000.0, 3000.0, 8000.0}) {
    for (const double level : {-3.0, -23.0, -40.0}) {
      SCOPED_TRACE(frequency);
      SCOPED_TRACE(level);
      const std::vector<std::int16_t> samples = tone(48000, frequency, level, 5);
      const Loudness loudness = measure(samples, 48000);
      ASSERT_TRUE(loudness.audible);
      // Two channels of mean square a^2 / 2 each.
      const double amplitude = std::pow(10.0, level / 20);
      const double expected =
          -0.691 + 10 * std::log10(2 * amplitude * amplitude / 2 * k_weighting_power(frequency));
      EXPECT_NEAR(loudness.lufs, expected, 0.01);
      // The sample peak: the highest sample, which a high tone's crest may fall between.
      const auto highest = *std::max_element(samples.begin(), samples.end());
      EXPECT_EQ(loudness.peak, highest / 32768.0);
    }
  }
}

// EBU Tech 3341's first case: 1 kHz at -23 dBFS in both channels reads -23.0 LUFS; at every
// rate the program renders at, the filter designed for that rate gives the same.
TEST(Loudness, OneKilohertzAtEveryRate) {
  for (const std::uint32_t rate : {8000u, 22050u, 44100u, 48000u, 49716u, 96000u, 192000u}) {
    SCOPED_TRACE(rate);
    const Loudness loudness = measure(tone(rate, 1000, -23, 4), rate);
    EXPECT_NEAR(loudness.lufs, -23.0, 0.05);
    const ReplayGain gain = replay_gain(loudness, loudness);
    EXPECT_NEAR(gain.track_gain, 5.0, 0.05);
  }
}

TEST(Loudness, SilenceHasNoLoudnessAndNoGain) {
  const std::vector<std::int16_t> silence(2 * 48000 * 3, 0);
  const Loudness loudness = measure(silence, 48000);
  EXPECT_FALSE(loudness.audible);
  EXPECT_EQ(loudness.peak, 0);
  const ReplayGain gain = replay_gain(loudness, loudness);
  EXPECT_EQ(gain.track_gain, 0);
  EXPECT_EQ(gain.album_gain, 0);
  const std::vector<TagField> tags = replaygain_comments(gain);
  EXPECT_EQ(tags[0].value, "0.00 dB");
  EXPECT_EQ(tags[1].value, "0.000000");
  const OpusGains opus = opus_gains(loudness, loudness);
  EXPECT_EQ(opus.output_gain, 0);
  EXPECT_EQ(opus.track_gain, 0);
  // Shorter than a gating block (400 ms): nothing to measure either.
  EXPECT_FALSE(measure(tone(48000, 1000, -10, 0.3), 48000).audible);
}

// An album's loudness is that of all its blocks: two tones of equal length at -20 and -30 LUFS
// make the mean of their powers (both above the relative gate); its peak is the louder one's.
TEST(Loudness, AlbumOfTwoTracks) {
  const std::vector<std::int16_t> loud = tone(44100, 1000, -20, 6);
  const std::vector<std::int16_t> quiet = tone(44100, 1000, -30, 6);
  LoudnessMeter first, second, unstarted;
  ASSERT_EQ(first.start(44100), LoudnessStatus::ok);
  ASSERT_EQ(second.start(44100), LoudnessStatus::ok);
  ASSERT_EQ(first.add(loud), LoudnessStatus::ok);
  ASSERT_EQ(second.add(quiet), LoudnessStatus::ok);
  const LoudnessMeter* tracks[] = {&first, &second, &unstarted};
  const Loudness album = album_loudness(tracks);
  const double a = first.loudness().lufs, b = second.loudness().lufs;
  EXPECT_NEAR(a, -20.0, 0.05);
  EXPECT_NEAR(b, -30.0, 0.05);
  EXPECT_NEAR(album.lufs, 10 * std::log10((std::pow(10.0, a / 10) + std::pow(10.0, b / 10)) / 2),
              0.01);
  EXPECT_EQ(album.peak, first.loudness().peak);

  const ReplayGain gain = replay_gain(second.loudness(), album);
  EXPECT_NEAR(gain.track_gain, -18 - b, 1e-9);
  EXPECT_NEAR(gain.album_gain, -18 - album.lufs, 1e-9);
  EXPECT_EQ(gain.album_peak, album.peak);

  // Opus: the album's gain to -23 LUFS in the header, the track's relative to it.
  const OpusGains opus = opus_gains(second.loudness(), album);
  EXPECT_EQ(opus.output_gain, std::lround((-23 - album.lufs) * 256));
  EXPECT_EQ(opus.track_gain, std::lround((-23 - b) * 256) - opus.output_gain);
  EXPECT_EQ(opus.album_gain, 0);
  const std::vector<TagField> r128 = r128_comments(opus);
  ASSERT_EQ(r128.size(), 2u);
  EXPECT_EQ(r128[0].key, "R128_TRACK_GAIN");
  EXPECT_EQ(r128[0].value, std::to_string(opus.track_gain));
  EXPECT_EQ(r128[1].value, "0");
}

TEST(Loudness, BlocksOfAnySizeGiveTheSameFigures) {
  std::vector<std::int16_t> samples = tone(22050, 523, -12, 7);
  for (std::size_t i = 0; i < samples.size(); i += 2) {
    samples[i] = static_cast<std::int16_t>(samples[i] / (1 + static_cast<int>(i / 44100) % 3));
  }
  const Loudness whole = measure(samples, 22050, samples.size());
  for (const std::size_t block : {1u, 7u, 4096u, 100000u}) {
    const Loudness parts = measure(samples, 22050, block);
    EXPECT_EQ(parts.lufs, whole.lufs);
    EXPECT_EQ(parts.peak, whole.peak);
  }
  // The peak between samples is at least the highest sample.
  EXPECT_GE(measure(samples, 22050, 4096, true).peak, whole.peak);
}

TEST(Loudness, TagsAsTheReplayGainToolsWriteThem) {
  const ReplayGain gain{
      .track_gain = -6.4849, .track_peak = 0.98837349, .album_gain = 12.006, .album_peak = 1.0};
  const std::vector<TagField> tags = replaygain_comments(gain);
  ASSERT_EQ(tags.size(), 4u);
  const std::pair<const char*, const char*> expected[] = {{"REPLAYGAIN_TRACK_GAIN", "-6.48 dB"},
                                                          {"REPLAYGAIN_TRACK_PEAK", "0.988373"},
                                                          {"REPLAYGAIN_ALBUM_GAIN", "12.01 dB"},
                                                          {"REPLAYGAIN_ALBUM_PEAK", "1.000000"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(tags[i].key, expected[i].first);
    EXPECT_EQ(tags[i].value, expected[i].second);
  }
  EXPECT_EQ(replaygain_comments({.track_gain = -0.004})[0].value, "0.00 dB");
  // Gains beyond Q7.8's range are held at its ends.
  const Loudness loud{.audible = true, .lufs = 200, .peak = 1};
  EXPECT_EQ(opus_gains(loud, loud).output_gain, -32768);
}

TEST(Loudness, RefusesRatesTheMeterCannotTake) {
  LoudnessMeter meter;
  EXPECT_EQ(meter.start(0), LoudnessStatus::bad_rate);
  EXPECT_EQ(meter.start(3000000), LoudnessStatus::bad_rate);
  EXPECT_EQ(meter.add(std::vector<std::int16_t>(10)), LoudnessStatus::ok);  // nothing to add to
  EXPECT_FALSE(meter.loudness().audible);
}

}  // namespace
}  // namespace brelvane::test
