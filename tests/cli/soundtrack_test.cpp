// Soundtracks through the binary: a WAD's songs rendered as an album (titles from UMAPINFO and
// MAPINFO, the album from GAMEINFO, track numbers in map order, ReplayGain over the album,
// PLAYLIST.m3u), FLAC, Opus and VGZ files, one song's tags given by hand, standard output, the
// options refused where they do not apply, and what a failing encoder, a full disk or a signal
// leaves: nothing new, the old files as they were.  The files are read back by Debian's tools
// (tests/tools/check_codecs.py, check_wav.py).  The program linked statically hands these outputs
// to its twin, and alone says that it cannot make them.
// Tests: run/album.cpp, cli/twin.cpp, render/no_codecs.cpp.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_tags.hpp"
#include "audio/codec_files.hpp"
#include "brelvane/brelvane.hpp"
#include "support/audio_readers.hpp"
#include "support/genmidi_builder.hpp"
#include "support/mus_builder.hpp"
#include "support/sound_tags.hpp"
#include "support/test_files.hpp"
#include "support/vgm_reader.hpp"
#include "support/wad_builder.hpp"

namespace brelvane::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// A score of `seconds` seconds (140 ticks each), its notes on `base` and up: rendered with its
// two seconds of tail, a file of exactly `seconds` + 2 seconds.
Bytes score(int seconds, int base) {
  MusBuilder song;
  song.primary_channels = 2;
  for (int i = 0; i < 2 * seconds; ++i) {
    song.play(0, base + i % 7, 100 + i % 20).play(1, base + 12 + i % 5, 90).delay(50);
    song.release(0, base + i % 7).release(1, base + 12 + i % 5).delay(20);
  }
  return song.end().build();
}

// A WAD whose maps name its songs: UMAPINFO gives MAP01's level name and E1M1's music, MAPINFO
// MAP02's name and a map of its own with its music, GAMEINFO the album; one song no map plays.
struct Album {
  Bytes wad;
  // In track order: the lump, its title, its score.
  struct Song {
    std::string lump;
    std::string title;
    Bytes score;
    int seconds;
  };
  std::vector<Song> songs;
};

Album mod_album() {
  Album album;
  album.songs = {{"D_OTHER", "Hangar", score(3, 40), 3},
                 {"D_RUNNIN", "Entryway", score(4, 50), 4},
                 {"D_STALKS", "Underhalls", score(2, 60), 2},
                 {"D_ALPHA", "Secret", score(1, 45), 1},
                 {"D_ZEBRA", "D_ZEBRA", score(2, 55), 2}};
  WadBuilder wad;
  wad.lump("GENMIDI", GenmidiBuilder{}.build())
      .lump("D_ZEBRA", album.songs[4].score)
      .lump("D_STALKS", album.songs[2].score)
      .lump("UMAPINFO", bytes_of("MAP MAP01 { levelname = \"Entryway\" }\n"
                                 "MAP E1M1 { levelname = \"Hangar\" music = \"D_OTHER\" }\n"))
      .lump("MAPINFO", bytes_of("map MAP01 \"Not this one: UMAPINFO names it\"\n"
                                "map MAP02 \"Underhalls\"\n"
                                "map SECRET \"Secret\" { music = \"D_ALPHA\" }\n"))
      .lump("D_OTHER", album.songs[0].score)
      .lump("D_RUNNIN", album.songs[1].score)
      .lump("D_ALPHA", album.songs[3].score)
      .lump("GAMEINFO", bytes_of("STARTUPTITLE = \"The Mod\"\n"));
  album.wad = wad.build();
  return album;
}

ConversionOptions at(std::uint32_t rate) {
  ConversionOptions options;
  options.sample_rate = rate;
  return options;
}

std::vector<std::int16_t> wav_samples(const Bytes& song, const Bytes& bank, std::uint32_t rate) {
  return samples_of(render_song(song, bank, at(rate)).bytes);
}

