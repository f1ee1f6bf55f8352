// A General MIDI render into a file of frames (WAV, FLAC, Opus), the part of render_stream.cpp
// that plays through a SoundFont in place of the chip.
//
// The song is the MIDI file that the conversion writes for the score at its tick rate (a MIDI
// input is made a score first, as the engines made it), played by gm/gm_renderer.hpp at 44,100 Hz
// (48,000 Hz for an Opus file, the synth's own rate: nothing is resampled).  Its passes and fade
// are those of song_passes.hpp, the score converted with its notes released at its end (as -loop
// writes it) so that each pass lasts the score's time.  Without passes the file ends once the synth
// is silent after the song: its length is known only then, so that a WAV file's header is written
// over once it is (or, for a file that cannot be written over, the samples are held until then).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/render_stream.hpp"

namespace brelvane {

// Opens `stream.gm` for `song`; the status, and `stream.opened` the figures known before.
ConversionStatus open_gm(RenderStream& stream, std::span<const std::uint8_t> song,
                         const ConversionOptions& options);

// Appends the file's next bytes (its header first, as `give_header` makes it); false once every
// byte was given.
bool gm_more(RenderStream& stream, std::vector<std::uint8_t>& bytes);

// The figures of the render so far.
ConversionResult gm_stream_figures(const RenderStream& stream);

// Records what an encoder's call gave; false once one failed (render_stream.cpp).
bool encoded_by(RenderStream& stream, ErrorDetail detail);

}  // namespace brelvane
