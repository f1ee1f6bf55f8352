// The conversion of one score in memory, in two stages: translating the MUS events into tracks,
// then writing the MIDI file of those tracks.  Callers that report on a conversion, or write
// the file somewhere else than memory, run the stages themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "brelvane/brelvane.hpp"
#include "convert/translate.hpp"
#include "midi/byte_sink.hpp"

namespace brelvane {

// Points of the conversion at which a report may be given, in the order they are reached.
enum class ReportPoint {
  header_read,   // header checked, `primary_channels` known; before the channel limit check
  capacity_set,  // track capacity chosen
  converting,    // before the first event is read
  converted,     // every event translated; `truncated`, `elapsed_ticks`, ... known
  timing_known,  // division and tempo chosen
};

using ReportHook = std::function<void(ReportPoint, const ConversionResult&)>;

struct ScoreConversion {
  ConversionResult result;
  TranslationState state;
  bool loop = false;     // channel tracks end at the score's end
  bool format0 = false;  // one track
};

// Reads and translates `mus`, calling `report` (when set) at each point reached.  Fills
// `conversion.result` with the figures and returns its status; the tracks stay in
// `conversion.state` for `write_midi_file`.
ConversionStatus translate_score(std::span<const std::uint8_t> mus,
                                 const ConversionOptions& options, const ReportHook& report,
                                 ScoreConversion& conversion);

// Writes the MIDI file of a translated score.
void write_midi_file(ByteSink& sink, const ScoreConversion& conversion);

}  // namespace brelvane
