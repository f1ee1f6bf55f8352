// The tags of a song's file, and how each format holds them:
//   FLAC and Opus: Vorbis comments, "KEY=value" in UTF-8 (see `vorbis_comments`);
//   WAV: a LIST chunk of form "INFO" before the data (see `wav_info_chunk`);
//   VGM: the GD3 tag's English strings (see `vgm_tags`).
// Every text is cleaned first (common/utf8.hpp: mended UTF-8, one line, no control characters),
// and a tag whose text is empty is not written; only the GD3's track name is taken as it is
// (mended as every GD3 string), as a render names its VGM file today.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/vgm_file.hpp"
#include "brelvane/brelvane.hpp"

namespace brelvane {

// A song's tags (brelvane.hpp).
using SongTags = SoundTags;

// One Vorbis comment: a key of ASCII 0x20 to 0x7D without '=', and its UTF-8 value.
struct TagField {
  std::string key{};
  std::string value{};
};

// What the files say made them: "Brelvane" and the build's version ("Brelvane 3.0.0").
std::string encoder_text();

// The comments of `tags`, in this order: TITLE, ALBUM, ARTIST, GAME, DATE, TRACKNUMBER,
// TRACKTOTAL (the numbers in decimal), then ENCODER (always).  May throw std::bad_alloc.
std::vector<TagField> vorbis_comments(const SongTags& tags);

// Appends a Vorbis comment list as FLAC's VORBIS_COMMENT block and Opus's comment header hold
// it after their own headers (every length a 32-bit little-endian count of bytes):
//   vendor length, vendor string, comment count, then for each: length, "KEY=value".
void put_vorbis_comments(std::vector<std::uint8_t>& out, std::string_view vendor,
                         std::span<const TagField> comments);

// The bytes `put_vorbis_comments` writes.
std::size_t vorbis_comments_size(std::string_view vendor, std::span<const TagField> comments);

// A WAV file's LIST chunk of form INFO (every number little-endian):
//   "LIST", length of the rest, "INFO", then a sub-chunk for each tag:
//   identifier, length of the text with its closing 0, the text, the 0, and a 0 more when the
//   length is odd (chunks begin at even offsets).
// The sub-chunks: INAM title, IART artist, IPRD album, ITRK track number, ICRD date, ISFT the
// encoder (always).  The game has no sub-chunk of its own and is left out.
std::vector<std::uint8_t> wav_info_chunk(const SongTags& tags);

// The GD3 strings of `tags`: the title as the track name, the game (else the album) as the game
// name, the artist as the author, the date as the release date; the other strings as VgmTags
// has them by default.  The tags of a title alone give the GD3 a render gives today.
VgmTags vgm_tags(const SongTags& tags);

}  // namespace brelvane
