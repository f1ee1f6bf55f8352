// Memory that runs out, as a small machine or a limit (`prlimit --as`, `ulimit -v`) makes it
// run out: under address-space limits from 8 MB up, every run either does what it is asked or
// ends with "ERROR : Not enough memory." and status 1, the old output as it was and nothing new
// beside it; never an abort.  And the memory of a render does not grow with the song: an hour
// of music and a WAD's long songs on four threads render within 64 MB.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "support/genmidi_builder.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"
#include "support/test_files.hpp"
#include "support/vgm_reader.hpp"
#include "support/wad_builder.hpp"

namespace brelvane::test {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitizer_shadow = true;  // maps terabytes of shadow memory: no room for a limit
#else
constexpr bool sanitizer_shadow = false;
#endif

const Bytes old_output = {'o', 'l', 'd', '\n'};

// What the program maps before it runs at all: nothing for the program linked statically, the
// shipped one; for one linked with shared libraries (a clang build, which carries the codecs and
// libfluidsynth with their 60-odd libraries), the least address space in which the loader maps
// them and `--version` runs, in steps of 4 MB.  The limits below are what a run may add to it.
long loader_floor() {
#if BRELVANE_TOOL_STATIC
  return 0;
#else
  static const long floor = [] {
    for (long megabytes = 4; megabytes <= 512; megabytes += 4) {
      if (run_brelvane({"--version"}, {.address_space = megabytes << 20}).exit_code == 0) {
        return megabytes << 20;
      }
    }
    return 0l;
  }();
  return floor;
#endif
}

// A limit of `megabytes` on what a run maps beyond what the program needs to start.
long limit_of(long megabytes) {
  return (megabytes << 20) + loader_floor();
}

// A song of `seconds` of music: a chord held, a new one every ten seconds.
Bytes long_song(std::uint32_t seconds) {
  MusBuilder song;
  song.primary_channels = 2;
  for (std::uint32_t at = 0; at < seconds; at += 10) {
    const int note = 48 + static_cast<int>(at / 10 % 12);
    song.play(0, note, 100)
        .play(1, note + 7, 90)
        .delay(std::min<std::uint32_t>(10, seconds - at) * 140);
    song.release(0, note).release(1, note + 7);
  }
  return song.end().build();
}

// 16 MB of two-byte note events: a track of 24 MB with -size 4194303.
Bytes huge_score() {
  Bytes mus = MusBuilder{}.build();
  mus.reserve(mus.size() + (16 << 20) + 1);
  for (int i = 0; i < (8 << 20); ++i) mus.insert(mus.end(), {0x10, 60});
  mus.push_back(0x60);
  return mus;
}

class MemoryLimits : public ::testing::Test {
 protected:
  TempDir dir;
  std::string bank = (dir / "bank.lmp").string();

