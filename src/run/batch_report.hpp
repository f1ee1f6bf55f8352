// The report of a run with many outputs (the music of a WAD, the scores and WADs of a folder):
// one line for each output in a fixed order, then the counts.
#pragma once

#include <cstdint>
#include <string>

#include "brelvane/brelvane.hpp"
#include "run/report.hpp"
#include "run/report_lines.hpp"
#include "run/settings.hpp"

namespace brelvane {

enum class OutputOutcome { converted, copied, skipped, failed };

// What became of one output.
struct OutputReport {
  std::string label;   // what was read: "music/e1m1.mus", "GAME.wad:D_E1M1"
  std::string output;  // the path written, as the report names it
  OutputOutcome outcome = OutputOutcome::failed;
  ConversionStatus status = ConversionStatus::NotRun;
  std::uint64_t size = 0;
  bool truncated = false;
  bool rendered = false;  // a WAV or a VGM file
  // A render too long for its file (detail render_too_long): the file's frames (a VGM's
  // samples), their rate and the bytes it would take.
  ErrorDetail detail = ErrorDetail::none;
  std::uint64_t frames = 0;
  std::uint32_t sample_rate = 0;
};

struct Tally {
  unsigned converted = 0;
  unsigned copied = 0;
  unsigned skipped = 0;
  unsigned failed = 0;
};

// The outcome of an output by its conversion's result and what became of the file.
void settle_output(OutputReport& output, const ConversionResult& result, bool copied,
                   PutOutcome put);

// The line of one output (and its warning, for a score cut short), counted in `tally`.
void report_output(Report& report, const OutputReport& output, const RunSettings& settings,
                   Tally& tally);

// "<n> converted, <n> copied, <n> skipped, <n> failed."; for a run of renders "<n> rendered,
// <n> skipped, <n> failed."
void report_summary(Report& report, const Tally& tally, const RunSettings& settings);

// The line of a WAD that cannot be read: what is wrong and where.
void say_damaged_wad(Report& report, std::string_view wad, const WadListing& listing);

// "<input> holds no music."
void say_no_music(Report& report, std::string_view input, const RunSettings& settings);

// "ERROR : <output> is not a folder."
void say_not_a_folder(Report& report, std::string_view output);

}  // namespace brelvane
