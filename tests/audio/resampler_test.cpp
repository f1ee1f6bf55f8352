// The resampler: tones keep their frequency and level in the passband, tones beyond the output's
// Nyquist frequency (and the images of upsampling) are gone; the output's length, streaming in
// pieces, clamping, the chip's own rate, and every frame against a direct evaluation of the
// filter in long double.
// Tests: audio/resampler_kernel.cpp.
#include "audio/resampler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "support/filter_formulas.hpp"

namespace brelvane::test {
namespace {

using Samples = std::vector<std::int16_t>;
constexpr std::uint32_t chip = opl3_sample_rate;

// A tone on both channels: the left at `amplitude`, the right at half of it a quarter turn on.
Samples tone(double frequency, double amplitude, std::size_t frames) {
  Samples samples(2 * frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / chip;
    samples[2 * i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase)));
    samples[2 * i + 1] = static_cast<std::int16_t>(std::lround(amplitude / 2 * std::cos(phase)));
  }
  return samples;
}

struct Resampled {
  Samples samples;
  std::uint64_t clamped = 0;
};

// All the input at once (piece 0) or in pieces of the given frame counts, used in turn.
Resampled resample(std::uint32_t rate, const Samples& input,
                   const std::vector<std::size_t>& pieces = {}) {
  Resampler resampler;
  EXPECT_EQ(make_resampler(resampler, rate), ResamplerStatus::ok);
  Resampled out;
  if (pieces.empty()) {
    resampler_feed(resampler, input, out.samples);
  } else {
    std::size_t at = 0;
    for (std::size_t i = 0; at < input.size() / 2; ++i) {
      const std::size_t frames = std::min(pieces[i % pieces.size()], input.size() / 2 - at);
      resampler_feed(resampler, std::span(input).subspan(2 * at, 2 * frames), out.samples);
      at += frames;
    }
  }
  resampler_finish(resampler, out.samples);
  out.clamped = resampler.clamped;
  EXPECT_EQ(resampler.output_frames, out.samples.size() / 2);
  return out;
}

// Least-squares fit of sines and cosines at `frequencies` and a constant to frames [from, to) of
// one channel: each tone's amplitude and phase.  Fitting a strong tone together with a weak one
// keeps the strong one from leaking into the weak one's figure.
struct Tone {
  double amplitude;
  double phase;
};

std::vector<Tone> fit_tones(const Samples& samples, int channel, double rate,
                            const std::vector<double>& frequencies, std::size_t from,
                            std::size_t to) {
  const std::size_t size = 2 * frequencies.size() + 1;
  std::vector<std::vector<double>> m(size, std::vector<double>(size + 1, 0));  // [m | v]
  std::vector<double> f(size);
  for (std::size_t i = from; i < to; ++i) {
    for (std::size_t k = 0; k < frequencies.size(); ++k) {
      const double phase = 2 * std::numbers::pi * frequencies[k] * static_cast<double>(i) / rate;
      f[2 * k] = std::sin(phase);
      f[2 * k + 1] = std::cos(phase);
    }
    f[size - 1] = 1;
    const double y = samples[2 * i + static_cast<std::size_t>(channel)];
    for (std::size_t r = 0; r < size; ++r) {
      for (std::size_t c = 0; c < size; ++c) m[r][c] += f[r] * f[c];
      m[r][size] += f[r] * y;
    }
  }
  // Gauss-Jordan elimination; the system is well conditioned over many periods.
  for (std::size_t p = 0; p < size; ++p) {
    for (std::size_t r = 0; r < size; ++r) {
      if (r == p) continue;
      const double k = m[r][p] / m[p][p];
      for (std::size_t c = p; c <= size; ++c) m[r][c] -= k * m[p][c];
    }
  }
  std::vector<Tone> tones;
  for (std::size_t k = 0; k < frequencies.size(); ++k) {
    const double s = m[2 * k][size] / m[2 * k][2 * k];
    const double c = m[2 * k + 1][size] / m[2 * k + 1][2 * k + 1];
    tones.push_back({std::hypot(s, c), std::atan2(c, s)});
  }
  return tones;
}

