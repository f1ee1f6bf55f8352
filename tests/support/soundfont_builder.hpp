// Composing SoundFont 2 files in tests, written apart from the library's reader: the RIFF
// chunks and the records of the preset, instrument and sample lists laid out byte by byte.
//
// Every preset plays one instrument; every instrument is a looped sample (a sine wave, or a
// square wave) at its own transposition, so that which preset plays shows in the pitch and
// which sample in the overtones.
//
//     SoundFontBuilder font;                                  // program 0 of bank 0: the sine
//     font.presets.push_back({0, 5, 7});                      // program 5: a fifth higher
//     font.presets.push_back({128, 0, 12, true});             // the drum kit: the square wave
//     std::vector<std::uint8_t> bytes = font.build();
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brelvane::test {

struct SoundFontBuilder {
  struct Preset {
    std::uint16_t bank = 0;
    std::uint16_t program = 0;
    std::int16_t transpose = 0;  // semitones (the coarse tune of its instrument)
    bool square = false;         // the square wave instead of the sine
  };

  std::string name = "Brelvane test";
  std::vector<Preset> presets{{}};
  // Release of every instrument's volume envelope, in timecents (-2400: a quarter second).
  std::int16_t release = -2400;

  std::vector<std::uint8_t> build() const;

  // Both samples are one period of 100 points looped (441 Hz at 44,100 Hz, played at the
  // pitch of note 69), four periods in all.
  static constexpr double sample_frequency = 441.0;
  static constexpr int root_key = 69;
};

// Where the data of the chunk `tag` (a list's type, such as "pdta", or a chunk's tag, such as
// "smpl") begins in a file built above, and its size; SIZE_MAX when there is none.
struct ChunkPlace {
  std::size_t header = SIZE_MAX;  // the offset of its tag ("LIST" for a list)
  std::size_t data = SIZE_MAX;
  std::size_t size = 0;
};
ChunkPlace find_chunk(const std::vector<std::uint8_t>& file, const std::string& tag);

}  // namespace brelvane::test
