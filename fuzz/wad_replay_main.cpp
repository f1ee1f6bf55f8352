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
#include "wad_check.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const fs::path input = argv[i];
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
      return 2;
    }
  }
  std::sort(files.begin(), files.end());

  std::size_t sound = 0, music = 0, converted = 0, rewritten = 0;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    // Held in a block of exactly its size, as libFuzzer holds its inputs, so that the sanitizers
    // see a read one byte past the end.
    const std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), block.get());
    const brelvane::fuzz::FuzzInput input =
        brelvane::fuzz::decode_fuzz_input({block.get(), bytes.size()});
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