double tone_amplitude(const Samples& samples, int channel, double rate, double frequency,
                      std::size_t from, std::size_t to) {
  return fit_tones(samples, channel, rate, {frequency}, from, to)[0].amplitude;
}

// The frequency of a tone near `nominal`: its phase at `nominal` in the first and in the second
// half of [from, to) drifts by 2 pi (f - nominal) times the time between the halves.
double measured_frequency(const Samples& samples, int channel, double rate, double nominal,
                          std::size_t from, std::size_t to) {
  const std::size_t middle = (from + to) / 2;
  const double first = fit_tones(samples, channel, rate, {nominal}, from, middle)[0].phase;
  const double second = fit_tones(samples, channel, rate, {nominal}, middle, to)[0].phase;
  const double drift = std::remainder(second - first, 2 * std::numbers::pi);
  return nominal + drift / (2 * std::numbers::pi * static_cast<double>(middle - from) / rate);
}

double decibels(double ratio) {
  return 20 * std::log10(ratio);
}

constexpr std::uint32_t rates[] = {8000, 11025, 22050, 32000, 44100, 48000, 96000, 192000};

TEST(ResamplerTones, PassbandTonesKeepTheirFrequencyAndLevel) {
  constexpr std::size_t frames = chip / 2;
  for (const std::uint32_t rate : rates) {
    const double nyquist = std::min(chip, rate) / 2.0;
    for (const double frequency : {100.0, 997.0, 0.5 * nyquist, 0.9 * nyquist}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, tone " << frequency);
      const Resampled out = resample(rate, tone(frequency, 16000, frames));
      const std::size_t count = out.samples.size() / 2;
      // The middle, away from the silence before and after.
      const std::size_t from = count / 8, to = count - count / 8;
      EXPECT_NEAR(measured_frequency(out.samples, 0, rate, frequency, from, to) / frequency, 1,
                  1e-6);
      EXPECT_NEAR(decibels(tone_amplitude(out.samples, 0, rate, frequency, from, to) / 16000), 0,
                  0.01);
      EXPECT_NEAR(decibels(tone_amplitude(out.samples, 1, rate, frequency, from, to) / 8000), 0,
                  0.01);
      EXPECT_EQ(out.clamped, 0u);
    }
  }
}

// Where a tone of `frequency` lands in a signal sampled at `rate`.
double folded(double frequency, double rate) {
  return std::fabs(frequency - rate * std::round(frequency / rate));
}

// Downsampling: a tone between the output's Nyquist frequency and the chip's would fold back
// into the band; its folded copy must be 90 dB down, at the edge of the stopband too.
TEST(ResamplerTones, TonesAboveTheOutputsNyquistFrequencyAreRemoved) {
  constexpr std::size_t frames = chip / 2;
  for (const std::uint32_t rate : rates) {
    if (rate >= chip) continue;
    const double nyquist = rate / 2.0;
    for (const double frequency :
         {nyquist + 10, nyquist * 1.07, nyquist * 1.6, nyquist * 2.9, chip / 2.0 - 60}) {
      const double alias = folded(frequency, rate);
      if (frequency >= chip / 2.0 || alias < 50 || alias > nyquist - 50) continue;
      SCOPED_TRACE(testing::Message() << rate << " Hz, tone " << frequency << " to " << alias);
      const Resampled out = resample(rate, tone(frequency, 32000, frames));
      const std::size_t count = out.samples.size() / 2;
      const double level =
          tone_amplitude(out.samples, 0, rate, alias, count / 8, count - count / 8);
      EXPECT_LT(decibels(level / 32000), -90);
    }
  }
}

// Upsampling: the chip's band comes out alone, without its images around multiples of 49,716 Hz.
TEST(ResamplerTones, UpsamplingLeavesNoImages) {
  constexpr std::size_t frames = chip / 2;
  for (const std::uint32_t rate : {96000u, 192000u, 50000u}) {
    for (const double frequency : {1000.0, 20000.0, 22300.0}) {
      const Resampled out = resample(rate, tone(frequency, 32000, frames));
      const std::size_t count = out.samples.size() / 2;
      for (const double image : {chip - frequency, chip + frequency, 2.0 * chip - frequency,
                                 2.0 * chip + frequency, 3.0 * chip - frequency}) {
        if (image >= rate / 2.0 - 50) continue;
        SCOPED_TRACE(testing::Message()
                     << rate << " Hz, tone " << frequency << ", image " << image);
        const std::vector<Tone> tones =
            fit_tones(out.samples, 0, rate, {frequency, image}, count / 8, count - count / 8);
        EXPECT_NEAR(decibels(tones[0].amplitude / 32000), 0, 0.01);
        EXPECT_LT(decibels(tones[1].amplitude / 32000), -90);
      }
    }
  }
}

