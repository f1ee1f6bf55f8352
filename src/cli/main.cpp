// brelvane musfile midifile [options]: converts a MUS score into a Standard MIDI File.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "cli/run_command_line.hpp"
#include "cli/twin.hpp"
#include "io/temporaries.hpp"

namespace {

// Descriptors 0 to 2 are open from here on: a program started with one of them closed would
// otherwise open its output there, and print its report into the file.  Returns the ones that
// were closed (bit n for descriptor n): an output meant for them fails, as a write to a closed
// descriptor does.
unsigned open_standard_descriptors() {
  unsigned closed = 0;
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) >= 0) continue;
    closed |= 1u << descriptor;
    if (::open("/dev/null", O_RDWR) < 0) break;
  }
  return closed;
}

}  // namespace

int main(int argc, char** argv) {
  // Outputs that only the program linked with the codecs' libraries makes: it runs instead.
  brelvane::run_twin_if_asked(argc, argv);
  const unsigned closed_descriptors = open_standard_descriptors();
  brelvane::install_signal_handlers();
  return brelvane::run_command_line(argc, argv, stdout, stderr, closed_descriptors);
}
