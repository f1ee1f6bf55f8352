// The map-info fuzz target: reads the input as UMAPINFO, MAPINFO and GAMEINFO lumps, stopping
// the process on the first check that fails (see map_info_check.hpp).  libFuzzer and its
// sanitizers add the rest: no crash, no read outside the input, no leak.
#include <cstdio>
#include <cstdlib>

#include "map_info_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  brelvane::fuzz::MapInfoCheckFigures figures;
  const std::string failure = brelvane::fuzz::check_map_info({data, size}, figures);
  if (!failure.empty()) {
    std::fprintf(stderr, "CHECK FAILED: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
