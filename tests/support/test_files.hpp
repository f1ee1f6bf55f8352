// Files, folders and runs of the program for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace brelvane::test {

// A fresh folder, removed with everything in it when the test ends.  The MIDI files left in it
// are kept for the independent reader first.
struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return path / name; }
  // Names in the folder, sorted.
  std::vector<std::string> names() const;
};

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

struct RunResult {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// How a run's standard output is set up.
enum class StandardOutput {
  file,      // a new file, whose bytes become `RunResult::out`
  pipe,      // a pipe, read to its end into `RunResult::out`
  append,    // a file holding `RunLimits::existing_output`, opened for appending (`>>`)
  closed,    // no descriptor 1 at all (`>&-`)
  terminal,  // a pseudo-terminal in raw mode (no newline translation), read to its end
};

// The situation a run of the binary works in, as a shell, a full disk or a small machine would
// make it.
struct RunLimits {
  long file_size = 0;      // bytes any file it writes may hold; writes beyond fail (0: none)
  long address_space = 0;  // bytes of memory it may map; allocations beyond fail (0: none)
  // Run as the unprivileged user and group 65534 (nobody) when the tests run as root, for
  // whom permissions mean nothing.
  bool unprivileged = false;
  StandardOutput standard_output = StandardOutput::file;
  std::vector<std::uint8_t> existing_output{};  // with StandardOutput::append
  std::vector<std::uint8_t> standard_input{};   // fed through a pipe (else /dev/null)
  bool close_standard_input = false;
  bool close_standard_error = false;
  std::vector<std::string> environment{};  // NAME=value, added to the test's own
  // Another build of the program to run (the one a library can be preloaded into), or null.
  const char* program = nullptr;
  // The folder it runs in, or null for the test's own.
  const char* working_directory = nullptr;
};

// Whether this build runs under the address or thread sanitizer, which maps terabytes of shadow
// memory: no room for `RunLimits::address_space`.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitizer_shadow = true;
#else
inline constexpr bool sanitizer_shadow = false;
#endif

// The user and group of unprivileged runs.
inline constexpr unsigned unprivileged_id = 65534;

// Runs the brelvane binary with `args` (after the program name).
RunResult run_brelvane(const std::vector<std::string>& args, RunLimits limits = {});

// A run of the binary that goes on while the test watches it: its standard output is a pipe
// the test reads, its standard error a file.
struct StartedRun {
  int pid = -1;
  int out = -1;  // the read end of its standard output
  std::string err_path;
  std::unique_ptr<TempDir> capture;
};

StartedRun start_brelvane(const std::vector<std::string>& args);

// Reads the run's standard output until `text` has appeared (or it ends); returns what it read.
std::string read_until(StartedRun& run, const std::string& text);

// Waits for the run to end; its raw wait status.
int wait_for(StartedRun& run);

// Keeps a MIDI file that a test produced, for the independent MIDI reader that reads back every
// file after the tests have run; with `description` (a JSON object), what the reader must find
// in it besides (see tests/tools/check_midi.py).
void keep_for_reader(const std::vector<std::uint8_t>& midi, const std::string& description = "");

// The banner box the program prints first: two rules of 79 "=" around its two lines.
std::string expected_banner();

// Runs the command line in-process, returning its exit status and what it printed.
RunResult run_in_process(const std::vector<std::string>& args);

}  // namespace brelvane::test
