// Runs inputs of the map-info fuzz target through its checks without libFuzzer, so that any
// build replays its seed corpus, its regression inputs and a corpus the fuzzer grew.
//
//   brelvane_map_info_fuzz_replay FILE_OR_FOLDER...
//
// Every file (folders are read recursively; names beginning with a dot are left out) goes
// through `check_map_info`; the first failure stops the run with status 1.  Prints one line:
// "replayed N inputs: M maps, T with titles, U with music".
#include <cstdio>
#include <span>
#include <string>

#include "map_info_check.hpp"
#include "replay_inputs.hpp"

int main(int argc, char** argv) {
  std::size_t inputs = 0;
  brelvane::fuzz::MapInfoCheckFigures all;
  const int status = brelvane::fuzz::replay_each_input(
      argc, argv,
      [&all](std::span<const std::uint8_t> bytes) {
        return brelvane::fuzz::check_map_info(bytes, all);
      },
      inputs);
  if (status != 0) return status;
  std::printf("replayed %zu inputs: %zu maps, %zu with titles, %zu with music\n", inputs, all.maps,
              all.titles, all.music);
  return 0;
}
