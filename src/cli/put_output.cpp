#include "cli/put_output.hpp"

namespace brelvane {

bool write_stream(OutputWriter& writer, OutputStream& stream,
                  const std::function<void()>& progress) {
  for (OutputPieces pieces; !(pieces = next_output_pieces(stream)).empty();) {
    if (!write_output(writer, pieces)) return false;
    if (progress) progress();
  }
  return true;
}

PutOutcome put_stream(const char* path, const OutputRules& rules, OutputStream& stream) {
  OutputFile output;
  if (!prepare_output(path, rules, output)) return PutOutcome::failed;
  OutputWriter writer;
  if (!begin_output(output, writer) || !write_stream(writer, stream)) return PutOutcome::failed;
  return end_output(writer);
}

}  // namespace brelvane
