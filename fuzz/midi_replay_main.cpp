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
#include <span>
#include <string>

#include "midi_conversion_check.hpp"
#include "replay_inputs.hpp"

int main(int argc, char** argv) {
  std::size_t inputs = 0, converted = 0;
  const int status = brelvane::fuzz::replay_each_input(
      argc, argv,
      [&](std::span<const std::uint8_t> bytes) {
        const brelvane::fuzz::MidiFuzzInput input = brelvane::fuzz::decode_midi_fuzz_input(bytes);
        brelvane::ConversionResult result;
        std::string failure =
            brelvane::fuzz::check_midi_conversion(input.midi, input.options, result);
        if (!failure.empty()) {
          failure += std::string(" (status ") + brelvane::status_name(result.status) + ")";
        }
        if (result.status == brelvane::ConversionStatus::Ok) ++converted;
        return failure;
      },
      inputs);
  if (status != 0) return status;
  std::printf("replayed %zu inputs, %zu converted\n", inputs, converted);
  return 0;
}
