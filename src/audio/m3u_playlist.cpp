/*
 * Builds the whole playlist as one string, cleaning each text before it is joined so that no entry
 * can break the line structure.
 */
#include "audio/m3u_playlist.hpp"

#include "common/utf8.hpp"

namespace brelvane {

namespace {

std::string seconds(const PlaylistEntry& entry) {
  // Tested first, as the rate is the divisor below; half of it is added to round, so 66150 frames
  // at 44100 give 2.
  if (entry.sample_rate == 0) return "-1";
  return std::to_string((entry.frames + entry.sample_rate / 2) / entry.sample_rate);
}

std::string safe_path(std::string_view path) {
  std::string out = mend_utf8(path);
  for (char& c : out) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and be
    // replaced.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  return out;
}

}  // namespace

std::string m3u_playlist(std::string_view album, std::span<const PlaylistEntry> entries) {
  std::string out = "#EXTM3U\n";
  if (const std::string name = clean_text(album); !name.empty()) {
    out += "#PLAYLIST:" + name + "\n";
  }
  for (const PlaylistEntry& entry : entries) {
    const std::string artist = clean_text(entry.artist);
    const std::string title = clean_text(entry.title);
    out +=
        "#EXTINF:" + seconds(entry) + "," + (artist.empty() ? "" : artist + " - ") + title + "\n";
    out += safe_path(entry.path) + "\n";
  }
  return out;
}

}  // namespace brelvane