std::string text_of(const fs::path& path) {
  const Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// The value of a comment in a FLAC or Opus file's bytes ("" when it has none).
std::string comment(const Bytes& file, const std::string& key) {
  const std::string text(file.begin(), file.end());
  const std::size_t at = text.find(key + "=");
  if (at == std::string::npos || at < 4) return "";
  const std::uint32_t length = le32(file, at - 4);
  return text.substr(at + key.size() + 1, length - key.size() - 1);
}

// The output gain of an Ogg Opus file's identification header (its first page: 27 bytes and one
// segment, then "OpusHead", ...).
int output_gain(const Bytes& opus) {
  return static_cast<std::int16_t>(opus.at(28 + 16) | opus.at(28 + 17) << 8);
}

// Files whose names begin with a dot: temporaries left behind.
bool has_temporaries(const fs::path& folder) {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().front() == '.') return true;
  }
  return false;
}

class SoundtrackRun : public ::testing::Test {
 protected:
  TempDir dir;
  Album album = mod_album();
  std::string wad = (dir / "mod.wad").string();
  fs::path out = dir / "mod";
  std::string lump = (dir / "bank.lmp").string();

  void SetUp() override {
    write_file(wad, album.wad);
    write_file(lump, GenmidiBuilder{}.build());
  }
};

TEST_F(SoundtrackRun, AWadsSongsAreAnAlbumInMapOrderWithItsGainAndItsPlaylist) {
  const RunResult run = run_brelvane({wad, out.string(), "-flac"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"bank.lmp", "mod", "mod.wad"}));
  std::vector<std::string> files;
  for (const Album::Song& song : album.songs) files.push_back(song.lump + ".flac");
  std::sort(files.begin(), files.end());
  files.push_back("PLAYLIST.m3u");
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    found.push_back(entry.path().filename().string());
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, files);
  // The playlist: the album, then each song's length in seconds and title, in track order.
  std::string playlist = "#EXTM3U\n#PLAYLIST:The Mod\n";
  for (const Album::Song& song : album.songs) {
    playlist += "#EXTINF:" + std::to_string(song.seconds + 2) + "," + song.title + "\n" +
                song.lump + ".flac\n";
  }
  EXPECT_EQ(text_of(out / "PLAYLIST.m3u"), playlist);
  // The report: each song, then the album's loudness and the playlist.
  EXPECT_NE(run.out.find("Album loudness of The Mod : "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" LUFS over 5 songs, peak "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find((out / "PLAYLIST.m3u").string() +
                         " written : 5 songs in track order.\n5 rendered, 0 skipped, 0 failed.\n"),
            std::string::npos)
      << run.out;
  // Each file: its samples the WAV render's, tagged as the album's track; one album gain.
  std::string album_gain;
  for (std::size_t track = 0; track < album.songs.size(); ++track) {
    const Album::Song& song = album.songs[track];
    SCOPED_TRACE(song.lump);
    const Bytes flac = read_file(out / (song.lump + ".flac"));
    if (album_gain.empty()) album_gain = comment(flac, "REPLAYGAIN_ALBUM_GAIN");
    EXPECT_EQ(comment(flac, "REPLAYGAIN_ALBUM_GAIN"), album_gain);
    EXPECT_NE(comment(flac, "REPLAYGAIN_TRACK_GAIN"), "");
    keep_codec_file("album_" + song.lump, "flac", flac, wav_samples(song.score, album.wad, 44100),
                    "\"rate\": 44100, \"album\": \"mod\", \"loudgain\": true, \"tags\": {"
                    "\"TITLE\": \"" +
                        song.title +
                        "\", \"ALBUM\": \"The Mod\", "
                        "\"TRACKNUMBER\": \"" +
                        std::to_string(track + 1) +
                        "\", "
                        "\"TRACKTOTAL\": \"5\", \"ENCODER\": \"" +
                        encoder_text() + "\"}");
  }
  EXPECT_NE(album_gain, "");
}

