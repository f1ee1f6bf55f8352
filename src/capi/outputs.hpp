// Where the C calls put what they made: a block of the caller's own (released with
// brelvane_free), or a buffer the caller gave, which is never written beyond what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "brelvane/brelvane.hpp"

namespace brelvane {

struct Destination {
  bool allocate = false;           // a block of its own, else the caller's buffer
  std::uint8_t* buffer = nullptr;  // the caller's (may be null when `capacity` is 0)
  std::size_t capacity = 0;
  std::uint8_t* written = nullptr;  // the bytes, once placed
};

// Empties a call's outputs before anything else, so that a failure, a bad argument's too,
// leaves them NULL and 0 as the header promises.
void clear_outputs(std::uint8_t** output, std::size_t* output_size);

// Places the bytes a conversion made (`result.bytes`): their size is known first, so that a
// block is allocated once and a buffer too small is not written at all (BufferTooSmall, with
// `output_size` the size needed).  False, with the status in `result`, when they are not placed.
bool place_bytes(ConversionResult& result, Destination& destination);

}  // namespace brelvane
