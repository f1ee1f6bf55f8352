#include "audio/gzip_stream.hpp"

// zlib's input as a pointer to const.
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <new>

namespace brelvane {

namespace {

constexpr int gzip_window = 15 + 16;  // the largest window, with gzip's header and trailer
constexpr int memory_level = 8;       // zlib's default
constexpr std::size_t piece = 16384;  // of output at a time

}  // namespace

struct GzipState {
  z_stream stream{};
  bool open = false;
  ~GzipState() {
    if (open) deflateEnd(&stream);
  }
};

namespace {

// Runs deflate over what the stream holds, with `flush`, appending to `out`.
GzipStatus run(GzipState& state, int flush, std::vector<std::uint8_t>& out) {
  z_stream& stream = state.stream;
  try {
    for (;;) {
      const std::size_t before = out.size();
      out.resize(before + piece);
      stream.next_out = out.data() + before;
      stream.avail_out = static_cast<uInt>(piece);
      const int result = deflate(&stream, flush);
      out.resize(before + piece - stream.avail_out);
      if (result == Z_STREAM_END) return GzipStatus::ok;
      if (result == Z_MEM_ERROR) return GzipStatus::out_of_memory;
      if (result != Z_OK && result != Z_BUF_ERROR) return GzipStatus::error;
      // Done when all input is taken and the output had room left (nothing more pending).
      if (flush == Z_NO_FLUSH && stream.avail_in == 0 && stream.avail_out != 0) {
        return GzipStatus::ok;
      }
    }
  } catch (const std::bad_alloc&) {
    return GzipStatus::out_of_memory;
  }
}

}  // namespace

GzipStream::GzipStream() = default;
GzipStream::~GzipStream() = default;

GzipStatus GzipStream::start() {
  state_.reset();
  try {
    auto state = std::make_unique<GzipState>();
    const int result = deflateInit2(&state->stream, Z_BEST_COMPRESSION, Z_DEFLATED, gzip_window,
                                    memory_level, Z_DEFAULT_STRATEGY);
    if (result != Z_OK) {
      return result == Z_MEM_ERROR ? GzipStatus::out_of_memory : GzipStatus::error;
    }
    state->open = true;
    state_ = std::move(state);
    return GzipStatus::ok;
  } catch (const std::bad_alloc&) {
    return GzipStatus::out_of_memory;
  }
}

GzipStatus GzipStream::add(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
  if (!state_) return GzipStatus::error;
  z_stream& stream = state_->stream;
  // zlib counts its input in 32 bits: a larger span goes in several parts.
  while (!bytes.empty()) {
    const std::size_t part = std::min<std::size_t>(bytes.size(), 1u << 30);
    stream.next_in = bytes.data();
    stream.avail_in = static_cast<uInt>(part);
    const GzipStatus status = run(*state_, Z_NO_FLUSH, out);
    if (status != GzipStatus::ok) return status;
    bytes = bytes.subspan(part);
  }
  return GzipStatus::ok;
}

GzipStatus GzipStream::finish(std::vector<std::uint8_t>& out) {
  if (!state_) return GzipStatus::error;
  state_->stream.next_in = nullptr;
  state_->stream.avail_in = 0;
  const GzipStatus status = run(*state_, Z_FINISH, out);
  state_.reset();
  return status;
}

GzipStatus gzip_bytes(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
  GzipStream stream;
  GzipStatus status = stream.start();
  if (status == GzipStatus::ok) status = stream.add(bytes, out);
  if (status == GzipStatus::ok) status = stream.finish(out);
  return status;
}

}  // namespace brelvane