// Opus files of an album: every header's output gain is the album's (-23 LUFS), each track's
// R128 gain what is left of its own; the tools read them back.
TEST_F(SoundtrackRun, AnAlbumsOpusFilesShareTheAlbumsOutputGain) {
  const RunResult run = run_brelvane({wad, out.string(), "-opus", "-nodisp", "-j", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const int gain = output_gain(read_file(out / "D_OTHER.opus"));
  EXPECT_NE(gain, 0);
  for (const Album::Song& song : album.songs) {
    SCOPED_TRACE(song.lump);
    const Bytes opus = read_file(out / (song.lump + ".opus"));
    EXPECT_EQ(output_gain(opus), gain);
    EXPECT_EQ(comment(opus, "R128_ALBUM_GAIN"), "0");
    EXPECT_NE(comment(opus, "R128_TRACK_GAIN"), "");
    keep_codec_file("album_opus_" + song.lump, "opus", opus,
                    wav_samples(song.score, album.wad, 48000),
                    "\"rate\": 48000, \"output_gain\": " + std::to_string(gain) +
                        ", \"tags\": {\"TITLE\": \"" + song.title + "\", \"ALBUM\": \"The Mod\"}");
  }
  EXPECT_NE(text_of(out / "PLAYLIST.m3u").find("\nD_OTHER.opus\n"), std::string::npos);
}

// A folder's scores are the album of their folder, and a WAD of the folder its own; VGZ files
// are the VGM files gzipped, and the playlists list them.
TEST_F(SoundtrackRun, AFoldersScoresAreTheAlbumOfTheirFolderAndVgzIsTheVgmGzipped) {
  const fs::path music = dir / "music";
  fs::create_directories(music / "level");
  write_file(music / "level" / "b.mus", score(2, 50));
  write_file(music / "level" / "a.mus", score(1, 60));
  write_file(music / "mod.wad", album.wad);
  const fs::path vgz = dir / "vgz";
  const fs::path vgm = dir / "vgm";
  ASSERT_EQ(
      run_brelvane({music.string(), vgz.string(), "-vgz", "-bank", lump, "-nodisp"}).exit_code, 0);
  ASSERT_EQ(
      run_brelvane({music.string(), vgm.string(), "-vgm", "-bank", lump, "-nodisp"}).exit_code, 0);
  for (const std::string name : {"level/a", "level/b", "mod/D_ALPHA", "mod/D_ZEBRA"}) {
    write_file(codec_folder() / ("folder_" + fs::path(name).filename().string() + ".vgz"),
               read_file(vgz / (name + ".vgz")));
    write_file(codec_folder() / ("folder_" + fs::path(name).filename().string() + ".vgm"),
               read_file(vgm / (name + ".vgm")));
  }
  EXPECT_EQ(text_of(vgz / "level" / "PLAYLIST.m3u"),
            "#EXTM3U\n#PLAYLIST:level\n#EXTINF:3,a\na.vgz\n#EXTINF:4,b\nb.vgz\n");
  EXPECT_NE(text_of(vgz / "mod" / "PLAYLIST.m3u")
                .find("#PLAYLIST:The Mod\n#EXTINF:5,Hangar\n"
                      "D_OTHER.vgz\n"),
            std::string::npos);
  // The VGM files' tags: the title, and the album as the game's name.
  const ParsedVgm parsed = parse(read_file(vgm / "level" / "b.vgm"));
  ASSERT_GE(parsed.tags.size(), 3u);
  EXPECT_EQ(parsed.tags[0], u"b");
  EXPECT_EQ(parsed.tags[2], u"level");
}

// One song's tags given by hand go into every format that holds them.
TEST_F(SoundtrackRun, OneSongsTagsGivenByHand) {
  const std::string mus = (dir / "song.mus").string();
  write_file(mus, score(2, 50));
  const std::vector<std::string> tags = {
      "-title", "Theme \xc3\xa9t\xc3\xa9", "-album", "Demo", "-artist", "Someone"};
  for (const char* name : {"song.flac", "song.wav", "song.vgm"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> args = {mus, (dir / name).string(), "-bank", lump, "-nodisp"};
    args.insert(args.end(), tags.begin(), tags.end());
    const RunResult run = run_brelvane(args);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  }
  SoundTags expected;
  expected.title = "Theme \xc3\xa9t\xc3\xa9";
  expected.album = "Demo";
  expected.artist = "Someone";
  const Bytes bank = read_file(lump);
  // The same files as the library's tagged renders.
  EXPECT_EQ(read_file(dir / "song.wav"),
            render_song(score(2, 50), bank, {}, AudioFormat::wav, expected).bytes);
  EXPECT_EQ(read_file(dir / "song.vgm"),
            render_song(score(2, 50), bank, {}, AudioFormat::vgm, expected).bytes);
  const Bytes flac = read_file(dir / "song.flac");
  EXPECT_EQ(comment(flac, "TITLE"), expected.title);
  const std::vector<std::int16_t> samples = wav_samples(score(2, 50), bank, 44100);
  keep_codec_file("by_hand", "flac", flac, samples,
                  "\"rate\": 44100, \"loudgain\": true, \"tags\": {\"TITLE\": \"Theme "
                  "\\u00e9t\\u00e9\", \"ALBUM\": \"Demo\", \"ARTIST\": \"Someone\"}");
  keep_codec_file("by_hand_wav", "wav", read_file(dir / "song.wav"), samples,
                  "\"rate\": 44100, \"info\": {\"INAM\": \"Theme \\u00e9t\\u00e9\", \"IART\": "
                  "\"Someone\", \"IPRD\": \"Demo\", \"ISFT\": \"" +
                      encoder_text() + "\"}");
  const ParsedVgm parsed = parse(read_file(dir / "song.vgm"));
  ASSERT_GE(parsed.tags.size(), 7u);
  EXPECT_EQ(parsed.tags[0], u"Theme \u00e9t\u00e9");
  EXPECT_EQ(parsed.tags[2], u"Demo");
  EXPECT_EQ(parsed.tags[6], u"Someone");
}

// To a pipe a FLAC file cannot take its head at the end: no seek table, no checksum, no
// loudness, the length announced from the start; flac reads it.
TEST_F(SoundtrackRun, AFlacFileToAPipeIsWholeWithoutWhatItsEndWouldTell) {
  const std::string mus = (dir / "song.mus").string();
  write_file(mus, score(2, 50));
  const RunResult run =
      run_brelvane({mus, "-", "-flac", "-bank", lump}, {.standard_output = StandardOutput::pipe});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Bytes flac(run.out.begin(), run.out.end());
  EXPECT_EQ(comment(flac, "TITLE"), "song");
  EXPECT_EQ(comment(flac, "REPLAYGAIN_TRACK_GAIN"), "");
  EXPECT_NE(run.err.find("(standard output) written : " + std::to_string(flac.size()) + " bytes"),
            std::string::npos)
      << run.err;
  keep_codec_file("piped_render", "flac", flac, wav_samples(score(2, 50), read_file(lump), 44100),
                  "\"rate\": 44100, \"tags\": {\"TITLE\": \"song\"}");
}

TEST_F(SoundtrackRun, OptionsAreRefusedWhereTheyDoNotApplyAndOutOfRangeWithTheRange) {
  const std::string mus = (dir / "song.mus").string();
  write_file(mus, score(1, 50));
  const std::string flac = (dir / "song.flac").string();
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{mus, (dir / "song.mid").string(), "-loops", "2"},
       "ERROR : Option -loops applies to sound outputs only (WAV, FLAC, Opus, VGM, VGZ)."},
      {{mus, (dir / "song.mid").string(), "-fade", "3"},
       "ERROR : Option -fade applies to WAV, FLAC and Opus outputs only (a VGM player fades as "
       "it loops)."},
      {{mus, (dir / "song.vgm").string(), "-fade", "3"},
       "ERROR : Option -fade applies to WAV, FLAC and Opus outputs only (a VGM player fades as "
       "it loops)."},
      {{mus, flac, "-bitrate", "128"}, "ERROR : Option -bitrate applies to Opus outputs only."},
      {{mus, (dir / "song.wav").string(), "-noreplaygain"},
       "ERROR : Option -noreplaygain applies to FLAC and Opus outputs only, which hold the "
       "loudness."},
      {{mus, (dir / "song.opus").string(), "-samplerate", "44100"},
       "ERROR : Option -samplerate applies to WAV and FLAC outputs only (an Opus file is 48000 "
       "Hz)."},
      {{wad, out.string(), "-flac", "-title", "X"},
       "ERROR : Option -title applies to one song rendered into a sound file; the songs of a WAD "
       "or a folder take their tags from it."},
      {{mus, (dir / "song.mid").string(), "-album", "X"},
       "ERROR : Option -album applies to one song rendered into a sound file; the songs of a WAD "
       "or a folder take their tags from it."},
      {{mus, flac, "-flac"},
       "ERROR : Option -flac applies to a WAD or a folder; for one file, the output's name "
       "(.wav, .flac, .opus, .vgm, .vgz) says what it is."},
      {{mus, flac, "-loops", "0"}, "ERROR : Loops must be between 1 and 100."},
      {{mus, flac, "-loops", "101"}, "ERROR : Loops must be between 1 and 100."},
      {{mus, flac, "-fade", "600.001"}, "ERROR : Fade must be between 0 and 600 seconds."},
      {{mus, flac, "-fade", "2.5.1"},
       "ERROR : Option -fade takes a number (such as 2.5), not \"2.5.1\"."},
      {{mus, (dir / "song.opus").string(), "-bitrate", "5"},
       "ERROR : Bit rate must be between 6 and 510 kbit/s."},
      {{mus, (dir / "song.opus").string(), "-bitrate", "511"},
       "ERROR : Bit rate must be between 6 and 510 kbit/s."},
      {{mus, flac, "-loop", "-loops", "2"},
       "ERROR : Option -loop cannot be given with -loops or -fade: -loop ends a render where the "
       "score ends, -loops and -fade after the passes and their fade."},
      {{wad, out.string(), "-flac", "-opus"},
       "ERROR : Options -flac and -opus cannot both be given."},
      {{mus, flac, "-replaygain", "-noreplaygain"},
       "ERROR : Options -replaygain and -noreplaygain cannot both be given."},
      {{wad, (dir / "mod.flac").string()},
       "ERROR : The songs of a WAD go into a folder, not into one sound file: give a folder and "
       "-wav (or -vgm)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> args = c.args;
    args.push_back("-nodisp");
    const RunResult run = run_brelvane(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.out.ends_with(c.line + "\n")) << run.out;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"bank.lmp", "mod.wad", "song.mus"}));
  }
  // In range and where they apply, they are taken.
  EXPECT_EQ(run_brelvane({mus, flac, "-loops", "1", "-fade", "0.25", "-replaygain", "-title", "T",
                          "-bank", lump, "-nodisp"})
                .exit_code,
            0);
}

