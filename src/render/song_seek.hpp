// Seeking in a song as it plays, to the exact frame: the state of the renderer (RenderMark, a few
// KB) is noted every second or so of the song by a second renderer that plays ahead of the first
// (the scout: the same score, bank and rate, without muting, its frames thrown away) in a pass
// through the song that a player runs in pieces while it has time (`scan_song`).  A seek puts
// the mark at or before the frame sought back into the renderer and plays on from there to the
// frame, so that the frames it then gives are exactly those continuous play gives there.  A seek
// beyond what the scout has reached first sends it on.
//
// A pass through the whole song costs what a render of it costs; a seek, a mark put back and at
// most a second of the song played.
#pragma once

#include <cstdint>

#include "render/song_renderer.hpp"

namespace brelvane {

// The output frames of the song as the renderer plays it: one pass of the score and its release
// tail, the passes of a soundtrack and their fade, or one pass when it repeats for ever (it goes
// on past them).  Known before a frame is made: the song's events are played through once
// without the chip (the first time it is asked).
std::uint64_t song_frames(SongRenderer& renderer);

// The scout plays on through at most `frames` more frames of the song, noting its marks; true once
// the whole song is marked (the scout is then let go).
bool scan_song(SongRenderer& renderer, std::uint64_t frames);

// Puts the renderer at output frame `frame` of its stream (of a song that ends, at most its
// last); where it is then.
std::uint64_t seek_song(SongRenderer& renderer, std::uint64_t frame);

// Mutes the channels of the score whose bits `muted` sets (bit c: channel c, 15 the percussion),
// from the next frame made on, and hears again those it does not.
void mute_channels(SongRenderer& renderer, std::uint16_t muted);

}  // namespace brelvane
