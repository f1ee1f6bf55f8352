#include "run/job.hpp"

#include <new>

#include "mus/mus_format.hpp"
#include "run/audio_report.hpp"
#include "run/message_format.hpp"
#include "run/messages.hpp"
#include "run/mus_report.hpp"
#include "run/naming.hpp"
#include "run/score_report.hpp"

namespace brelvane {

namespace {

bool names_audio(std::string_view output) {
  return has_extension(output, extension_of(OutputFormat::wav)) ||
         has_extension(output, extension_of(OutputFormat::vgm));
}

// The words of a refusal of `option` by `job`.
const char* refusal_text(const OptionWord& option, Job job) {
  if (job == Job::check) return messages::option_not_for_check;
  if (job == Job::wad_to_wad) return messages::option_not_for_wad_rewrite;
  if (job == Job::midi_to_mus) return messages::option_not_for_midi;
  // (-check's options are those of the other jobs that it takes too.)
  if ((option.outputs & ~for_check) == for_audio) return messages::option_only_for_audio;
  if (option.outputs == for_many) return messages::option_only_for_many;
  return messages::option_not_for_audio;
}

}  // namespace

Job job_of(InputKind kind, std::string_view output) {
  switch (kind) {
    case InputKind::Midi: return names_audio(output) ? Job::song_to_audio : Job::midi_to_mus;
    case InputKind::Wad:
      if (names_audio(output)) return Job::wad_to_audio;
      return has_extension(output, ".wad") ? Job::wad_to_wad : Job::wad_to_folder;
    case InputKind::Mus:
    case InputKind::Unknown: break;
  }
  return names_audio(output) ? Job::song_to_audio : Job::score_to_midi;
}

bool refused_at_once(std::span<const std::uint8_t> head) {
  return head.size() >= mus_signature.size() && detect_input(head) == InputKind::Unknown;
}

bool writes_mus(Job job) {
  return job == Job::midi_to_mus || job == Job::wad_to_wad;
}

unsigned outputs_of(Job job, const RunSettings& settings) {
  switch (job) {
    case Job::score_to_midi: return for_midi;
    case Job::midi_to_mus:
    case Job::wad_to_wad: return for_mus;
    case Job::song_to_audio:
    case Job::wad_to_audio: return for_audio;
    case Job::check: return for_check;
    case Job::wad_to_folder:
    case Job::folder:
      return for_many | (settings.many == OutputFormat::midi ? for_midi : for_audio);
  }
  return for_midi;
}

AudioFormat audio_format_of(std::string_view output) {
  return has_extension(output, extension_of(OutputFormat::vgm)) ? AudioFormat::vgm
                                                                : AudioFormat::wav;
}

bool refuse_options(Report& report, Job job, const RunSettings& settings) {
  if (job == Job::wad_to_audio) {
    say(report, Tone::error, messages::wad_to_sound);
    return true;
  }
  const unsigned outputs = outputs_of(job, settings);
  if (const OptionWord* refused = first_option_refused(settings, outputs)) {
    say(report, Tone::error, format_message(refusal_text(*refused, job), {refused->word}));
    return true;
  }
  // The tempo a tick rate calls for matters to a MIDI file only.
  return say_option_problem(report, settings.options, (outputs & for_midi) != 0);
}

const OptionWord* first_option_refused(const RunSettings& settings, unsigned outputs) {
  for (const OptionWord& option : option_words) {
    if ((option.outputs & outputs) == 0 && was_given(settings, option.id)) return &option;
  }
  return nullptr;
}

SingleRun run_single(Job job, std::span<const std::uint8_t> input, const RunLabels& labels,
                     const RunSettings& settings) {
  SingleRun run;
  run.job = job;
  switch (job) {
    case Job::song_to_audio:
      run.format = audio_format_of(labels.output);
      run.result = render_song(input, settings.bank.bytes, settings.options, run.format,
                               song_title(labels.input));
      break;
    case Job::midi_to_mus: run.result = convert_midi(input, settings.options); break;
    case Job::wad_to_wad: {
      WadRewrite rewrite = rewrite_wad_as_mus(input, settings.options);
      run.result = std::move(rewrite.result);
      run.failures = std::move(rewrite.failures);
      break;
    }
    default: run.result = convert_mus(input, settings.options); break;
  }
  return run;
}

bool start_single_render(Job job, std::span<const std::uint8_t> input, const RunLabels& labels,
                         const RunSettings& settings, SingleRun& run, WavRender& render) {
  if (job != Job::song_to_audio || audio_format_of(labels.output) != AudioFormat::wav) {
    run = run_single(job, input, labels, settings);
    return false;
  }
  run.job = job;
  run.format = AudioFormat::wav;
  try {
    return start_wav_render(render, input, settings.bank.bytes, settings.options, run.result) ==
           ConversionStatus::Ok;
  } catch (const std::bad_alloc&) {
    run.result = ConversionResult{};
    run.result.status = ConversionStatus::OutOfMemory;
    return false;
  }
}

void report_single_start(Report& report, const RunLabels& labels, Job job,
                         std::span<const std::uint8_t> input, const RunSettings& settings) {
  const bool score = job == Job::score_to_midi ||
                     (job == Job::song_to_audio && detect_input(input) != InputKind::Midi);
  if (!score) return;
  const ScoreHeading heading = read_score_heading(input, settings.options);
  report_score_heading(report, labels, heading, settings, job == Job::score_to_midi);
  // A score's render shows its progress while it renders (a MIDI file's says first what the
  // file is, which its conversion tells).
  if (job == Job::song_to_audio && heading.status == ConversionStatus::Ok && !settings.quiet) {
    open_line(report, messages::rendering);
  }
}

void report_single_conversion(Report& report, const RunLabels& labels, const SingleRun& run,
                              std::span<const std::uint8_t> input, const RunSettings& settings) {
  switch (run.job) {
    case Job::midi_to_mus: report_midi_conversion(report, labels, run.result, settings); return;
    case Job::wad_to_wad:
      report_wad_rewrite(report, labels, input, run.failures, run.result, settings);
      return;
    case Job::song_to_audio:
      if (!settings.quiet && detect_input(input) == InputKind::Midi) {
        say_midi_summary(report, labels.input, run.result);
      }
      report_render(report, labels, run.result, run.format, settings);
      return;
    default: report_score_conversion(report, labels, run.result, settings); return;
  }
}

void report_single_put(Report& report, const RunLabels& labels, const SingleRun& run,
                       PutOutcome put, const RunSettings& settings) {
  if (run.job == Job::song_to_audio) {
    report_render_put(report, labels, run.result, put, settings);
  } else if (writes_mus(run.job)) {
    report_mus_put(report, labels, run.result, run.job == Job::wad_to_wad, put, settings);
  } else {
    report_score_put(report, labels, run.result, put, settings);
  }
}

}  // namespace brelvane
