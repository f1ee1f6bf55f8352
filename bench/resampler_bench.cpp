// The resampler's speed: one second of the chip's output (49,716 stereo frames of a signal as
// busy as music: two tones and noise) resampled to each rate, fed in blocks of 1,024 frames as a
// render would, with each version of the inner loop the processor runs.
//
//   resample/<version>/rate:<rate>/same:<0 or 1>
//                               the time of one iteration is the time per second of audio, in
//                               milliseconds; times_real_time is its inverse (the whole render
//                               must stay above 300 times real time: 3.3 ms a second); same:1
//                               the same samples in both channels
//   make_resampler/<rate>       designing and tabulating the filter, once per song
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "audio/resampler.hpp"

namespace {

using brelvane::opl3_sample_rate;

// One second of a busy stereo signal (two tones and noise, the right channel the left's
// negative), or (`same`) with the same samples in both channels, as the chip's are while no
// voice is panned: the resampler then computes each frame's sums once.
std::vector<std::int16_t> make_second(bool same) {
  std::vector<std::int16_t> out(2 * opl3_sample_rate);
  std::uint32_t state = 1;
  for (std::size_t i = 0; i < opl3_sample_rate; ++i) {
    state = state * 1664525u + 1013904223u;
    const double t = static_cast<double>(i) / opl3_sample_rate;
    const double music = 9000 * std::sin(2 * std::numbers::pi * 440 * t) +
                         6000 * std::sin(2 * std::numbers::pi * 3520 * t);
    const int noise = static_cast<int>(state >> 22) - 512;
    out[2 * i] = static_cast<std::int16_t>(std::lround(music) + noise);
    out[2 * i + 1] = same ? out[2 * i] : static_cast<std::int16_t>(std::lround(-music) - noise);
  }
  return out;
}

const std::vector<std::int16_t>& one_second(bool same) {
  static const std::vector<std::int16_t> stereo = make_second(false);
  static const std::vector<std::int16_t> mono = make_second(true);
  return same ? mono : stereo;
}

void resample(benchmark::State& state, brelvane::RowSumsFunction version) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  const std::vector<std::int16_t>& input = one_second(state.range(1) != 0);
  constexpr std::size_t block = 1024;
  std::vector<std::int16_t> output;
  output.reserve(2 * (192000 + 1000));
  for (auto _ : state) {
    brelvane::Resampler resampler;
    state.PauseTiming();
    brelvane::make_resampler(resampler, rate);
    if (!resampler.pass_through) resampler.row_sums = version;
    output.clear();
    state.ResumeTiming();
    for (std::size_t at = 0; at < input.size(); at += 2 * block) {
      const std::size_t count = std::min(2 * block, input.size() - at);
      brelvane::resampler_feed(resampler, std::span(input).subspan(at, count), output);
    }
    brelvane::resampler_finish(resampler, output);
    benchmark::DoNotOptimize(output.data());
  }
  state.counters["times_real_time"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(opl3_sample_rate));
}

void make(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    brelvane::Resampler resampler;
    brelvane::make_resampler(resampler, rate);
    benchmark::DoNotOptimize(resampler.filter.rows.data());
  }
}

const int registered = [] {
  const std::vector<std::int64_t> rates = {8000, 22050, 44100, 48000, 96000, 192000};
  for (const brelvane::RowSumsVersion& version : brelvane::row_sums_versions()) {
    auto* bench = benchmark::RegisterBenchmark(
        (std::string("resample/") + version.name).c_str(),
        [function = version.function](benchmark::State& state) { resample(state, function); });
    for (const std::int64_t rate : rates) bench->Args({rate, 0});
    bench->Args({44100, 1});
    bench->ArgNames({"rate", "same"});
    bench->Unit(benchmark::kMillisecond);
  }
  auto* bench = benchmark::RegisterBenchmark("make_resampler", make);
  for (const std::int64_t rate : rates) bench->Arg(rate);
  bench->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
