// What a run does with one input, by what the input is and what the output is called; the
// options each job refuses.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "render/wav_render.hpp"
#include "run/report.hpp"
#include "run/report_lines.hpp"
#include "run/settings.hpp"

namespace brelvane {

enum class Job {
  score_to_midi,  // a MUS score (or anything else, which the conversion refuses) into a MIDI file
  midi_to_mus,    // a MIDI file into a MUS score
  wad_to_folder,  // the music of a WAD into a folder
  wad_to_wad,     // a WAD whose MIDI music becomes MUS scores: the output's name ends in ".wad"
  wad_to_audio,   // a WAD into a sound file's name (".wav", ".vgm"): refused, a WAD's songs go
                  // into a folder
  folder,         // the scores and WADs of a folder into another
  song_to_audio,  // a score or a MIDI file rendered: the output's name ends in ".wav" or ".vgm"
  check,          // -check: what the original engines would make of the songs, no output
};

// The job of an input of `kind` (a file; a folder's is Job::folder) into `output`.
Job job_of(InputKind kind, std::string_view output);

// Whether an input whose first bytes (up to 4) are `head` is refused as no score before the rest
// is read: so that an endless input of no known kind (a device, a pipe) is never read on.  A
// shorter input is converted, and found cut short.
bool refused_at_once(std::span<const std::uint8_t> head);

// Whether the job writes MUS scores, which have no use for the options of a MIDI output.
bool writes_mus(Job job);

// The outputs the job makes (`for_midi`, ... of settings.hpp).
unsigned outputs_of(Job job, const RunSettings& settings);

// The format of a render into `output`, by its name: VGM for ".vgm", else WAV.
AudioFormat audio_format_of(std::string_view output);

// Says why the options do not suit the job, and true, when they do not: a job that is refused
// whatever its options (wad_to_audio), an option that has no use for what the job makes, then an
// option out of range (a sample rate for a render, a tick rate whose tempo a MIDI file cannot
// hold).
bool refuse_options(Report& report, Job job, const RunSettings& settings);

// A job of one input into one output, done in memory.
struct SingleRun {
  Job job = Job::score_to_midi;
  AudioFormat format = AudioFormat::wav;  // song_to_audio
  ConversionResult result;  // the status and figures; `bytes` the output to put in place
  std::vector<WadLumpFailure> failures;  // wad_to_wad: the MIDI lumps that could not be converted
};

// Converts `input` as `job` asks (score_to_midi, midi_to_mus, wad_to_wad or song_to_audio, a
// render into the file `labels.output` names, with the bank of `settings`).
SingleRun run_single(Job job, std::span<const std::uint8_t> input, const RunLabels& labels,
                     const RunSettings& settings);

// For a render into a WAV file (song_to_audio): sets `render` up and returns true, for the front
// end to run the render's two halves (render/wav_render.hpp) and to take the result of
// finish_wav_render as `run.result`.  Otherwise `run` is made as `run_single` makes it, and
// false.
bool start_single_render(Job job, std::span<const std::uint8_t> input, const RunLabels& labels,
                         const RunSettings& settings, SingleRun& run, WavRender& render);

// The report of a single run, in the steps a front end takes, so that it can print each before
// the next step begins: before the conversion (the header of a score), after it, and once `put`
// tells what became of the output.  `input` is what was read.
void report_single_start(Report& report, const RunLabels& labels, Job job,
                         std::span<const std::uint8_t> input, const RunSettings& settings);
void report_single_conversion(Report& report, const RunLabels& labels, const SingleRun& run,
                              std::span<const std::uint8_t> input, const RunSettings& settings);
void report_single_put(Report& report, const RunLabels& labels, const SingleRun& run,
                       PutOutcome put, const RunSettings& settings);

}  // namespace brelvane
