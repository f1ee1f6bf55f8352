#include "cli/report.hpp"

#include "common/limits.hpp"

namespace brelvane {

namespace {

// Figures of the report use unsigned 32-bit arithmetic with truncating division.
void print_playing_time(std::FILE* console, const char* label, std::uint32_t seconds) {
  std::fprintf(console, "%s : %u'%.2u''.\n", label, seconds / 60, seconds % 60);
}

constexpr const char* playing_time_label = "Playing time";
constexpr const char* mus_time_label = "Playing time of the MUS file";
constexpr const char* mid_time_label = "                    MID file";

}  // namespace

void print_input_summary(std::FILE* console, const char* mus_path, std::uint64_t input_size,
                         std::uint16_t primary_channels) {
  std::fprintf(console, "%s (%llu bytes) contains %d melodic channel%s.\n", mus_path,
               static_cast<unsigned long long>(input_size), primary_channels,
               primary_channels >= 2 ? "s" : "");
}

void print_buffer_size(std::FILE* console, std::int32_t buffer_kb) {
  std::fprintf(console, "Track buffer size set to %d KB.\n", buffer_kb);
}

void print_progress(std::FILE* console, const char* word) {
  std::fputs(word, console);
  std::fflush(console);
}

void print_done(std::FILE* console) {
  std::fputs("done !\n", console);
}

void print_truncation_warning(std::FILE* console, const char* mus_path) {
  std::fprintf(console,
               "WARNING : There are bytes missing at the end of %s.\n"
               "          The end of the MIDI file might not fit the original one.\n",
               mus_path);
}

void print_timing(std::FILE* console, const ConversionOptions& options,
                  const ConversionResult& result) {
  if (options.ticks_per_quarter != 0) {
    std::fprintf(console, "Ticks per quarter note set to %d.\n", options.ticks_per_quarter);
  }
  const std::uint32_t ticks = result.elapsed_ticks;
  if (options.tick_rate != 0) {
    print_playing_time(console, playing_time_label,
                       ticks / static_cast<std::uint32_t>(options.tick_rate));
    return;
  }
  const std::uint32_t division = result.ticks_per_quarter;
  if (division != default_ticks_per_quarter) {
    print_playing_time(console, mus_time_label, ticks / mus_ticks_per_second);
  }
  const std::uint32_t seconds_mid =
      (ticks * std::uint32_t{default_ticks_per_quarter}) / (division * mus_ticks_per_second);
  print_playing_time(console,
                     division == default_ticks_per_quarter ? playing_time_label : mid_time_label,
                     seconds_mid);
}

void print_compression(std::FILE* console, std::uint32_t saved_status_bytes,
                       std::uint64_t output_size) {
  const std::uint32_t whole = static_cast<std::uint32_t>(output_size) + saved_status_bytes;
  const std::uint32_t percent = whole == 0 ? 0 : (saved_status_bytes * 100u) / whole;
  std::fprintf(console, "Compression : %u%%.\n", percent);
}

}  // namespace brelvane
