/*
 * Gives an output's bytes from one of three sources, tried in this order: a render, a gathered
 * MIDI file, a buffer made whole. A caller takes pieces until none come, then asks output_complete
 * and output_patch, and releases the output last. The pieces are views into memory that the
 * OutputStream owns, so each batch must be written before the next call, which reuses the chunk.
 */
#include "run/output_stream.hpp"

#include <utility>

#include "midi/byte_sink.hpp"

namespace brelvane {

OutputPieces next_output_pieces(OutputStream& output) {
  output.pieces.clear();
  if (output.render != nullptr) {
    output.chunk.clear();
    if (render_more(*output.render, output.chunk)) output.pieces.emplace_back(output.chunk);
    return output.pieces;
  }
  if (output.given) return output.pieces;
  // Set before the only batch is returned, so the next call gives no pieces and ends the caller's
  // loop.
  output.given = true;
  if (output.midi != nullptr) {
    output.pieces = gathered_pieces(output.midi->file);
  } else {
    output.pieces.emplace_back(output.bytes);
  }
  return output.pieces;
}

namespace {

// Bytes of the whole output, where they are known before the first piece.
std::uint64_t output_total(const OutputStream& output) {
  if (output.render != nullptr) return output.render->opened.output_size;
  if (output.midi != nullptr) return output.midi->file.count;
  return output.bytes.size();
}

}  // namespace

void output_progress(const OutputStream& output, std::uint64_t& done, std::uint64_t& total) {
  if (output.render != nullptr) {
    render_progress(*output.render, done, total);
    return;
  }
  total = output_total(output);
  done = output.given ? total : 0;
}

bool output_complete(const OutputStream& output) {
  return output.render == nullptr || output.render->failure == ErrorDetail::none;
}

const FilePatch* output_patch(const OutputStream& output) {
  return output.render != nullptr ? render_patch(*output.render) : nullptr;
}

// Meant for an output from which no piece was taken: a MIDI file already given would come back
// empty. A buffer made whole is moved out, not copied.
std::vector<std::uint8_t> whole_output(OutputStream& output) {
  if (output.render == nullptr && output.midi == nullptr) return std::move(output.bytes);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(memory_size(output_total(output)));
  if (output.render != nullptr) {
    while (render_more(*output.render, bytes)) {
    }
    if (!output_complete(output)) return {};
    // The patch goes in last, once the bytes it overwrites are all there.
    if (const FilePatch* patch = output_patch(output)) apply_patch(bytes, *patch);
    return bytes;
  }
  for (OutputPieces pieces; !(pieces = next_output_pieces(output)).empty();) {
    for (const std::span<const std::uint8_t> piece : pieces) {
      bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
  }
  return bytes;
}

void release_output(OutputStream& output) {
  output = OutputStream{};
}

}  // namespace brelvane
