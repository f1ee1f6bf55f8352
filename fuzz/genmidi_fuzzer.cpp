// The GENMIDI fuzz target: reads the input as a GENMIDI lump, and plays what follows the bank
// (or a score of its own) with it on the FM player, stopping the process on the first check that
// fails (see genmidi_check.hpp).  libFuzzer and its sanitizers add the rest: no crash, no read
// outside the input, no leak.
#include <cstdio>
#include <cstdlib>

#include "genmidi_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelvane::fuzz::GenmidiCheckFigures figures;
  const std::string failure = brelvane::fuzz::check_genmidi({data, size}, figures);
  if (!failure.empty()) {
    std::fprintf(stderr, "CHECK FAILED: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
