#include "midi/byte_sink.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brelvane {

namespace {

// File mode gathers small writes up to this many bytes; larger blocks go straight through.
constexpr std::size_t file_buffer_size = 1 << 16;

void write_all(ByteSink& sink, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0 && sink.error == 0) {
    const ssize_t written = ::write(sink.fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      sink.error = errno;
    } else if (written == 0) {
      sink.error = EIO;
    } else {
      bytes += written;
      count -= static_cast<std::size_t>(written);
    }
  }
}

}  // namespace

ByteSink make_file_sink(int fd) {
  ByteSink sink;
  sink.mode = SinkMode::File;
  sink.fd = fd;
  sink.bytes.reserve(file_buffer_size);
  return sink;
}

void sink_write(ByteSink& sink, const std::uint8_t* bytes, std::size_t count) {
  sink.count += count;
  switch (sink.mode) {
    case SinkMode::Count: return;
    case SinkMode::Memory: sink.bytes.insert(sink.bytes.end(), bytes, bytes + count); return;
    case SinkMode::File:
      if (sink.bytes.size() + count > file_buffer_size) {
        write_all(sink, sink.bytes.data(), sink.bytes.size());
        sink.bytes.clear();
      }
      if (count >= file_buffer_size) {
        write_all(sink, bytes, count);
      } else {
        sink.bytes.insert(sink.bytes.end(), bytes, bytes + count);
      }
      return;
  }
}

bool sink_flush(ByteSink& sink) {
  if (sink.mode == SinkMode::File) {
    write_all(sink, sink.bytes.data(), sink.bytes.size());
    sink.bytes.clear();
  }
  return sink.error == 0;
}

}  // namespace brelvane
