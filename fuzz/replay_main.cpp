// Runs fuzz inputs through the fuzz target's checks without libFuzzer, so that any build (the
// normal one, the sanitizer one) can replay the seed corpus, the regression inputs and a corpus
// the fuzzer grew.
//
//   brelvane_fuzz_replay [--midi-out DIR] FILE_OR_FOLDER...
//
// Every file (folders are read recursively) goes through the same checks as under the fuzzer
// (`check_conversion`); the first failure stops the run with status 1.  With --midi-out, the
// MIDI file of every input that converts is written to DIR, named after the input, for the
// independent MIDI reader.  Prints one line: "replayed N inputs, M converted".
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "conversion_check.hpp"
#include "fuzz_input.hpp"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write_all(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  fs::path midi_out;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--midi-out" && i + 1 < argc) {
      midi_out = argv[++i];
    } else {
      inputs.emplace_back(arg);
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s [--midi-out DIR] FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }

  std::vector<fs::path> files;
  for (const fs::path& input : inputs) {
    std::error_code error;
    if (fs::is_directory(input, error)) {
      for (const auto& entry : fs::recursive_directory_iterator(input)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
    } else if (fs::is_regular_file(input, error)) {
      files.push_back(input);
    } else {
      std::fprintf(stderr, "no such file or folder: %s\n", input.c_str());
      return 2;
    }
  }
  std::sort(files.begin(), files.end());
  if (!midi_out.empty()) fs::create_directories(midi_out);

  std::size_t converted = 0;
  for (const fs::path& file : files) {
    const std::vector<std::uint8_t> data = read_all(file);
    const brelvane::fuzz::FuzzInput input = brelvane::fuzz::decode_fuzz_input(data);
    brelvane::ConversionResult result;
    const std::string failure = brelvane::fuzz::check_conversion(input.mus, input.options, result);
    if (!failure.empty()) {
      std::fprintf(stderr, "CHECK FAILED on %s: %s (status %s)\n", file.c_str(), failure.c_str(),
                   brelvane::status_name(result.status));
      return 1;
    }
    if (result.status != brelvane::ConversionStatus::Ok) continue;
    ++converted;
    if (midi_out.empty()) continue;
    const fs::path name = midi_out / ("fuzz." + file.parent_path().filename().string() + "." +
                                      file.filename().string() + ".mid");
    if (!write_all(name, result.midi)) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return 2;
    }
  }
  std::printf("replayed %zu inputs, %zu converted\n", files.size(), converted);
  return 0;
}
