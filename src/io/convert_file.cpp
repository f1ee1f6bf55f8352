#include "io/convert_file.hpp"

#include <algorithm>
#include <new>

#include "io/input_file.hpp"
#include "io/output_file.hpp"
#include "mus/mus_format.hpp"

namespace brelvane {

namespace {

FileConversion failed(ConversionStatus status, std::uint64_t input_size = 0) {
  FileConversion conversion;
  conversion.result.status = status;
  conversion.result.input_size = input_size;
  return conversion;
}

bool begins_as_score(const std::vector<std::uint8_t>& head) {
  return head.size() < mus_signature.size() ||
         std::equal(mus_signature.begin(), mus_signature.end(), head.begin());
}

}  // namespace

ConversionStatus input_failure(InputStatus status) {
  return status == InputStatus::too_large ? ConversionStatus::InputTooLarge
                                          : ConversionStatus::ReadError;
}

FileConversion convert_score_file(const char* mus_path, const char* midi_path,
                                  const ConversionOptions& options,
                                  const FileConversionSettings& settings) {
  if (check_options(options) != ConversionStatus::Ok) {
    return failed(ConversionStatus::InvalidOptions);
  }
  InputFile input;
  if (const InputStatus status = open_input(mus_path, input); status != InputStatus::ok) {
    return failed(input_failure(status));
  }
  return convert_score_input(input, midi_path, options, settings);
}

FileConversion convert_score_input(InputFile& input, const char* midi_path,
                                   const ConversionOptions& options,
                                   const FileConversionSettings& settings) {
  try {
    if (check_options(options) != ConversionStatus::Ok) {
      return failed(ConversionStatus::InvalidOptions);
    }
    OutputFile output;
    if (!prepare_output(midi_path, settings.output, output)) {
      return failed(ConversionStatus::WriteError);
    }
    // Another signature is refused at once: an endless input (a device, a pipe) is not read on.
    if (!begins_as_score(input.bytes)) return failed(ConversionStatus::NotMus, input.bytes.size());
    if (const InputStatus status = read_input_rest(input); status != InputStatus::ok) {
      return failed(input_failure(status), input.bytes.size());
    }

    FileConversion conversion;
    ScoreConversion score;
    ConversionResult& result = score.result;
    if (translate_score(input.bytes, options, settings.report, score) != ConversionStatus::Ok) {
      conversion.result = std::move(result);
      return conversion;
    }
    if (settings.writing) settings.writing();
    switch (write_output(
        output, [&](ByteSink& sink) { write_midi_file(sink, score); }, result.output_size)) {
      case PutResult::written: break;
      case PutResult::exists: conversion.kept_existing = true; break;
      case PutResult::failed: result.status = ConversionStatus::WriteError; break;
    }
    conversion.result = std::move(result);
    return conversion;
  } catch (const std::bad_alloc&) {
    return failed(ConversionStatus::OutOfMemory);
  }
}

inline namespace BRELVANE_ABI_NAMESPACE {

ConversionResult convert_mus_file(const std::filesystem::path& mus_path,
                                  const std::filesystem::path& midi_path,
                                  const ConversionOptions& options) {
  return convert_score_file(mus_path.c_str(), midi_path.c_str(), options).result;
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
