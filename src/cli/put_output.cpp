/*
 * Pumps a stream's pieces into a writer, then writes the head, if there is one, over bytes already
 * written. The file is put in place at once, or held until its head is known. A failed step
 * returns before end_output.
 */
#include "cli/put_output.hpp"

namespace brelvane {

bool write_stream(OutputWriter& writer, OutputStream& stream,
                  const std::function<void()>& progress) {
  for (OutputPieces pieces; !(pieces = next_output_pieces(stream)).empty();) {
    if (!write_output(writer, pieces)) return false;
    if (progress) progress();
  }
  // Empty pieces end the loop for a stream that failed too, so completeness is asked for
  // separately.
  if (!output_complete(stream)) return false;
  const FilePatch* head = output_patch(stream);
  return head == nullptr || write_output_at(writer, head->offset, head->bytes);
}

PutOutcome put_stream(const char* path, const OutputRules& rules, OutputStream& stream) {
  OutputFile output;
  if (!prepare_output(path, rules, output)) return PutOutcome::failed;
  OutputWriter writer;
  if (!begin_output(output, writer) || !write_stream(writer, stream)) return PutOutcome::failed;
  return end_output(writer);
}

bool hold_stream(const char* path, const OutputRules& rules, OutputStream& stream,
                 HeldOutput& held) {
  held.written = prepare_output(path, rules, held.file) && begin_output(held.file, held.writer) &&
                 write_stream(held.writer, stream);
  return held.written;
}

PutOutcome put_held(HeldOutput& held, const FilePatch& head) {
  // An empty head leaves the held bytes as they are and is no failure.
  if (!held.written ||
      (!head.bytes.empty() && !write_output_at(held.writer, head.offset, head.bytes))) {
    return PutOutcome::failed;
  }
  return end_output(held.writer);
}

}  // namespace brelvane
