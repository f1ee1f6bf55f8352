// Real music: the MIDI lumps of the WADs of Debian's freedoom and freedm packages, when they are
// installed, convert to MUS and back to MIDI.  Each pair of MIDI files (and the MUS file) is kept
// for tests/tools/check_round_trip.py (ctest's wad_round_trip_checked), which reads them with mido
// and compares every note, and for tests/tools/check_bends.py (ctest's freedoom_bends_checked),
// which compares every pitch bend with the report of its conversion.
//
// A WAD: "IWAD" or "PWAD", a 32-bit little-endian lump count and directory offset; the directory
// holds 16 bytes a lump: offset, size (32-bit little-endian) and an 8-byte name padded with NULs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "support/game_data.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {
namespace {

namespace fs = std::filesystem;

struct Lump {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

std::uint32_t little_endian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = value << 8 | bytes[at + i];
  return value;
}

// The lumps of a WAD that are MIDI files.
std::vector<Lump> midi_lumps(const fs::path& wad) {
  const std::vector<std::uint8_t> bytes = read_file(wad);
  std::vector<Lump> lumps;
  if (bytes.size() < 12) return lumps;
  const std::uint32_t count = little_endian32(bytes, 4);
  const std::uint32_t directory = little_endian32(bytes, 8);
  for (std::uint32_t i = 0; i < count && directory + 16 * (i + 1) <= bytes.size(); ++i) {
    const std::size_t entry = directory + 16 * std::size_t{i};
    const std::uint32_t offset = little_endian32(bytes, entry);
    const std::uint32_t size = little_endian32(bytes, entry + 4);
    if (offset + std::size_t{size} > bytes.size() || size < 4) continue;
    if (std::string(bytes.begin() + offset, bytes.begin() + offset + 4) != "MThd") continue;
    std::string name(bytes.begin() + static_cast<std::ptrdiff_t>(entry + 8),
                     bytes.begin() + static_cast<std::ptrdiff_t>(entry + 16));
    name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
    lumps.push_back({name, {bytes.begin() + offset, bytes.begin() + offset + size}});
  }
  return lumps;
}

fs::path fresh_folder(const char* name) {
  const fs::path folder = fs::path(BRELVANE_ROUND_TRIP_DIR) / name;
  std::error_code error;
  fs::remove_all(folder, error);
  fs::create_directories(folder);
  return folder;
}

TEST(RealMusic, FreedoomMidiLumpsConvertToMusAndBack) {
  const fs::path folder = fresh_folder("library");
  std::size_t lumps = 0;
  std::vector<std::string> too_long;
  for (const fs::path& path : installed_game_wads()) {
    const std::string wad = path.stem().string();
    for (const Lump& lump : midi_lumps(path)) {
      SCOPED_TRACE(wad + " " + lump.name);
      ++lumps;
      const ConversionResult mus = convert_midi(lump.bytes);
      if (mus.status == ConversionStatus::ScoreTooLong) {
        too_long.push_back(wad + "/" + lump.name + " (" + std::to_string(mus.output_size) +
                           " bytes)");
        continue;
      }
      ASSERT_EQ(mus.status, ConversionStatus::Ok) << mus.error_detail << " at " << mus.error_offset;
      ConversionOptions options;
      options.tick_rate = 140;
      options.loop = true;
      options.track_buffer_kb = 1024;
      const ConversionResult back = convert_mus(mus.bytes, options);
      ASSERT_EQ(back.status, ConversionStatus::Ok);
      EXPECT_FALSE(back.truncated);
      const std::string stem = wad + "." + lump.name;
      write_file(folder / (stem + ".orig.mid"), lump.bytes);
      write_file(folder / (stem + ".mus"), mus.bytes);
      write_file(folder / (stem + ".back.mid"), back.bytes);
    }
  }
  if (lumps == 0) {
    if (game_data_required()) FAIL() << "freedoom and freedm are not installed";
    GTEST_SKIP() << "freedoom and freedm are not installed";
  }
  std::printf("%zu MIDI lumps, %zu converted; too long for a MUS score:\n", lumps,
              lumps - too_long.size());
  for (const std::string& name : too_long) std::printf("  %s\n", name.c_str());
  EXPECT_TRUE(too_long.empty());
}

// The same through the program: each WAD rewritten with MUS scores for its MIDI music
// (`brelvane IN.wad OUT.wad`), whose scores are then converted back (`brelvane OUT.wad DIR`).
TEST(RealMusic, FreedoomWadsRewrittenAsMusAndBackThroughTheProgram) {
  const fs::path folder = fresh_folder("program");
  std::size_t lumps = 0;
  for (const fs::path& path : installed_game_wads()) {
    const std::string wad = path.stem().string();
    SCOPED_TRACE(wad);
    TempDir work;
    const fs::path rewritten = work / "mus.wad";
    const RunResult rewrite = run_brelvane({path.string(), rewritten.string(), "-nodisp"});
    ASSERT_EQ(rewrite.exit_code, 0) << rewrite.out;
    const RunResult back = run_brelvane({rewritten.string(), (work / "back").string(), "-rate",
                                         "140", "-loop", "-size", "1024", "-nodisp"});
    ASSERT_EQ(back.exit_code, 0) << back.out;
    for (const Lump& lump : midi_lumps(path)) {
      ++lumps;
      const std::string stem = wad + "." + lump.name;
      write_file(folder / (stem + ".orig.mid"), lump.bytes);
      write_file(folder / (stem + ".back.mid"), read_file(work / "back" / (lump.name + ".mid")));
    }
    fs::remove_all(work / "back");  // read back above; the checker reads the pairs
  }
  if (lumps == 0) {
    if (game_data_required()) FAIL() << "freedoom and freedm are not installed";
    GTEST_SKIP() << "freedoom and freedm are not installed";
  }
  EXPECT_EQ(lumps, 102u);
}

// Each MIDI lump through the program, to MUS (its report kept) and back to MIDI at 140 ticks
// per second, for check_bends.py: the songs set pitch-bend ranges of 2, 12, 24 and 32 semitones.
TEST(RealMusic, FreedoomMidiLumpsToMusAndBackThroughTheProgramWithTheirReports) {
  const fs::path folder = fresh_folder("bends");
  std::size_t lumps = 0;
  std::size_t reported = 0;
  for (const fs::path& path : installed_game_wads()) {
    const std::string wad = path.stem().string();
    for (const Lump& lump : midi_lumps(path)) {
      SCOPED_TRACE(wad + " " + lump.name);
      ++lumps;
      const std::string stem = (folder / (wad + "." + lump.name)).string();
      write_file(stem + ".orig.mid", lump.bytes);
      const RunResult to_mus = run_brelvane({stem + ".orig.mid", stem + ".mus"});
      ASSERT_EQ(to_mus.exit_code, 0) << to_mus.out;
      write_file(stem + ".report.txt",
                 std::vector<std::uint8_t>(to_mus.out.begin(), to_mus.out.end()));
      if (to_mus.out.find("Pitch-bend range of the MIDI file applied") != std::string::npos) {
        ++reported;
      }
      const RunResult back = run_brelvane(
          {stem + ".mus", stem + ".back.mid", "-rate", "140", "-size", "1024", "-nodisp"});
      ASSERT_EQ(back.exit_code, 0) << back.out;
    }
  }
  if (lumps == 0) {
    if (game_data_required()) FAIL() << "freedoom and freedm are not installed";
    GTEST_SKIP() << "freedoom and freedm are not installed";
  }
  EXPECT_EQ(lumps, 102u);
  EXPECT_GT(reported, 0u);  // songs that bend over a range of their own
}

}  // namespace
}  // namespace brelvane::test
