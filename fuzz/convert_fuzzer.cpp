// The fuzz target: converts the input (options prefix, then MUS bytes; see fuzz_input.hpp) and
// stops the process on the first check that fails.  libFuzzer and its sanitizers add the rest:
// no crash, no sanitizer report, no leak.
#include <cstdio>
#include <cstdlib>

#include "conversion_check.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const brelvane::fuzz::FuzzInput input = brelvane::fuzz::decode_fuzz_input({data, size});
  brelvane::ConversionResult result;
  const std::string failure = brelvane::fuzz::check_conversion(input.mus, input.options, result);
  if (!failure.empty()) {
    std::fprintf(stderr, "CHECK FAILED: %s (status %s)\n", failure.c_str(),
                 brelvane::status_name(result.status));
    std::abort();
  }
  return 0;
}
