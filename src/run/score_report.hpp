// The report of a MUS score converted into a MIDI file, in the three steps a front end takes:
// the header read (what the score holds, then "Converting..."), the conversion (the playing
// times, then "Writing..."), and the file put in place (the share of bytes running status saved
// and the size written), or the error, with every line of the steps before it.
#pragma once

#include <cstdint>
#include <span>

#include "brelvane/brelvane.hpp"
#include "run/report.hpp"
#include "run/report_lines.hpp"
#include "run/settings.hpp"

namespace brelvane {

// What the header of a score says before it is converted.
struct ScoreHeading {
  // Ok; the failure the header gives (NotMus, ReadError, TooManyChannels), which the conversion
  // gives again; InvalidOptions.
  ConversionStatus status = ConversionStatus::NotRun;
  std::uint64_t input_size = 0;
  std::uint16_t primary_channels = 0;
};

ScoreHeading read_score_heading(std::span<const std::uint8_t> mus,
                                const ConversionOptions& options);

// The lines before the conversion: what the score holds and, for a MIDI file
// (`to_midi`), the track buffer size and "Converting...".
void report_score_heading(Report& report, const RunLabels& labels, const ScoreHeading& heading,
                          const RunSettings& settings, bool to_midi = true);

// The lines of the conversion (`convert_mus`): its error, or its figures up to the file's
// writing.
void report_score_conversion(Report& report, const RunLabels& labels,
                             const ConversionResult& result, const RunSettings& settings);

// The lines once `put` tells what became of the file.
void report_score_put(Report& report, const RunLabels& labels, const ConversionResult& result,
                      PutOutcome put, const RunSettings& settings);

}  // namespace brelvane
