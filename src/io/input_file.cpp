/*
 * Reads an input in two steps, so that a caller can look at the first bytes before the rest is
 * read. `open_input` takes the descriptor and reads the head; `read_input_rest` continues in the
 * same buffer where the head ended. The `InputFile` carries the state between them: the bytes so
 * far, whether the end was met, and a head failure that surfaces only in the second step.
 */
#include "io/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brelvane {

namespace {

// Reads into `bytes` from `filled` until `wanted` bytes are there or the input ends.
InputStatus read_until(int fd, std::vector<std::uint8_t>& bytes, std::size_t wanted, bool& at_end) {
  // Bytes already held are kept and new ones go after them; both ways out cut the buffer back to
  // what arrived.
  std::size_t filled = bytes.size();
  bytes.resize(wanted);
  while (filled < wanted) {
    const ssize_t count = ::read(fd, bytes.data() + filled, wanted - filled);
    if (count < 0) {
      if (errno == EINTR) continue;
      bytes.resize(filled);
      return InputStatus::read_error;
    }
    if (count == 0) {
      at_end = true;
      break;
    }
    filled += static_cast<std::size_t>(count);
  }
  bytes.resize(filled);
  return InputStatus::ok;
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    close();
    fd = other.fd;
    other.fd = -1;
  }
  return *this;
}

FileHandle::~FileHandle() {
  close();
}

bool FileHandle::close() {
  if (fd < 0) return true;
  const int result = ::close(fd);
  // Cleared even when the close fails, so that the destructor can't close a number that may by
  // then belong to another file.
  fd = -1;
  return result == 0;
}

int FileHandle::release() {
  const int descriptor = fd;
  fd = -1;
  return descriptor;
}

InputStatus open_input(const char* path, InputFile& input) {
  // The copy, numbered 3 or above, lets the handle close without closing descriptor 0 itself.
  input.handle = std::strcmp(path, standard_stream_path) == 0
                     ? FileHandle(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3))
                     : FileHandle(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (input.handle.fd < 0) return InputStatus::cannot_open;
  input.bytes.clear();
  input.complete = false;
  input.head_status = read_until(input.handle.fd, input.bytes, input_head_size, input.complete);
  return InputStatus::ok;
}

InputStatus read_input_rest(InputFile& input) {
  if (input.head_status != InputStatus::ok) return input.head_status;
  if (input.complete) return InputStatus::ok;
  // A regular file says how long it is: one read of that size, and one more that finds the
  // end.  Anything else is read in growing blocks.
  struct stat st;
  std::uint64_t expected = 0;
  if (::fstat(input.handle.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    expected = static_cast<std::uint64_t>(st.st_size);
    if (expected > max_input_size) return InputStatus::too_large;
  }
  // The extra byte lets the end show without growing: a 10-byte file gets room 11, one read brings
  // the 6 bytes after the head, the next returns 0 and sets `complete`.
  std::size_t room = static_cast<std::size_t>(expected) + 1;
  while (!input.complete) {
    if (room <= input.bytes.size()) room = input.bytes.size() * 2;
    if (expected == 0 && room < 65536) room = 65536;
    // One byte past the limit is enough to tell an input of exactly 1 GiB from a longer one.
    if (room > max_input_size + 1) room = static_cast<std::size_t>(max_input_size) + 1;
    const InputStatus status = read_until(input.handle.fd, input.bytes, room, input.complete);
    if (status != InputStatus::ok) return status;
    if (input.bytes.size() > max_input_size) return InputStatus::too_large;
  }
  return InputStatus::ok;
}

ConversionStatus input_failure(InputStatus status) {
  return status == InputStatus::too_large ? ConversionStatus::InputTooLarge
                                          : ConversionStatus::ReadError;
}

InputStatus read_input(const char* path, std::vector<std::uint8_t>& bytes) {
  InputFile input;
  InputStatus status = open_input(path, input);
  if (status == InputStatus::ok) status = read_input_rest(input);
  bytes = std::move(input.bytes);
  return status;
}

}  // namespace brelvane
