// The program's twin: the same program linked with the shared libraries that a program linked
// statically cannot carry (the codecs: libFLAC, libopusenc, libebur128, zlib; libfluidsynth),
// found beside it as brelvane-full.  A run whose command line asks for an output only the twin
// can make (a FLAC, Opus or VGZ file, by the output's name or by -flac, -opus or -vgz; a General
// MIDI render, by -sf2 or -gm) is handed to it whole, before
// anything is read or printed, with the same arguments: it replaces the process, so that its
// exit status, its streams and its signals are the run's.  The twin itself, and a program built
// with the codecs, never hands over.
#pragma once

namespace brelvane {

// Runs the twin in place of this process when the command line asks for it; returns only when
// it does not, or when the twin cannot be run (the run then goes on, and says what it cannot
// make).
void run_twin_if_asked(int argc, char** argv);

}  // namespace brelvane
