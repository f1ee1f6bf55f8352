// The MIDI-to-MUS fuzz target's input and what every conversion must satisfy, whatever its
// input: checked by `brelvane_midi_fuzz` on every input it runs and by the replay of its corpus
// in the normal test suite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "brelvane/brelvane.hpp"

namespace brelvane::fuzz {

// The input: one byte that chooses the tick rate, then the MIDI file.
//   0         the default (0, meaning 140)
//   1 to 250  4 times the byte (4 to 1000)
//   251       1;   252  140;   253  70
//   254       -1 and 255  1001: out of range
// An empty input reads as the default and an empty file.
struct MidiFuzzInput {
  ConversionOptions options;
  std::span<const std::uint8_t> midi;
};

MidiFuzzInput decode_midi_fuzz_input(std::span<const std::uint8_t> data);

// Converts `midi` with `options` and checks the result; returns an empty text when every check
// holds, else the first one that failed.  The checks:
// - the status is InvalidOptions exactly when the tick rate is out of range, and otherwise Ok,
//   Corrupted (with a reason and an offset within the input), UnsupportedMidi or ScoreTooLong
//   (more than 65,535 bytes of events, as `output_size` says, or a reason); a failure returns
//   no bytes;
// - a MUS file written is well formed, read apart from the converter: its header's score length
//   is the bytes of its event stream (so within 16 bits) and its start follows the instrument
//   list; its events are of the five types with data in range, closed by a score-end event that
//   is its last byte; the melodic channels it uses are exactly 0 to its primary channel count - 1;
//   every play-note carries its velocity exactly when it is the channel's first or differs from
//   the last one; its delays add up to `elapsed_ticks`;
// - its instrument list is exactly what its events call for: recomputed from the events, the
//   programs of each melodic channel that plays (0 when it plays before any change) and every
//   percussion note played plus 100, ascending, once each;
// - the figures agree with the file: sizes, channel and instrument counts; no more bends
//   clipped than scaled; a loop start only where a loop is marked, within the song;
// - `convert_mus` converts it with status Ok and no warning (not truncated), with and without
//   `loop`, into one channel message per MUS event, with the same elapsed ticks;
// - its round trip holds: converted to MIDI at 140 ticks per second and back, then to MIDI
//   again, it gives the same MIDI file (for scores shorter than 1,112,500 ticks, beyond which
//   the MIDI file's rounded tempo shifts times by a tick);
// - the same input converts to the same result a second time.
// `result` gets the first conversion.
std::string check_midi_conversion(std::span<const std::uint8_t> midi,
                                  const ConversionOptions& options, ConversionResult& result);

}  // namespace brelvane::fuzz
