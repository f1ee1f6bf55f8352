// The music of a WAD: listing its MUS and MIDI lumps, converting one, and rewriting the WAD with
// every MIDI lump converted by a given converter.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "wad/wad_format.hpp"

namespace brelvane {

// Mus or Midi for the data of a music lump, by its first bytes; Unknown for any other lump.
InputKind music_kind(std::span<const std::uint8_t> lump);

// The music lumps of a sound WAD, in directory order, with their unique stems.  May throw
// std::bad_alloc.
std::vector<WadMusic> music_of(std::span<const std::uint8_t> wad, const WadDirectory& directory);

// Converts the data of one MIDI lump into a MUS score.
using LumpConverter =
    std::function<ConversionResult(std::span<const std::uint8_t>, const ConversionOptions&)>;

// A WAD of the same identification holding the same lumps in the same order, under the same 8
// name bytes, with the data of every MIDI lump replaced by what `convert` makes of it and every
// other lump's data as it was.  When any MIDI lump cannot be converted, no WAD is produced:
// every such lump is listed in `failures` with its conversion's result (without bytes), and
// `result` takes the status and detail of the first one, with its error offset counted from
// the start of the WAD.  A WAD that cannot be read gives its own status (NotMus, Corrupted) and
// no failures; an empty `convert` gives InvalidOptions.
WadRewrite rewrite_wad(std::span<const std::uint8_t> wad, const ConversionOptions& options,
                       const LumpConverter& convert);

}  // namespace brelvane
