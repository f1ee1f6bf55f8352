#include "cli/run_conversion.hpp"

#include "cli/messages.hpp"
#include "cli/options.hpp"
#include "common/limits.hpp"
#include "io/convert_file.hpp"
#include "io/file_io.hpp"

namespace brelvane {

namespace {

void print_failure(std::FILE* console, ConversionStatus status, const char* mus_path,
                   const char* midi_path) {
  if (status == ConversionStatus::TrackBufferFull) {
    std::fputs(messages::track_buffer_full, console);
    return;
  }
  const messages::StatusLine line = messages::status_line(status);
  if (line.format == nullptr) {
    std::fputs(messages::invalid_options, console);
    return;
  }
  std::fputs(messages::error_prefix, console);
  std::fprintf(console, line.format, line.names_input ? mus_path : midi_path);
}

void print_success(std::FILE* console, const ConversionResult& result, const char* mus_path,
                   const char* midi_path, bool no_compression) {
  std::fprintf(console, messages::converted, mus_path);
  char size[48];
  std::snprintf(size, sizeof size, messages::written_size,
                static_cast<unsigned long long>(result.output_size));
  std::fprintf(console, messages::written, midi_path, no_compression ? messages::not_word : "",
               size);
}

// An option that takes a number: whether it was given, and its value.
struct NumericOption {
  bool given = false;
  long long value = 0;
};

// Reads the number after `word`.  False, with the error line printed, when `word` is the last
// argument or its value lies outside `low` to `high`.
bool read_numeric_option(const char* word, long long low, long long high, const char* range_error,
                         int argc, const char* const* argv, std::FILE* console,
                         NumericOption& option) {
  const int index = find_option(word, argc, argv);
  if (index == 0) return true;
  if (index + 1 >= argc) {
    std::fprintf(console, messages::option_needs_value, word);
    return false;
  }
  option = {true, read_integer(argv[index + 1])};
  if (option.value < low || option.value > high) {
    std::fputs(range_error, console);
    return false;
  }
  return true;
}

}  // namespace

int run_conversion(const char* mus_path, const char* midi_path, const ConversionOptions& options,
                   bool overwrite, std::FILE* console) {
  if (!overwrite && path_exists(midi_path)) {
    std::fprintf(console, messages::output_exists, midi_path);
    return run_not_overwritten;
  }
  const ConversionResult result = convert_score(mus_path, midi_path, options, console);
  if (result.status != ConversionStatus::Ok) {
    print_failure(console, result.status, mus_path, midi_path);
    return run_failed;
  }
  if (!options.quiet) print_success(console, result, mus_path, midi_path, options.no_compression);
  return run_converted;
}

int run_command_line(int argc, const char* const* argv, std::FILE* console) {
  ConversionOptions options;
  bool overwrite = true;

  if (!host_is_little_endian()) {
    std::fputs(messages::big_endian_host, console);
    return 1;
  }
  if (argc < 3) {
    print_usage(console);
    return 1;
  }
  const char* mus_path = argv[1];
  const char* midi_path = argv[2];

  if (find_option("-nodisp", argc, argv) != 0) options.quiet = true;
  if (!options.quiet) print_banner(console);

  NumericOption buffer_kb;
  if (!read_numeric_option("-size", 0, max_buffer_kb, messages::buffer_size_range, argc, argv,
                           console, buffer_kb)) {
    return 1;
  }
  options.buffer_kb = static_cast<std::int32_t>(buffer_kb.value);

  if (find_option("-noow", argc, argv) != 0) overwrite = false;

  NumericOption ticks;
  if (!read_numeric_option("-t", 0, max_ticks_per_quarter, messages::ticks_range, argc, argv,
                           console, ticks)) {
    return 1;
  }
  options.ticks_per_quarter = static_cast<std::uint16_t>(ticks.value);

  if (find_option("-nocomp", argc, argv) != 0) options.no_compression = true;

  NumericOption rate;
  if (!read_numeric_option("-rate", 1, max_tick_rate, messages::rate_range, argc, argv, console,
                           rate)) {
    return 1;
  }
  if (rate.given) {
    const std::uint16_t division = division_for(options.ticks_per_quarter);
    const std::uint64_t tempo = tempo_for_rate(division, static_cast<std::int32_t>(rate.value));
    if (tempo > max_tempo) {
      std::fprintf(console, messages::rate_tempo_range, static_cast<int>(rate.value),
                   static_cast<int>(division), static_cast<unsigned long long>(tempo));
      return 1;
    }
    options.tick_rate = static_cast<std::int32_t>(rate.value);
  }
  if (find_option("-loop", argc, argv) != 0) options.loop = true;
  if (find_option("-type0", argc, argv) != 0) options.format0 = true;

  const int outcome = run_conversion(mus_path, midi_path, options, overwrite, console);
  return outcome == run_failed ? 1 : 0;
}

}  // namespace brelvane
