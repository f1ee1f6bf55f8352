// Runs inputs of the SoundFont fuzz target through its checks without libFuzzer, so that any
// build replays its seed corpus, its regression inputs and a corpus the fuzzer grew.
//
//   brelvane_soundfont_fuzz_replay FILE_OR_FOLDER...
//
// Every file (folders are read recursively; names beginning with a dot are left out) goes
// through `check_soundfont`; the first failure stops the run with status 1.  Prints one line:
// "replayed N inputs: S sound, L loaded, F frames rendered".
#include <cstdio>
#include <span>
#include <string>

#include "replay_inputs.hpp"
#include "soundfont_check.hpp"

int main(int argc, char** argv) {
  std::size_t inputs = 0, sound = 0, loaded = 0, frames = 0;
  const int status = brelvane::fuzz::replay_each_input(
      argc, argv,
      [&](std::span<const std::uint8_t> bytes) {
        brelvane::fuzz::SoundFontCheckFigures figures;
        std::string failure = brelvane::fuzz::check_soundfont(bytes, figures);
        sound += figures.sound ? 1 : 0;
        loaded += figures.loaded ? 1 : 0;
        frames += figures.frames;
        return failure;
      },
      inputs);
  if (status != 0) return status;
  std::printf("replayed %zu inputs: %zu sound, %zu loaded, %zu frames rendered\n", inputs, sound,
              loaded, frames);
  return 0;
}
