// Where the MIDI writer puts its bytes: counted only, kept in memory, or written to a file
// descriptor through a buffer.  Every mode counts the bytes of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brelvane {

enum class SinkMode { Count, Memory, File };

struct ByteSink {
  SinkMode mode = SinkMode::Memory;
  int fd = -1;                      // File mode: where the bytes go
  std::vector<std::uint8_t> bytes;  // Memory mode: the file; File mode: bytes not yet written
  std::uint64_t count = 0;          // bytes of the file so far
  int error = 0;                    // errno of the first failed write; later writes are dropped
};

ByteSink make_file_sink(int fd);

void sink_write(ByteSink& sink, const std::uint8_t* bytes, std::size_t count);

inline void sink_put(ByteSink& sink, std::uint8_t byte) {
  if (sink.mode == SinkMode::Count) {
    ++sink.count;
    return;
  }
  sink_write(sink, &byte, 1);
}

// Writes out what File mode still holds; false when any write failed.
bool sink_flush(ByteSink& sink);

}  // namespace brelvane
