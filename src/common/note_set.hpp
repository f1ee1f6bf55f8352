// A set of note numbers, 0 to 127 (the notes of MUS and of MIDI alike), one bit a note.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace brelvane {

using NoteSet = std::array<std::uint64_t, 2>;

constexpr bool note_in(const NoteSet& set, unsigned note) {
  return (set[note >> 6] >> (note & 63u) & 1u) != 0;
}

constexpr void set_note(NoteSet& set, unsigned note, bool on) {
  const std::uint64_t bit = std::uint64_t{1} << (note & 63u);
  std::uint64_t& word = set[note >> 6];
  word = on ? word | bit : word & ~bit;
}

// How many notes the set holds.
constexpr unsigned notes_in(const NoteSet& set) {
  return static_cast<unsigned>(std::popcount(set[0]) + std::popcount(set[1]));
}

}  // namespace brelvane
