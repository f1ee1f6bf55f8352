/*
 * Turns statuses, option problems and conversion figures into lines of a report. Each function
 * fills a template from messages, mostly through format_message, and hands the text to say with a
 * tone; the report is the only thing changed. say_option_problem and say_put also return a verdict
 * on which the caller decides whether to go on, and the two have opposite senses: true means a
 * problem for the first and success for the second.
 */
#include "run/report_lines.hpp"

#include "common/limits.hpp"
#include "convert/error_details.hpp"
#include "convert/options.hpp"
#include "run/message_format.hpp"
#include "run/messages.hpp"

namespace brelvane {

namespace {

// The division of the title track's fixed tempo: at it, a MIDI tick lasts about a MUS tick.
constexpr std::uint32_t fixed_tempo_division = ConversionOptions{}.ticks_per_quarter;

}  // namespace

std::string lump_label(std::string_view wad, std::string_view lump) {
  return format_message(messages::lump_label, {wad, lump});
}

void say_status_error(Report& report, ConversionStatus status, std::string_view input,
                      std::string_view output) {
  // Handled before the table of status lines because it takes two lines: the error, then a hint in
  // the info tone.
  if (status == ConversionStatus::TrackBufferFull) {
    say(report, Tone::error, messages::track_buffer_full);
    say(report, Tone::info, messages::track_buffer_hint);
    return;
  }
  const messages::StatusLine line = messages::status_line(status);
  // A status without a line of its own falls back to the library's description, and names the
  // input.
  if (line.format == nullptr) {
    say(report, Tone::error,
        format_message(messages::other_failure, {input, status_message(status)}));
    return;
  }
  // The template has one place for a name; names_input tells whether the input or the output fills
  // it.
  say(report, Tone::error,
      std::string(messages::error_prefix) +
          format_message(line.format, {line.names_input ? input : output}));
}

void say_damaged(Report& report, std::string_view label, ErrorDetail detail, std::size_t offset) {
  say(report, Tone::error, format_message(messages::damaged, {label, detail_text(detail), offset}));
}

// Says one problem at most, even when several options are wrong: a range error comes first, then a
// loop combined with passes, then the tempo, then stereo on OPL2. A caller stops when this returns
// true, as run_inputs does before it touches any input.
bool say_option_problem(Report& report, const ConversionOptions& options, bool with_tempo) {
  const OptionProblem problem = find_option_problem(options, with_tempo);
  if (problem.out_of_range != nullptr) {
    say_out_of_range(report, *problem.out_of_range);
  } else if (problem.loop_with_passes) {
    say(report, Tone::error, messages::loop_with_passes);
  } else if (problem.tempo) {
    say(report, Tone::error,
        format_message(messages::rate_tempo_range,
                       {options.tick_rate, options.ticks_per_quarter,
                        tempo_for_rate(options.ticks_per_quarter, options.tick_rate), max_tempo}));
  } else if (problem.stereo_on_opl2) {
    say(report, Tone::error,
        format_message(messages::stereo_on_opl2,
                       {option_word(OptionId::stereo), option_word(OptionId::opl2)}));
  }
  return problem.any();
}

void say_out_of_range(Report& report, const OptionSpec& option) {
  say(report, Tone::error,
      format_message(option.range_error, {lowest_taken(option), option.highest}));
}

void say_exists(Report& report, std::string_view output) {
  say(report, Tone::warning, format_message(messages::output_exists, {output}));
}

bool say_put(Report& report, const RunLabels& labels, PutOutcome put) {
  switch (put) {
    case PutOutcome::written: return true;
    case PutOutcome::exists:
      // say completes an open line, so the line is closed first to give the warning one of its
      // own. The failed case below leaves it open, and its error completes it.
      close_line(report);
      say_exists(report, labels.output);
      return false;
    case PutOutcome::failed:
      say_status_error(report, ConversionStatus::WriteError, labels.input, labels.output);
      return false;
  }
  return false;
}

void say_input_summary(Report& report, std::string_view input, std::uint64_t input_size,
                       std::uint16_t primary_channels) {
  // The "s" is added from two channels up; 0 and 1 go without it.
  say(report, Tone::info,
      format_message(messages::input_summary,
                     {input, input_size, primary_channels, primary_channels >= 2 ? "s" : ""}));
}

void say_buffer_size(Report& report, const ConversionOptions& options) {
  if (options.format0) {
    say(report, Tone::info,
        format_message(messages::buffer_size_set_format0,
                       {options.track_buffer_kb, track_capacity_of(options) / bytes_per_kb}));
  } else {
    say(report, Tone::info, format_message(messages::buffer_size_set, {options.track_buffer_kb}));
  }
}

void say_truncation(Report& report, std::string_view input) {
  // Both lines are warnings, so they do not mark the report failed as an error line would.
  say(report, Tone::warning, format_message(messages::truncation_warning, {input}));
  say(report, Tone::warning, messages::truncation_hint);
}

void say_playing_time(Report& report, const char* label, std::uint32_t seconds) {
  // For 125 seconds the template receives 2 and 5.
  say(report, Tone::info,
      format_message(messages::playing_time, {label, seconds / 60, seconds % 60}));
}

// Figures of the report use unsigned 32-bit arithmetic with truncating division.
void say_timing(Report& report, const RunSettings& settings, const ConversionResult& result) {
  // Gives one playing time or two. With a tick rate set, the ticks divided by that rate are the
  // whole answer. Otherwise the score's own time and the MIDI file's time agree only at the fixed
  // tempo's division; at another division both are said, each under its own label.
  const ConversionOptions& options = settings.options;
  if (was_set(settings, OptionId::ticks)) {
    say(report, Tone::info, format_message(messages::ticks_set, {options.ticks_per_quarter}));
  }
  const std::uint32_t ticks = result.elapsed_ticks;
  if (options.tick_rate != 0) {
    say_playing_time(report, messages::playing_time_label, ticks / options.tick_rate);
    return;
  }
  const std::uint32_t division = result.ticks_per_quarter;
  if (division != fixed_tempo_division) {
    say_playing_time(report, messages::mus_time_label, ticks / mus_ticks_per_second);
  }
  // Multiplying before dividing leaves a single truncation. A score that lasts 100 seconds,
  // converted at twice the fixed division, gives 50 here, while the line above says 100.
  const std::uint32_t seconds_mid =
      (ticks * fixed_tempo_division) / (division * mus_ticks_per_second);
  say_playing_time(
      report,
      division == fixed_tempo_division ? messages::playing_time_label : messages::mid_time_label,
      seconds_mid);
}

void say_compression(Report& report, const ConversionResult& result) {
  const std::uint32_t saved = result.saved_status_bytes + result.setup_saved_status_bytes;
  // The saved bytes are added back to get the size without running status, so the share is of that
  // size and not of the output. With 900 bytes written and 80 + 20 saved, whole is 1000 and the
  // line says 10%.
  const std::uint32_t whole = static_cast<std::uint32_t>(result.output_size) + saved;
  // A whole of 0 would divide by zero, so it counts as 0%. The division truncates: 1 byte saved of
  // 300 also gives 0%.
  const std::uint32_t percent = whole == 0 ? 0 : (saved * 100u) / whole;
  say(report, Tone::info, format_message(messages::compression, {percent}));
}

}  // namespace brelvane
