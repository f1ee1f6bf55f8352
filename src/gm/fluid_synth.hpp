// The synths of General MIDI renders, for the files of this folder only: no other layer sees
// FluidSynth's interface.
#pragma once

#include <fluidsynth.h>

#include <memory>

#include "gm/soundfont.hpp"

namespace brelvane {

struct SynthDeleter {
  void operator()(fluid_synth_t* synth) const { delete_fluid_synth(synth); }
};
using SynthPointer = std::unique_ptr<fluid_synth_t, SynthDeleter>;

// A new synth with the fixed settings (gm_settings.hpp) and `soundfont` loaded, every channel
// at its first preset; null when FluidSynth cannot make one (out of memory).
SynthPointer open_synth(const SoundFont& soundfont);

}  // namespace brelvane
