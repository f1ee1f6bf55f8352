// A WAV render on two threads: the chip's half on a thread of its own, the resampler and the
// file on the calling thread, the chip's blocks handed over in order through a short queue.  A
// long song then takes about as long as its chip alone (its resampling at 44,100 Hz is about
// half the chip's time), and the file is the same as on one thread.
#pragma once

#include "render/wav_render.hpp"

namespace brelvane {

// Runs both halves of `render` (set up by start_wav_render), on one thread when no second one
// can be made, and gives the file with the figures (finish_wav_render): OutOfMemory when memory
// ran out in either half.
ConversionResult run_wav_render(WavRender& render);

}  // namespace brelvane
