// What a run does with one input, by what the input is and what the output is called; the
// options each job refuses; a job of one input into one output, in the steps a front end takes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "run/output_stream.hpp"
#include "run/report.hpp"
#include "run/report_lines.hpp"
#include "run/settings.hpp"

namespace brelvane {

enum class Job {
  score_to_midi,    // a MUS score (or anything else, which the conversion refuses) into a MIDI file
  midi_to_mus,      // a MIDI file into a MUS score
  wad_to_folder,    // the music of a WAD into a folder
  wad_to_wad,       // a WAD whose MIDI music becomes MUS scores: the output's name ends in ".wad"
  wad_to_audio,     // a WAD into a sound file's name (".wav", ".flac", ...): refused, a WAD's songs
                    // go into a folder
  folder,           // the scores and WADs of a folder into another
  folder_to_audio,  // a folder into a sound file's name: refused, as wad_to_audio
  song_to_wav,      // a score or a MIDI file rendered: the output's name ends in ".wav",
  song_to_vgm,      // ".vgm",
  check,            // -check: what the original engines would make of the songs, no output
  song_to_flac,     // ".flac",
  song_to_opus,     // ".opus"
  song_to_vgz,      // or ".vgz" (or standard output, with -wav, -vgm, -flac, -opus or -vgz)
};

// The job of an input of `kind` (a file; a folder's is Job::folder) into `output`, with the
// format -wav or -vgm gives standard output.
Job job_of(InputKind kind, std::string_view output, const RunSettings& settings);

// The job of a folder into `output`: Job::folder, or folder_to_audio for a sound file's name.
Job folder_job(std::string_view output, const RunSettings& settings);

// Whether the job renders a song, and into what.
bool renders(Job job);
AudioFormat audio_format_of(Job job);

// Whether the job's output needs the codecs' libraries (FLAC, Opus, gzip): a build without them
// cannot make it (the program linked statically hands it to its twin, which has them).  The
// outputs of a WAD or a folder by `settings.many`.
bool needs_encoders(Job job, const RunSettings& settings);

// Whether an input whose first bytes (up to 4) are `head` is refused as no score before the rest
// is read: so that an endless input of no known kind (a device, a pipe) is never read on.  A
// shorter input is converted, and found cut short.
bool refused_at_once(std::span<const std::uint8_t> head);

// Whether the job writes MUS scores, which have no use for the options of a MIDI output.
bool writes_mus(Job job);

// The outputs the job makes (`for_midi`, ... of settings.hpp).
unsigned outputs_of(Job job, const RunSettings& settings);

// Says why the options do not suit the job, and true, when they do not: a job that is refused
// whatever its options (wad_to_audio, folder_to_audio), an option that has no use for what the job
// makes, then an option out of range (a sample rate for a render, a tick rate whose tempo a MIDI
// file cannot hold).
bool refuse_options(Report& report, Job job, const RunSettings& settings);

// Whether the options suit some inputs and not others, so that the job must be known (from what
// the input is) before they can be refused: only a tick rate whose tempo a MIDI file cannot
// hold, which a render or a MUS score does not mind.
bool options_depend_on_input(const RunSettings& settings);

// A job of one input into one output.
struct SingleRun {
  Job job = Job::score_to_midi;
  // The status and figures: once started, the conversion's, or what a render knows before it
  // renders; once finished, the render's.
  ConversionResult result;
  std::vector<WadLumpFailure> failures;  // wad_to_wad: the MIDI lumps that could not be converted
  OutputStream output;                   // the output's bytes, for the front end to write
};

// Starts `job` (score_to_midi, midi_to_mus, wad_to_wad or a render, into the file
// `labels.output` names, with the bank and the threads of `settings`) on `input`, which must
// stay as it is until the run is finished: a conversion is made whole, a render opened, and
// when `run.result` is Ok the front end takes `run.output` (next_output_pieces) to write it.
void start_single(SingleRun& run, Job job, std::span<const std::uint8_t> input,
                  const RunLabels& labels, const RunSettings& settings);

// Once the output has been taken whole: a render's figures into `run.result`.
void finish_single(SingleRun& run);

// The report of a single run, in the steps a front end takes, so that it can print each before
// the next step begins: before the run starts (the header of a score), once it has started
// (a conversion's lines, or what a render found before it renders), once its output has been
// made (a render's lines), and once `put` tells what became of the output.  `input` is what was
// read.
void report_single_start(Report& report, const RunLabels& labels, Job job,
                         std::span<const std::uint8_t> input, const RunSettings& settings);
void report_single_started(Report& report, const RunLabels& labels, const SingleRun& run,
                           std::span<const std::uint8_t> input, const RunSettings& settings);
void report_single_made(Report& report, const RunLabels& labels, const SingleRun& run,
                        const RunSettings& settings);
void report_single_put(Report& report, const RunLabels& labels, const SingleRun& run,
                       PutOutcome put, const RunSettings& settings);

}  // namespace brelvane
