// Resamples a fixed signal to several rates and prints, for each rate, checksums of the filter
// table and of the output: built natively and with emscripten
// (tests/audio/check_wasm_resampler.sh), the two must print the same lines.  Natively every version
// of the inner loop is run and must give the same output; the WebAssembly build has the portable
// one only.
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "audio/resampler.hpp"

namespace {

using brelvane::Resampler;

// FNV-1a, 64 bits, of 16-bit values taken as two bytes each, low first.
std::uint64_t checksum(const std::vector<std::int16_t>& values) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (const std::int16_t value : values) {
    const auto bits = static_cast<std::uint16_t>(value);
    hash = (hash ^ (bits & 0xFFu)) * 0x100000001B3u;
    hash = (hash ^ (bits >> 8)) * 0x100000001B3u;
  }
  return hash;
}

// Integer arithmetic only, so that the input is the same everywhere: noise, a slow triangle and
// a full-scale square wave now and then, which the filter's overshoot takes beyond 16 bits; from
// frame 45,000 on, the same samples in both channels (whose sums are computed once).
std::vector<std::int16_t> test_signal(std::size_t frames) {
  std::vector<std::int16_t> samples(2 * frames);
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < frames; ++i) {
    state = state * 1664525u + 1013904223u;
    const int noise = static_cast<int>(state >> 20) - 2048;
    const int triangle = static_cast<int>(i % 400) < 200 ? static_cast<int>(i % 400) * 100 - 10000
                                                         : 30000 - static_cast<int>(i % 400) * 100;
    const bool square = (i / 20000) % 2 == 1;
    const int left = square ? ((i / 37) % 2 == 0 ? 32767 : -32768) : triangle + noise;
    samples[2 * i] = static_cast<std::int16_t>(left);
    samples[2 * i + 1] = static_cast<std::int16_t>(i >= 45000 ? left : noise * 8);
  }
  return samples;
}

std::vector<std::int16_t> resample(std::uint32_t rate, const std::vector<std::int16_t>& input,
                                   brelvane::RowSumsFunction row_sums, std::uint64_t& clamped) {
  Resampler resampler;
  if (brelvane::make_resampler(resampler, rate) != brelvane::ResamplerStatus::ok) return {};
  if (row_sums != nullptr && !resampler.pass_through) resampler.row_sums = row_sums;
  std::vector<std::int16_t> out;
  // Pieces of changing sizes.
  std::size_t at = 0;
  for (std::size_t piece = 1; at < input.size() / 2; piece = piece * 7 % 5003 + 1) {
    const std::size_t frames = piece < input.size() / 2 - at ? piece : input.size() / 2 - at;
    brelvane::resampler_feed(resampler, std::span(input).subspan(2 * at, 2 * frames), out);
    at += frames;
  }
  brelvane::resampler_finish(resampler, out);
  clamped = resampler.clamped;
  return out;
}

}  // namespace

int main() {
  const std::vector<std::int16_t> input = test_signal(60000);
  int failures = 0;
  for (const std::uint32_t rate :
       {8000u, 11025u, 22050u, 32000u, 44100u, 48000u, 49716u, 96000u, 192000u, 44101u}) {
    Resampler resampler;
    brelvane::make_resampler(resampler, rate);
    std::uint64_t clamped = 0;
    const std::vector<std::int16_t> out = resample(rate, input, nullptr, clamped);
    std::printf("%6" PRIu32 " taps %4" PRIu32 " table %016" PRIx64 " output %016" PRIx64
                " frames %zu clamped %" PRIu64 "\n",
                rate, resampler.filter.design.taps, checksum(resampler.filter.rows), checksum(out),
                out.size() / 2, clamped);
    for (const brelvane::RowSumsVersion& version : brelvane::row_sums_versions()) {
      std::uint64_t version_clamped = 0;
      if (resample(rate, input, version.function, version_clamped) != out ||
          version_clamped != clamped) {
        std::printf("the %s version differs at %" PRIu32 " Hz\n", version.name, rate);
        ++failures;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
