// Reading an input: a file, a FIFO or standard input, whole, with its first bytes looked at
// before the rest is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "io/file_handle.hpp"

namespace brelvane {

// The largest input read: far above any score or WAD, so that an endless or huge input (a
// device, a pipe that never ends) is refused instead of filling the memory.  1 GiB.
inline constexpr std::uint64_t max_input_size = std::uint64_t{1} << 30;
// Bytes of an input looked at before the rest is read: enough for every signature.
inline constexpr std::size_t input_head_size = 4;
// The path that stands for standard input (and for standard output, as an output).
inline constexpr const char* standard_stream_path = "-";

enum class InputStatus {
  ok,
  cannot_open,  // no such file, not allowed, ...
  read_error,   // a read failed (other than by an interrupt), e.g. EIO or EISDIR
  too_large,    // more than max_input_size bytes
};

struct InputFile {
  FileHandle handle;                // standard input is a copy of descriptor 0
  std::vector<std::uint8_t> bytes;  // the head, then with `read_input_rest` the whole input
  bool complete = false;            // every byte has been read
  InputStatus head_status = InputStatus::ok;  // how reading the head went
};

// Opens `path` ("-" for standard input) and reads its first `input_head_size` bytes (fewer
// when it is shorter).  Only a failure to open is returned: one to read the head is kept for
// `read_input_rest`, so that a caller may check its output first, as for any read error.
InputStatus open_input(const char* path, InputFile& input);

// Reads the rest of an opened input.
InputStatus read_input_rest(InputFile& input);

// Both: the whole input.
InputStatus read_input(const char* path, std::vector<std::uint8_t>& bytes);

// The status of an input that could not be read.
ConversionStatus input_failure(InputStatus status);

}  // namespace brelvane
