/*
 * Settles what became of each output of a run of many and reports it. First settle_output folds
 * the conversion's result and the file's fate into an OutputReport; then report_output turns that
 * record into its lines and counts it; report_summary gives the counts at the end. The tally is
 * shared by all the outputs of a run, so report_output must be called once for each, or the
 * summary will be wrong.
 */
#include "run/batch_report.hpp"

#include "run/audio_report.hpp"
#include "run/message_format.hpp"
#include "run/messages.hpp"

namespace brelvane {

void settle_output(OutputReport& output, const ConversionResult& result, bool copied,
                   PutOutcome put) {
  output.status = result.status;
  output.truncated = result.truncated;
  // A failed conversion settles the outcome whatever `put` says. The frames, rate and size are
  // kept because the line of a render too long for its file is made from them.
  if (!result.ok()) {
    output.outcome = OutputOutcome::failed;
    output.detail = result.detail;
    output.frames = result.frames;
    output.sample_rate = result.sample_rate;
    output.size = result.output_size;
    return;
  }
  switch (put) {
    case PutOutcome::written:
      output.outcome = copied ? OutputOutcome::copied : OutputOutcome::converted;
      output.size = result.output_size;
      return;
    // The size stays 0 here, as nothing was written.
    case PutOutcome::exists: output.outcome = OutputOutcome::skipped; return;
    case PutOutcome::failed:
      output.outcome = OutputOutcome::failed;
      // The conversion itself went well, so its status would say ok; it is replaced to give
      // report_output an error to name.
      output.status = ConversionStatus::WriteError;
      return;
  }
}

void report_output(Report& report, const OutputReport& output, const RunSettings& settings,
                   Tally& tally) {
  // A skipped output leaves the older file as it was, so a warning about this score's end would
  // not be about that file.
  if (output.truncated && output.outcome != OutputOutcome::skipped) {
    say_truncation(report, output.label);
  }
  const bool verbose = !settings.quiet;
  switch (output.outcome) {
    case OutputOutcome::converted:
      // Counted before the quiet test, as in the other cases, so that the tally does not depend on
      // what is printed.
      ++tally.converted;
      if (verbose && output.rendered) {
        say(report, Tone::info,
            format_message(messages::output_rendered, {output.label, output.output, output.size}));
      } else if (verbose) {
        say(report, Tone::info,
            format_message(
                messages::output_converted,
                {output.label, output.output,
                 settings.options.running_status ? "" : messages::not_word, output.size}));
      }
      return;
    case OutputOutcome::copied:
      ++tally.copied;
      if (verbose) {
        say(report, Tone::info,
            format_message(messages::output_copied, {output.label, output.output, output.size}));
      }
      return;
    case OutputOutcome::skipped:
      ++tally.skipped;
      say_exists(report, output.output);
      return;
    // The one case that leaves the switch without returning: the lines below are all for failures,
    // the most specific causes first.
    case OutputOutcome::failed: ++tally.failed; break;
  }
  if (output.status == ConversionStatus::NoBank) {
    say(report, Tone::error, format_message(messages::no_bank, {output.label}));
    return;
  }
  // The detail is tested and not the status, as the detail tells that the length is what failed.
  if (output.rendered && output.detail == ErrorDetail::render_too_long) {
    say_render_too_long(report, output.label, output.frames, output.sample_rate, output.size,
                        sound_format_of(settings.many), loops_in_file(settings.options));
    return;
  }
  if (output.status == ConversionStatus::EncoderFailed) {
    say_encoder_failure(report, output.label, output.detail);
    return;
  }
  if (output.status == ConversionStatus::TrackBufferFull) {
    // The error and its hint are both given in quiet runs.
    say(report, Tone::error, format_message(messages::track_buffer_full_in, {output.label}));
    say(report, Tone::info, messages::track_buffer_hint);
    return;
  }
  say_status_error(report, output.status, output.label, output.output);
}

void report_summary(Report& report, const Tally& tally, const RunSettings& settings) {
  if (settings.quiet) return;
  if (settings.many != OutputFormat::midi) {
    // A run of renders converts and copies nothing: every song is rendered.
    say(report, Tone::info,
        format_message(messages::render_summary, {tally.converted, tally.skipped, tally.failed}));
    return;
  }
  say(report, Tone::info,
      format_message(messages::summary,
                     {tally.converted, tally.copied, tally.skipped, tally.failed}));
}

void say_damaged_wad(Report& report, std::string_view wad, const WadListing& listing) {
  say_damaged(report, wad, listing.detail, listing.error_offset);
}

void say_no_music(Report& report, std::string_view input, const RunSettings& settings) {
  if (!settings.quiet) say(report, Tone::info, format_message(messages::no_music, {input}));
}

void say_not_a_folder(Report& report, std::string_view output) {
  say(report, Tone::error, format_message(messages::not_a_folder, {output}));
}

}  // namespace brelvane
