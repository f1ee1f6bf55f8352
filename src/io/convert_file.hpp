// The conversion of one MUS file into one MIDI file.
#pragma once

#include <functional>

#include "brelvane/brelvane.hpp"
#include "convert/convert.hpp"

namespace brelvane {

// What a caller may be told while a file is converted: the report points of the conversion,
// and the moment the translated score starts being written out.
struct FileConversionHooks {
  ReportHook report;
  std::function<void()> writing;
};

// Converts `mus_path` into `midi_path`.  The output is checked before the score is read and
// replaced only by a complete file.  The options are checked before anything is touched.
ConversionResult convert_score_file(const char* mus_path, const char* midi_path,
                                    const ConversionOptions& options,
                                    const FileConversionHooks& hooks = {});

}  // namespace brelvane
