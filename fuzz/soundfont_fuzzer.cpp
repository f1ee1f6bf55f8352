// The SoundFont fuzz target: loads the input as a SoundFont and plays a song with it, stopping
// the process on the first check that fails (see soundfont_check.hpp).  libFuzzer and its
// sanitizers add the rest: no crash, no read outside the input, no leak.
#include <cstdio>
#include <cstdlib>

#include "soundfont_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelvane::fuzz::SoundFontCheckFigures figures;
  const std::string failure = brelvane::fuzz::check_soundfont({data, size}, figures);
  if (!failure.empty()) {
    std::fprintf(stderr, "CHECK FAILED: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
