/*
 * Finds the input files named on a command line and runs a caller's check on each in turn.
 * Collection finishes before the first file is read, so a mistyped path ends the run before
 * anything is checked. Files are then loaded one at a time, so only one input is held in memory
 * however large the corpus is.
 */
#include "replay_inputs.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace brelvane::fuzz {

namespace fs = std::filesystem;

bool collect_inputs(const std::vector<fs::path>& paths, const char* program, const char* usage,
                    std::vector<fs::path>& files) {
  if (paths.empty()) {
    std::fprintf(stderr, "usage: %s %s\n", program, usage);
    return false;
  }
  for (const fs::path& input : paths) {
    std::error_code error;
    if (fs::is_directory(input, error)) {
      for (const auto& entry : fs::recursive_directory_iterator(input)) {
        const bool hidden = entry.path().filename().string().starts_with(".");
        if (entry.is_regular_file() && !hidden) files.push_back(entry.path());
      }
    } else if (fs::is_regular_file(input, error)) {
      files.push_back(input);
    } else {
      std::fprintf(stderr, "no such file or folder: %s\n", input.c_str());
      return false;
    }
  }
  // Directory iteration has no specified order; sorting makes the order of the checks repeatable.
  // A file named twice stays in the list twice.
  std::sort(files.begin(), files.end());
  return true;
}

InputBlock read_input_block(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  InputBlock input;
  input.size = bytes.size();
  input.block.reset(new std::uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), input.block.get());
  return input;
}

int replay_each_input(int argc, char** argv, const InputCheck& check, std::size_t& count) {
  std::vector<fs::path> files;
  if (!collect_inputs({argv + 1, argv + argc}, argv[0], "FILE_OR_FOLDER...", files)) return 2;
  for (const fs::path& file : files) {
    // The block is a temporary, freed at the end of this statement, so `check` must not keep the
    // span.
    const std::string failure = check(read_input_block(file).bytes());
    if (!failure.empty()) {
      std::fprintf(stderr, "CHECK FAILED on %s: %s\n", file.c_str(), failure.c_str());
      return 1;
    }
  }
  count = files.size();
  return 0;
}

}  // namespace brelvane::fuzz
