// A WAD's music as a soundtrack: the album's name, each song's title and its track number.
//
// Which map plays which lump: each map's music as UMAPINFO gives it, else ZMAPINFO, else MAPINFO
// (wad/map_info.hpp; the last lump of each name, as the engines read it), else the games' own
// (E1M1 to E4M9 play D_E1M1 to D_E4M9, MAP01 to MAP32 the second game's list); a map named
// only in a MAPINFO lump plays what it gives.  A music lump's name may be in the WAD more than
// once: a map plays the last of them.
//
// Track order: the lumps that maps play, in the order of the first map that plays each
// (map_comes_before: E1M1 .. E4M9, then MAP01 .. MAP32, then any other map), then the lumps no
// map plays, by name (and by their order in the WAD for equal names).  Track numbers count from
// 1 in that order.
//
// Title: the level's name of the first map that plays it, from the same lumps in the same
// order; else the MIDI file's own name (its first track's first sequence name); else the lump's
// name.  Album: GAMEINFO's STARTUPTITLE; else the name given (the WAD's file name).  Every text
// is cleaned (common/utf8.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "wad/wad_format.hpp"

namespace brelvane {

struct SoundtrackTrack {
  std::size_t song = 0;  // its place in the music list given (music_of's order)
  std::string title{};
  std::string map{};        // the first map that plays it; empty when none does
  std::uint32_t track = 0;  // from 1
};

struct Soundtrack {
  std::string album{};
  std::vector<SoundtrackTrack> tracks;  // in track order, every song of the list once
};

// The soundtrack of the songs `music` (music_of's list) of a WAD read into `directory`; `name`
// is the album's name where no lump gives one.  May throw std::bad_alloc.
Soundtrack soundtrack_of(std::span<const std::uint8_t> wad, const WadDirectory& directory,
                         std::span<const WadMusic> music, std::string_view name);

// A MIDI file's own name: the text of the first sequence name (meta event 0x03) of its first
// track, cleaned; empty for any other song, or one without a name.
std::string midi_song_name(std::span<const std::uint8_t> song);

// The title of a song on its own: its MIDI name, else `name` (its file's name).
std::string song_title_of(std::span<const std::uint8_t> song, std::string_view name);

}  // namespace brelvane
