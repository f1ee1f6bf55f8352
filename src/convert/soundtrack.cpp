/*
 * Builds a track list by joining a WAD's map data, its music lumps and the names inside MIDI
 * files. maps_of gathers one entry per map and sorts them; soundtrack_of walks that list to place
 * songs, appends the songs left over, and only then numbers the tracks and fills in missing
 * titles. Maps and songs are joined by lump name, and a map whose lump is not in the music list
 * adds no track.
 */
#include "convert/soundtrack.hpp"

#include <algorithm>
#include <map>

#include "common/utf8.hpp"
#include "midi/smf_reader.hpp"
#include "wad/map_info.hpp"

namespace brelvane {

namespace {

constexpr std::uint8_t meta_sequence_name = 0x03;

// The data of the last lump called `name`, or nothing.
std::span<const std::uint8_t> last_lump(std::span<const std::uint8_t> wad,
                                        const WadDirectory& directory, std::string_view name) {
  // Searches from the back, so the first match is the last lump of that name. A missing lump
  // reaches the readers as an empty span.
  for (auto entry = directory.entries.rbegin(); entry != directory.entries.rend(); ++entry) {
    if (lump_name(entry->name) == name) return lump_data(wad, *entry);
  }
  return {};
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Every map with its title and music, the lumps read in the order that decides.
std::vector<MapInfo> maps_of(std::span<const std::uint8_t> wad, const WadDirectory& directory) {
  std::vector<MapInfo> maps;
  const auto merge = [&maps](const std::vector<MapInfo>& read) {
    // Fills gaps field by field and never overwrites: if UMAPINFO gives E1M1 only a title and
    // MAPINFO gives it music, the entry ends with both. The order of the merge calls is therefore
    // the priority.
    for (const MapInfo& info : read) {
      auto known = std::find_if(maps.begin(), maps.end(),
                                [&info](const MapInfo& map) { return map.map == info.map; });
      if (known == maps.end()) {
        maps.push_back(info);
        continue;
      }
      if (known->title.empty()) known->title = info.title;
      if (known->music.empty()) known->music = info.music;
    }
  };
  merge(read_umapinfo(last_lump(wad, directory, "UMAPINFO")));
  merge(read_mapinfo(last_lump(wad, directory, "ZMAPINFO")));
  merge(read_mapinfo(last_lump(wad, directory, "MAPINFO")));
  std::vector<MapInfo> games;
  for (char episode = '1'; episode <= '4'; ++episode) {
    for (char map = '1'; map <= '9'; ++map) {
      games.push_back({.map = {'E', episode, 'M', map}, .title = {}, .music = {}});
    }
  }
  for (int map = 1; map <= 32; ++map) {
    games.push_back({.map = {'M', 'A', 'P', static_cast<char>('0' + map / 10),
                             static_cast<char>('0' + map % 10)},
                     .title = {},
                     .music = {}});
  }
  // Merged last and with empty fields, these 36 + 32 names only add maps that no lump named.
  merge(games);
  for (MapInfo& map : maps) {
    // Has to wait until all lumps are merged: a default set earlier would block the music a later
    // lump gives.
    if (map.music.empty()) map.music = default_map_music(map.map);
  }
  std::stable_sort(maps.begin(), maps.end(), [](const MapInfo& a, const MapInfo& b) {
    return map_comes_before(a.map, b.map);
  });
  return maps;
}

}  // namespace

std::string midi_song_name(std::span<const std::uint8_t> song) {
  if (song.size() < 4 || song[0] != 'M' || song[1] != 'T' || song[2] != 'h' || song[3] != 'd') {
    return {};
  }
  const SmfReadResult read = read_smf(song);
  if (read.status != SmfReadStatus::ok || read.file.tracks.empty()) return {};
  // The first sequence name decides even if cleaning leaves it empty; song_title_of then falls
  // back to the name it was given.
  for (const SmfEvent& event : read.file.tracks.front().events) {
    if (event.kind == SmfEventKind::meta && event.data[0] == meta_sequence_name) {
      return clean_text(
          {reinterpret_cast<const char*>(event.payload.data()), event.payload.size()});
    }
  }
  return {};
}

std::string song_title_of(std::span<const std::uint8_t> song, std::string_view name) {
  std::string title = midi_song_name(song);
  return title.empty() ? clean_text(name) : title;
}

Soundtrack soundtrack_of(std::span<const std::uint8_t> wad, const WadDirectory& directory,
                         std::span<const WadMusic> music, std::string_view name) {
  Soundtrack soundtrack;
  soundtrack.album = read_gameinfo_title(last_lump(wad, directory, "GAMEINFO"));
  if (soundtrack.album.empty()) soundtrack.album = clean_text(name);

  // The song a lump name plays: the last of that name.
  std::map<std::string, std::size_t> played_by_name;
  // Later songs overwrite earlier ones: if songs 2 and 5 share a name, it leads to 5, and 2 joins
  // the songs left over. The keys are in capitals and map.music is looked up as it stands, so it
  // has to be in capitals too.
  for (std::size_t i = 0; i < music.size(); ++i) played_by_name[upper(music[i].name)] = i;

  std::vector<bool> placed(music.size(), false);
  for (const MapInfo& map : maps_of(wad, directory)) {
    const auto song = played_by_name.find(map.music);
    // A song already placed keeps the title and map of the first map that plays it and is not
    // listed twice.
    if (song == played_by_name.end() || placed[song->second]) continue;
    placed[song->second] = true;
    soundtrack.tracks.push_back(
        {.song = song->second, .title = map.title, .map = map.map, .track = 0});
  }
  std::vector<std::size_t> rest;
  for (std::size_t i = 0; i < music.size(); ++i) {
    if (!placed[i]) rest.push_back(i);
  }
  std::stable_sort(rest.begin(), rest.end(), [&music](std::size_t a, std::size_t b) {
    return music[a].name < music[b].name;
  });
  for (const std::size_t i : rest) soundtrack.tracks.push_back({.song = i, .title = {}, .map = {}});

  for (std::size_t i = 0; i < soundtrack.tracks.size(); ++i) {
    SoundtrackTrack& track = soundtrack.tracks[i];
    track.track = static_cast<std::uint32_t>(i + 1);
    if (track.title.empty()) {
      // song.index counts in directory.entries, so `music` and `directory` have to come from the
      // same WAD.
      const WadMusic& song = music[track.song];
      track.title = song_title_of(lump_data(wad, directory.entries[song.index]), song.name);
    }
  }
  return soundtrack;
}

}  // namespace brelvane
