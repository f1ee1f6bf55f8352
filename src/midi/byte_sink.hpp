// Where the MIDI writer puts its bytes: counted only (to know the size of the file before it is
// made), kept in memory, or gathered: kept in memory except the long runs of bytes that are
// already in memory elsewhere (a channel track's events), which are only pointed at, so that a
// front end writes the file in one gathered write without copying the tracks first.  Every mode
// counts the bytes of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brelvane {

enum class SinkMode { count, memory, gather };

// A run of bytes of a gathered file that stays where it is: it comes after the first
// `bytes_before` bytes of the sink's own.
struct OutsideBytes {
  std::size_t bytes_before = 0;
  std::span<const std::uint8_t> bytes;
};

struct ByteSink {
  SinkMode mode = SinkMode::memory;
  std::vector<std::uint8_t> bytes;    // memory: the file; gather: its bytes but the outside ones
  std::vector<OutsideBytes> outside;  // gather: the runs pointed at, in order
  std::uint64_t count = 0;            // bytes of the file so far
};

ByteSink make_counting_sink();
ByteSink make_gathering_sink();

void sink_write(ByteSink& sink, const std::uint8_t* bytes, std::size_t count);

// Writes bytes that stay where they are until the file is written: a gathering sink points at
// them, the others take them as `sink_write` does.
void sink_refer(ByteSink& sink, std::span<const std::uint8_t> bytes);

// The file of a gathering sink as its pieces in order: runs of the sink's own bytes and the
// runs pointed at.  They stay valid as long as the sink and what it points at do.
std::vector<std::span<const std::uint8_t>> gathered_pieces(const ByteSink& sink);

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
