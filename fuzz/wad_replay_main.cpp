// Runs inputs of the WAD fuzz target through its checks without libFuzzer, so that any build
// replays the WAD seed corpus, its regression inputs and a corpus the fuzzer grew.
//
//   brelvane_wad_fuzz_replay FILE_OR_FOLDER...
//
// Every file (folders are read recursively; names beginning with a dot are left out) goes
// through `check_wad`; the first failure stops the run with status 1.  Prints one line:
// "replayed N inputs: M sound WADs, L music lumps, C converted, R rewritten".
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "replay_inputs.hpp"
#include "wad_check.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<fs::path> files;
  if (!brelvane::fuzz::collect_inputs({argv + 1, argv + argc}, argv[0], "FILE_OR_FOLDER...",
                                      files)) {
    return 2;
  }

  std::size_t sound = 0, music = 0, converted = 0, rewritten = 0;
  for (const fs::path& file : files) {
    const brelvane::fuzz::InputBlock data = brelvane::fuzz::read_input_block(file);
    const brelvane::fuzz::FuzzInput input = brelvane::fuzz::decode_fuzz_input(data.bytes());
    brelvane::fuzz::WadCheckFigures figures;
    const std::string failure = brelvane::fuzz::check_wad(input.mus, input.options, figures);
    if (!failure.empty()) {
      std::fprintf(stderr, "CHECK FAILED on %s: %s\n", file.c_str(), failure.c_str());
      return 1;
    }
    sound += figures.listed ? 1 : 0;
    music += figures.music;
    converted += figures.converted;
    rewritten += figures.rewritten ? 1 : 0;
  }
  std::printf(
      "replayed %zu inputs: %zu sound WADs, %zu music lumps, %zu converted, %zu rewritten\n",
      files.size(), sound, music, converted, rewritten);
  return 0;
}
