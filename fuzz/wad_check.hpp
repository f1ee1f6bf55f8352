// What the WAD calls must satisfy, whatever their input: checked by the WAD fuzz target on every
// input it runs and by the replay of its corpus in the normal test suite.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "brelvane/brelvane.hpp"

namespace brelvane::fuzz {

struct WadCheckFigures {
  bool listed = false;        // the WAD was sound
  std::size_t music = 0;      // music lumps listed
  std::size_t converted = 0;  // of them, converted or copied
  bool rewritten = false;     // the rewrite produced a WAD
};

// Lists the music of `wad`, converts every lump listed with `options`, and rewrites the WAD with
// a stand-in converter of MIDI lumps; returns an empty text when every check holds, else the
// first one that failed.  The checks, against a reading of the WAD written here apart from the
// library's:
// - the status is Ok for a sound WAD, NotMus for an input that is not a WAD and Corrupted for a
//   damaged one (whose error offset is that of a header or directory field), never anything
//   else; a refused WAD lists no music and no lumps;
// - the lump count, the identification and the number of music lumps (entries whose data
//   begins with "MUS" 0x1A or "MThd") are those of the directory; every lump listed is its
//   entry (index in increasing order, offset, size, name up to the first NUL), lies inside the
//   file, has the kind its first bytes say, and a stem of safe bytes (with a "~N" suffix only
//   after its name's stem) that no other lump of the WAD has;
// - a MIDI lump converts into its own bytes; a MUS lump into what `convert_mus` makes of them,
//   status, bytes, figures and error offset; the C calls give the same count and bytes;
// - the rewrite of a refused WAD gives its status and no bytes; otherwise, when the stand-in
//   fails some MIDI lump, no WAD and exactly those lumps as failures; else a sound WAD of the
//   same identification and lump count, every entry under the same 8 name bytes, every MIDI
//   lump replaced by the stand-in's score and every other lump byte for byte as it was.
std::string check_wad(std::span<const std::uint8_t> wad, const ConversionOptions& options,
                      WadCheckFigures& figures);

}  // namespace brelvane::fuzz
