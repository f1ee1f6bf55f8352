// The report of a song rendered into a WAV or a VGM file: what was read, the chip, the bank, the
// length and the voices the song took, then the file written; or the error.
#pragma once

#include <string_view>

#include "brelvane/brelvane.hpp"
#include "run/report.hpp"
#include "run/report_lines.hpp"
#include "run/settings.hpp"

namespace brelvane {

// The error line of a render of `label` that failed: no bank, a damaged bank, or the song's own
// failure as its conversion says it.
void say_render_failure(Report& report, std::string_view label, const ConversionResult& result,
                        const RunSettings& settings);

// The lines of a render (`render_song`) into `labels.output`, up to the file's writing.
void report_render(Report& report, const RunLabels& labels, const ConversionResult& result,
                   AudioFormat format, const RunSettings& settings);

// The lines once `put` tells what became of the file.
void report_render_put(Report& report, const RunLabels& labels, const ConversionResult& result,
                       PutOutcome put, const RunSettings& settings);

}  // namespace brelvane
