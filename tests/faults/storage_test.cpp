// File systems that fail late: a close that reports an error (quota and network file systems
// report them there), an fsync that fails, and folders where unnamed files cannot be made.  The
// faults come from a shim preloaded into the copy of the program that is linked to the shared C
// library.  Whatever fails, an existing output stays byte for byte as it was, and nothing new is
// left beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"
#include "support/test_files.hpp"
#include "support/wad_builder.hpp"

namespace brelvane::test {
namespace {

MusBuilder small_score() {
  MusBuilder score;
  score.play(0, 60, 100).delay(70).release(0, 60).play(15, 36).delay(70).release(15, 36);
  return score.end();
}

const Bytes old_output = {'a', 'n', ' ', 'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e', '\n'};

// A run of the program with the shim's faults named in `faults` ("NAME=value").
RunResult run_with_faults(const std::vector<std::string>& args, std::vector<std::string> faults) {
  faults.push_back("LD_PRELOAD=" BRELVANE_FAULT_SHIM);
  faults.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  return run_brelvane(args, {.environment = faults, .program = BRELVANE_DYNAMIC_BINARY});
}

class Storage : public ::testing::Test {
 protected:
  TempDir dir;
  std::string mus = (dir / "in.mus").string();
  std::string mid = (dir / "out.mid").string();

  void SetUp() override { write_file(mus, small_score().build()); }
};

// Each late failure, on an unnamed file and on a named temporary (where unnamed files cannot be
// made), over an existing output and where there was none.
TEST_F(Storage, ACloseOrSyncThatFailsLeavesTheOldFileAndNothingNew) {
  const std::vector<std::string> faults = {
      "BRELVANE_SHIM_CLOSE_ERROR=EIO", "BRELVANE_SHIM_CLOSE_ERROR=ENOSPC",
      "BRELVANE_SHIM_CLOSE_ERROR=EDQUOT", "BRELVANE_SHIM_FSYNC_ERROR=EIO",
      "BRELVANE_SHIM_FSYNC_ERROR=EDQUOT"};
  for (const std::string& fault : faults) {
    for (const bool unnamed : {true, false}) {
      for (const bool existing : {true, false}) {
        SCOPED_TRACE(fault + (unnamed ? ", unnamed file" : ", named temporary") +
                     (existing ? ", over an old file" : ", new file"));
        std::vector<std::string> environment = {fault};
        if (!unnamed) environment.push_back("BRELVANE_SHIM_NO_UNNAMED_FILES=1");
        if (existing) write_file(mid, old_output);
        const RunResult run = run_with_faults({mus, mid, "-nodisp"}, environment);
        // A new file is not synced, so a failing fsync cannot touch it.
        const bool fails = existing || fault.find("FSYNC") == std::string::npos;
        EXPECT_EQ(run.exit_code, fails ? 1 : 0);
        EXPECT_EQ(run.out, fails ? "ERROR : Can't write " + mid + " (?).\n" : "");
        if (existing) {
          EXPECT_EQ(read_file(mid), old_output);
        } else if (fails) {
          EXPECT_EQ(dir.names(), std::vector<std::string>{"in.mus"});
        }
        EXPECT_LE(dir.names().size(), 2u) << "a temporary was left behind";
        std::filesystem::remove(mid);
      }
    }
  }
}

// Where unnamed files cannot be made, the file is written under a temporary name: the name goes
// once the file has taken its place, for a single file and for every output of a WAD.
TEST_F(Storage, ANamedTemporaryIsGoneOnceTheFileIsInPlace) {
  const Bytes expected = convert_mus(small_score().build()).bytes;
  const std::vector<std::string> no_unnamed = {"BRELVANE_SHIM_NO_UNNAMED_FILES=1"};
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an old file" : "new file");
    if (existing) write_file(mid, old_output);
    const RunResult run = run_with_faults({mus, mid, "-nodisp"}, no_unnamed);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(read_file(mid), expected);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus", "out.mid"}));
  }

  WadBuilder wad;
  wad.lump("D_E1M1", small_score().build()).lump("D_E1M2", small_midi());
  write_file(dir / "game.wad", wad.build());
  const RunResult run = run_with_faults(
      {(dir / "game.wad").string(), (dir / "music").string(), "-nodisp"}, no_unnamed);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(read_file(dir / "music" / "D_E1M1.mid"), expected);
  const std::vector<std::string> names = {"D_E1M1.mid", "D_E1M2.mid"};
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "music")) {
    found.push_back(entry.path().filename().string());
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, names);
}

}  // namespace
}  // namespace brelvane::test
