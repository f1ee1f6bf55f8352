#include "midi/byte_sink.hpp"

#include <limits>
#include <new>
#include <utility>

namespace brelvane {

namespace {

// Stream mode gathers small writes up to this many bytes; larger blocks go straight through.
constexpr std::size_t stream_block_size = 1 << 16;

void hand_on(ByteSink& sink, const std::uint8_t* bytes, std::size_t count) {
  if (count == 0 || sink.failed) return;
  if (!sink.consumer({bytes, count})) sink.failed = true;
}

}  // namespace

std::size_t memory_size(std::uint64_t count) {
  if (count > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
  return static_cast<std::size_t>(count);
}

ByteSink make_counting_sink() {
  ByteSink sink;
  sink.mode = SinkMode::count;
  return sink;
}

ByteSink make_stream_sink(BlockConsumer consumer) {
  ByteSink sink;
  sink.mode = SinkMode::stream;
  sink.consumer = std::move(consumer);
  sink.bytes.reserve(stream_block_size);
  return sink;
}

void sink_write(ByteSink& sink, const std::uint8_t* bytes, std::size_t count) {
  sink.count += count;
  switch (sink.mode) {
    case SinkMode::count: return;
    case SinkMode::memory: sink.bytes.insert(sink.bytes.end(), bytes, bytes + count); return;
    case SinkMode::stream:
      if (sink.bytes.size() + count > stream_block_size) {
        hand_on(sink, sink.bytes.data(), sink.bytes.size());
        sink.bytes.clear();
      }
      if (count >= stream_block_size) {
        hand_on(sink, bytes, count);
      } else {
        sink.bytes.insert(sink.bytes.end(), bytes, bytes + count);
      }
      return;
  }
}

bool sink_flush(ByteSink& sink) {
  if (sink.mode == SinkMode::stream) {
    hand_on(sink, sink.bytes.data(), sink.bytes.size());
    sink.bytes.clear();
  }
  return !sink.failed;
}

}  // namespace brelvane
