/*
 * Decides which job a run is, refuses options that do not fit it, starts it and reports its
 * stages. The job follows from the input's kind, the output's extension and the settings; the
 * table sound_jobs ties each render to its format and option bits. For a single input,
 * start_single comes first, because finish_single and the later reports read the SingleRun it
 * fills. A render is only opened there, and finish_single fetches its figures before
 * report_single_made tells them.
 */
#include "run/job.hpp"

#include "convert/options.hpp"
#include "convert/soundtrack.hpp"
#include "mus/mus_format.hpp"
#include "run/audio_report.hpp"
#include "run/message_format.hpp"
#include "run/messages.hpp"
#include "run/mus_report.hpp"
#include "run/naming.hpp"
#include "run/score_report.hpp"
#include "run/soundfont_choice.hpp"

namespace brelvane {

namespace {

// The sound files, and the job that renders into each.
struct SoundJob {
  OutputFormat format;
  Job job;
  AudioFormat audio;
  unsigned output;  // for_wav, ...
};
// A job is a render exactly when it has a row here. A new sound format needs a row, and its job
// needs a case in outputs_of, start_single and report_single_started.
constexpr SoundJob sound_jobs[] = {
    {OutputFormat::wav, Job::song_to_wav, AudioFormat::wav, for_wav},
    {OutputFormat::vgm, Job::song_to_vgm, AudioFormat::vgm, for_vgm},
    {OutputFormat::flac, Job::song_to_flac, AudioFormat::flac, for_flac},
    {OutputFormat::opus, Job::song_to_opus, AudioFormat::opus, for_opus},
    {OutputFormat::vgz, Job::song_to_vgz, AudioFormat::vgz, for_vgz},
};

const SoundJob* sound_job_of(Job job) {
  for (const SoundJob& sound : sound_jobs) {
    if (sound.job == job) return &sound;
  }
  return nullptr;
}

// Null for MIDI, which has no row. Callers that use the result unchecked have to rule MIDI out
// first.
const SoundJob* sound_job_of(OutputFormat format) {
  for (const SoundJob& sound : sound_jobs) {
    if (sound.format == format) return &sound;
  }
  return nullptr;
}

// The render job an output's name asks for, if any.
bool names_render(std::string_view output, const RunSettings& settings, Job& job) {
  // The extension is tried first and wins over the format in the settings. `job` is written only
  // when the answer is true.
  for (const SoundJob& sound : sound_jobs) {
    if (has_extension(output, extension_of(sound.format))) {
      job = sound.job;
      return true;
    }
  }
  // A stream has no name to judge by, so the format chosen for many outputs stands in. MIDI is
  // excluded because its look-up below would be null.
  if (settings.output_is_stream && settings.many != OutputFormat::midi) {
    job = sound_job_of(settings.many)->job;
    return true;
  }
  return false;
}

// The words of a refusal of an option that applies to `outputs` only, by those outputs.
struct RefusalText {
  unsigned outputs;
  const char* text;
};
constexpr RefusalText refusal_texts[] = {
    {for_audio, messages::option_only_for_audio},
    {for_wav | for_flac, messages::option_only_for_wav_flac},
    {for_samples, messages::option_only_for_samples},
    {for_opus, messages::option_only_for_opus},
    {for_tagged_gain, messages::option_only_for_gain},
    {for_one, messages::option_only_for_one_song},
    {for_many, messages::option_only_for_many},
};

// The words of a refusal of `option` by `job`.
const char* refusal_text(const OptionSpec& option, Job job) {
  // For these three jobs the words depend on the job alone, whatever the option is for.
  if (job == Job::check) return messages::option_not_for_check;
  if (job == Job::wad_to_wad) return messages::option_not_for_wad_rewrite;
  if (job == Job::midi_to_mus) return messages::option_not_for_midi;
  // (-check's options are those of the other jobs that it takes too.)
  const unsigned outputs = option.outputs & ~for_check;
  for (const RefusalText& refusal : refusal_texts) {
    // The whole set has to be equal, not just overlap: an option for WAV and FLAC gets its own
    // sentence, not that of all audio. A set without a row falls through to the general words
    // below.
    if (outputs == refusal.outputs) return refusal.text;
  }
  return messages::option_not_for_audio;
}

// The tags of one song rendered: those given by hand, the title else its MIDI file's name,
// else its file's.
SoundTags song_tags(std::span<const std::uint8_t> input, const RunLabels& labels,
                    const RunSettings& settings) {
  SoundTags tags = settings.tags;
  if (tags.title.empty()) tags.title = song_title_of(input, song_title(labels.input));
  return tags;
}

// The render's output, in the format of its job.
void start_render(SingleRun& run, std::span<const std::uint8_t> input, const RunLabels& labels,
                  const RunSettings& settings) {
  // Made before the render is opened, so the pointer is set even when opening fails. A later step
  // has to look at the result's status too.
  run.output.render = std::make_unique<RenderStream>();
  const RenderOutput output{.format = audio_format_of(run.job),
                            .tags = song_tags(input, labels, settings),
                            .threads = settings.threads,
                            .seekable = settings.output_seekable,
                            .soundfont = settings.soundfont.font};
  open_render(*run.output.render, input, settings.bank.bytes, settings.options, output, run.result);
}

}  // namespace

// The initial value of `render` is a placeholder, read only after names_render has replaced it.
// Unknown input takes the same way as a score.
Job job_of(InputKind kind, std::string_view output, const RunSettings& settings) {
  Job render = Job::song_to_wav;
  switch (kind) {
    case InputKind::Midi: return names_render(output, settings, render) ? render : Job::midi_to_mus;
    case InputKind::Wad:
      // A WAD's songs go into a folder: never into one sound file, nor to standard output.
      if (names_render(output, settings, render)) return Job::wad_to_audio;
      // Without a sound format, an output ending in .wad asks for the WAD rewritten; any other
      // name is taken as a folder.
      return has_extension(output, ".wad") ? Job::wad_to_wad : Job::wad_to_folder;
    case InputKind::Mus:
    case InputKind::Unknown: break;
  }
  return names_render(output, settings, render) ? render : Job::score_to_midi;
}

Job folder_job(std::string_view output, const RunSettings& settings) {
  Job render = Job::song_to_wav;
  // Standard output is refused for a folder by its own rule.
  if (!settings.output_is_stream && names_render(output, settings, render)) {
    // A job that exists to be refused: refuse_options turns it down whatever the options are.
    return Job::folder_to_audio;
  }
  return Job::folder;
}

bool renders(Job job) {
  return sound_job_of(job) != nullptr;
}

// Falls back to WAV for a job that is no render, so a caller that must tell the two apart asks
// `renders` as well.
AudioFormat audio_format_of(Job job) {
  const SoundJob* sound = sound_job_of(job);
  return sound != nullptr ? sound->audio : AudioFormat::wav;
}

// A run of many takes its format from the settings, any other from its job. MIDI is mapped to WAV,
// which is not among the formats tested below, so it gives false. A folder run to FLAC gives true,
// a single song to VGM false.
bool needs_encoders(Job job, const RunSettings& settings) {
  const bool many = job == Job::wad_to_folder || job == Job::folder;
  const AudioFormat format =
      many ? (settings.many == OutputFormat::midi ? AudioFormat::wav
                                                  : sound_format_of(settings.many))
           : audio_format_of(job);
  return (many || renders(job)) &&
         (format == AudioFormat::flac || format == AudioFormat::opus || format == AudioFormat::vgz);
}

// A start shorter than the signature is too little to judge, so false means "not refused yet"
// rather than "accepted".
bool refused_at_once(std::span<const std::uint8_t> head) {
  return head.size() >= mus_signature.size() && detect_input(head) == InputKind::Unknown;
}

bool writes_mus(Job job) {
  return job == Job::midi_to_mus || job == Job::wad_to_wad;
}

// The kinds of output a job makes, as bits. An option fits the job when its own bits share at
// least one with these.
unsigned outputs_of(Job job, const RunSettings& settings) {
  // Standard output as a render takes -wav or -vgm for its format.
  const unsigned stream = settings.output_is_stream ? for_many : 0;
  switch (job) {
    case Job::score_to_midi: return for_midi;
    case Job::midi_to_mus:
    case Job::wad_to_wad: return for_mus;
    case Job::song_to_wav:
    case Job::song_to_vgm:
    case Job::song_to_flac:
    case Job::song_to_opus:
    case Job::song_to_vgz: return sound_job_of(job)->output | for_one | stream;
    case Job::wad_to_audio:
    case Job::folder_to_audio: return for_audio;
    case Job::check: return for_check;
    case Job::wad_to_folder:
    case Job::folder:
      if (settings.many == OutputFormat::midi) return for_many | for_midi;
      // The look-up cannot be null for MIDI, which has returned on the line before.
      return for_many | sound_job_of(settings.many)->output;
  }
  return for_midi;
}

// True means the run must not go on, with the reason already said. The first refusal ends the
// checks, so later problems are not mentioned.
bool refuse_options(Report& report, Job job, const RunSettings& settings) {
  if (job == Job::wad_to_audio || job == Job::folder_to_audio) {
    say(report, Tone::error,
        format_message(messages::many_to_sound,
                       {job == Job::wad_to_audio ? messages::many_wad : messages::many_folder}));
    return true;
  }
  const unsigned outputs = outputs_of(job, settings);
  // The check job is exempt from this test but not from the option table below.
  if (job != Job::check && refuse_general_midi(report, (outputs & for_samples) != 0, settings)) {
    return true;
  }
  if (const OptionSpec* refused = first_option_refused(settings, outputs)) {
    say(report, Tone::error, format_message(refusal_text(*refused, job), {refused->word}));
    return true;
  }
  // The tempo a tick rate calls for matters to a MIDI file only.
  return say_option_problem(report, settings.options, (outputs & for_midi) != 0);
}

// A tempo problem counts by whether the output is MIDI, as the end of refuse_options shows, and
// that can depend on the kind of the input.
bool options_depend_on_input(const RunSettings& settings) {
  return find_option_problem(settings.options).tempo;
}

const OptionSpec* first_option_refused(const RunSettings& settings, unsigned outputs) {
  for (const OptionSpec& option : option_table) {
    // An option for WAV and FLAC given with a render to VGM shares no bit and is refused; with a
    // render to FLAC it passes. When several do not fit, the table's order decides which is named.
    if ((option.outputs & outputs) == 0 && was_given(settings, option.id)) return &option;
  }
  return nullptr;
}

void start_single(SingleRun& run, Job job, std::span<const std::uint8_t> input,
                  const RunLabels& labels, const RunSettings& settings) {
  // Recorded before the work, since the reports choose their words by it even when the conversion
  // fails.
  run.job = job;
  switch (job) {
    case Job::song_to_wav:
    case Job::song_to_vgm:
    case Job::song_to_flac:
    case Job::song_to_opus:
    case Job::song_to_vgz: start_render(run, input, labels, settings); return;
    case Job::midi_to_mus: run.result = convert_midi(input, settings.options); break;
    case Job::wad_to_wad: {
      WadRewrite rewrite = rewrite_wad_as_mus(input, settings.options);
      run.result = std::move(rewrite.result);
      run.failures = std::move(rewrite.failures);
      break;
    }
    default:
      // The result is copied out, not moved, and the conversion itself stays in `output.midi`. The
      // returns here and for renders skip the move of bytes below.
      run.output.midi = std::make_unique<ScoreConversion>();
      convert_mus_gathered(input, settings.options, *run.output.midi);
      run.result = run.output.midi->result;
      return;
  }
  run.output.bytes = std::move(run.result.bytes);
  // A moved-from object may be left in any valid state, so the bytes are emptied explicitly. From
  // here on the file is in `run.output.bytes`, where the report of a rewritten WAD reads it.
  run.result.bytes = {};
}

void finish_single(SingleRun& run) {
  // A failed start keeps its status instead of being overwritten by figures. Jobs that are no
  // render have a null pointer and keep the result they have.
  if (run.result.ok() && run.output.render != nullptr) {
    run.result = render_figures(*run.output.render);
  }
}

void report_single_start(Report& report, const RunLabels& labels, Job job,
                         std::span<const std::uint8_t> input, const RunSettings& settings) {
  // Only a score has this heading. It is read from the input itself, so it can be said before the
  // conversion has run.
  const bool score =
      job == Job::score_to_midi || (renders(job) && detect_input(input) != InputKind::Midi);
  if (!score) return;
  const ScoreHeading heading = read_score_heading(input, settings.options);
  report_score_heading(report, labels, heading, settings, job == Job::score_to_midi);
  // A score's render shows its progress while it renders (a MIDI file's says first what the
  // file is, which its conversion tells).
  if (renders(job) && heading.status == ConversionStatus::Ok && !settings.quiet) {
    open_line(report, messages::rendering);
  }
}

void report_single_started(Report& report, const RunLabels& labels, const SingleRun& run,
                           std::span<const std::uint8_t> input, const RunSettings& settings) {
  switch (run.job) {
    case Job::midi_to_mus: report_midi_conversion(report, labels, run.result, settings); return;
    case Job::wad_to_wad:
      report_wad_rewrite(report, labels, input, run.output.bytes, run.failures, run.result,
                         settings);
      return;
    case Job::song_to_wav:
    case Job::song_to_vgm:
    case Job::song_to_flac:
    case Job::song_to_opus:
    case Job::song_to_vgz: {
      // Used only when beyond_engines returns true; otherwise the report is given 0.
      std::uint64_t score_bytes = 0;
      const bool beyond =
          run.output.render != nullptr && beyond_engines(*run.output.render, score_bytes);
      report_render_started(report, labels, run.result, detect_input(input) == InputKind::Midi,
                            beyond ? score_bytes : 0, audio_format_of(run.job), settings);
      return;
    }
    default: report_score_conversion(report, labels, run.result, settings); return;
  }
}

void report_single_made(Report& report, const RunLabels& labels, const SingleRun& run,
                        const RunSettings& settings) {
  // The other jobs have already told their conversion in report_single_started.
  if (renders(run.job)) {
    report_render(report, labels, run.result, audio_format_of(run.job), settings);
  }
}

void report_single_put(Report& report, const RunLabels& labels, const SingleRun& run,
                       PutOutcome put, const RunSettings& settings) {
  if (renders(run.job)) {
    report_render_put(report, labels, run.result, put, settings);
  } else if (writes_mus(run.job)) {
    report_mus_put(report, labels, run.result, run.job == Job::wad_to_wad, put, settings);
  } else {
    // What is neither a render nor a writer of MUS is reported as a score, matching the default
    // cases above.
    report_score_put(report, labels, run.result, put, settings);
  }
}

}  // namespace brelvane
