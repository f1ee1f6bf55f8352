// The tags a run gives the sound files it renders, spelled out for the tests that compare them
// with a render of the library.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "brelvane/brelvane.hpp"

namespace brelvane::test {

// A song on its own: its title alone.
inline SoundTags titled(const std::string& title) {
  SoundTags tags;
  tags.title = title;
  return tags;
}

// The `track`th of `total` songs of the album `album`.
inline SoundTags album_song(const std::string& title, const std::string& album, std::uint32_t track,
                            std::uint32_t total) {
  SoundTags tags = titled(title);
  tags.album = album;
  tags.track = track;
  tags.track_total = total;
  return tags;
}

// Bytes of the LIST/INFO chunk of a WAV file whose one tag is `title`, besides what made it
// ("Brelvane" and the version): "LIST", its size, "INFO", then each text's sub-chunk (its
// identifier, its size, the text and its 0, padded to an even size).
inline std::size_t wav_info_size(const std::string& title) {
  const auto sub_chunk = [](std::size_t text) { return 8 + (text + 2) / 2 * 2; };
  return 12 + sub_chunk(title.size()) +
         sub_chunk(std::strlen("Brelvane ") + std::strlen(version()));
}

}  // namespace brelvane::test
