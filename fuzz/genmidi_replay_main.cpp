// Runs inputs of the GENMIDI fuzz target through its checks without libFuzzer, so that any
// build replays its seed corpus, its regression inputs and a corpus the fuzzer grew.
//
//   brelvane_genmidi_fuzz_replay FILE_OR_FOLDER...
//
// Every file (folders are read recursively; names beginning with a dot are left out) goes
// through `check_genmidi`; the first failure stops the run with status 1.  Prints one line:
// "replayed N inputs: M banks read, S scores of their own, G groups played, W writes".
#include <cstdio>
#include <span>
#include <string>

#include "genmidi_check.hpp"
#include "replay_inputs.hpp"

int main(int argc, char** argv) {
  std::size_t inputs = 0, read = 0, own = 0, groups = 0, writes = 0;
  const int status = brelvane::fuzz::replay_each_input(
      argc, argv,
      [&](std::span<const std::uint8_t> bytes) {
        brelvane::fuzz::GenmidiCheckFigures figures;
        std::string failure = brelvane::fuzz::check_genmidi(bytes, figures);
        read += figures.read ? 1 : 0;
        own += figures.own_score ? 1 : 0;
        groups += figures.groups;
        writes += figures.writes;
        return failure;
      },
      inputs);
  if (status != 0) return status;
  std::printf(
      "replayed %zu inputs: %zu banks read, %zu scores of their own, %zu groups played, "
      "%zu writes\n",
      inputs, read, own, groups, writes);
  return 0;
}