// A library that fails on its way through a song: a named error, exit 1, the old file as it
// was and nothing new beside it; in a WAD, the songs it failed on, the others written.
TEST_F(SoundtrackRun, AFailingEncoderLeavesTheOldFileAndNothingNew) {
  const std::string mus = (dir / "song.mus").string();
  write_file(mus, score(4, 50));
  const Bytes old = {'o', 'l', 'd'};
  struct Case {
    const char* library;
    const char* output;
    const char* detail;
  };
  for (const Case& c : {Case{"flac", "song.flac", "the FLAC encoder (libFLAC) failed"},
                        Case{"opus", "song.opus", "the Opus encoder (libopusenc) failed"},
                        Case{"gzip", "song.vgz", "gzip (zlib) failed"}}) {
    SCOPED_TRACE(c.library);
    const fs::path output = dir / c.output;
    write_file(output, old);
    const RunResult run = run_brelvane(
        {mus, output.string(), "-bank", lump, "-nodisp"},
        {.environment = {"LD_PRELOAD=" BRELVANE_FAULT_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
                         std::string("BRELVANE_SHIM_FAIL_ENCODER=") + c.library,
                         "BRELVANE_SHIM_FAIL_ENCODER_AFTER=2"},
         .program = BRELVANE_DYNAMIC_BINARY});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "ERROR : " + mus + " cannot be encoded: " + c.detail + ".\n");
    EXPECT_EQ(read_file(output), old);
    EXPECT_FALSE(has_temporaries(dir.path));
    fs::remove(output);
  }
  // In a WAD's album, the songs it fails on fail; the others are written with the album's gain
  // over them.
  const RunResult run = run_brelvane(
      {wad, out.string(), "-flac", "-j", "1"},
      {.environment = {"LD_PRELOAD=" BRELVANE_FAULT_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
                       "BRELVANE_SHIM_FAIL_ENCODER=flac", "BRELVANE_SHIM_FAIL_ENCODER_AFTER=40"},
       .program = BRELVANE_DYNAMIC_BINARY});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("cannot be encoded: the FLAC encoder (libFLAC) failed.\n"),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(has_temporaries(out));
  int written = 0;
  for (const Album::Song& song : album.songs) {
    if (fs::exists(out / (song.lump + ".flac"))) ++written;
  }
  EXPECT_GT(written, 0);
  EXPECT_LT(written, 5);
  EXPECT_NE(run.out.find(std::to_string(written) + " rendered, 0 skipped, " +
                         std::to_string(5 - written) + " failed.\n"),
            std::string::npos)
      << run.out;
}

