// The WAD fuzz target: lists, converts and rewrites the input (options prefix, then the WAD; see
// fuzz_input.hpp) and stops the process on the first check that fails (see wad_check.hpp).
// libFuzzer and its sanitizers add the rest: no crash, no read outside the input, no leak.
#include <cstdio>
#include <cstdlib>

#include "fuzz_input.hpp"
#include "wad_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const brelvane::fuzz::FuzzInput input = brelvane::fuzz::decode_fuzz_input({data, size});
  brelvane::fuzz::WadCheckFigures figures;
  const std::string failure = brelvane::fuzz::check_wad(input.mus, input.options, figures);
  if (!failure.empty()) {
    std::fprintf(stderr, "CHECK FAILED: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