TEST(ResamplerRates, TheChipsOwnRatePassesSamplesUnchanged) {
  std::mt19937 random(7);
  Samples input(2 * 10007);
  for (std::int16_t& sample : input) sample = static_cast<std::int16_t>(random());
  for (const auto& pieces :
       {std::vector<std::size_t>{}, std::vector<std::size_t>{1, 333, 0, 4096}}) {
    const Resampled out = resample(chip, input, pieces);
    EXPECT_EQ(out.samples, input);
    EXPECT_EQ(out.clamped, 0u);
  }
  Resampler resampler;
  ASSERT_EQ(make_resampler(resampler, chip), ResamplerStatus::ok);
  EXPECT_TRUE(resampler.pass_through);
  EXPECT_LT(resampler_memory(resampler), 1024u);
}

TEST(ResamplerRates, RatesFrom8000To192000HzAreAccepted) {
  std::vector<std::uint32_t> accepted = {8000, 8001, 11025, 49715, 49717, 191999, 192000};
  for (std::uint32_t rate = 12000; rate < 192000; rate += 12000) accepted.push_back(rate);
  for (const std::uint32_t rate : accepted) {
    Resampler resampler;
    EXPECT_EQ(make_resampler(resampler, rate), ResamplerStatus::ok) << rate;
  }
  for (const std::uint32_t rate : {0u, 7999u, 192001u, 0xFFFFFFFFu}) {
    Resampler resampler;
    EXPECT_EQ(make_resampler(resampler, rate), ResamplerStatus::unsupported_rate) << rate;
  }
}

// F input frames give ceil(F * rate / 49,716) frames: those whose time n * 49,716 / rate comes
// before the end of the input.
TEST(ResamplerLength, OutputFramesAreThoseTimedBeforeTheEndOfTheInput) {
  for (const std::uint32_t rate : {8000u, 22050u, 44100u, 49716u, 96000u, 191999u, 192000u}) {
    for (const std::uint64_t frames :
         {0ull, 1ull, 2ull, 3ull, 100ull, 49715ull, 49716ull, 49717ull, 100003ull}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, " << frames << " frames");
      std::uint64_t timed_before_end = 0;
      while (timed_before_end * chip < frames * rate) ++timed_before_end;
      EXPECT_EQ(resampled_frame_count(frames, rate), timed_before_end);
      const Resampled out = resample(rate, Samples(2 * frames, 1000));
      EXPECT_EQ(out.samples.size(), 2 * timed_before_end);
    }
    // Long inputs, where F * rate still fits 64 bits.
    for (const std::uint64_t frames : {1ull << 32, 1ull << 46, (1ull << 46) + 12345}) {
      EXPECT_EQ(resampled_frame_count(frames, rate), (frames * rate + chip - 1) / chip);
    }
  }
}

TEST(ResamplerStream, PiecesOfAnySizeGiveTheSameFrames) {
  std::mt19937 random(11);
  Samples input = tone(3000, 30000, 40000);
  for (std::int16_t& sample : input) {
    sample = static_cast<std::int16_t>(sample / 2 + static_cast<int>(random() % 4001) - 2000);
  }
  const std::vector<std::vector<std::size_t>> piecings = {
      {1}, {2, 0, 7}, {4095, 4096, 4097}, {1, 10000, 3, 0, 0, 999}, {39999}};
  for (const std::uint32_t rate : {8000u, 44100u, 48000u, 192000u}) {
    const Resampled whole = resample(rate, input);
    for (const auto& pieces : piecings) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, pieces of " << pieces[0]);
      const Resampled pieced = resample(rate, input, pieces);
      EXPECT_EQ(pieced.samples, whole.samples);
      EXPECT_EQ(pieced.clamped, whole.clamped);
    }
  }
}

