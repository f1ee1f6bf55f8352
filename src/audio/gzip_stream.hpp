// Gzip (RFC 1952) of a file's bytes as they come, by zlib: the form of a VGM file that players
// open as .vgz.  The header carries no name and no time (its time field is 0), so that the same
// bytes always give the same file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace brelvane {

enum class GzipStatus { ok, out_of_memory, error };

struct GzipState;

class GzipStream {
 public:
  GzipStream();
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  GzipStatus start();
  // More of the file; what zlib has made of it so far appended to `out`.
  GzipStatus add(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);
  // The rest, with the trailer (CRC-32 and length), appended to `out`.
  GzipStatus finish(std::vector<std::uint8_t>& out);

 private:
  std::unique_ptr<GzipState> state_;
};

// A whole file gzipped at once.
GzipStatus gzip_bytes(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);

}  // namespace brelvane
