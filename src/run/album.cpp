/*
 * Groups songs into albums: the tags they share, the loudness they are measured to together, and
 * their playlist. An album holds indices into the caller's list of outputs or plan, not the songs,
 * so that list must keep its order while the album is in use. Tags come first, from a WAD's
 * soundtrack or from the folders of a plan; after the encoding, finish_album completes the heads
 * that waited for the whole album, and album_playlist lists what came out.
 */
#include "run/album.hpp"

#include <map>

#include "audio/m3u_playlist.hpp"
#include "convert/error_details.hpp"
#include "convert/soundtrack.hpp"
#include "run/message_format.hpp"
#include "run/messages.hpp"
#include "run/naming.hpp"
#include "wad/wad_format.hpp"

namespace brelvane {

bool album_waits(const RunSettings& settings) {
  return settings.options.replaygain &&
         (settings.many == OutputFormat::flac || settings.many == OutputFormat::opus);
}

bool writes_playlist(const RunSettings& settings) {
  return settings.many != OutputFormat::midi;
}

// `outputs` needs an entry for each song the soundtrack names, since `track.song` indexes it
// unchecked. A directory that can't be read gives an album without name or tracks and leaves the
// outputs as they were.
Album wad_album(std::span<const std::uint8_t> wad, const WadListing& listing,
                std::string_view wad_name, std::vector<PendingOutput>& outputs) {
  Album album;
  WadDirectory directory;
  if (!read_wad_directory(wad, directory).ok()) return album;
  const Soundtrack soundtrack = soundtrack_of(wad, directory, listing.music, wad_name);
  album.name = soundtrack.album;
  const auto total = static_cast<std::uint32_t>(soundtrack.tracks.size());
  for (const SoundtrackTrack& track : soundtrack.tracks) {
    SoundTags& tags = outputs[track.song].tags;
    tags.title = track.title;
    tags.album = soundtrack.album;
    tags.track = track.track;
    tags.track_total = total;
    album.tracks.push_back(track.song);
  }
  return album;
}

// Totals are known only once the whole plan is grouped, hence the second loop. Scores a/x, a/y and
// z, with another kind of work after the first, give album_of 0, no_album, 0, 1 and the tracks 1
// of 2, 2 of 2 and 1 of 1.
ScoreAlbums plan_score_albums(std::span<const PlannedOutput> plan, std::string_view top) {
  ScoreAlbums planned;
  planned.album_of.assign(plan.size(), no_album);
  planned.tags.resize(plan.size());
  std::map<std::string, std::size_t> by_folder;
  for (std::size_t index = 0; index < plan.size(); ++index) {
    if (plan[index].work != FolderWork::score) continue;
    const std::string folder = folder_of(plan[index].output);
    // The key is the whole folder path, so folders that share only their last name stay apart. A
    // new folder gets the index its album takes in the push below; a known one keeps its own.
    const auto [found, added] = by_folder.emplace(folder, planned.albums.size());
    if (added) planned.albums.push_back({folder.empty() ? std::string(top) : name_of(folder), {}});
    planned.album_of[index] = found->second;
    planned.albums[found->second].tracks.push_back(index);
  }
  for (const Album& album : planned.albums) {
    const auto total = static_cast<std::uint32_t>(album.tracks.size());
    for (std::uint32_t track = 0; track < total; ++track) {
      SoundTags& tags = planned.tags[album.tracks[track]];
      tags.album = album.name;
      tags.track = track + 1;
      tags.track_total = total;
    }
  }
  return planned;
}

// The encoders must all live until the album is measured, so heads are made in a second loop,
// which also lets each encoder go, failed or not.
Loudness finish_album(std::span<PendingOutput* const> tracks) {
  std::vector<const CodecEncoder*> measured;
  for (const PendingOutput* track : tracks) {
    if (track->album_track != nullptr) measured.push_back(track->album_track.get());
  }
  const Loudness album = album_loudness_of(measured);
  for (PendingOutput* track : tracks) {
    if (track->album_track == nullptr) continue;
    const ErrorDetail failed = track->album_track->head(&album, track->head);
    if (failed != ErrorDetail::none) {
      track->result.status = ConversionStatus::EncoderFailed;
      set_detail(track->result, failed);
    }
    track->album_track.reset();
  }
  return album;
}

// A track whose head failed in finish_album no longer counts here.
std::uint32_t measured_songs(std::span<const PendingOutput* const> tracks) {
  std::uint32_t songs = 0;
  for (const PendingOutput* track : tracks) {
    if (track->result.ok() && track->result.measured) ++songs;
  }
  return songs;
}

std::string album_playlist(std::string_view album, std::span<const PendingOutput* const> tracks,
                           std::uint32_t& songs) {
  std::vector<PlaylistEntry> entries;
  for (const PendingOutput* track : tracks) {
    const OutputOutcome outcome = track->report.outcome;
    if (outcome != OutputOutcome::converted && outcome != OutputOutcome::skipped) continue;
    PlaylistEntry entry;
    // The bare name is enough for a playlist in the tracks' own folder.
    entry.path = name_of(track->relative);
    entry.title = track->tags.title;
    entry.artist = track->tags.artist;
    // A skipped song is listed too, but its length stays at the entry's default.
    if (outcome == OutputOutcome::converted) {
      entry.frames = track->result.frames;
      entry.sample_rate = track->result.sample_rate;
    }
    entries.push_back(std::move(entry));
  }
  songs = static_cast<std::uint32_t>(entries.size());
  return m3u_playlist(album, entries);
}

std::string playlist_path(std::string_view folder_relative) {
  return joined_path(folder_relative, playlist_name);
}

void report_playlist(Report& report, std::string_view label, std::uint32_t songs, PutOutcome put,
                     const RunSettings& settings) {
  switch (put) {
    case PutOutcome::written:
      if (!settings.quiet) {
        say(report, Tone::info,
            format_message(messages::playlist_written, {label, songs, plural(songs)}));
      }
      return;
    case PutOutcome::exists: say_exists(report, label); return;
    case PutOutcome::failed:
      say_status_error(report, ConversionStatus::WriteError, label, label);
      return;
  }
}

}  // namespace brelvane
