// Reading the score file and putting the MIDI file in place.
// Tests: io/convert_file.cpp, io/input_file.cpp.
#include "io/output_file.hpp"

#include "io/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "brelvane/brelvane.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {
namespace {

// Builds the same score for the same count. Notes go round channels 0 to 3, pitches 40 to 69 and
// velocities 0 to 99, one tick apart. Each takes four bytes of MUS: event, note, velocity and
// delay.
MusBuilder busy_score(int notes) {
  MusBuilder score;
  for (int i = 0; i < notes; ++i) score.play(i % 4, 40 + i % 30, i % 100).delay(1);
  return score.end();
}

TEST(OutputFile, FailedWriteLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const Bytes old(1000, 'x');
  write_file(dir / "out.mid", old);
  write_file(dir / "in.mus", busy_score(4000).build());  // about 12 KB of MIDI
  // The limit is below the size of the MIDI data, so the conversion itself succeeds and the
  // failure comes during the write.
  const RunResult run =
      run_brelvane({(dir / "in.mus").string(), (dir / "out.mid").string()}, {.file_size = 4096});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(
      run.out.ends_with("Writing...ERROR : Can't write " + (dir / "out.mid").string() + " (?).\n"))
      << run.out;
  EXPECT_EQ(read_file(dir / "out.mid"), old);
  // The exact list of names is compared, so a temporary file left behind would show up as a third
  // entry.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus", "out.mid"}));
}

TEST(Memory, TrackThatCannotGrowIsOutOfMemoryAndTouchesNothing) {
  if (sanitizer_shadow) GTEST_SKIP() << "memory limits do not work under the sanitizers";
  TempDir dir;
  // 16 MB of two-byte note events make a 24 MB track: more than the run may map.
  Bytes mus = MusBuilder{}.build();
  // Room for the 16 MB of events and the score-end byte, so the vector is not reallocated while it
  // is filled.
  mus.reserve(mus.size() + (16 << 20) + 1);
  // 0x10 plays a note on channel 0 with no delay after it, and 60 has bit 7 clear, so no velocity
  // byte follows. Each pair becomes three bytes of track: delta time, note and velocity, under
  // running status.
  for (int i = 0; i < (8 << 20); ++i) mus.insert(mus.end(), {0x10, 60});
  mus.push_back(0x60);
  write_file(dir / "big.mus", mus);
  const Bytes old = {'o', 'l', 'd'};
  write_file(dir / "out.mid", old);
  const RunResult run = run_brelvane(
      {(dir / "big.mus").string(), (dir / "out.mid").string(), "-size", "4194303", "-nodisp"},
      {.address_space = 48l << 20});
  EXPECT_EQ(run.exit_code, 1);
  // The whole output is compared, so nothing may be printed before the error.
  EXPECT_EQ(run.out, "ERROR : Not enough memory.\n");
  EXPECT_EQ(read_file(dir / "out.mid"), old);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"big.mus", "out.mid"}));
}

TEST(OutputFile, FifoIsWrittenDirectly) {
  TempDir dir;
  const std::string fifo = (dir / "pipe.mid").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Bytes mus = busy_score(30000).build();  // more than a pipe holds at once
  write_file(dir / "in.mus", mus);
  Bytes received;
  // Opening a FIFO to write waits for a reader, and 120,000 bytes of score give more than the pipe
  // buffers, so something must drain it while the conversion runs.
  std::thread reader([&] { received = read_file(fifo); });
  const ConversionResult result = convert_mus_file(dir / "in.mus", fifo);
  // A conversion that failed before opening the FIFO leaves the reader waiting for a writer.
  if (result.status != ConversionStatus::Ok) ::close(::open(fifo.c_str(), O_WRONLY));
  // Joined before the assertion below: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the program. It also makes received safe to read.
  reader.join();
  ASSERT_EQ(result.status, ConversionStatus::Ok);
  EXPECT_EQ(received, convert_mus(mus).bytes);
  EXPECT_EQ(result.output_size, received.size());
  struct stat st;
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  // Putting a finished temporary file in place by renaming it would have replaced the FIFO with a
  // regular file.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(InputFile, IsReadWholeFromAFifoToo) {
  TempDir dir;
  const std::string fifo = (dir / "pipe.mus").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Bytes mus = busy_score(30000).build();
  std::thread writer([&] { write_file(fifo, mus); });
  Bytes read;
  // EXPECT, not ASSERT, so that a failure still reaches the join.
  EXPECT_EQ(read_input(fifo.c_str(), read), InputStatus::ok);
  writer.join();
  EXPECT_EQ(read, mus);
}

TEST(InputFile, DirectoryOrEmptyFileIsAReadErrorAfterTheOutputCheck) {
  TempDir dir;
  write_file(dir / "empty.mus", {});
  for (const std::string& input : {dir.path.string(), (dir / "empty.mus").string()}) {
    SCOPED_TRACE(input);
    EXPECT_EQ(convert_mus_file(input, dir / "out.mid").status, ConversionStatus::ReadError);
    // Both paths are bad here, and the write error is the one reported: the output is checked
    // before the input is read.
    EXPECT_EQ(convert_mus_file(input, dir / "no" / "out.mid").status, ConversionStatus::WriteError);
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"empty.mus"}));
}

TEST(OutputFile, ExistsCountsEveryKindOfEntry) {
  TempDir dir;
  write_file(dir / "file", {});
  std::filesystem::create_directory(dir / "folder");
  // The target does not exist, so a check that followed the link would say that nothing is there.
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  for (const char* name : {"file", "folder", "dangling"}) {
    EXPECT_TRUE(path_exists((dir / name).c_str())) << name;
  }
  EXPECT_FALSE(path_exists((dir / "nowhere").c_str()));
}

TEST(OutputFile, LoopOfLinksIsAWriteError) {
  TempDir dir;
  // a points to b and b back to a, so following either one never reaches a file.
  std::filesystem::create_symlink(dir / "b", dir / "a");
  std::filesystem::create_symlink(dir / "a", dir / "b");
  OutputFile output;
  EXPECT_FALSE(prepare_output((dir / "a").c_str(), {}, output));
}

}  // namespace
}  // namespace brelvane::test