// The two channels' sums computed apart, always: the reference for the stretches where the
// resampler computes them once.
RowSums sums_apart(const std::int16_t* left, const std::int16_t* right, const std::int16_t* row,
                   std::size_t taps) {
  // Another copy of the right channel, so that the kernel sees two windows.
  thread_local Samples copy;
  copy.assign(right, right + taps);
  return row_sums_versions().front().function(left, copy.data(), row, taps);
}

// The fastest version, counting the frames it was given one window for both channels, and
// those of them whose two windows in `watched` do not in fact hold the same samples.
thread_local const Resampler* watched = nullptr;
thread_local std::size_t frames_once = 0;
thread_local std::size_t frames_wrongly_once = 0;
RowSums counted_sums(const std::int16_t* left, const std::int16_t* right, const std::int16_t* row,
                     std::size_t taps) {
  if (left == right) {
    ++frames_once;
    const auto at = static_cast<std::size_t>(left - watched->left.data());
    const auto both = std::span(watched->left).subspan(at, taps);
    if (!std::equal(both.begin(), both.end(),
                    watched->right.begin() + static_cast<std::ptrdiff_t>(at))) {
      ++frames_wrongly_once;
    }
  }
  return row_sums_versions().front().function(left, right, row, taps);
}

// Where both channels hold the same samples the sums are computed once, and they are those of
// both channels computed apart: stretches of one and of the other in turn, some shorter than the
// filter, stereo ones down to a single frame.
TEST(ResamplerStream, ChannelsWithTheSameSamplesGiveTheSameFrames) {
  std::mt19937 random(5);
  Samples input = tone(2500, 20000, 60000);  // the right channel differs from the left
  const std::pair<std::size_t, bool> stretches[] = {
      {5000, true}, {1, false}, {300, true}, {7, false},   {20000, true},
      {100, false}, {1, true},  {1, false},  {9000, true}, {25590, false}};
  std::size_t at = 0;
  for (const auto& [length, same] : stretches) {
    for (std::size_t i = at; i < at + length; ++i) {
      input[2 * i] =
          static_cast<std::int16_t>(input[2 * i] + static_cast<int>(random() % 201) - 100);
      if (same) input[2 * i + 1] = input[2 * i];
    }
    at += length;
  }
  ASSERT_EQ(at, 60000u);
  for (const std::uint32_t rate : {8000u, 44100u, 96000u}) {
    for (const std::size_t piece : {std::size_t{0}, std::size_t{777}}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, pieces of " << piece);
      const auto run = [&](RowSumsFunction sums) {
        Resampler resampler;
        EXPECT_EQ(make_resampler(resampler, rate), ResamplerStatus::ok);
        resampler.row_sums = sums;
        watched = &resampler;
        Samples out;
        for (std::size_t from = 0; from < 60000;) {
          const std::size_t frames = piece == 0 ? 60000 : std::min(piece, 60000 - from);
          resampler_feed(resampler, std::span(input).subspan(2 * from, 2 * frames), out);
          from += frames;
        }
        resampler_finish(resampler, out);
        return out;
      };
      frames_once = frames_wrongly_once = 0;
      const Samples once = run(counted_sums);
      EXPECT_GT(frames_once, once.size() / 8);  // most of the long stretches of the same samples
      EXPECT_LT(frames_once, once.size() / 2);
      EXPECT_EQ(frames_wrongly_once, 0u);
      EXPECT_EQ(once, run(sums_apart));
    }
  }
}

