// What the SoundFont loader and the General MIDI renderer must satisfy, whatever the SoundFont:
// checked by the SoundFont fuzz target on every input it runs and by the replay of its corpus in
// the test suite.  The input is a SoundFont file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace brelvane::fuzz {

struct SoundFontCheckFigures {
  bool sound = false;      // its structure holds (FluidSynth then decides)
  bool loaded = false;     // FluidSynth loaded it
  std::size_t frames = 0;  // frames rendered with it, both renders
};

// Loads `file`; returns an empty text when every check holds, else the first one that failed.
// The checks:
// - the loader refuses exactly what a reading of the RIFF structure written here refuses (no
//   bytes, not a RIFF "sfbk" file, a RIFF size beyond the bytes, a chunk past the end of the
//   RIFF chunk or of its list, a list of the three missing), with the same status, detail and
//   offset; a file whose structure holds is loaded, or refused as unreadable at offset 0 (what
//   FluidSynth finds wrong), or out of memory; no SoundFont comes with a refusal;
// - a SoundFont loaded keeps all of the file but the data of "smpl" and "sm24";
// - a song of a few notes on melodic channels and the percussion channel, with program
//   changes, bends and controllers, renders with it to its end: the song's frames, then a tail
//   of at most gm_max_tail_frames ending at a 64-frame block, the figures agreeing with the
//   frames given; and a second render, read in blocks of another size, gives the same frames.
std::string check_soundfont(std::span<const std::uint8_t> file, SoundFontCheckFigures& figures);

}  // namespace brelvane::fuzz
