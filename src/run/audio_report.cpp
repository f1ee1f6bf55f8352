#include "run/audio_report.hpp"

#include "fm/opl_registers.hpp"

#include "run/message_format.hpp"
#include "run/messages.hpp"
#include "run/mus_report.hpp"

namespace brelvane {

namespace {

// "2 minutes 5 seconds" as the report's times are given: 2'05''.
std::string duration(std::uint64_t frames, std::uint32_t rate) {
  const std::uint64_t seconds = rate == 0 ? 0 : frames / rate;
  return format_message(messages::duration, {seconds / 60, seconds % 60});
}

bool is_bank_failure(const ConversionResult& result) {
  return result.detail >= ErrorDetail::bank_not_genmidi &&
         result.detail <= ErrorDetail::bank_missing;
}

}  // namespace

void say_render_failure(Report& report, std::string_view label, const ConversionResult& result,
                        const RunSettings& settings) {
  if (result.status == ConversionStatus::NoBank || settings.bank.bytes.empty()) {
    say(report, Tone::error, format_message(messages::no_bank, {label}));
    return;
  }
  if (is_bank_failure(result)) {
    say(report, Tone::error,
        format_message(messages::damaged,
                       {settings.bank.label, result.error_detail, result.error_offset}));
    return;
  }
  say_midi_failure(report, label, result);
}

void report_render(Report& report, const RunLabels& labels, const ConversionResult& result,
                   AudioFormat format, const RunSettings& settings) {
  const bool verbose = !settings.quiet;
  if (verbose && report.open.empty()) open_line(report, messages::rendering);
  if (!result.ok()) {
    say_render_failure(report, labels.input, result, settings);
    return;
  }
  if (verbose) say(report, Tone::info, messages::done);
  if (result.truncated) say_truncation(report, labels.input);
  if (!verbose) return;
  const ConversionOptions& options = settings.options;
  const std::string chip =
      format_message(options.opl2 ? messages::opl2_chip : messages::opl3_chip,
                     {opl_voice_count(options.opl2 ? OplMode::opl2 : OplMode::opl3)});
  const std::string length = duration(result.frames, result.sample_rate);
  const std::string ending =
      options.loop
          ? std::string(messages::marked_as_loop)
          : format_message(messages::with_tail, {duration(result.tail_frames, result.sample_rate)});
  if (format == AudioFormat::vgm) {
    say(report, Tone::info,
        format_message(messages::rendered_vgm, {chip, settings.bank.label, length, ending}));
  } else {
    say(report, Tone::info,
        format_message(messages::rendered_wav,
                       {chip, settings.bank.label, result.sample_rate, length, ending}));
  }
  say(report, Tone::info,
      format_message(messages::voices,
                     {result.most_voices, result.notes_cut, result.notes_played}));
  if (format == AudioFormat::wav) {
    say(report, result.clipped_samples == 0 ? Tone::info : Tone::warning,
        format_message(messages::clipped, {result.clipped_samples}));
  }
  open_line(report, messages::writing);
}

void report_render_put(Report& report, const RunLabels& labels, const ConversionResult& result,
                       PutOutcome put, const RunSettings& settings) {
  if (!result.ok() || !say_put(report, labels, put) || settings.quiet) return;
  say(report, Tone::info, messages::done);
  say(report, Tone::info, format_message(messages::converted, {labels.input}));
  say(report, Tone::info,
      format_message(messages::mus_written, {labels.output, result.output_size}));
}

}  // namespace brelvane
