// The reports of the runs that write MUS scores: a MIDI file converted into one, and a WAD whose
// MIDI lumps all become scores.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "run/report.hpp"
#include "run/report_lines.hpp"
#include "run/settings.hpp"

namespace brelvane {

// The error line of a MIDI file (or lump) named `label` that did not convert.
void say_midi_failure(Report& report, std::string_view label, const ConversionResult& result);

// "<input> (<size> bytes) is a MIDI file of format <f> with <n> tracks, <division>.", when the
// header could be read.
void say_midi_summary(Report& report, std::string_view input, const ConversionResult& result);

// A MIDI file converted (`convert_midi`) into the score `labels.output`: what was read and
// converted, up to the score's writing.
void report_midi_conversion(Report& report, const RunLabels& labels, const ConversionResult& result,
                            const RunSettings& settings);

// A WAD rewritten with MUS scores (`rewrite_wad_as_mus`: its failures and result, and the new
// WAD `rewritten`) into `labels.output`, up to its writing; `wad` is the WAD read, whose lumps
// the lines name.
void report_wad_rewrite(Report& report, const RunLabels& labels, std::span<const std::uint8_t> wad,
                        std::span<const std::uint8_t> rewritten,
                        const std::vector<WadLumpFailure>& failures, const ConversionResult& result,
                        const RunSettings& settings);

// What became of the score or the WAD written (`put`), for a conversion (`result`) into MUS
// that succeeded; `rewrite` for a WAD's.
void report_mus_put(Report& report, const RunLabels& labels, const ConversionResult& result,
                    bool rewrite, PutOutcome put, const RunSettings& settings);

}  // namespace brelvane
