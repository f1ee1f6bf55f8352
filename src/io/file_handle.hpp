// An open file descriptor, closed when it goes.
#pragma once

namespace brelvane {

struct FileHandle {
  int fd = -1;
  FileHandle() = default;
  explicit FileHandle(int descriptor) : fd(descriptor) {}
  FileHandle(FileHandle&& other) noexcept : fd(other.fd) { other.fd = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();
  // Closes now; false when close reports an error.
  bool close();
  // Gives the descriptor up without closing it.
  int release();
};

}  // namespace brelvane
