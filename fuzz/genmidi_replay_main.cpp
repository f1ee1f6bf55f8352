// Runs inputs of the GENMIDI fuzz target through its checks without libFuzzer, so that any
// build replays its seed corpus, its regression inputs and a corpus the fuzzer grew.
//
//   brelvane_genmidi_fuzz_replay FILE_OR_FOLDER...
//
// Every file (folders are read recursively; names beginning with a dot are left out) goes
// through `check_genmidi`; the first failure stops the run with status 1.  Prints one line:
// "replayed N inputs: M banks read, S scores of their own, G groups played, W writes".
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "genmidi_check.hpp"
#include "replay_inputs.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<fs::path> files;
  if (!brelvane::fuzz::collect_inputs({argv + 1, argv + argc}, argv[0], "FILE_OR_FOLDER...",
                                      files)) {
    return 2;
  }
  std::size_t read = 0, own = 0, groups = 0, writes = 0;
  for (const fs::path& file : files) {
    const brelvane::fuzz::InputBlock data = brelvane::fuzz::read_input_block(file);
    brelvane::fuzz::GenmidiCheckFigures figures;
    const std::string failure = brelvane::fuzz::check_genmidi(data.bytes(), figures);
    if (!failure.empty()) {
      std::fprintf(stderr, "CHECK FAILED on %s: %s\n", file.c_str(), failure.c_str());
      return 1;
    }
    read += figures.read ? 1 : 0;
    own += figures.own_score ? 1 : 0;
    groups += figures.groups;
    writes += figures.writes;
  }
  std::printf(
      "replayed %zu inputs: %zu banks read, %zu scores of their own, %zu groups played, "
      "%zu writes\n",
      files.size(), read, own, groups, writes);
  return 0;
}
