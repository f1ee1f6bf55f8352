// Putting an output of the run layer in place: its bytes taken piece by piece as they are made
// (output_stream.hpp) and written as they come, then the file put in place whole.
#pragma once

#include <functional>

#include "io/output_file.hpp"
#include "run/output_stream.hpp"

namespace brelvane {

// Writes every piece of `stream` through `writer`, calling `progress` after each; false, with
// the rest of the output not made, once a write failed.
bool write_stream(OutputWriter& writer, OutputStream& stream,
                  const std::function<void()>& progress = {});

// Checks `path`, writes `stream` there and puts the file in place (as put_output does).
PutOutcome put_stream(const char* path, const OutputRules& rules, OutputStream& stream);

}  // namespace brelvane