// Outputs come out while the stream goes on: at most the filter's half length behind the input.
TEST(ResamplerStream, FramesComeOutAsTheInputArrives) {
  Resampler resampler;
  ASSERT_EQ(make_resampler(resampler, 44100), ResamplerStatus::ok);
  const std::uint32_t half = resampler.filter.design.taps / 2;
  Samples out;
  const Samples block(2 * 1000, 5);
  for (int i = 1; i <= 30; ++i) {
    resampler_feed(resampler, block, out);
    // Frames given: those whose last input sample (taps / 2 after their time) has come.
    const std::uint64_t complete = static_cast<std::uint64_t>(1000 * i) - half;
    EXPECT_EQ(out.size() / 2, resampled_frame_count(complete, 44100)) << i;
  }
  const std::size_t memory = resampler_memory(resampler);
  resampler_finish(resampler, out);
  EXPECT_EQ(out.size() / 2, resampled_frame_count(30000, 44100));
  // Once finished, the stream takes nothing more.
  resampler_feed(resampler, block, out);
  resampler_finish(resampler, out);
  EXPECT_EQ(out.size() / 2, resampled_frame_count(30000, 44100));
  EXPECT_EQ(resampler_memory(resampler), memory);
}

// Each row of the filter adds up to exactly one, so a constant comes out as the same constant
// wherever the filter sees only input.
TEST(ResamplerStream, ConstantInputGivesTheSameConstant) {
  for (const std::uint32_t rate : {8000u, 44100u, 96000u}) {
    SCOPED_TRACE(rate);
    Samples input(2 * 20000);
    for (std::size_t i = 0; i < input.size(); i += 2) {
      input[i] = 12345;
      input[i + 1] = -32768;
    }
    const Resampled out = resample(rate, input);
    const double half = design_filter(chip, rate).taps / 2.0;
    for (std::size_t n = 0; n < out.samples.size() / 2; ++n) {
      const double t = static_cast<double>(n) * chip / rate;
      if (t < half || t > 20000 - half - 1) continue;
      ASSERT_EQ(out.samples[2 * n], 12345) << n;
      ASSERT_EQ(out.samples[2 * n + 1], -32768) << n;
    }
  }
}

// A square wave's overshoot goes beyond 16 bits at full scale.  The same wave at half the
// amplitude tells each frame's value (times two, within the two roundings), and so which must
// have been clamped.
TEST(ResamplerStream, ClampedSamplesAreCounted) {
  Samples full(2 * 20000), half(2 * 20000);
  for (std::size_t i = 0; i < full.size(); ++i) {
    const bool high = (i / 2) % 50 < 25;  // 994 Hz
    full[i] = high ? 32000 : -32000;
    half[i] = high ? 16000 : -16000;
  }
  const Resampled clamped = resample(44100, full);
  const Resampled reference = resample(44100, half);
  ASSERT_EQ(clamped.samples.size(), reference.samples.size());
  std::uint64_t surely = 0, maybe = 0;
  for (std::size_t i = 0; i < clamped.samples.size(); ++i) {
    const int doubled = 2 * reference.samples[i];
    if (std::abs(doubled) > 32767 + 3) ++surely;
    if (std::abs(doubled) >= 32767 - 3) ++maybe;
    ASSERT_NEAR(clamped.samples[i], std::clamp(doubled, -32768, 32767), 3) << i;
  }
  EXPECT_GT(surely, 1000u);
  EXPECT_GE(clamped.clamped, surely);
  EXPECT_LE(clamped.clamped, maybe);
  EXPECT_EQ(reference.clamped, 0u);
}

// Frames against the filter evaluated directly (long double, the standard library's sine and
// Bessel function): within one step of 16 bits, and on average no further than the rounding to
// 16 bits takes them (its mean square error is 1/12), so that the integer arithmetic, the
// interpolation between rows and the time of each frame add little.  Odd rates too, whose time
// steps have long fractions.
TEST(ResamplerStream, FramesMatchTheFilterEvaluatedDirectly) {
  std::mt19937 random(5);
  Samples input = tone(1234.5, 12000, 6000);
  const Samples high = tone(17000, 8000, 6000);
  for (std::size_t i = 0; i < input.size(); ++i) {
    input[i] =
        static_cast<std::int16_t>(input[i] + high[i] + static_cast<int>(random() % 8001) - 4000);
  }
  for (const std::uint32_t rate : {8000u, 8001u, 44100u, 44101u, 96000u, 191999u}) {
    SCOPED_TRACE(rate);
    const ExpectedDesign design = expected_design(chip, rate);
    const Resampled out = resample(rate, input);
    const std::size_t count = out.samples.size() / 2;
    double squares = 0;
    int compared = 0;
    // The first and last frames (silence around the input) and a stretch in between.
    const std::size_t edge = 120;
    for (std::size_t n = 0; n < count; n += (n < edge || n + edge > count) ? 1 : count / 200) {
      const ExpectedFrame frame = expected_frame(design, input, n, chip, rate);
      for (int channel = 0; channel < 2; ++channel) {
        const double expected = channel == 0 ? frame.left : frame.right;
        const int got = out.samples[2 * n + static_cast<std::size_t>(channel)];
        ASSERT_NEAR(got, expected, 1.0) << "frame " << n << ", channel " << channel;
        squares += (got - expected) * (got - expected);
        ++compared;
      }
    }
    EXPECT_LT(squares / compared, 1.0 / 12 + 0.01) << compared << " samples";
  }
}

