// General MIDI renders of a WAD's songs, for bench/gm.sh to time against the fluidsynth program.
//
//   brelvane_gm_bench midi WAD DIR                 writes the MIDI file the conversion makes of
//                                                  each song of WAD into DIR (NAME.mid)
//   brelvane_gm_bench render SF2 WAD DIR JOBS [SONG]
//                                                  loads the SoundFont SF2 once, then renders
//                                                  every song of WAD (or SONG alone) on JOBS
//                                                  threads, a synth each, into DIR (NAME.raw:
//                                                  16-bit stereo frames, as `fluidsynth -F`
//                                                  writes them), the longest songs first
//
// Both read and write their files whole, as the program does.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "gm/gm_renderer.hpp"
#include "gm/soundfont.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

bool read_file(const char* path, Bytes& bytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  bytes.resize(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  return static_cast<bool>(
      in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())));
}

bool write_file(const std::string& path, const char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  return static_cast<bool>(out.write(data, static_cast<std::streamsize>(size)));
}

struct Song {
  std::string name;
  Bytes midi;
  std::uint32_t length = 0;  // MUS ticks, to start the longest first
};

std::vector<Song> songs_of(const Bytes& wad, const char* only) {
  std::vector<Song> songs;
  for (const brelvane::WadMusic& lump : brelvane::list_wad_music(wad).music) {
    if (only != nullptr && lump.name != only) continue;
    brelvane::ConversionResult midi = brelvane::convert_wad_music(wad, lump);
    if (!midi.ok()) continue;
    songs.push_back({lump.file_stem, std::move(midi.bytes), midi.elapsed_ticks});
  }
  return songs;
}

// Renders one song into DIR/NAME.raw, a block at a time.
bool render(const Song& song, const std::shared_ptr<const brelvane::SoundFont>& soundfont,
            const std::string& dir) {
  brelvane::ConversionResult result;
  brelvane::GmRendererPointer renderer =
      brelvane::start_gm_renderer(song.midi, soundfont, {}, result);
  if (renderer == nullptr) return false;
  std::ofstream out(dir + "/" + song.name + ".raw", std::ios::binary);
  std::vector<std::int16_t> block(2 * 4096);
  while (const std::size_t frames = brelvane::read_gm_frames(*renderer, block)) {
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(4 * frames));
  }
  return static_cast<bool>(out);
}

int usage() {
  std::fprintf(stderr,
               "usage: brelvane_gm_bench midi WAD DIR\n"
               "       brelvane_gm_bench render SF2 WAD DIR JOBS [SONG]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string command = argv[1];
  Bytes wad;
  if (command == "midi" && argc == 4) {
    if (!read_file(argv[2], wad)) return usage();
    for (const Song& song : songs_of(wad, nullptr)) {
      const std::string path = std::string(argv[3]) + "/" + song.name + ".mid";
      if (!write_file(path, reinterpret_cast<const char*>(song.midi.data()), song.midi.size())) {
        return 1;
      }
    }
    return 0;
  }
  if (command != "render" || argc < 6) return usage();
  Bytes sf2;
  if (!read_file(argv[2], sf2) || !read_file(argv[3], wad)) return usage();
  const std::string dir = argv[4];
  const int jobs = std::max(1, std::atoi(argv[5]));
  const brelvane::SoundFontLoad load = brelvane::load_soundfont(sf2);
  if (!load.ok()) {
    std::fprintf(stderr, "%s: %s\n", argv[2], brelvane::status_message(load.status));
    return 1;
  }
  sf2 = Bytes();  // the SoundFont needs them no more
  std::vector<Song> songs = songs_of(wad, argc > 6 ? argv[6] : nullptr);
  std::sort(songs.begin(), songs.end(),
            [](const Song& a, const Song& b) { return a.length > b.length; });
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (std::size_t i; (i = next++) < songs.size();) {
      if (!render(songs[i], load.soundfont, dir)) failed = true;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 1; t < jobs; ++t) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  return failed ? 1 : 0;
}