  void SetUp() override {
    if (sanitizer_shadow) GTEST_SKIP() << "memory limits do not work under the sanitizers";
    write_file(bank, GenmidiBuilder{}.build());
  }
};

TEST_F(MemoryLimits, UnderEveryLimitARunDoesItsWorkOrSaysNotEnoughMemory) {
  write_file(dir / "huge.mus", huge_score());
  write_file(dir / "song.mus", long_song(60));
  write_file(dir / "tune.mid", small_midi(64));
  WadBuilder wad;
  wad.lump("D_ONE", long_song(40)).lump("GENMIDI", GenmidiBuilder{}.build());
  wad.lump("D_TWO", small_midi(62)).lump("D_THREE", long_song(50));
  write_file(dir / "game.wad", wad.build());
  const std::string d = dir.path.string() + "/";
  struct Case {
    std::vector<std::string> args;
    std::string output;  // the file (or folder) the run makes
  };
  const Case cases[] = {
      {{d + "huge.mus", d + "out.mid", "-size", "4194303"}, "out.mid"},
      {{d + "song.mus", d + "out.wav", "-bank", bank}, "out.wav"},
      {{d + "song.mus", d + "out.vgm", "-bank", bank, "-loop"}, "out.vgm"},
      {{d + "tune.mid", d + "out.mus"}, "out.mus"},
      {{d + "game.wad", d + "music", "-wav", "-j", "4"}, "music"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.output);
    const fs::path made = dir / c.output;
    bool succeeded = false;
    for (long megabytes = 8; megabytes <= 64; megabytes += 4) {
      SCOPED_TRACE(std::to_string(megabytes) + " MB");
      fs::remove_all(made);
      const bool folder = c.output == "music";
      if (!folder) write_file(made, old_output);
      std::vector<std::string> args = c.args;
      args.push_back("-nodisp");
      const RunResult run = run_brelvane(args, {.address_space = limit_of(megabytes)});
      const std::vector<std::string> names = dir.names();
      for (const std::string& name : names) EXPECT_NE(name.front(), '.') << name;
      if (run.exit_code == 0) {
        EXPECT_EQ(run.out, "");
        succeeded = true;
        continue;
      }
      ASSERT_EQ(run.exit_code, 1) << run.out << run.err;
      EXPECT_TRUE(run.out.ends_with("ERROR : Not enough memory.\n")) << run.out;
      if (!folder) {
        EXPECT_EQ(read_file(made), old_output);
      }
      if (folder && fs::exists(made)) {
        // The songs written before memory ran out are whole; nothing half-written is there.
        for (const fs::directory_entry& entry : fs::directory_iterator(made)) {
          EXPECT_NE(entry.path().filename().string().front(), '.');
        }
      }
    }
    EXPECT_TRUE(succeeded) << "no limit up to 64 MB was enough";
    if (c.output != "out.wav") fs::remove_all(made);  // (not 23 MB of MIDI for the reader)
  }
  // What it wrote is what it writes without a limit.
  ASSERT_EQ(run_brelvane({d + "song.mus", d + "free.wav", "-bank", bank, "-nodisp"}).exit_code, 0);
  EXPECT_EQ(read_file(dir / "out.wav"), read_file(dir / "free.wav"));
}

// The sizes a WAV file of `frames` frames gives in its header (its RIFF size, and its data
// chunk's after the chunks before it) are those of the file.
void expect_wav_of(const fs::path& wav, std::uint64_t frames) {
  Bytes header(4096);
  std::FILE* file = std::fopen(wav.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  header.resize(std::fread(header.data(), 1, header.size(), file));
  std::fclose(file);
  ASSERT_GE(header.size(), 44u);
  const std::uint64_t size = fs::file_size(wav);
  EXPECT_EQ(le32(header, 4), size - 8);
  std::size_t at = 12;
  while (at + 8 <= header.size() &&
         std::string(header.begin() + static_cast<long>(at),
                     header.begin() + static_cast<long>(at) + 4) != "data") {
    at += 8 + le32(header, at + 4);
  }
  ASSERT_LE(at + 8, header.size());
  EXPECT_EQ(le32(header, at + 4), 4 * frames);
  EXPECT_EQ(size, at + 8 + 4 * frames);
}

// A render streams to its file: its memory does not grow with the song, where a whole WAV of an
// hour would take 635 MB.
TEST_F(MemoryLimits, AnHourOfMusicRendersWithinSixtyFourMegabytes) {
  const std::string song = (dir / "hour.mus").string();
  write_file(song, long_song(3600));
  const fs::path wav = dir / "hour.wav";
  const RunResult run =
      run_brelvane({song, wav.string(), "-bank", bank, "-nodisp"}, {.address_space = limit_of(64)});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  // An hour and the two seconds of the tail, at 44,100 Hz: the header gives them all.
  const std::uint64_t frames = (3600 + 2) * std::uint64_t{44100};
  expect_wav_of(wav, frames);
  fs::remove(wav);

  // Four songs of ten minutes, each a WAV of 106 MB, on four threads.
  WadBuilder wad;
  for (const char* name : {"D_ONE", "D_TWO", "D_THREE", "D_FOUR"}) wad.lump(name, long_song(600));
  wad.lump("GENMIDI", GenmidiBuilder{}.build());
  write_file(dir / "game.wad", wad.build());
  const fs::path music = dir / "music";
  const RunResult many =
      run_brelvane({(dir / "game.wad").string(), music.string(), "-wav", "-j", "4", "-nodisp"},
                   {.address_space = limit_of(64)});
  ASSERT_EQ(many.exit_code, 0) << many.out;
  for (const char* name : {"D_ONE.wav", "D_TWO.wav", "D_THREE.wav", "D_FOUR.wav"}) {
    SCOPED_TRACE(name);
    expect_wav_of(music / name, (600 + 2) * std::uint64_t{44100});
  }
}

}  // namespace
}  // namespace brelvane::test
