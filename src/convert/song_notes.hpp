// The notes of a song as its score plays them, for a piano roll: read through the one reader of
// a score's events (a MIDI file made into its score first, as a render makes it).
#pragma once

#include "brelvane/brelvane.hpp"

namespace brelvane {

// (SongNote, SongNotes and song_notes are brelvane.hpp's.)

}  // namespace brelvane
