// Runs inputs of the WAD fuzz target through its checks without libFuzzer, so that any build
// replays the WAD seed corpus, its regression inputs and a corpus the fuzzer grew.
//
//   brelvane_wad_fuzz_replay FILE_OR_FOLDER...
//
// Every file (folders are read recursively; names beginning with a dot are left out) goes
// through `check_wad`; the first failure stops the run with status 1.  Prints one line:
// "replayed N inputs: M sound WADs, L music lumps, C converted, R rewritten".
#include <cstdio>
#include <span>
#include <string>

#include "fuzz_input.hpp"
#include "replay_inputs.hpp"
#include "wad_check.hpp"

int main(int argc, char** argv) {
  std::size_t inputs = 0, sound = 0, music = 0, converted = 0, rewritten = 0;
  const int status = brelvane::fuzz::replay_each_input(
      argc, argv,
      [&](std::span<const std::uint8_t> bytes) {
        const brelvane::fuzz::FuzzInput input = brelvane::fuzz::decode_fuzz_input(bytes);
        brelvane::fuzz::WadCheckFigures figures;
        std::string failure = brelvane::fuzz::check_wad(input.mus, input.options, figures);
        sound += figures.listed ? 1 : 0;
        music += figures.music;
        converted += figures.converted;
        rewritten += figures.rewritten ? 1 : 0;
        return failure;
      },
      inputs);
  if (status != 0) return status;
  std::printf(
      "replayed %zu inputs: %zu sound WADs, %zu music lumps, %zu converted, %zu rewritten\n",
      inputs, sound, music, converted, rewritten);
  return 0;
}
