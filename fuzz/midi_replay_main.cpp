// Runs inputs of the MIDI-to-MUS fuzz target through its checks without libFuzzer, so that any
// build (the normal one, the sanitizer one) can replay the seed corpus, the regression inputs
// and a corpus the fuzzer grew.
//
//   brelvane_midi_fuzz_replay FILE_OR_FOLDER...
//
// Every file (folders are read recursively; names beginning with a dot are left out) goes
// through `check_midi_conversion`; the first failure stops the run with status 1.  Prints one
// line: "replayed N inputs, M converted".
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "midi_conversion_check.hpp"
#include "replay_inputs.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<fs::path> files;
  if (!brelvane::fuzz::collect_inputs({argv + 1, argv + argc}, argv[0], "FILE_OR_FOLDER...",
                                      files)) {
    return 2;
  }
  std::size_t converted = 0;
  for (const fs::path& file : files) {
    const brelvane::fuzz::InputBlock data = brelvane::fuzz::read_input_block(file);
    const brelvane::fuzz::MidiFuzzInput input =
        brelvane::fuzz::decode_midi_fuzz_input(data.bytes());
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
