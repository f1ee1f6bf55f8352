#include "cli/run_conversion.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "cli/batch.hpp"
#include "cli/messages.hpp"
#include "cli/report.hpp"
#include "cli/to_mus.hpp"
#include "io/convert_file.hpp"
#include "io/folder.hpp"
#include "io/input_file.hpp"
#include "io/output_file.hpp"

namespace brelvane {

namespace {

void print_failure(std::FILE* console, ConversionStatus status, const CommandLine& line) {
  if (status == ConversionStatus::TrackBufferFull) {
    std::fputs(messages::track_buffer_full, console);
    return;
  }
  print_status_error(console, status, line.input, line.output);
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
      if (verbose && line.size_given) print_buffer_size(console, line.options);
      break;
    case ReportPoint::converting:
      if (verbose) print_progress(console, messages::converting);
      break;
    case ReportPoint::converted:
      if (verbose) print_done(console);
      if (result.truncated) print_truncation_warning(console, line.input);
      if (verbose && result.setup_events > 0) {
        std::fprintf(console, messages::channel_setup, result.setup_events);
      }
      break;
    case ReportPoint::timing_known:
      if (verbose) print_timing(console, line.ticks_given, line.options.tick_rate, result);
      break;
  }
}

// Runs what the input calls for, by what it is: a folder, a WAD, or a score (also anything
// else, which the score's conversion refuses in its own words).
int run_input(const CommandLine& line, std::FILE* console) {
  // The options of a MIDI output are checked before anything else for every input but a MIDI
  // file, which has no use for them.
  if (std::strcmp(line.input_path, standard_stream_path) != 0 && is_folder(line.input_path)) {
    if (refuse_tempo(line, console)) return 1;
    return run_folder(line, console);
  }
  // With -noow a single output that is there already is refused before the input is read.  (A
  // folder there may be the output of a WAD's music, which is checked file by file.)
  if (!is_folder(line.output_path) && refuse_existing_output(line, console)) return 0;
  InputFile input;
  if (open_input(line.input_path, input) != InputStatus::ok) {
    if (refuse_tempo(line, console)) return 1;
    print_failure(console, ConversionStatus::ReadError, line);
    return 1;
  }
  const InputKind kind = detect_input(input.bytes);
  if (kind == InputKind::Midi) return run_midi_to_mus(line, input, console);
  if (kind == InputKind::Wad && names_a_wad(line.output_path)) {
    if (refuse_midi_output_options(line, console)) return 1;
  } else if (refuse_tempo(line, console)) {
    return 1;
  }
  if (kind == InputKind::Wad) {
    if (const InputStatus status = read_input_rest(input); status != InputStatus::ok) {
      print_failure(console, input_failure(status), line);
      return 1;
    }
    return names_a_wad(line.output_path) ? run_wad_rewrite(line, input.bytes, console)
                                         : run_wad_to_folder(line, input.bytes, console);
  }
  return run_conversion(line, input, console) == run_failed ? 1 : 0;
}

}  // namespace

bool refuse_existing_output(const CommandLine& line, std::FILE* console) {
  const bool to_standard_output = std::strcmp(line.output_path, standard_stream_path) == 0;
  if (line.overwrite || to_standard_output || !path_exists(line.output_path)) return false;
  std::fprintf(console, messages::output_exists, line.output);
  return true;
}

int run_conversion(const CommandLine& line, InputFile& input, std::FILE* console) {
  if (refuse_existing_output(line, console)) return run_not_overwritten;
  FileConversionSettings settings;
  settings.output.keep_existing = !line.overwrite;
  settings.output.closed_descriptors = line.closed_descriptors;
  settings.report = [&](ReportPoint point, const ConversionResult& result) {
    report_point(console, line, point, result);
  };
  if (!line.quiet) settings.writing = [&] { print_progress(console, messages::writing); };
  const FileConversion conversion =
      convert_score_input(input, line.output_path, line.options, settings);
  const ConversionResult& result = conversion.result;
  if (conversion.kept_existing) {
    // The file appeared while the score was converted: it stays as it is.
    if (!line.quiet) std::fputc('\n', console);
    std::fprintf(console, messages::output_exists, line.output);
    return run_not_overwritten;
  }
  if (!result.ok()) {
    print_failure(console, result.status, line);
    return run_failed;
  }
  if (!line.quiet) {
    print_done(console);
    if (line.options.running_status) {
      print_compression(console, result.saved_status_bytes + result.setup_saved_status_bytes,
                        result.output_size);
    }
    print_success(console, result, line);
  }
  return run_converted;
}

bool goes_to_standard_output(const char* output) {
  if (std::strcmp(output, standard_stream_path) == 0) return true;
  struct stat file;
  struct stat standard_output;
  return ::stat(output, &file) == 0 && ::fstat(STDOUT_FILENO, &standard_output) == 0 &&
         file.st_dev == standard_output.st_dev && file.st_ino == standard_output.st_ino;
}

int run_command_line(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                     unsigned closed_descriptors) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    print_usage(out);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fprintf(out, messages::version_line, version());
    return 0;
  }
  if (argc < 3) {
    print_usage(out);
    return 1;
  }
  // The MIDI stream on standard output is never mixed with text.
  std::FILE* const console = goes_to_standard_output(argv[2]) ? err : out;
  CommandLine line;
  line.closed_descriptors = closed_descriptors;
  if (!read_command_line(argc, argv, console, line)) return 1;
  return run_input(line, console);
}

}  // namespace brelvane
