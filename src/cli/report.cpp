/*
 * Writes the figures of one conversion as console lines, with the wording taken from the messages
 * header. The functions keep no state between calls, so the caller sets the order: print_done
 * belongs after print_progress, whose line it ends. The calculation lies in the playing times,
 * which depend on the rate and the division, and in the compression percentage.
 */
#include "cli/report.hpp"

#include "cli/messages.hpp"
#include "common/limits.hpp"
#include "convert/options.hpp"

namespace brelvane {

namespace {

// Figures of the report use unsigned 32-bit arithmetic with truncating division.
void print_playing_time(std::FILE* console, const char* label, std::uint32_t seconds) {
  std::fprintf(console, messages::playing_time, label, seconds / 60, seconds % 60);
}

// The division of the title track's fixed tempo: at it, a MIDI tick lasts about a MUS tick.
constexpr std::uint32_t fixed_tempo_division = ConversionOptions{}.ticks_per_quarter;

}  // namespace

std::string lump_label(const std::string& wad, const std::string& lump) {
  return formatted(messages::lump_label, wad.c_str(), lump.c_str());
}

void print_status_error(std::FILE* console, ConversionStatus status, const char* input,
                        const char* output) {
  const messages::StatusLine line = messages::status_line(status);
  if (line.format == nullptr) {
    std::fprintf(console, messages::other_failure, input, status_message(status));
    return;
  }
  std::fputs(messages::error_prefix, console);
  std::fprintf(console, line.format, line.names_input ? input : output);
}

void print_input_summary(std::FILE* console, const char* mus_path, std::uint64_t input_size,
                         std::uint16_t primary_channels) {
  std::fprintf(console, messages::input_summary, mus_path,
               static_cast<unsigned long long>(input_size), unsigned{primary_channels},
               primary_channels >= 2 ? "s" : "");
}

void print_buffer_size(std::FILE* console, const ConversionOptions& options) {
  if (options.format0) {
    // The capacity comes in bytes and is divided down to the KB that the message states.
    std::fprintf(console, messages::buffer_size_set_format0, options.track_buffer_kb,
                 track_capacity_of(options) / bytes_per_kb);
  } else {
    std::fprintf(console, messages::buffer_size_set, options.track_buffer_kb);
  }
}

void print_progress(std::FILE* console, const char* word) {
  std::fputs(word, console);
  std::fflush(console);
}

void print_done(std::FILE* console) {
  std::fputs(messages::done, console);
}

void print_truncation_warning(std::FILE* console, const char* mus_path) {
  std::fprintf(console, messages::truncation_warning, mus_path);
}

void print_timing(std::FILE* console, std::uint16_t ticks_given, std::uint32_t tick_rate,
                  const ConversionResult& result) {
  if (ticks_given != 0) std::fprintf(console, messages::ticks_set, unsigned{ticks_given});
  const std::uint32_t ticks = result.elapsed_ticks;
  // With a rate given, the tempo follows it, so one time serves for score and MIDI file: 1400
  // ticks at 140 per second print as 0'10''.
  if (tick_rate != 0) {
    print_playing_time(console, messages::playing_time_label, ticks / tick_rate);
    return;
  }
  const std::uint32_t division = result.ticks_per_quarter;
  // At another division the fixed tempo plays the file faster or slower than the score, so the
  // score's time gets a line of its own.
  if (division != fixed_tempo_division) {
    print_playing_time(console, messages::mus_time_label, ticks / mus_ticks_per_second);
  }
  // Twice the fixed division halves the time, as twice as many ticks go into each quarter note. At
  // the fixed division the factor cancels out and the score's own time is left.
  const std::uint32_t seconds_mid =
      (ticks * fixed_tempo_division) / (division * mus_ticks_per_second);
  print_playing_time(
      console,
      division == fixed_tempo_division ? messages::playing_time_label : messages::mid_time_label,
      seconds_mid);
}

void print_compression(std::FILE* console, std::uint32_t saved_status_bytes,
                       std::uint64_t output_size) {
  // The size without running status: 900 bytes written and 100 saved make 1000, so 10 percent. A
  // total of 0 gives 0 percent instead of a division by zero.
  const std::uint32_t whole = static_cast<std::uint32_t>(output_size) + saved_status_bytes;
  const std::uint32_t percent = whole == 0 ? 0 : (saved_status_bytes * 100u) / whole;
  std::fprintf(console, messages::compression, percent);
}

}  // namespace brelvane
