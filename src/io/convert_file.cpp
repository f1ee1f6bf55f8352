#include "io/convert_file.hpp"

#include <new>
#include <vector>

#include "io/file_io.hpp"

namespace brelvane {

namespace {

ConversionResult failed(ConversionStatus status) {
  ConversionResult result;
  result.status = status;
  return result;
}

}  // namespace

ConversionResult convert_score_file(const char* mus_path, const char* midi_path,
                                    const ConversionOptions& options,
                                    const FileConversionHooks& hooks) {
  try {
    if (check_options(options) != ConversionStatus::Ok) {
      return failed(ConversionStatus::InvalidOptions);
    }
    std::vector<std::uint8_t> mus;
    if (!read_input_file(mus_path, mus)) return failed(ConversionStatus::ReadError);
    OutputFile output;
    if (!prepare_output(midi_path, output)) return failed(ConversionStatus::WriteError);

    ScoreConversion conversion;
    ConversionResult& result = conversion.result;
    if (translate_score(mus, options, hooks.report, conversion) != ConversionStatus::Ok) {
      return std::move(result);
    }
    if (hooks.writing) hooks.writing();
    const bool written = write_output(
        output, [&](ByteSink& sink) { write_midi_file(sink, conversion); }, result.output_size);
    if (!written) result.status = ConversionStatus::WriteError;
    return std::move(result);
  } catch (const std::bad_alloc&) {
    return failed(ConversionStatus::OutOfMemory);
  }
}

inline namespace BRELVANE_ABI_NAMESPACE {

ConversionResult convert_mus_file(const std::filesystem::path& mus_path,
                                  const std::filesystem::path& midi_path,
                                  const ConversionOptions& options) {
  return convert_score_file(mus_path.c_str(), midi_path.c_str(), options);
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
