// What an encoder that writes its file front to back gives at its end besides the last bytes:
// bytes to write over the file's first ones, once the whole song is known (its length, its
// checksum, where to seek, its loudness).  A front end that writes to a file writes every
// chunk in order, then the patch at its offset; one that keeps the file in memory applies it
// there; one that cannot go back (a pipe) asks the encoder for a file that needs no patch.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brelvane {

struct FilePatch {
  std::uint64_t offset = 0;         // in the file, from its first byte
  std::vector<std::uint8_t> bytes;  // to write there, over as many of the file's
};

// Writes `patch` over `file` (a whole file in memory); false, with `file` untouched, when it
// reaches beyond the file's end.
inline bool apply_patch(std::vector<std::uint8_t>& file, const FilePatch& patch) {
  if (patch.offset > file.size() || patch.bytes.size() > file.size() - patch.offset) return false;
  std::copy(patch.bytes.begin(), patch.bytes.end(),
            file.begin() + static_cast<std::ptrdiff_t>(patch.offset));
  return true;
}

}  // namespace brelvane
