// Files of the codec tests kept for the readers this project did not write (flac, metaflac,
// opusinfo, opusdec, loudgain, zcat: tests/tools/check_codecs.py), and the signals they encode.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "support/test_files.hpp"

namespace brelvane::test {

inline std::filesystem::path codec_folder() {
  const std::filesystem::path folder = std::filesystem::path(BRELVANE_AUDIO_DUMP_DIR) / "codecs";
  std::filesystem::create_directories(folder);
  return folder;
}

// NAME.EXTENSION with its bytes, NAME.raw with the samples it holds (16-bit little-endian,
// interleaved) and NAME.json with what the readers must find (`description`: a JSON object's
// fields, without the braces).
inline void keep_codec_file(const std::string& name, const std::string& extension,
                            const std::vector<std::uint8_t>& file,
                            std::span<const std::int16_t> samples, const std::string& description) {
  const std::filesystem::path folder = codec_folder();
  write_file(folder / (name + "." + extension), file);
  std::vector<std::uint8_t> raw;
  for (const std::int16_t sample : samples) {
    raw.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample)));
    raw.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) >> 8));
  }
  write_file(folder / (name + ".raw"), raw);
  std::ofstream(folder / (name + ".json"))
      << "{\"file\": \"" << name << "." << extension << "\", \"frames\": " << samples.size() / 2
      << (description.empty() ? "" : ", ") << description << "}\n";
}

// Stereo music of a sort, `seconds` long at `rate`: chords of three tones whose notes change
// every half second and decay, a different one on each side, with a little noise; at most
// `peak` (of full scale).
inline std::vector<std::int16_t> test_music(std::uint32_t rate, double seconds, double peak = 0.5) {
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<std::int16_t> samples(2 * frames);
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const auto note = static_cast<int>(t * 2);
    const double decay = std::exp(-3 * (t * 2 - note));
    for (int side = 0; side < 2; ++side) {
      double value = 0;
      for (int voice = 0; voice < 3; ++voice) {
        const double frequency =
            110 * std::pow(2.0, ((note * 5 + voice * 4 + side * 7) % 36) / 12.0);
        value += std::sin(2 * std::numbers::pi * frequency * t) / 3;
      }
      noise = noise * 1664525u + 1013904223u;
      value = value * decay + (static_cast<double>(noise >> 16) / 65536.0 - 0.5) * 0.01;
      samples[2 * i + static_cast<std::size_t>(side)] =
          static_cast<std::int16_t>(std::lround(value * peak * 32767));
    }
  }
  return samples;
}

}  // namespace brelvane::test

namespace brelvane::test {

// A song of a game WAD rendered on FM at `rate` with the WAD's bank: its frames; empty when the
// WAD is not installed.
std::vector<std::int16_t> game_song_frames(const std::string& wad_file, const std::string& lump,
                                           std::uint32_t rate);

}  // namespace brelvane::test
