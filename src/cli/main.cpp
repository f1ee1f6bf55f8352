// brelvane musfile midifile [options]: converts a MUS score into a Standard MIDI File.
#include <cstdio>

#include "cli/run_conversion.hpp"

int main(int argc, char** argv) {
  return brelvane::run_command_line(argc, argv, stdout);
}
