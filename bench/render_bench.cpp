// Speed of a whole render (`render_song`: the score played through the bank, the chip, the
// resampler, the WAV file in memory) against real time, on one core.
//
//   render/typical/<rate>   the typical benchmark score (score_generator.hpp) into a WAV file at
//                           the chip's own rate (49,716 Hz: the chip's samples as they are) and
//                           at 44,100 Hz
//   render/<song>/<rate>    a song of freedoom2.wad, when it is installed
//
// The bank is the GENMIDI lump of freedoom2.wad (/usr/share/games/doom, Debian's freedoom
// package) when it is there, else one composed here from five instruments.  The `realtime`
// counter is seconds of music per second of computing, `checksum` the low digits of an FNV-1a of
// the file, to compare builds.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "fm/genmidi.hpp"
#include "opl/opl3_clock.hpp"
#include "score_generator.hpp"
#include "wad/wad_format.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* freedoom2_path = "/usr/share/games/doom/freedoom2.wad";

Bytes read_whole(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A bank for machines without the game data: every program and drum one of five instruments
// (piano, organ, bass, strings with vibrato, brass with tremolo), with the releases of real banks.
Bytes composed_bank() {
  using Op = brelvane::GenmidiOperator;
  struct Pair {
    Op modulator;
    std::uint8_t feedback;
    Op carrier;
  };
  constexpr Pair kinds[] = {
      {{0x01, 0xF3, 0x45, 0, 0x40, 0x0F}, 0x0A, {0x11, 0xF2, 0x66, 0, 0, 0}},
      {{0x21, 0xE0, 0x08, 0, 0, 0x12}, 0x01, {0x21, 0xE0, 0x08, 0, 0, 0x03}},
      {{0x00, 0xF5, 0x25, 0, 0, 0x16}, 0x0C, {0x01, 0xF4, 0x47, 0, 0, 0}},
      {{0x61, 0x71, 0x14, 0, 0, 0x1C}, 0x06, {0x61, 0x62, 0x15, 0, 0, 0}},
      {{0xA1, 0xA4, 0x23, 0, 0, 0x18}, 0x08, {0xA1, 0x93, 0x25, 2, 0, 0}},
  };
  brelvane::GenmidiBank bank;
  for (std::size_t i = 0; i < brelvane::genmidi_instrument_count; ++i) {
    const Pair& kind = kinds[i % std::size(kinds)];
    brelvane::GenmidiInstrument& instrument = bank.instruments[i];
    instrument.voices[0].modulator = kind.modulator;
    instrument.voices[0].feedback = kind.feedback;
    instrument.voices[0].carrier = kind.carrier;
    if (i >= brelvane::genmidi_melodic_count) {
      instrument.flags = brelvane::genmidi_fixed_pitch;
      instrument.fixed_note = static_cast<std::uint8_t>(36 + i % 40);
    }
  }
  std::array<std::uint8_t, brelvane::genmidi_size> lump{};
  brelvane::write_genmidi(bank, lump);
  return Bytes(lump.begin(), lump.end());
}

// freedoom2.wad, or the composed bank when it is missing.
const Bytes& bank_bytes() {
  static const Bytes bytes = [] {
    Bytes wad = read_whole(freedoom2_path);
    if (!wad.empty()) return wad;
    std::fprintf(stderr, "%s not found: the renders use a composed bank\n", freedoom2_path);
    return composed_bank();
  }();
  return bytes;
}

std::uint64_t fnv1a(const Bytes& bytes) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001B3u;
  return hash;
}

void render(benchmark::State& state, const Bytes& song, std::uint32_t rate) {
  brelvane::ConversionOptions options;
  options.sample_rate = rate;
  brelvane::ConversionResult result;
  for (auto _ : state) {
    result = brelvane::render_song(song, bank_bytes(), options);
    benchmark::DoNotOptimize(result.bytes.data());
  }
  if (!result.ok()) {
    state.SkipWithError("the render failed");
    return;
  }
  const double seconds = static_cast<double>(result.frames) / rate;
  state.counters["seconds"] = seconds;
  state.counters["realtime"] =
      benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["checksum"] = static_cast<double>(fnv1a(result.bytes) % 1000000);
}

// A music lump of freedoom2.wad, or empty.
Bytes freedoom2_song(const std::string& name) {
  const Bytes wad = read_whole(freedoom2_path);
  brelvane::WadDirectory directory;
  if (wad.empty() || !brelvane::read_wad_directory(wad, directory).ok()) return {};
  for (const brelvane::WadEntry& entry : directory.entries) {
    if (brelvane::lump_name(entry.name) != name) continue;
    const std::span<const std::uint8_t> lump = brelvane::lump_data(wad, entry);
    return Bytes(lump.begin(), lump.end());
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  static const Bytes typical = brelvane::bench::generate_score(brelvane::bench::typical_score);
  static const Bytes runnin = freedoom2_song("D_RUNNIN");
  for (const std::uint32_t rate : {brelvane::opl3_sample_rate, 44100u}) {
    const std::string at = std::to_string(rate);
    benchmark::RegisterBenchmark(("render/typical/" + at).c_str(), render, typical, rate)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    if (runnin.empty()) continue;
    benchmark::RegisterBenchmark(("render/D_RUNNIN/" + at).c_str(), render, runnin, rate)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
