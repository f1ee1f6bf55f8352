#include "io/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <thread>

namespace brelvane {

namespace {

constexpr int max_link_depth = 40;

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links at `path` to the final name, which need not exist.
bool follow_links(std::string& path) {
  for (int depth = 0; depth < max_link_depth; ++depth) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return false;
    target.resize(static_cast<std::size_t>(length));
    path = (!target.empty() && target[0] == '/') ? target : directory_of(path) + "/" + target;
  }
  return false;  // a loop of links
}

// A name for a temporary file beside `path`, unlikely to be taken; `attempt` tells retries apart.
std::string temporary_name(const std::string& path, int attempt) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::size_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
  const unsigned long long stamp = (static_cast<unsigned long long>(now.tv_nsec) ^
                                    (static_cast<unsigned long long>(::getpid()) << 32) ^ thread) +
                                   static_cast<unsigned long long>(attempt);
  // Built by appending: GCC 12 at -O3 reports a false -Wrestrict on `"." + std::string&&`.
  std::string suffix = ".";
  suffix += std::to_string(stamp);
  suffix += ".tmp";
  // The name must fit a folder entry (NAME_MAX bytes) however long the output's own name is.
  std::string name = name_of(path);
  const std::size_t room = NAME_MAX - 1 - suffix.size();
  if (name.size() > room) name.resize(room);
  return directory_of(path) + "/." + name + suffix;
}

// Writes every byte of `bytes` to `fd`; false on the first failure.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t count = ::write(fd, at, left);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 0) return false;
    at += count;
    left -= static_cast<std::size_t>(count);
  }
  return true;
}

bool write_through(int fd, const FileWriter& write, std::uint64_t& written) {
  ByteSink sink =
      make_stream_sink([fd](std::span<const std::uint8_t> block) { return write_all(fd, block); });
  write(sink);
  written = sink.count;
  return sink_flush(sink);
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
  fd = -1;
  return result == 0;
}

bool read_input_file(const char* path, std::vector<std::uint8_t>& bytes) {
  FileHandle input(::open(path, O_RDONLY | O_CLOEXEC));
  if (input.fd < 0) return false;
  struct stat st;
  std::size_t expected = 0;
  if (::fstat(input.fd, &st) == 0 && S_ISREG(st.st_mode)) {
    expected = static_cast<std::size_t>(st.st_size);
  }
  bytes.resize(expected + 1);  // one byte more, to see the end without another call
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() < 65536 ? 65536 : bytes.size() * 2);
    const ssize_t count = ::read(input.fd, bytes.data() + filled, bytes.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;  // the end, or a read error that ends the input here
    filled += static_cast<std::size_t>(count);
  }
  bytes.resize(filled);
  return true;
}

bool path_exists(const char* path) {
  struct stat st;
  return ::lstat(path, &st) == 0;
}

bool prepare_output(const char* path, OutputFile& output) {
  output.path = path;
  if (output.path.empty() || output.path.back() == '/') return false;
  if (!follow_links(output.path)) return false;
  struct stat st;
  if (::stat(output.path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return false;
    if (!S_ISREG(st.st_mode)) {
      output.direct = true;
      output.handle = FileHandle(::open(output.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
      return output.handle.fd >= 0;
    }
    if (::access(output.path.c_str(), W_OK) != 0) return false;
    output.existed = true;
    output.mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return false;
  }
  return ::access(directory_of(output.path).c_str(), W_OK | X_OK) == 0;
}

bool write_output(OutputFile& output, const FileWriter& write, std::uint64_t& written) {
  if (output.direct) {
    const bool wrote = write_through(output.handle.fd, write, written);
    return output.handle.close() && wrote;
  }

  std::string temporary;
  FileHandle file;
  for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
    temporary = temporary_name(output.path, attempt);
    // A new file gets 0666 less the umask; a replaced one keeps its bits (set below).
    file = FileHandle(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (file.fd < 0 && errno != EEXIST) break;
  }
  if (file.fd < 0) return false;

  bool ok = !output.existed || ::fchmod(file.fd, output.mode) == 0;
  ok = ok && write_through(file.fd, write, written);
  // The old file is given up only for one whose bytes are on the disk.
  ok = ok && (!output.existed || ::fsync(file.fd) == 0);
  ok = file.close() && ok;
  ok = ok && ::rename(temporary.c_str(), output.path.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace brelvane
