// Composing GENMIDI lumps in tests, written apart from the library's reader: 175 instruments
// and their names laid out byte by byte as the format has them.
//
//     GenmidiBuilder bank;                          // every instrument a plain sine sound
//     bank.instruments[0].voices[0].note_offset = -12;
//     bank.instruments[0].flags = 0x0004;           // double voice
//     Bytes lump = bank.build();
//     lump[GenmidiBuilder::instrument_at(3) + 3] = 200;  // damage a fixed note
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brelvane::test {

struct GenmidiBuilder {
  struct Voice {
    // Each operator's 6 bytes: registers 0x20, 0x60, 0x80, 0xE0, key-scale level, output level.
    std::array<std::uint8_t, 6> modulator{0x01, 0xF2, 0x44, 0x00, 0x00, 0x10};
    std::uint8_t feedback = 0x06;  // feedback 3, frequency modulation
    std::array<std::uint8_t, 6> carrier{0x01, 0xF2, 0x44, 0x00, 0x00, 0x00};
    std::uint8_t unused = 0;
    std::int16_t note_offset = 0;
  };
  struct Instrument {
    std::uint16_t flags = 0;
    std::uint8_t fine_tuning = 128;
    std::uint8_t fixed_note = 60;
    std::array<Voice, 2> voices{};
  };

  std::array<Instrument, 175> instruments{};
  std::array<std::string, 175> names{};  // at most 32 bytes each, padded with NULs

  std::vector<std::uint8_t> build() const;

  static constexpr std::size_t size = 11908;
  static std::size_t instrument_at(std::size_t index) { return 8 + 36 * index; }
  static std::size_t voice_at(std::size_t index, std::size_t voice) {
    return instrument_at(index) + 4 + 16 * voice;
  }
  static std::size_t name_at(std::size_t index) { return 8 + 36 * 175 + 32 * index; }
};

// A bank in which every byte of every instrument and name differs from its neighbours', so
// that a field read from the wrong place shows (every fixed note and note offset stays in
// range, so that it reads fine).
GenmidiBuilder distinct_bank();

}  // namespace brelvane::test
