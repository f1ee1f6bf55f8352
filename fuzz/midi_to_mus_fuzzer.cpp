// The MIDI-to-MUS fuzz target: converts the input (a tick-rate byte, then the MIDI file; see
// midi_conversion_check.hpp) and stops the process on the first check that fails.  libFuzzer
// and its sanitizers add the rest: no crash, no sanitizer report, no leak.
#include <cstdio>
#include <cstdlib>

#include "midi_conversion_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const brelvane::fuzz::MidiFuzzInput input = brelvane::fuzz::decode_midi_fuzz_input({data, size});
  brelvane::ConversionResult result;
  const std::string failure =
      brelvane::fuzz::check_midi_conversion(input.midi, input.options, result);
  if (!failure.empty()) {
    std::fprintf(stderr, "CHECK FAILED: %s (status %s)\n", failure.c_str(),
                 brelvane::status_name(result.status));
    std::abort();
  }
  return 0;
}
