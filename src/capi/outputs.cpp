/*
 * Empties a C call's outputs at its start and copies finished bytes to their destination at its
 * end, reporting a failed placement through the result's status.
 */
#include "capi/outputs.hpp"

#include <cstdlib>
#include <cstring>

namespace brelvane {

void clear_outputs(std::uint8_t** output, std::size_t* output_size) {
  if (output != nullptr) *output = nullptr;
  if (output_size != nullptr) *output_size = 0;
}

bool place_bytes(ConversionResult& result, Destination& destination) {
  const std::vector<std::uint8_t>& bytes = result.bytes;
  result.output_size = bytes.size();
  std::uint8_t* out = destination.buffer;
  if (destination.allocate) {
    // malloc(0) may return NULL, which would read as out of memory, so an empty result asks for 1
    // byte.
    out = static_cast<std::uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (out == nullptr) {
      result = ConversionResult{};
      result.status = ConversionStatus::OutOfMemory;
      return false;
    }
  } else if (bytes.size() > destination.capacity) {
    result.status = ConversionStatus::BufferTooSmall;
    return false;
  }
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  destination.written = out;
  return true;
}

}  // namespace brelvane
