#include "io/convert_file.hpp"

#include <new>
#include <vector>

#include "convert/convert.hpp"
#include "io/file_io.hpp"
#include "cli/report.hpp"

namespace brelvane {

namespace {

// The report lines printed at each point of the conversion.
void report_point(std::FILE* console, const char* mus_path, const ConversionOptions& options,
                  ReportPoint point, const ConversionResult& result) {
  const bool verbose = !options.quiet;
  switch (point) {
    case ReportPoint::header_read:
      if (verbose) {
        print_input_summary(console, mus_path, result.input_size, result.primary_channels);
      }
      break;
    case ReportPoint::capacity_set:
      if (verbose && options.buffer_kb != 0) print_buffer_size(console, options.buffer_kb);
      break;
    case ReportPoint::converting:
      if (verbose) print_progress(console, converting_word);
      break;
    case ReportPoint::converted:
      if (verbose) print_done(console);
      if (result.truncated) print_truncation_warning(console, mus_path);
      break;
    case ReportPoint::timing_known:
      if (verbose) print_timing(console, options, result);
      break;
  }
}

ConversionResult failed(ConversionStatus status) {
  ConversionResult result;
  result.status = status;
  return result;
}

}  // namespace

ConversionResult convert_score(const char* mus_path, const char* midi_path,
                               const ConversionOptions& options, std::FILE* console) {
  try {
    if (check_options(options) != ConversionStatus::Ok) {
      return failed(ConversionStatus::InvalidOptions);
    }
    std::vector<std::uint8_t> mus;
    if (!read_input_file(mus_path, mus)) return failed(ConversionStatus::ReadError);
    OutputFile output;
    if (!prepare_output(midi_path, output)) return failed(ConversionStatus::WriteError);

    ScoreConversion conversion;
    ReportHook report;
    if (console != nullptr) {
      report = [&](ReportPoint point, const ConversionResult& result) {
        report_point(console, mus_path, options, point, result);
      };
    }
    ConversionResult& result = conversion.result;
    if (translate_score(mus, options, report, conversion) != ConversionStatus::Ok) {
      return std::move(result);
    }

    const bool verbose = console != nullptr && !options.quiet;
    if (verbose) print_progress(console, writing_word);
    const bool written = write_output(
        output, [&](ByteSink& sink) { write_midi_file(sink, conversion, options); },
        result.output_size);
    if (!written) {
      result.status = ConversionStatus::WriteError;
      return std::move(result);
    }
    if (verbose) {
      print_done(console);
      if (!options.no_compression) {
        print_compression(console, result.saved_status_bytes, result.output_size);
      }
    }
    return std::move(result);
  } catch (const std::bad_alloc&) {
    return failed(ConversionStatus::OutOfMemory);
  }
}

ConversionResult convert_mus_file(const std::filesystem::path& mus_path,
                                  const std::filesystem::path& midi_path,
                                  const ConversionOptions& options) {
  return convert_score(mus_path.c_str(), midi_path.c_str(), options, nullptr);
}

}  // namespace brelvane
