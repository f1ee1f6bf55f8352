// Extended M3U playlists (UTF-8, lines ending in a line feed):
//   #EXTM3U
//   #PLAYLIST:the album             (when there is one)
//   #EXTINF:93,Artist - Title       (the length in whole seconds, rounded; "Title" alone
//   D_RUNNIN.flac                    without an artist), then the song's path, relative to the
//   ...                              playlist, with '/' between folders
// The songs in the order given (a soundtrack's track order).  Titles are cleaned
// (common/utf8.hpp) so that each stays on its line; a path's control characters become '_'.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brelvane {

struct PlaylistEntry {
  std::string path{};
  std::string title{};
  std::string artist{};
  std::uint64_t frames = 0;       // the song's length
  std::uint32_t sample_rate = 0;  // of its frames; 0: the length is unknown ("-1")
};

std::string m3u_playlist(std::string_view album, std::span<const PlaylistEntry> entries);

}  // namespace brelvane
