/*
 * Gives tests temporary folders, byte-wise file access and three ways to run the program: as a
 * child run to its end, as a child watched while it runs, and in the test's own process. Both
 * kinds of child get their arguments and environment from a `ProgramCall` built before the fork,
 * set up their descriptors, go through `apply_limits` and then exec. Standard error, and standard
 * output unless it goes to a pipe or terminal, lands in a `TempDir`. When a `TempDir` goes, the
 * MIDI files in it are first copied out by `keep_for_reader`.
 */
#include "support/test_files.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "brelvane/version.h"
#include "cli/run_command_line.hpp"

extern char** environ;

namespace brelvane::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "brelvane-test-XXXXXX").string();
  // mkdtemp replaces the six X in place, so it needs the string's own writable buffer, and `path`
  // can be set only afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // Every MIDI file a test leaves behind goes to the independent reader too.
  for (auto it = fs::recursive_directory_iterator(path, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    char tag[4] = {};
    // A file shorter than four bytes fails the read and is passed over; the choice rests on the
    // content, whatever the file's name.
    if (in.read(tag, 4) && std::string_view(tag, 4) == "MThd")
      keep_for_reader(read_file(it->path()));
  }
  // Folders a test made read-only must become writable again to be emptied.
  for (auto it = fs::recursive_directory_iterator(path, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // A symbolic link is left out because changing its permissions would change the folder it
    // points to, perhaps outside this one. The change is made while the iterator stands on the
    // folder, before the increment opens it to go down.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
  // The overload with an error code does not throw on a failed removal, which would end the
  // process from a destructor.
  fs::remove_all(path, error);
}

std::vector<std::string> TempDir::names() const {
  std::vector<std::string> result;
  for (const auto& entry : fs::directory_iterator(path)) {
    result.push_back(entry.path().filename().string());
  }
  // A directory iterator gives its entries in no set order, so without the sort a comparison with
  // a fixed list could fail from one run to the next.
  std::sort(result.begin(), result.end());
  return result;
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state that the write does not clear, so this check
  // after the write catches it too.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// Unlike `read_file`, takes a file that cannot be opened as empty: a run with its standard output
// closed never creates the capture file.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

namespace {

// A copy of the program that user 65534 can run, whatever the folders above the build allow.
const std::string& program_copy() {
  // Made once, at the first unprivileged run, and kept until the test process exits. mkdtemp makes
  // a folder that only its owner may enter, so it has to be opened to others as well as the copy.
  static const TempDir folder;
  static const std::string path = [] {
    const fs::perms everyone_runs = fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec;
    fs::permissions(folder.path, everyone_runs);
    const fs::path copy = folder.path / "brelvane";
    fs::copy_file(BRELVANE_BINARY, copy);
    fs::permissions(copy, everyone_runs);
    return copy.string();
  }();
  return path;
}

}  // namespace

namespace {

// The program's arguments and environment as execve takes them.
struct ProgramCall {
  // `argv` and `envp` point into these strings, so a call must not be copied, nor its strings
  // changed, before execve has used it.
  std::string program;
  std::vector<std::string> strings;
  std::vector<char*> argv;
  std::vector<std::string> environment;
  std::vector<char*> envp;

  ProgramCall(const std::vector<std::string>& args, const RunLimits& limits) {
    // A program named in the limits wins over the copy for unprivileged runs; it is run from where
    // it lies, so user 65534 must be able to reach it.
    program = limits.program != nullptr ? std::string(limits.program)
              : limits.unprivileged     ? program_copy()
                                        : std::string(BRELVANE_BINARY);
    strings = args;
    argv.push_back(program.data());
    for (std::string& arg : strings) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (char** variable = environ; *variable != nullptr; ++variable) {
      environment.emplace_back(*variable);
    }
    // All the variables are in place before the first pointer is taken, since a growing vector
    // moves its strings and would leave earlier pointers dangling.
    environment.insert(environment.end(), limits.environment.begin(), limits.environment.end());
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
  }
};

// In the child, before exec: the limits and the user of the run.  Returns only on success.
void apply_limits(const RunLimits& limits) {
  // A file-size limit makes the kernel send SIGXFSZ, which ends a process by default: the
  // program must deal with it itself.
  ::signal(SIGXFSZ, SIG_DFL);
  ::signal(SIGPIPE, SIG_DFL);
  // Soft and hard limit are equal, so an unprivileged program cannot raise its own limit again.
  if (limits.file_size > 0) {
    const rlimit limit = {static_cast<rlim_t>(limits.file_size),
                          static_cast<rlim_t>(limits.file_size)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (limits.address_space > 0) {
    const rlimit limit = {static_cast<rlim_t>(limits.address_space),
                          static_cast<rlim_t>(limits.address_space)};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  // The groups go first and the user last, because after setuid the process no longer has the
  // right to change its groups. When the tests do not run as root, nothing changes here. A step
  // that fails ends the child with 125 rather than running the program as root.
  if (limits.unprivileged && ::geteuid() == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(unprivileged_id) != 0 ||
        ::setuid(unprivileged_id) != 0) {
      ::_exit(125);
    }
  }
}

// A pseudo-terminal as a pair like a pipe's: [0] the side the test reads, [1] the terminal the
// program writes to. Raw, so that its bytes arrive as written.
void open_terminal(int (&ends)[2]) {
  // The terminal side can be opened only after grantpt and unlockpt. O_NOCTTY keeps the terminal
  // from becoming the controlling terminal of the test process.
  ends[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ends[0] < 0 || ::grantpt(ends[0]) != 0 || ::unlockpt(ends[0]) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  ends[1] = ::open(::ptsname(ends[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (ends[1] < 0 || ::tcgetattr(ends[1], &raw) != 0) throw std::runtime_error("no terminal");
  ::cfmakeraw(&raw);
  ::tcsetattr(ends[1], TCSANOW, &raw);
}

// Reads to the end: end of file, or EIO from a terminal whose other side is closed.
std::string read_all(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    // Any other error also ends the reading, and the caller gets what had arrived before it.
    if (count <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace

// The parent feeds the input, reads the output to its end and only then waits for the child.
// Waiting first could hang for good: a child that has filled its output pipe stops until somebody
// reads.
RunResult run_brelvane(const std::vector<std::string>& args, RunLimits limits) {
  TempDir capture;
  const std::string out_path = (capture / "stdout").string();
  const std::string err_path = (capture / "stderr").string();
  ProgramCall call(args, limits);
  if (limits.standard_output == StandardOutput::append)
    write_file(out_path, limits.existing_output);
  // -1 marks an end that is not in use; the tests for `>= 0` further down rely on it.
  int out_pipe[2] = {-1, -1};
  int in_pipe[2] = {-1, -1};
  if (limits.standard_output == StandardOutput::pipe && ::pipe2(out_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (limits.standard_output == StandardOutput::terminal) open_terminal(out_pipe);
  // Close-on-exec matters here: a program that inherited the write end of its own input pipe would
  // never see the end of that input. The copies made by dup2 do not carry the flag and stay open.
  if (!limits.standard_input.empty() && ::pipe2(in_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int out = -1;
    switch (limits.standard_output) {
      case StandardOutput::file:
        out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        break;
      case StandardOutput::append: out = ::open(out_path.c_str(), O_WRONLY | O_APPEND); break;
      case StandardOutput::pipe:
      case StandardOutput::terminal: out = out_pipe[1]; break;
      case StandardOutput::closed: break;
    }
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = in_pipe[0] >= 0 ? in_pipe[0] : ::open("/dev/null", O_RDONLY);
    // A closed standard output leaves `out` at -1 on purpose. The child leaves through _exit,
    // which runs no destructors, so it does not delete the folders it shares with the parent.
    if ((out < 0 && limits.standard_output != StandardOutput::closed) || err < 0 || in < 0) {
      ::_exit(126);
    }
    ::dup2(in, 0);
    if (out >= 0) ::dup2(out, 1);
    ::dup2(err, 2);
    // Closing comes after the opens above, since open takes the lowest free number and would
    // otherwise fill the gap.
    if (limits.standard_output == StandardOutput::closed) ::close(1);
    if (limits.close_standard_input) ::close(0);
    if (limits.close_standard_error) ::close(2);
    // The capture files are already open at this point, as user 65534 could not create them in a
    // folder that only its owner may enter.
    apply_limits(limits);
    // The folder is entered as the run's user, who needs access to it, and a relative program path
    // would be looked up from there.
    if (limits.working_directory != nullptr && ::chdir(limits.working_directory) != 0) {
      ::_exit(126);
    }
    ::execve(call.argv[0], call.argv.data(), call.envp.data());
    ::_exit(127);
  }
  RunResult result;
  std::thread feeder;
  if (in_pipe[1] >= 0) {
    ::close(in_pipe[0]);
    // Input is written from a thread of its own because the program may fill its output pipe
    // before it has read all its input; with one thread, each side would wait for the other.
    feeder = std::thread([&] {
      const std::vector<std::uint8_t>& bytes = limits.standard_input;
      std::size_t at = 0;
      while (at < bytes.size()) {
        const ssize_t count = ::write(in_pipe[1], bytes.data() + at, bytes.size() - at);
        if (count <= 0 && errno != EINTR) break;
        // A pipe may take only part of the bytes, so the next write starts where this one stopped.
        if (count > 0) at += static_cast<std::size_t>(count);
      }
      ::close(in_pipe[1]);
    });
  }
  if (out_pipe[0] >= 0) {
    ::close(out_pipe[1]);
    // Reading ends only when no write end is left open, which is why the parent gives up its own
    // first.
    result.out = read_all(out_pipe[0]);
    ::close(out_pipe[0]);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  // The thread refers to `limits` and `in_pipe`, so it must be finished before this function
  // returns.
  if (feeder.joinable()) feeder.join();
  // A signal is reported as a shell does it: a run ended by signal 9 gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // With `append`, the text begins with the bytes that were in the file before the run.
  if (out_pipe[0] < 0) result.out = slurp(out_path);
  result.err = slurp(err_path);
  return result;
}

// Returns while the program is still running. The caller ends with `wait_for`, which collects the
// child and closes the pipe; the capture folder lives as long as the returned value, so standard
// error can be read from `err_path` until then.
StartedRun start_brelvane(const std::vector<std::string>& args) {
  StartedRun run;
  run.capture = std::make_unique<TempDir>();
  run.err_path = (*run.capture / "stderr").string();
  ProgramCall call(args, {});
  int out_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int err = ::open(run.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    if (err < 0 || in < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err, 2);
    // Without limits this only puts the two signals back to their default action.
    apply_limits({});
    ::execve(call.argv[0], call.argv.data(), call.envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  run.pid = child;
  run.out = out_pipe[0];
  return run;
}

// Reads one byte at a time so that nothing after `text` is taken from the pipe; a later call goes
// on right behind it. An empty `text` returns at once.
std::string read_until(StartedRun& run, const std::string& text) {
  std::string seen;
  char byte;
  while (seen.find(text) == std::string::npos) {
    const ssize_t count = ::read(run.out, &byte, 1);
    if (count < 0 && errno == EINTR) continue;
    // At the end of the output or on an error the result lacks `text`, which is how a caller can
    // tell.
    if (count <= 0) break;
    seen.push_back(byte);
  }
  return seen;
}

// Call it once for a run, after reading its output: a program with more left to print than the
// pipe holds would block and never end.
int wait_for(StartedRun& run) {
  int status = 0;
  while (::waitpid(run.pid, &status, 0) < 0) {
  }
  if (run.out >= 0) ::close(run.out);
  run.out = -1;
  return status;
}

std::string expected_banner() {
  const std::string rule(79, '=');
  return rule + "\n" +
         "    Brelvane " BRELVANE_VERSION
         " : MUS score to Standard MIDI File converter\n"
         "    MUS scores to MIDI files and back, one file, a WAD or a folder at a time\n" +
         rule + "\n";
}

RunResult run_in_process(const std::vector<std::string>& args) {
  // The pointers refer to the strings in `args`, which outlive the call; the count passed on
  // includes the program name.
  std::vector<const char*> argv = {"brelvane"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) throw std::runtime_error("tmpfile failed");
  RunResult result;
  result.exit_code = run_command_line(static_cast<int>(argv.size()), argv.data(), out, err);
  for (auto [file, text] : {std::pair{out, &result.out}, std::pair{err, &result.err}}) {
    // The text was written through the same stream, so it is flushed and the position set back to
    // the start before reading; a tmpfile is deleted when closed.
    std::fflush(file);
    std::rewind(file);
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, count);
    std::fclose(file);
  }
  return result;
}

void keep_for_reader(const std::vector<std::uint8_t>& midi, const std::string& description) {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // There is no current test info outside a running test, hence the fixed name.
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                     : std::string("outside-test");
  for (char& c : name) {
    // Names of parameterized tests contain slashes, which would be taken for folders:
    // `All/Scores.play/0` becomes `All_Scores.play_0`.
    if (c == '/') c = '_';
  }
  const fs::path folder = BRELVANE_MIDI_DUMP_DIR;
  fs::create_directories(folder);
  // The process id keeps test processes running side by side apart, the counter the files of one
  // process. The JSON file shares the stem of its MIDI file.
  const std::string stem =
      name + "." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  write_file(folder / (stem + ".mid"), midi);
  if (!description.empty()) {
    write_file(folder / (stem + ".json"),
               std::vector<std::uint8_t>(description.begin(), description.end()));
  }
}

}  // namespace brelvane::test
