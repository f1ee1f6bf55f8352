// Reading the score file and putting the MIDI file in place without ever leaving a damaged or
// half-written output behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "midi/byte_sink.hpp"

namespace brelvane {

// Reads the whole file; false when it cannot be opened.  A read that fails later ends the
// input where it failed, as the end of a stream would.
bool read_input_file(const char* path, std::vector<std::uint8_t>& bytes);

// An open file descriptor, closed when it goes.
struct FileHandle {
  int fd = -1;
  FileHandle() = default;
  explicit FileHandle(int descriptor) : fd(descriptor) {}
  FileHandle(FileHandle&& other) noexcept : fd(other.fd) { other.fd = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  ~FileHandle();
  // Closes now; false when close reports an error.
  bool close();
};

// Writes a whole file into the sink it is given.
using FileWriter = std::function<void(ByteSink&)>;

// Where and how the MIDI file is written.
struct OutputFile {
  std::string path;      // the named path with symbolic links followed: the file replaced
  bool direct = false;   // not a regular file (a device, a FIFO): written in place
  bool existed = false;  // a regular file is there; the new one keeps its permission bits
  mode_t mode = 0;       // those bits
  FileHandle handle;     // direct outputs, opened by `prepare_output`
};

// Checks, before anything is converted, that the output can be written: its directory exists
// and is writable, and it is not a directory nor a file that cannot be written.
bool prepare_output(const char* path, OutputFile& output);

// Writes the file through `write` and puts it in place: a regular file through a temporary
// file beside it, renamed over it once written and flushed.  False on any failure, in which
// case the old file is untouched and no temporary is left.  `written` gets the byte count.
bool write_output(OutputFile& output, const FileWriter& write, std::uint64_t& written);

// True when something (a file, a directory, a link, even a dangling one) is at `path`.
bool path_exists(const char* path);

}  // namespace brelvane
