// Where the MIDI writer puts its bytes: counted only (to know the size of the file before it is
// made), or kept in memory.  Both count the bytes of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brelvane {

enum class SinkMode { count, memory };

struct ByteSink {
  SinkMode mode = SinkMode::memory;
  std::vector<std::uint8_t> bytes;  // memory: the file
  std::uint64_t count = 0;          // bytes of the file so far
};

ByteSink make_counting_sink();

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

}  // namespace brelvane
