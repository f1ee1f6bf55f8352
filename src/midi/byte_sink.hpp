// Where the MIDI writer puts its bytes: counted only, kept in memory, or handed on in blocks to
// a consumer (which may write them to a file).  Every mode counts the bytes of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace brelvane {

enum class SinkMode { count, memory, stream };

// Takes one block of the file; false when it cannot, which drops every later block.
using BlockConsumer = std::function<bool(std::span<const std::uint8_t>)>;

struct ByteSink {
  SinkMode mode = SinkMode::memory;
  std::vector<std::uint8_t> bytes;  // memory: the file; stream: bytes not yet handed on
  BlockConsumer consumer;           // stream: where the blocks go
  std::uint64_t count = 0;          // bytes of the file so far
  bool failed = false;              // stream: the consumer refused a block
};

ByteSink make_counting_sink();
ByteSink make_stream_sink(BlockConsumer consumer);

void sink_write(ByteSink& sink, const std::uint8_t* bytes, std::size_t count);

// A counted size as a size in memory; a file larger than memory can hold (only possible where
// size_t is narrower than 64 bits) is out of memory.
std::size_t memory_size(std::uint64_t count);

inline void sink_put(ByteSink& sink, std::uint8_t byte) {
  if (sink.mode == SinkMode::count) {
    ++sink.count;
    return;
  }
  sink_write(sink, &byte, 1);
}

// Hands on what stream mode still holds; false when the consumer refused any block.
bool sink_flush(ByteSink& sink);

}  // namespace brelvane
