/*
 * Lets one writer count a file's bytes, store them or gather them, depending only on the sink's
 * mode; `count` grows by the same amount in each.
 */
#include "midi/byte_sink.hpp"

#include <limits>
#include <new>

namespace brelvane {

std::size_t memory_size(std::uint64_t count) {
  if (count > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
  return static_cast<std::size_t>(count);
}

ByteSink make_counting_sink() {
  ByteSink sink;
  sink.mode = SinkMode::count;
  return sink;
}

ByteSink make_gathering_sink() {
  ByteSink sink;
  sink.mode = SinkMode::gather;
  return sink;
}

void sink_write(ByteSink& sink, const std::uint8_t* bytes, std::size_t count) {
  sink.count += count;
  if (sink.mode != SinkMode::count) sink.bytes.insert(sink.bytes.end(), bytes, bytes + count);
}

void sink_refer(ByteSink& sink, std::span<const std::uint8_t> bytes) {
  if (sink.mode != SinkMode::gather) {
    sink_write(sink, bytes.data(), bytes.size());
    return;
  }
  sink.count += bytes.size();
  // Records a position in the sink's own bytes, not in the whole file. An empty run is left out,
  // so it yields no empty piece.
  if (!bytes.empty()) sink.outside.push_back({sink.bytes.size(), bytes});
}

// With 30 own bytes and one run after 22, the pieces are own 0-21, the run, own 22-29. Runs with
// equal `bytes_before` follow each other directly.
std::vector<std::span<const std::uint8_t>> gathered_pieces(const ByteSink& sink) {
  std::vector<std::span<const std::uint8_t>> pieces;
  const std::span<const std::uint8_t> own = sink.bytes;
  std::size_t at = 0;
  for (const OutsideBytes& run : sink.outside) {
    if (run.bytes_before > at) pieces.push_back(own.subspan(at, run.bytes_before - at));
    pieces.push_back(run.bytes);
    at = run.bytes_before;
  }
  if (own.size() > at) pieces.push_back(own.subspan(at));
  return pieces;
}

}  // namespace brelvane
