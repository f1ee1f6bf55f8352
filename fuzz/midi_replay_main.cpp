// Runs inputs of the MIDI-to-MUS fuzz target through its checks without libFuzzer, so that any
// build (the normal one, the sanitizer one) can replay the seed corpus, the regression inputs
// and a corpus the fuzzer grew.
//
//   brelvane_midi_fuzz_replay FILE_OR_FOLDER...
//
// Every file (folders are read recursively; names beginning with a dot are left out) goes
// through `check_midi_conversion`; the first failure stops the run with status 1.  Prints one
// line: "replayed N inputs, M converted".
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "midi_conversion_check.hpp"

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
  std::size_t converted = 0;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    const brelvane::fuzz::MidiFuzzInput input = brelvane::fuzz::decode_midi_fuzz_input(data);
    brelvane::ConversionResult result;
    const std::string failure =
        brelvane::fuzz::check_midi_conversion(input.midi, input.options, result);
    if (!failure.empty()) {
      std::fprintf(stderr, "CHECK FAILED on %s: %s (status %s)\n", file.c_str(), failure.c_str(),
                   brelvane::status_name(result.status));
      return 1;
    }
    if (result.status == brelvane::ConversionStatus::Ok) ++converted;
  }
  std::printf("replayed %zu inputs, %zu converted\n", files.size(), converted);
  return 0;
}
