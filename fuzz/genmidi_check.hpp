// What the GENMIDI reader and the FM player must satisfy, whatever their input: checked by the
// GENMIDI fuzz target on every input it runs and by the replay of its corpus in the test suite.
//
// The input is a GENMIDI lump; the bytes after the bank's 11,908, when there are any, are a MUS
// score that the player plays with the bank read (without them it plays a score of its own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace brelvane::fuzz {

struct GenmidiCheckFigures {
  bool read = false;       // the bank read fine
  bool own_score = false;  // there were bytes after it: a score was played from them
  std::size_t groups = 0;  // event groups played, in both modes
  std::size_t writes = 0;  // register writes made, in both modes
};

// Reads `lump`; returns an empty text when every check holds, else the first one that failed.
// The checks:
// - the reader refuses exactly what a reading written here refuses (the signature, the length,
//   a fixed note above 127 played, a base note offset played outside -128 to 127), with the
//   same error at the same offset, which lies inside the input or at its end; it never fails
//   otherwise, and the bank it fills holds the fields of the lump as read here;
// - a bank that reads writes back the bytes it was read from (the first 11,908);
// - with the bank, in OPL2 and OPL3 mode, the player starts as the MIDI conversion reads the
//   score's header, then plays to its end: never more channels keyed on than the mode has, no
//   address outside the mode's registers, and it ends as the conversion ends (status, error
//   offset, truncation, length); its figures hold together (voices in use at most those of the
//   mode and those needed, no note cut while the voices needed fit).
std::string check_genmidi(std::span<const std::uint8_t> lump, GenmidiCheckFigures& figures);

}  // namespace brelvane::fuzz
