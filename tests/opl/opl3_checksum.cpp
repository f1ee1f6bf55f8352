// Plays a fixed pseudo-random register stream through the chip, block by block and the plain
// way, and prints a checksum of each one's samples: the same program built natively and by
// emscripten must print the same lines (check_wasm.sh).
#include <cstdint>
#include <cstdio>
#include <vector>

#include "opl/opl3.hpp"
#include "opl/opl3_reference.hpp"

namespace {

struct Random {
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  std::uint32_t next() {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<std::uint32_t>(state >> 33);
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// FNV-1a over the samples' bytes, low byte first.
struct Checksum {
  std::uint64_t hash = 0xCBF29CE484222325u;
  void add(std::int16_t sample) {
    const auto bits = static_cast<std::uint16_t>(sample);
    for (const unsigned byte : {bits & 0xFFu, static_cast<unsigned>(bits >> 8)}) {
      hash = (hash ^ byte) * 0x100000001B3u;
    }
  }
};

template <void (*generate)(brelvane::Opl3Chip&, std::int16_t*, std::size_t)>
void play(const char* name) {
  brelvane::Opl3Chip chip;
  brelvane::opl3_reset(chip);
  brelvane::opl3_write(chip, 0x105, 1);
  Random random;
  Checksum sum;
  std::vector<std::int16_t> samples;
  std::size_t frames_done = 0;
  for (int burst = 0; burst < 3000; ++burst) {
    const std::uint32_t writes = 1 + random.below(8);
    for (std::uint32_t w = 0; w < writes; ++w) {
      const std::uint32_t what = random.below(10);
      std::uint32_t address = random.below(512);
      if (what < 4) address = (address & 0x100) | (0xB0 + random.below(9));  // notes
      if (what == 4) address = 0xBD;
      if (what == 5) address = 0x104;
      brelvane::opl3_write(chip, static_cast<std::uint16_t>(address),
                           static_cast<std::uint8_t>(random.below(256)));
    }
    const std::size_t frames = 1 + random.below(2000);
    samples.resize(2 * frames);
    generate(chip, samples.data(), frames);
    for (const std::int16_t s : samples) sum.add(s);
    frames_done += frames;
  }
  std::printf("%s: %zu frames, checksum %016llx, %llu clipped\n", name, frames_done,
              static_cast<unsigned long long>(sum.hash),
              static_cast<unsigned long long>(chip.clipped_samples));
}

}  // namespace

int main() {
  play<brelvane::opl3_generate>("blocks");
  play<brelvane::opl3_generate_reference>("plain");
  return 0;
}
