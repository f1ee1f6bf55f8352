/*
 * Reports one score's conversion in three calls that must follow the run's own order: heading,
 * conversion, file put in place. The first two can end by opening a progress line, which the next
 * call follows with its done message or an error. The functions share no state beyond the report,
 * so each is handed the result and settings again.
 */
#include "run/score_report.hpp"

#include "mus/mus_reader.hpp"
#include "run/message_format.hpp"
#include "run/messages.hpp"

namespace brelvane {

ScoreHeading read_score_heading(std::span<const std::uint8_t> mus,
                                const ConversionOptions& options) {
  ScoreHeading heading;
  heading.input_size = mus.size();
  // Options are checked before any byte is read, so bad options hide a bad score and leave
  // primary_channels at 0.
  if (check_options(options) != ConversionStatus::Ok) {
    heading.status = ConversionStatus::InvalidOptions;
    return heading;
  }
  const ScoreStart start = read_score_start(mus);
  // Copied even on failure, because the summary for TooManyChannels still prints the count.
  heading.primary_channels = start.header.primary_channels;
  heading.status = start.status;
  return heading;
}

void report_score_heading(Report& report, const RunLabels& labels, const ScoreHeading& heading,
                          const RunSettings& settings, bool to_midi) {
  const ConversionStatus status = heading.status;
  // These statuses leave nothing to summarise; the error itself comes from
  // report_score_conversion, which says it even when quiet.
  if (settings.quiet || status == ConversionStatus::NotMus ||
      status == ConversionStatus::ReadError || status == ConversionStatus::InvalidOptions) {
    return;
  }
  say_input_summary(report, labels.input, heading.input_size, heading.primary_channels);
  if (status == ConversionStatus::TooManyChannels || !to_midi) return;
  if (was_set(settings, OptionId::size)) say_buffer_size(report, settings.options);
  open_line(report, messages::converting);
}

void report_score_conversion(Report& report, const RunLabels& labels,
                             const ConversionResult& result, const RunSettings& settings) {
  if (!result.ok()) {
    say_status_error(report, result.status, labels.input, labels.output);
    return;
  }
  const bool verbose = !settings.quiet;
  if (verbose) say(report, Tone::info, messages::done);
  // Not tied to verbose: a truncated score is reported in quiet runs too.
  if (result.truncated) say_truncation(report, labels.input);
  if (verbose && result.setup_events > 0) {
    say(report, Tone::info, format_message(messages::channel_setup, {result.setup_events}));
  }
  if (verbose) {
    say_timing(report, settings, result);
    open_line(report, messages::writing);
  }
}

void report_score_put(Report& report, const RunLabels& labels, const ConversionResult& result,
                      PutOutcome put, const RunSettings& settings) {
  if (!result.ok()) return;
  // say_put must stay the left operand, so that it runs in quiet runs as well.
  if (!say_put(report, labels, put) || settings.quiet) return;
  say(report, Tone::info, messages::done);
  if (settings.options.running_status) say_compression(report, result);
  say(report, Tone::info, format_message(messages::converted, {labels.input}));
  say(report, Tone::info,
      format_message(messages::written,
                     {labels.output, settings.options.running_status ? "" : messages::not_word,
                      result.output_size}));
}

}  // namespace brelvane
