// Putting an output of the run layer in place: its bytes taken piece by piece as they are made
// (output_stream.hpp) and written as they come, a head known only at the end written over the
// first bytes (FLAC, Opus), then the file put in place whole.
#pragma once

#include <functional>

#include "audio/file_patch.hpp"
#include "io/output_file.hpp"
#include "run/output_stream.hpp"

namespace brelvane {

// Writes every piece of `stream` through `writer`, calling `progress` after each, then the head
// the stream gives at its end; false, with the rest of the output not made, once a write failed
// or the stream could not be made whole (an encoder failed: its result says so).
bool write_stream(OutputWriter& writer, OutputStream& stream,
                  const std::function<void()>& progress = {});

// Checks `path`, writes `stream` there and puts the file in place (as put_output does).
PutOutcome put_stream(const char* path, const OutputRules& rules, OutputStream& stream);

// An output written whole and kept unnamed until its head is known (a song whose album's
// loudness its head waits for); dropped, leaving nothing, if it is never put in place.
struct HeldOutput {
  OutputFile file;
  OutputWriter writer;
  bool written = false;  // every byte was written
};

// Checks `path` and writes `stream` into a new file for it, kept unnamed in `held`; false when
// it could not be written.
bool hold_stream(const char* path, const OutputRules& rules, OutputStream& stream,
                 HeldOutput& held);

// Writes `head` over the held file's first bytes and puts the file in place.
PutOutcome put_held(HeldOutput& held, const FilePatch& head);

}  // namespace brelvane
