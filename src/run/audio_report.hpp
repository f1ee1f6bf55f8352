// The report of a song rendered into a WAV or a VGM file: what was read, the chip, the bank, the
// length and the voices the song took, then the file written; or the error.
#pragma once

#include <cstdint>
#include <string_view>

#include "audio/loudness.hpp"
#include "brelvane/brelvane.hpp"
#include "run/report.hpp"
#include "run/report_lines.hpp"
#include "run/settings.hpp"

namespace brelvane {

// The error line of a render of `labels.input` into `format` that failed: no bank, a damaged
// bank, a song too long for the file, an encoder that failed or that the build does not have
// (naming the output), or the song's own failure as its conversion says it.
void say_render_failure(Report& report, const RunLabels& labels, const ConversionResult& result,
                        AudioFormat format, const RunSettings& settings);

// The error line of a render of `label` too long for its file: its `frames` (a VGM's samples)
// at `rate`, or for a VGM file within its times, the `bytes` it would take (`loop`: a WAV file
// with a loop, whose header is longer).
void say_render_too_long(Report& report, std::string_view label, std::uint64_t frames,
                         std::uint32_t rate, std::uint64_t bytes, AudioFormat format, bool loop);

// Whether a render's file is marked as a loop (-loop, or the passes of a soundtrack), which
// makes a WAV file's header longer.
bool loops_in_file(const ConversionOptions& options);

// "ERROR : <label> cannot be encoded: <the library that failed>."
void say_encoder_failure(Report& report, std::string_view label, ErrorDetail detail);

// The loudness of a render measured for ReplayGain; of an album of `songs`.
void say_loudness(Report& report, const ConversionResult& result);
void say_album_loudness(Report& report, std::string_view album, const Loudness& loudness,
                        std::uint32_t songs);

// The lines once a render has been opened (`opened`, as open_render gives it), before it
// renders: a MIDI file's summary, what the engines could not load (`beyond_engines`: the bytes of
// a MIDI file's score that a MUS score cannot hold, else 0), then "Rendering..." while it
// renders; or the error.
void report_render_started(Report& report, const RunLabels& labels, const ConversionResult& opened,
                           bool midi_input, std::uint64_t beyond_engines, AudioFormat format,
                           const RunSettings& settings);

// The lines once the render has been made (`result`, its figures), up to the file's writing; or
// the error of an encoder that failed on the way.
void report_render(Report& report, const RunLabels& labels, const ConversionResult& result,
                   AudioFormat format, const RunSettings& settings);

// The lines once `put` tells what became of the file.
void report_render_put(Report& report, const RunLabels& labels, const ConversionResult& result,
                       PutOutcome put, const RunSettings& settings);

}  // namespace brelvane