// A disk that fills up while an album's songs wait for its gain: the songs that could not be
// written fail, the old files stay, nothing half-written is left.
TEST_F(SoundtrackRun, AFullDiskLeavesTheOldFilesAndNoHalfWrittenOne) {
  // A limit between the sizes of the smallest song's file and the largest's (D_RUNNIN's).
  const fs::path free = dir / "free";
  ASSERT_EQ(run_brelvane({wad, free.string(), "-flac", "-nodisp"}).exit_code, 0);
  const auto smallest = fs::file_size(free / "D_ALPHA.flac");
  const auto largest = fs::file_size(free / "D_RUNNIN.flac");
  ASSERT_LT(smallest, largest);
  fs::create_directories(out);
  const Bytes old = {'o', 'l', 'd'};
  write_file(out / "D_RUNNIN.flac", old);
  const RunResult run = run_brelvane({wad, out.string(), "-flac", "-nodisp"},
                                     {.file_size = static_cast<long>((smallest + largest) / 2)});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("ERROR : Can't write " + (out / "D_RUNNIN.flac").string() + " (?).\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(read_file(out / "D_RUNNIN.flac"), old);
  EXPECT_FALSE(has_temporaries(out));
  // The songs that fit are whole, with the album's gain (over the songs rendered whole).
  const Bytes alpha = read_file(out / "D_ALPHA.flac");
  EXPECT_NE(comment(alpha, "REPLAYGAIN_ALBUM_GAIN"), "");
  keep_codec_file("full_disk_alpha", "flac", alpha,
                  wav_samples(album.songs[3].score, album.wad, 44100), "\"rate\": 44100");
}

// A signal while an album's songs wait, unnamed, for its gain: none of them is named, the old
// files stay.
TEST_F(SoundtrackRun, ASignalWhileAnAlbumWaitsLeavesNothingNew) {
  WadBuilder long_songs;
  long_songs.lump("GENMIDI", GenmidiBuilder{}.build());
  for (const char* name : {"D_ONE", "D_TWO", "D_THREE", "D_FOUR"}) {
    long_songs.lump(name, score(120, 50));
  }
  write_file(wad, long_songs.build());
  fs::create_directories(out);
  const Bytes old = {'o', 'l', 'd'};
  write_file(out / "D_ONE.flac", old);
  StartedRun run = start_brelvane({wad, out.string(), "-flac", "-j", "1", "-nodisp"});
  // Until two of its songs wait, unnamed: their files open, without a name; however slowly the
  // build renders (a sanitizer's), for as long as the program runs (its ended process holds no
  // files).
  int waiting = 0;
  for (bool running = true; waiting < 2 && running;) {
    waiting = 0;
    running = false;
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator("/proc/" + std::to_string(run.pid) + "/fd", error)) {
      running = true;
      const std::string target = fs::read_symlink(entry.path(), error).string();
      if (!error && target.starts_with(out.string() + "/") && target.ends_with(" (deleted)")) {
        ++waiting;
      }
    }
    if (waiting < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(waiting, 2) << "no song waited for its album";
  ::kill(run.pid, SIGTERM);
  const int status = wait_for(run);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"D_ONE.flac"});
  EXPECT_EQ(read_file(out / "D_ONE.flac"), old);
}

