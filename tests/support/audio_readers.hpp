// WAV files kept for the readers this project did not write (tests/tools/check_wav.py: Python's
// wave module and sox), which read them back after the tests have run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_files.hpp"
#include "support/vgm_reader.hpp"

namespace brelvane::test {

// The samples of a WAV file of 16-bit stereo frames: those of its "data" chunk.
inline std::vector<std::int16_t> samples_of(const std::vector<std::uint8_t>& wav) {
  std::size_t at = 12;
  while (at + 8 <= wav.size() && !std::equal(wav.begin() + static_cast<std::ptrdiff_t>(at),
                                             wav.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                             std::string_view("data").begin())) {
    at += 8 + le32(wav, at + 4);
  }
  std::vector<std::int16_t> samples;
  for (at += 8; at + 1 < wav.size(); at += 2) {
    samples.push_back(static_cast<std::int16_t>(wav[at] | wav[at + 1] << 8));
  }
  return samples;
}

// The highest sample of the left channel of interleaved stereo `samples`.
inline int left_peak(const std::vector<std::int16_t>& samples) {
  int peak = 0;
  for (std::size_t at = 0; at < samples.size(); at += 2) peak = std::max<int>(peak, samples[at]);
  return peak;
}

// Keeps `wav` as NAME.wav, with what the readers must find in it: its rate, its loop, its
// frames and the peak of its left channel.  (In the test programs, which name the folder.)
inline void keep_for_readers(const std::string& name, const std::vector<std::uint8_t>& wav,
                             std::uint32_t rate, bool loop, std::uint64_t frames, int peak) {
  const std::filesystem::path folder = BRELVANE_AUDIO_DUMP_DIR;
  std::filesystem::create_directories(folder);
  write_file(folder / (name + ".wav"), wav);
  std::ofstream description(folder / (name + ".json"));
  description << "{\"rate\": " << rate << ", \"loop\": " << (loop ? "true" : "false")
              << ", \"frames\": " << frames << ", \"peak\": " << peak << "}\n";
}

}  // namespace brelvane::test
