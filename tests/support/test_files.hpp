// Files, folders and runs of the program for tests.
#pragma once

#include <cstdint>
#include <filesystem>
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

// Runs the brelvane binary with `args` (after the program name).  A `file_size_limit` above 0
// caps the size of any file it writes (writes beyond it fail), as a full disk would.
RunResult run_brelvane(const std::vector<std::string>& args, long file_size_limit = 0);

// Keeps a MIDI file that a test produced, for the independent MIDI reader that reads back every
// file after the tests have run.
void keep_for_reader(const std::vector<std::uint8_t>& midi);

// Runs the command line in-process, returning its exit status and what it printed.
RunResult run_in_process(const std::vector<std::string>& args);

}  // namespace brelvane::test