TEST(ResamplerKernels, EveryVersionGivesTheSameSums) {
  std::mt19937 random(3);
  const auto versions = row_sums_versions();
  ASSERT_FALSE(versions.empty());
  EXPECT_STREQ(versions.back().name, "portable");
  for (const std::size_t taps : {8u, 16u, 24u, 152u, 800u}) {
    for (int trial = 0; trial < 20; ++trial) {
      Samples left(taps), right(taps), row(3 * taps);
      for (std::size_t i = 0; i < taps; ++i) {
        // Extremes now and then.
        left[i] = trial == 0 ? INT16_MIN : static_cast<std::int16_t>(random());
        right[i] = trial == 1 ? INT16_MAX : static_cast<std::int16_t>(random());
      }
      // Parts whose absolute values add up to less than 2^16, as the filter's do.
      for (std::size_t i = 0; i < 3 * taps; ++i) {
        const auto limit = static_cast<std::uint32_t>(65535 / taps);
        row[i] = static_cast<std::int16_t>(static_cast<int>(random() % (2 * limit + 1)) -
                                           static_cast<int>(limit));
      }
      const RowSums expected =
          versions.back().function(left.data(), right.data(), row.data(), taps);
      // The plain sums, computed here.
      std::int64_t plain[6] = {};
      for (std::size_t i = 0; i < taps; ++i) {
        for (std::size_t part = 0; part < 3; ++part) {
          plain[part] += left[i] * row[part * taps + i];
          plain[3 + part] += right[i] * row[part * taps + i];
        }
      }
      const std::int32_t got[6] = {expected.left_high,       expected.left_low,
                                   expected.left_difference, expected.right_high,
                                   expected.right_low,       expected.right_difference};
      for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], plain[i]);
      // One window for both channels: the left sums, twice.
      for (const RowSumsVersion& version : versions) {
        SCOPED_TRACE(version.name);
        const RowSums once = version.function(left.data(), left.data(), row.data(), taps);
        const std::int32_t twice[6] = {once.left_high,  once.left_low,  once.left_difference,
                                       once.right_high, once.right_low, once.right_difference};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(twice[i], plain[i % 3]);
      }
      for (const RowSumsVersion& version : versions) {
        SCOPED_TRACE(version.name);
        const RowSums sums = version.function(left.data(), right.data(), row.data(), taps);
        EXPECT_EQ(sums.left_high, expected.left_high);
        EXPECT_EQ(sums.left_low, expected.left_low);
        EXPECT_EQ(sums.left_difference, expected.left_difference);
        EXPECT_EQ(sums.right_high, expected.right_high);
        EXPECT_EQ(sums.right_low, expected.right_low);
        EXPECT_EQ(sums.right_difference, expected.right_difference);
      }
    }
  }
}

// The memory is the table and the window, whatever the length of the input.
TEST(ResamplerMemory, BoundedByTheFilter) {
  for (const std::uint32_t rate : rates) {
    Resampler resampler;
    ASSERT_EQ(make_resampler(resampler, rate), ResamplerStatus::ok);
    const std::size_t before = resampler_memory(resampler);
    Samples out;
    const Samples block(2 * 3000, 100);
    for (int i = 0; i < 50; ++i) {
      resampler_feed(resampler, block, out);
      out.clear();
    }
    EXPECT_EQ(resampler_memory(resampler), before) << rate;
    EXPECT_LT(before, 400u * 1024) << rate;
  }
}

}  // namespace
}  // namespace brelvane::test
