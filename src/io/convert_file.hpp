// The conversion of one MUS file into one MIDI file.
#pragma once

#include <functional>

#include "brelvane/brelvane.hpp"
#include "convert/convert.hpp"
#include "io/input_file.hpp"
#include "io/output_file.hpp"

namespace brelvane {

// What a caller may be told while a file is converted, and may ask of it.
struct FileConversionSettings {
  ReportHook report;              // at the report points of the conversion
  std::function<void()> writing;  // when the translated score starts being written out
  OutputRules output;             // how the output path is taken
};

struct FileConversion {
  ConversionResult result;
  bool kept_existing = false;  // with `keep_existing`: a file was there, nothing was written
};

// Converts `mus_path` into `midi_path` ("-" for standard input or output).  The options are
// checked before anything is touched, the input opened and the output checked before the score
// is read, and an input that does not begin as a score is refused before the rest is read.  The
// output is replaced only by a complete file.
FileConversion convert_score_file(const char* mus_path, const char* midi_path,
                                  const ConversionOptions& options,
                                  const FileConversionSettings& settings = {});

// The same from an input already opened (its head read, see `open_input`).
FileConversion convert_score_input(InputFile& input, const char* midi_path,
                                   const ConversionOptions& options,
                                   const FileConversionSettings& settings = {});

// The status of an input that could not be read.
ConversionStatus input_failure(InputStatus status);

}  // namespace brelvane
