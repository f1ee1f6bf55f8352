// The songs of a WAD or of a folder rendered as an album: their tags and their track order (a
// WAD's soundtrack, convert/soundtrack.hpp; a folder's scores by their names), the album's
// loudness once every song is done, which each FLAC or Opus file's head is written again with,
// and the playlist of the songs in track order.
//
// A song's file knows its album's loudness only once the album's last song is done, so in a run
// of many with ReplayGain (`album_waits`) each FLAC or Opus file is written whole but kept
// unnamed by the front end, its encoder kept here for its head (PendingOutput::album_track);
// once every song of the album has been rendered (or has failed, or was kept with -noow),
// `finish_album` gives each its head with the album's gains, and the front end writes the heads
// and only then names the files.  A failure or a signal before then leaves no new file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/loudness.hpp"
#include "brelvane/brelvane.hpp"
#include "run/batch_work.hpp"
#include "run/folder_plan.hpp"
#include "run/report.hpp"
#include "run/settings.hpp"

namespace brelvane {

// Whether the files of a run's songs wait for their album's loudness: FLAC or Opus files of a
// WAD or a folder, with ReplayGain.
bool album_waits(const RunSettings& settings);

// Whether a run of many writes a playlist beside its songs: a run of renders.
bool writes_playlist(const RunSettings& settings);

struct Album {
  std::string name;                 // its tag
  std::vector<std::size_t> tracks;  // the outputs (by their index) in track order
};

// The album of a WAD's music (`outputs` as plan_wad_outputs makes them, in directory order):
// each output's tags, from the WAD's soundtrack (`wad_name`, the WAD's file name without its
// ".wad", is the album where no lump names one).
Album wad_album(std::span<const std::uint8_t> wad, const WadListing& listing,
                std::string_view wad_name, std::vector<PendingOutput>& outputs);

// The albums of the scores of a folder run (`plan` as plan_folder makes it, in the order of the
// paths): one for each folder of the output that holds scores, named after it (`top` names the
// one of the scores at the top), its tracks (the plan's indices) in the order of their paths;
// and for each planned output its album's index (`no_album` for any but a score) and its tags
// in it (the title is the song's own).
inline constexpr std::size_t no_album = static_cast<std::size_t>(-1);
struct ScoreAlbums {
  std::vector<Album> albums;
  std::vector<std::size_t> album_of;
  std::vector<SoundTags> tags;
};
ScoreAlbums plan_score_albums(std::span<const PlannedOutput> plan, std::string_view top);

// Once every song of an album has been rendered, or has failed, or was kept: the album's
// loudness over the songs measured, and each measured song's head, with the album's gains, into
// its `head` (a head that cannot be made fails its song).  `tracks` in track order.
Loudness finish_album(std::span<PendingOutput* const> tracks);

// The songs measured for the album.
std::uint32_t measured_songs(std::span<const PendingOutput* const> tracks);

// The playlist of an album, beside its songs: those written or kept, in track order (the
// lengths of those kept are not known).
std::string album_playlist(std::string_view album, std::span<const PendingOutput* const> tracks,
                           std::uint32_t& songs);

// The playlist's path below the run's output folder, for songs in `folder_relative`.
std::string playlist_path(std::string_view folder_relative);

// The lines of a playlist put in place (`songs` in it), or of one that could not be.
void report_playlist(Report& report, std::string_view label, std::uint32_t songs, PutOutcome put,
                     const RunSettings& settings);

}  // namespace brelvane