// With -noow a song that is there is kept, and listed; the album's gain is over the others.
TEST_F(SoundtrackRun, NoOverwriteKeepsASongAndTheAlbumGoesOn) {
  fs::create_directories(out);
  const Bytes old = {'o', 'l', 'd'};
  write_file(out / "D_STALKS.flac", old);
  const RunResult run = run_brelvane({wad, out.string(), "-flac", "-noow"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(read_file(out / "D_STALKS.flac"), old);
  EXPECT_NE(run.out.find(" LUFS over 4 songs, "), std::string::npos) << run.out;
  EXPECT_NE(text_of(out / "PLAYLIST.m3u").find("#EXTINF:-1,Underhalls\nD_STALKS.flac\n"),
            std::string::npos);
  // Again: every file is there, the playlist too.
  const RunResult again = run_brelvane({wad, out.string(), "-flac", "-noow", "-nodisp"});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_NE(again.out.find("PLAYLIST.m3u exists, not removed."), std::string::npos) << again.out;
}

// The program linked statically carries no codec: it hands a FLAC, Opus or VGZ output to its
// twin beside it (brelvane-full), whose file is the one a program with the codecs makes; alone,
// it still makes what needs no codec, and says what it cannot make.
TEST_F(SoundtrackRun, TheStaticProgramHandsWhatNeedsTheCodecsToItsTwin) {
#if BRELVANE_PROGRAM_HAS_TWIN
  const std::string mus = (dir / "song.mus").string();
  write_file(mus, score(2, 50));
  const RunResult handed = run_brelvane({mus, (dir / "song.flac").string(), "-bank", lump});
  ASSERT_EQ(handed.exit_code, 0) << handed.out << handed.err;
  const RunResult dynamic = run_brelvane({mus, (dir / "dynamic.flac").string(), "-bank", lump},
                                         {.program = BRELVANE_DYNAMIC_BINARY});
  ASSERT_EQ(dynamic.exit_code, 0);
  EXPECT_EQ(read_file(dir / "song.flac"), read_file(dir / "dynamic.flac"));
  // The same report, said once (the twin runs in the program's place, before it says anything).
  EXPECT_EQ(handed.out.find(expected_banner()), 0u);
  EXPECT_EQ(handed.out.find(expected_banner(), 1), std::string::npos);
  EXPECT_EQ(handed.out.substr(handed.out.find("Rendered")),
            dynamic.out.substr(dynamic.out.find("Rendered"))
                .replace(dynamic.out.substr(dynamic.out.find("Rendered")).find("dynamic.flac"), 12,
                         "song.flac"));

  const fs::path alone = dir / "alone";
  fs::create_directories(alone);
  fs::copy_file(BRELVANE_BINARY, alone / "brelvane");
  const std::string flac = (dir / "lone.flac").string();
  const RunResult without = run_brelvane({mus, flac, "-bank", lump, "-nodisp"},
                                         {.program = (alone / "brelvane").c_str()});
  EXPECT_EQ(without.exit_code, 1);
  EXPECT_EQ(without.out, "ERROR : " + flac +
                             " needs the FLAC, Opus and gzip encoders, which this build does "
                             "not have.\n");
  EXPECT_FALSE(fs::exists(flac));
  const RunResult wav = run_brelvane({mus, (dir / "lone.wav").string(), "-bank", lump, "-nodisp"},
                                     {.program = (alone / "brelvane").c_str()});
  EXPECT_EQ(wav.exit_code, 0);
#else
  GTEST_SKIP() << "the program carries the codecs itself: it has no twin";
#endif
}

}  // namespace
}  // namespace brelvane::test
