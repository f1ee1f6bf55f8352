// A score's conversion into a MIDI file whose channel tracks stay where the conversion made
// them: the file is given as its pieces in order (the header, the title track, each track's
// chunk header, events and end), for a front end that writes them in one gathered write instead
// of copying every track into one buffer first.  `convert_mus` makes the same file in one
// buffer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "convert/translate.hpp"
#include "midi/byte_sink.hpp"

namespace brelvane {

struct ScoreConversion {
  ConversionResult result;  // the status and figures (`output_size` the file's); no bytes
  TranslationState state;   // the tracks
  bool loop = false;        // every track ends at the score's end; the title events mark the loop
  bool format0 = false;     // one track
  ByteSink file;            // the file gathered: its own bytes between the tracks' events
};

// Converts `mus` into `conversion`; its status.  The pieces of the file are
// `gathered_pieces(conversion.file)`, valid as long as `conversion` is.
ConversionStatus convert_mus_gathered(std::span<const std::uint8_t> mus,
                                      const ConversionOptions& options,
                                      ScoreConversion& conversion);

}  // namespace brelvane
