/*
 * Each write raises `count`, but only memory mode appends the bytes, so the same calls can first
 * measure a file and then produce it.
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

void sink_write(ByteSink& sink, const std::uint8_t* bytes, std::size_t count) {
  sink.count += count;
  if (sink.mode == SinkMode::memory) sink.bytes.insert(sink.bytes.end(), bytes, bytes + count);
}

}  // namespace brelvane
