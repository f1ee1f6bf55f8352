#include "run/job.hpp"

#include "mus/mus_format.hpp"
#include "run/message_format.hpp"
#include "run/messages.hpp"
#include "run/mus_report.hpp"
#include "run/naming.hpp"
#include "run/score_report.hpp"

namespace brelvane {

Job job_of(InputKind kind, std::string_view output) {
  switch (kind) {
    case InputKind::Midi: return Job::midi_to_mus;
    case InputKind::Wad:
      return has_extension(output, ".wad") ? Job::wad_to_wad : Job::wad_to_folder;
    case InputKind::Mus:
    case InputKind::Unknown: break;
  }
  return Job::score_to_midi;
}

bool refused_at_once(std::span<const std::uint8_t> head) {
  return head.size() >= mus_signature.size() && detect_input(head) == InputKind::Unknown;
}

bool writes_mus(Job job) {
  return job == Job::midi_to_mus || job == Job::wad_to_wad;
}

bool refuse_options(Report& report, Job job, const RunSettings& settings) {
  if (!writes_mus(job)) return say_option_problem(report, settings.options, true);
  const OptionWord* refused = first_midi_output_option(settings);
  if (refused == nullptr) return false;
  say(report, Tone::error, format_message(messages::option_not_for_midi, {refused->word}));
  return true;
}

const OptionWord* first_midi_output_option(const RunSettings& settings) {
  for (const OptionWord& option : option_words) {
    if (option.midi_output_only && was_given(settings, option.id)) return &option;
  }
  return nullptr;
}

SingleRun run_single(Job job, std::span<const std::uint8_t> input, const RunSettings& settings) {
  SingleRun run;
  run.job = job;
  switch (job) {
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

void report_single_start(Report& report, const RunLabels& labels, Job job,
                         std::span<const std::uint8_t> input, const RunSettings& settings) {
  if (job == Job::score_to_midi) {
    report_score_heading(report, labels, read_score_heading(input, settings.options), settings);
  }
}

void report_single_conversion(Report& report, const RunLabels& labels, const SingleRun& run,
                              std::span<const std::uint8_t> input, const RunSettings& settings) {
  switch (run.job) {
    case Job::midi_to_mus: report_midi_conversion(report, labels, run.result, settings); return;
    case Job::wad_to_wad:
      report_wad_rewrite(report, labels, input, run.failures, run.result, settings);
      return;
    default: report_score_conversion(report, labels, run.result, settings); return;
  }
}

void report_single_put(Report& report, const RunLabels& labels, const SingleRun& run,
                       PutOutcome put, const RunSettings& settings) {
  if (writes_mus(run.job)) {
    report_mus_put(report, labels, run.result, run.job == Job::wad_to_wad, put, settings);
  } else {
    report_score_put(report, labels, run.result, put, settings);
  }
}

}  // namespace brelvane
