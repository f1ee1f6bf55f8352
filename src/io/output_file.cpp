#include "io/output_file.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <span>
#include <thread>

#include "io/folder.hpp"
#include "io/input_file.hpp"
#include "io/temporaries.hpp"
#include "run/naming.hpp"

namespace brelvane {

namespace {

constexpr int max_link_depth = 40;

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The open descriptor that a path stands for (/dev/stdout, /dev/fd/1, /proc/self/fd/1, ...),
// or -1.  Such a path is a link the kernel resolves to the open file itself, which may have no
// name at all (a pipe, a socket), so it is not followed by name.
int descriptor_named(const std::string& path) {
  if (path == "/dev/stdin") return STDIN_FILENO;
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  if (!path.starts_with("/dev/fd/") && !path.starts_with("/proc/")) return -1;
  const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
  for (const std::string& prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"), own}) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
    int descriptor = 0;
    for (std::size_t at = prefix.size(); at < path.size(); ++at) {
      if (path[at] < '0' || path[at] > '9' || descriptor > 1000000) return -1;
      descriptor = descriptor * 10 + (path[at] - '0');
    }
    return descriptor;
  }
  return -1;
}

// The rule the kernel applies to links in shared folders (fs.protected_symlinks): in a
// world-writable sticky folder such as /tmp, a link is followed only by its owner or when it
// belongs to the folder's owner, so that nobody can plant one there that makes another user
// replace a file of theirs.
bool may_follow(const std::string& link, const struct stat& link_status) {
  struct stat folder;
  if (::stat(directory_of(link).c_str(), &folder) != 0) return false;
  const bool shared_sticky = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared_sticky || link_status.st_uid == ::geteuid() || link_status.st_uid == folder.st_uid;
}

std::string read_link(const std::string& path, const struct stat& link_status) {
  std::string target(
      static_cast<std::size_t>(link_status.st_size > 0 ? link_status.st_size : PATH_MAX), '\0');
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  if (length < 0) return {};
  target.resize(static_cast<std::size_t>(length));
  return target;
}

// Whether `descriptor` is a standard one that was closed when the program started.
bool was_closed(int descriptor, unsigned closed_descriptors) {
  return descriptor <= STDERR_FILENO && (closed_descriptors >> descriptor & 1u) != 0;
}

// A copy of an open descriptor to write through.
bool open_descriptor(int descriptor, OutputFile& output) {
  output.kind = OutputKind::direct;
  output.handle = FileHandle(::fcntl(descriptor, F_DUPFD_CLOEXEC, 3));
  return output.handle.fd >= 0;
}

// Follows the symbolic links at `output.path` to the name of the file to replace or create.
// Stops early, with the output opened, at a descriptor's path that is not to be replaced: one
// that is not a regular file, or a file opened for appending (`>>`), which is appended to.
// False when a link may not be followed, is broken or loops.
bool follow_links(OutputFile& output, unsigned closed_descriptors, bool& opened) {
  opened = false;
  std::string& path = output.path;
  for (int depth = 0; depth < max_link_depth; ++depth) {
    const int descriptor = descriptor_named(path);
    if (descriptor >= 0) {
      if (was_closed(descriptor, closed_descriptors)) return false;
      struct stat st;
      if (::fstat(descriptor, &st) != 0) return false;
      const int flags = ::fcntl(descriptor, F_GETFL);
      if (!S_ISREG(st.st_mode) || (flags >= 0 && (flags & O_APPEND) != 0)) {
        opened = true;
        return open_descriptor(descriptor, output);
      }
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (!may_follow(path, st)) return false;
    const std::string target = read_link(path, st);
    if (target.empty()) return false;
    if (descriptor >= 0 && (target[0] != '/' || target.ends_with(" (deleted)"))) {
      // A file that no longer has a name: written through its descriptor.
      opened = true;
      return open_descriptor(descriptor, output);
    }
    path = target[0] == '/' ? target : directory_of(path) + "/" + target;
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

// Writes every byte of `pieces`, in order, to `fd`, as few at a time as the system takes in
// one gathered write; false on the first failure.
bool write_all(int fd, std::span<const std::span<const std::uint8_t>> pieces) {
  std::vector<iovec> vectors;
  for (const std::span<const std::uint8_t> piece : pieces) {
    if (!piece.empty()) {
      vectors.push_back({const_cast<std::uint8_t*>(piece.data()), piece.size()});
    }
  }
  std::size_t next = 0;
  while (next < vectors.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(vectors.size() - next, IOV_MAX));
    const ssize_t written = ::writev(fd, vectors.data() + next, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    // Past the pieces written whole, into the one written in part.
    auto left = static_cast<std::size_t>(written);
    while (next < vectors.size() && left >= vectors[next].iov_len) {
      left -= vectors[next].iov_len;
      ++next;
    }
    if (left > 0) {
      vectors[next].iov_base = static_cast<std::uint8_t*>(vectors[next].iov_base) + left;
      vectors[next].iov_len -= left;
    }
  }
  return true;
}

// The end of a new file's bytes: on the disk when they replace an old file (which is given up
// only for them), and with their final permission bits (until then 0600, so that nobody else
// can read what is meant to be private).
bool complete_file(int fd, const OutputFile& output) {
  return (!output.existed || ::fsync(fd) == 0) && ::fchmod(fd, output.mode) == 0;
}

// Gives the file `from` (a temporary name, or an unnamed file's /proc path) the name `path`
// without replacing anything there; 0, or the error (EEXIST when something is there).
int link_without_replacing(const std::string& from, bool unnamed, const std::string& path) {
  const int result =
      unnamed ? ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW)
              : ::link(from.c_str(), path.c_str());
  return result == 0 ? 0 : errno;
}

// Gives an unnamed file a temporary name beside the output, remembered in `slot` so that a
// signal removes it; "" when it cannot.
std::string name_unnamed(const std::string& from, const OutputFile& output, int& slot) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = temporary_name(output.path, attempt);
    slot = remember_temporary(temporary.c_str());
    const int error = link_without_replacing(from, true, temporary);
    if (error == 0) return temporary;
    forget_temporary(slot);
    if (error != EEXIST) break;
  }
  slot = -1;
  return {};
}

// Puts the complete file `file` (reachable as `from`: its temporary name, or for an unnamed file
// its /proc path) at the output.  A name where nothing was takes the file at once, and the file
// is closed after: should the close fail, the name goes again, and nothing old was lost.  An old
// file is only ever replaced by one that is on the disk and closed without error: every check is
// done before the rename that replaces it, so a failure at any step leaves it as it was.  With
// `keep_existing` nothing is ever replaced, even a file that appeared meanwhile.
PutOutcome put_file(FileHandle& file, const std::string& from, bool unnamed,
                    const OutputFile& output) {
  if (!output.existed || output.keep_existing) {
    const int error = link_without_replacing(from, unnamed, output.path);
    if (error == 0) {
      if (file.close()) return PutOutcome::written;
      ::unlink(output.path.c_str());
      return PutOutcome::failed;
    }
    if (error != EEXIST) return PutOutcome::failed;
    if (output.keep_existing) return PutOutcome::exists;
    // A file appeared meanwhile: it is replaced as one that was there from the start.
    if (::fsync(file.fd) != 0) return PutOutcome::failed;
  }
  int slot = -1;
  const std::string temporary = unnamed ? name_unnamed(from, output, slot) : from;
  if (temporary.empty()) return PutOutcome::failed;
  const bool replaced = file.close() && ::rename(temporary.c_str(), output.path.c_str()) == 0;
  if (unnamed) {
    if (!replaced) ::unlink(temporary.c_str());
    forget_temporary(slot);
  }
  return replaced ? PutOutcome::written : PutOutcome::failed;
}

// Opens a new file under a temporary name beside the output, where unnamed files cannot be
// made; the name is remembered so that a signal removes it.
bool open_named(OutputWriter& writer) {
  for (int attempt = 0; attempt < 100 && writer.file.fd < 0; ++attempt) {
    writer.temporary = temporary_name(writer.output->path, attempt);
    writer.slot = remember_temporary(writer.temporary.c_str());
    writer.file = FileHandle(
        ::open(writer.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
    if (writer.file.fd < 0) {
      forget_temporary(writer.slot);
      writer.slot = -1;
      writer.temporary.clear();
      if (errno != EEXIST) break;
    }
  }
  return writer.file.fd >= 0;
}

// Gives up a named temporary file: after a link its name is left over; after a rename it is gone
// already.
void drop_temporary(OutputWriter& writer) {
  if (writer.temporary.empty()) return;
  ::unlink(writer.temporary.c_str());
  forget_temporary(writer.slot);
  writer.temporary.clear();
  writer.slot = -1;
}

}  // namespace

bool prepare_output(const char* path, const OutputRules& rules, OutputFile& output) {
  const auto new_file_mode = [&] {
    return static_cast<mode_t>(
        0666 & ~(rules.umask >= 0 ? static_cast<mode_t>(rules.umask) : current_umask()));
  };
  output = OutputFile{};
  output.keep_existing = rules.keep_existing;
  if (rules.follow_links && std::strcmp(path, standard_stream_path) == 0) {
    return !was_closed(STDOUT_FILENO, rules.closed_descriptors) &&
           open_descriptor(STDOUT_FILENO, output);
  }
  output.path = path;
  if (output.path.empty() || output.path.back() == '/') return false;
  if (rules.follow_links) {
    bool opened = false;
    if (!follow_links(output, rules.closed_descriptors, opened)) return false;
    if (opened) return true;
  }
  struct stat st;
  const int found =
      rules.follow_links ? ::stat(output.path.c_str(), &st) : ::lstat(output.path.c_str(), &st);
  if (found == 0 && !rules.follow_links && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
    // A link, a FIFO, a device: the entry itself is replaced by the new file.
    output.existed = true;
    output.mode = new_file_mode();
  } else if (found == 0) {
    if (S_ISDIR(st.st_mode)) return false;
    if (!S_ISREG(st.st_mode)) {
      output.kind = OutputKind::direct;
      output.handle = FileHandle(::open(output.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
      return output.handle.fd >= 0;
    }
    if (::access(output.path.c_str(), W_OK) != 0) return false;
    output.existed = true;
    output.mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return false;
  } else {
    output.mode = new_file_mode();
  }
  return ::access(directory_of(output.path).c_str(), W_OK | X_OK) == 0;
}

OutputWriter::~OutputWriter() {
  drop_temporary(*this);
}

bool begin_output(OutputFile& output, OutputWriter& writer) {
  writer.output = &output;
  if (output.kind == OutputKind::direct) return output.handle.fd >= 0;
  // An unnamed file is given its name through /proc; without /proc, or in a folder whose file
  // system makes no unnamed files, the file is written under a temporary name instead.
  static const bool can_name_unnamed_files = ::access("/proc/self/fd", X_OK) == 0;
  if (!can_name_unnamed_files) return open_named(writer);
  writer.file =
      FileHandle(::open(directory_of(output.path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (writer.file.fd >= 0) return true;
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return open_named(writer);
  return false;
}

bool write_output(OutputWriter& writer, std::span<const std::span<const std::uint8_t>> pieces) {
  const int fd =
      writer.output->kind == OutputKind::direct ? writer.output->handle.fd : writer.file.fd;
  writer.failed = writer.failed || !write_all(fd, pieces);
  return !writer.failed;
}

bool write_output_at(OutputWriter& writer, std::uint64_t offset,
                     std::span<const std::uint8_t> bytes) {
  if (writer.output->kind == OutputKind::direct) writer.failed = true;
  for (std::size_t done = 0; !writer.failed && done < bytes.size();) {
    const ssize_t written = ::pwrite(writer.file.fd, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) writer.failed = true;
    if (written > 0) done += static_cast<std::size_t>(written);
  }
  return !writer.failed;
}

PutOutcome end_output(OutputWriter& writer) {
  OutputFile& output = *writer.output;
  if (output.kind == OutputKind::direct) {
    const bool closed = output.handle.close();
    return closed && !writer.failed ? PutOutcome::written : PutOutcome::failed;
  }
  if (writer.failed || !complete_file(writer.file.fd, output)) return PutOutcome::failed;
  const bool unnamed = writer.temporary.empty();
  const std::string from =
      unnamed ? "/proc/self/fd/" + std::to_string(writer.file.fd) : writer.temporary;
  const PutOutcome put = put_file(writer.file, from, unnamed, output);
  drop_temporary(writer);
  return put;
}

PutOutcome write_output_bytes(OutputFile& output, std::span<const std::uint8_t> bytes) {
  OutputWriter writer;
  if (!begin_output(output, writer)) return PutOutcome::failed;
  write_output(writer, {&bytes, 1});
  return end_output(writer);
}

PutOutcome put_output(const char* path, const OutputRules& rules,
                      std::span<const std::uint8_t> bytes) {
  OutputFile output;
  if (!prepare_output(path, rules, output)) return PutOutcome::failed;
  return write_output_bytes(output, bytes);
}

bool path_exists(const char* path) {
  struct stat st;
  return ::lstat(path, &st) == 0;
}

std::uint64_t raise_open_file_limit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<std::uint64_t>(limit.rlim_cur);
}

mode_t current_umask() {
  // Read from the kernel's own account, which changes nothing: setting the umask to read it
  // back would change it for every other thread in between.
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace brelvane
