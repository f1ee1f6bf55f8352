// The synths of General MIDI renders, for the files of this folder only: no other layer sees
// FluidSynth's interface.
#pragma once

#include <fluidsynth.h>

#include <cstdint>
#include <memory>

#include "gm/gm_settings.hpp"
#include "gm/soundfont.hpp"

namespace brelvane {

struct SynthDeleter {
  void operator()(fluid_synth_t* synth) const { delete_fluid_synth(synth); }
};
using SynthPointer = std::unique_ptr<fluid_synth_t, SynthDeleter>;

// A new synth with the fixed settings (gm_settings.hpp) at `rate` (gm_sample_rate, or
// gm_opus_sample_rate) and `soundfont` loaded, every channel at its first preset; null when
// FluidSynth cannot make one (out of memory).
SynthPointer open_synth(const SoundFont& soundfont, std::uint32_t rate = gm_sample_rate);

}  // namespace brelvane
