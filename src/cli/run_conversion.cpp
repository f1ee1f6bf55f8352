#include "cli/run_conversion.hpp"

#include "cli/messages.hpp"
#include "cli/report.hpp"
#include "io/convert_file.hpp"
#include "io/file_io.hpp"

namespace brelvane {

namespace {

void print_failure(std::FILE* console, ConversionStatus status, const CommandLine& line) {
  if (status == ConversionStatus::TrackBufferFull) {
    std::fputs(messages::track_buffer_full, console);
    return;
  }
  const messages::StatusLine status_line = messages::status_line(status);
  if (status_line.format == nullptr) {
    std::fprintf(console, messages::other_failure, line.input, status_message(status));
    return;
  }
  std::fputs(messages::error_prefix, console);
  std::fprintf(console, status_line.format, status_line.names_input ? line.input : line.output);
}

void print_success(std::FILE* console, const ConversionResult& result, const CommandLine& line) {
  std::fprintf(console, messages::converted, line.input);
  char size[48];
  std::snprintf(size, sizeof size, messages::written_size,
                static_cast<unsigned long long>(result.output_size));
  std::fprintf(console, messages::written, line.output,
               line.options.running_status ? "" : messages::not_word, size);
}

// The report lines printed at each point of the conversion.
void report_point(std::FILE* console, const CommandLine& line, ReportPoint point,
                  const ConversionResult& result) {
  const bool verbose = !line.quiet;
  switch (point) {
    case ReportPoint::header_read:
      if (verbose) {
        print_input_summary(console, line.input, result.input_size, result.primary_channels);
      }
      break;
    case ReportPoint::capacity_set:
      if (verbose && line.buffer_kb_given != 0) print_buffer_size(console, line.buffer_kb_given);
      break;
    case ReportPoint::converting:
      if (verbose) print_progress(console, messages::converting);
      break;
    case ReportPoint::converted:
      if (verbose) print_done(console);
      if (result.truncated) print_truncation_warning(console, line.input);
      break;
    case ReportPoint::timing_known:
      if (verbose) print_timing(console, line.ticks_given, line.options.tick_rate, result);
      break;
  }
}

}  // namespace

int run_conversion(const CommandLine& line, std::FILE* console) {
  if (!line.overwrite && path_exists(line.output)) {
    std::fprintf(console, messages::output_exists, line.output);
    return run_not_overwritten;
  }
  FileConversionHooks hooks;
  hooks.report = [&](ReportPoint point, const ConversionResult& result) {
    report_point(console, line, point, result);
  };
  if (!line.quiet) hooks.writing = [&] { print_progress(console, messages::writing); };
  const ConversionResult result = convert_score_file(line.input, line.output, line.options, hooks);
  if (!result.ok()) {
    print_failure(console, result.status, line);
    return run_failed;
  }
  if (!line.quiet) {
    print_done(console);
    if (line.options.running_status) {
      print_compression(console, result.saved_status_bytes, result.output_size);
    }
    print_success(console, result, line);
  }
  return run_converted;
}

int run_command_line(int argc, const char* const* argv, std::FILE* console) {
  if (argc < 3) {
    print_usage(console);
    return 1;
  }
  CommandLine line;
  if (!read_command_line(argc, argv, console, line)) return 1;
  return run_conversion(line, console) == run_failed ? 1 : 0;
}

}  // namespace brelvane
