// The situations a shell can make around a run: standard streams that are pipes, appended
// files or closed, devices and endless inputs, reads that fail, signals, several runs at once,
// links planted by someone else, and the conventions of command-line tools.
// Tests: io/temporaries.cpp, io/input_file.cpp.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {
namespace {

namespace fs = std::filesystem;

MusBuilder small_score() {
  MusBuilder score;
  score.play(0, 60, 100).delay(70).release(0, 60).play(15, 36).delay(70).release(15, 36);
  return score.end();
}

// A score whose MIDI file takes a while to write: about 24 MB on 16 tracks.
Bytes large_score() {
  MusBuilder score;
  score.events.reserve(17 << 20);
  for (int i = 0; i < (4 << 20); ++i) {
    const int channel = i % 16;
    score.events.insert(score.events.end(), {static_cast<std::uint8_t>(0x10 | channel),
                                             static_cast<std::uint8_t>(40 + i % 40)});
    score.events.insert(score.events.end(), {static_cast<std::uint8_t>(channel), 40});
  }
  return score.end().build();
}

const std::vector<std::string> large_options = {"-size", "4096"};

const Bytes old_output = {'a', 'n', ' ', 'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e', '\n'};

class Shell : public ::testing::Test {
 protected:
  TempDir dir;
  std::string mus = (dir / "in.mus").string();
  std::string mid = (dir / "out.mid").string();
  Bytes expected = convert_mus(small_score().build()).bytes;

  void SetUp() override { write_file(mus, small_score().build()); }
};

TEST_F(Shell, DescriptorPathsOfAPipeAreWrittenThrough) {
  for (const char* output : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "-"}) {
    SCOPED_TRACE(output);
    const RunResult run = run_brelvane({mus, output}, {.standard_output = StandardOutput::pipe});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), expected);
    // The report went to standard error, so that it does not mix with the file.
    EXPECT_NE(run.err.find("converted successfully"), std::string::npos) << run.err;
  }
}

TEST_F(Shell, AppendedStandardOutputIsAppendedTo) {
  for (const char* output : {"/dev/stdout", "/dev/fd/1", "-"}) {
    SCOPED_TRACE(output);
    const RunResult run =
        run_brelvane({mus, output, "-nodisp"},
                     {.standard_output = StandardOutput::append, .existing_output = old_output});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    Bytes both = old_output;
    both.insert(both.end(), expected.begin(), expected.end());
    EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), both);
  }
}

TEST_F(Shell, OutputThatIsStandardOutputSendsTheReportToStandardError) {
  // `brelvane in.mus /dev/stdout > file`: the file is replaced by the MIDI file alone.
  const RunResult run = run_brelvane({mus, "/dev/stdout"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), expected);
  EXPECT_NE(run.err.find("converted successfully"), std::string::npos);
}

TEST_F(Shell, StandardInputIsReadForTheDash) {
  const RunResult run = run_brelvane({"-", mid}, {.standard_input = small_score().build()});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(read_file(mid), expected);
  EXPECT_NE(run.out.find("(standard input) converted successfully.\n"), std::string::npos)
      << run.out;

  const RunResult piped = run_brelvane(
      {"-", "-", "-nodisp"},
      {.standard_output = StandardOutput::pipe, .standard_input = small_score().build()});
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), expected);
  EXPECT_EQ(piped.err, "");

  const RunResult bad = run_brelvane({"-", mid}, {.standard_input = {'n', 'o', 'p', 'e'}});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_TRUE(bad.out.ends_with("ERROR : (standard input) is not a MUS file.\n")) << bad.out;
}

TEST_F(Shell, ClosedStandardDescriptorsNeverReceiveTheFile) {
  const RunResult run = run_brelvane({mus, mid}, {.standard_output = StandardOutput::closed,
                                                  .close_standard_input = true,
                                                  .close_standard_error = true});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(read_file(mid), expected);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus", "out.mid"}));
}

// Standard output closed at the start, and the file meant for it: a write error, as writing to
// any closed descriptor is, and not a file written into the /dev/null that stands in for it.
TEST_F(Shell, OutputToAClosedStandardOutputIsAWriteError) {
  const std::string score = mus;
  for (const std::string& output : {std::string("-"), std::string("/dev/stdout"),
                                    std::string("/dev/fd/1"), std::string("/proc/self/fd/1")}) {
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(output + (quiet ? " -nodisp" : ""));
      std::vector<std::string> args = {score, output};
      if (quiet) args.push_back("-nodisp");
      const RunResult run = run_brelvane(args, {.standard_output = StandardOutput::closed});
      EXPECT_EQ(run.exit_code, 1);
      const std::string name = output == "-" ? "(standard output)" : output;
      EXPECT_TRUE(run.err.ends_with("ERROR : Can't write " + name + " (?).\n")) << run.err;
      EXPECT_EQ(run.err.find("written"), std::string::npos);
    }
  }
  // A MIDI file meant for it as a MUS score, likewise; /dev/null named as such is written.
  write_file(mid, expected);
  EXPECT_EQ(
      run_brelvane({mid, "-", "-nodisp"}, {.standard_output = StandardOutput::closed}).exit_code,
      1);
  EXPECT_EQ(
      run_brelvane({score, "/dev/null", "-nodisp"}, {.standard_output = StandardOutput::closed})
          .exit_code,
      0);
}

TEST_F(Shell, EndlessOrHugeInputsAreRefused) {
  // Another signature is refused at once, without reading on.
  const RunResult zero = run_brelvane({"/dev/zero", mid, "-nodisp"});
  EXPECT_EQ(zero.exit_code, 1);
  EXPECT_EQ(zero.out, "ERROR : /dev/zero is not a MUS file.\n");
  const RunResult random = run_brelvane({"/dev/urandom", mid, "-nodisp"});
  EXPECT_EQ(random.exit_code, 1);

  // A file that says it is larger than the limit is not read at all.
  const std::string huge = (dir / "huge.mus").string();
  write_file(huge, small_score().build());
  fs::resize_file(huge, (std::uintmax_t{1} << 30) + 1);  // sparse: takes no room
  const RunResult big = run_brelvane({huge, mid, "-nodisp"});
  EXPECT_EQ(big.exit_code, 1);
  EXPECT_EQ(big.out, "ERROR : " + huge + " is larger than 1 GiB.\n");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"huge.mus", "in.mus"}));
}

TEST_F(Shell, EndlessPipeWithAScoresSignatureStopsAtTheLimit) {
  const std::string fifo = (dir / "endless.mus").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    // Once the reader goes, a write fails (EPIPE) instead of ending the tests by SIGPIPE.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    const Bytes head = small_score().build();
    bool open = fd >= 0 && ::write(fd, head.data(), 16) == 16;
    const std::vector<std::uint8_t> block(1 << 20, 0);
    while (open) open = ::write(fd, block.data(), block.size()) > 0;  // until the reader goes
    if (fd >= 0) ::close(fd);
  });
  const RunResult run = run_brelvane({fifo, mid, "-nodisp"});
  writer.join();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "ERROR : " + fifo + " is larger than 1 GiB.\n");
}

// A machine without Debian's Freedoom WADs: a song renders and is checked with the bank built
// into the program, and the report says so.
TEST_F(Shell, WithoutTheFreedoomWadsTheBuiltInBankPlays) {
  const std::string wav = (dir / "out.wav").string();
  const std::string given = (dir / "given.wav").string();
  const std::vector<std::string> shim = {"LD_PRELOAD=" BRELVANE_FAULT_SHIM,
                                         "BRELVANE_SHIM_MISSING_FOLDER=/usr/share/games/doom/",
                                         "ASAN_OPTIONS=verify_asan_link_order=0"};
  const RunResult run = run_brelvane({mus, wav, "-samplerate", "22050"},
                                     {.environment = shim, .program = BRELVANE_DYNAMIC_BINARY});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("with the instruments of the built-in Freedoom bank, at 22050 Hz"),
            std::string::npos)
      << run.out;
  const std::string lump = std::string(BRELVANE_SOURCE_DIR) + "/data/freedoom/GENMIDI.lmp";
  ASSERT_EQ(run_brelvane({mus, given, "-samplerate", "22050", "-bank", lump}).exit_code, 0);
  EXPECT_EQ(read_file(wav), read_file(given));

  const RunResult check =
      run_brelvane({"-check", mus}, {.environment = shim, .program = BRELVANE_DYNAMIC_BINARY});
  EXPECT_NE(check.out.find("voices counted with the instruments of the built-in Freedoom bank."),
            std::string::npos)
      << check.out;
}

// The program is linked statically, where nothing can come before the C library: the shim goes
// into a copy of it built from the same objects and linked to the shared C library.
TEST_F(Shell, ReadErrorInTheMiddleIsAFailedConversion) {
  const Bytes score = large_score();
  write_file(mus, score);
  write_file(mid, old_output);
  const RunResult run = run_brelvane(
      {mus, mid, "-nodisp", "-size", "4096"},
      {.environment = {"LD_PRELOAD=" BRELVANE_FAULT_SHIM, "BRELVANE_SHIM_FAIL_PATH=" + mus,
                       "BRELVANE_SHIM_FAIL_AFTER=" + std::to_string(score.size() / 2),
                       "ASAN_OPTIONS=verify_asan_link_order=0"},
       .program = BRELVANE_DYNAMIC_BINARY});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "ERROR : Can't open " + mus + " for read.\n");
  EXPECT_EQ(read_file(mid), old_output);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus", "out.mid"}));
}

// The descriptor of the file a run is writing: an unnamed file (its /proc link ends in
// "(deleted)") in `folder`, or a temporary beside the output.
int find_file_being_written(int pid, const fs::path& folder) {
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (!error && target.starts_with(folder.string() + "/") &&
        (target.ends_with(" (deleted)") || target.ends_with(".tmp"))) {
      return std::stoi(entry.path().filename().string());
    }
  }
  return -1;
}

TEST_F(Shell, SignalWhileWritingLeavesTheOldFileAndNoTemporary) {
  write_file(mus, large_score());
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal_number);
    write_file(mid, old_output);
    std::vector<std::string> args = {mus, mid};
    args.insert(args.end(), large_options.begin(), large_options.end());
    StartedRun run = start_brelvane(args);
    read_until(run, "Writing...");
    // Until the bytes are complete the file is the run's own: nobody else may read it.
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 2000; ++tries) {
      fd = find_file_being_written(run.pid, dir.path);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_GE(fd, 0) << "no file being written was found";
    struct stat st {};
    const std::string path = "/proc/" + std::to_string(run.pid) + "/fd/" + std::to_string(fd);
    if (::stat(path.c_str(), &st) == 0) {
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    ::kill(run.pid, signal_number);
    const int status = wait_for(run);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(read_file(mid), old_output);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus", "out.mid"}));
  }
}

TEST_F(Shell, ClosedPipeOnTheReportLeavesNoTemporary) {
  write_file(mus, large_score());
  write_file(mid, old_output);
  std::vector<std::string> args = {mus, mid};
  args.insert(args.end(), large_options.begin(), large_options.end());
  StartedRun run = start_brelvane(args);
  read_until(run, "Writing...");
  ::close(run.out);  // the reader goes away: the next line of the report meets a closed pipe
  run.out = -1;
  const int status = wait_for(run);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus", "out.mid"}));
  const Bytes left = read_file(mid);
  EXPECT_TRUE(left == old_output || left.size() > 20'000'000u) << left.size();
  fs::remove(mid);  // too long for the independent reader to read in the time of a test
}

TEST_F(Shell, FileSizeLimitIsAWriteErrorNotASignal) {
  write_file(mid, old_output);
  const RunResult run = run_brelvane({mus, mid, "-nodisp"}, {.file_size = 100});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "ERROR : Can't write " + mid + " (?).\n");
  EXPECT_EQ(read_file(mid), old_output);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus", "out.mid"}));
}

TEST_F(Shell, ConcurrentNoOverwriteRunsPutOneFileInPlace) {
  constexpr int runs = 20;
  std::vector<RunResult> results(runs);
  std::vector<std::thread> threads;
  for (RunResult& result : results) {
    threads.emplace_back([&] { result = run_brelvane({mus, mid, "-noow", "-nodisp"}); });
  }
  for (std::thread& thread : threads) thread.join();
  int converted = 0;
  for (const RunResult& result : results) {
    EXPECT_EQ(result.exit_code, 0);
    if (result.out.empty()) {
      ++converted;
    } else {
      EXPECT_TRUE(result.out.ends_with("brelvane: file " + mid + " exists, not removed.\n"))
          << result.out;
    }
  }
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(read_file(mid), expected);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus", "out.mid"}));
}

TEST_F(Shell, FileThatAppearsDuringANoOverwriteRunIsKept) {
  write_file(mus, large_score());
  std::vector<std::string> args = {mus, mid, "-noow"};
  args.insert(args.end(), large_options.begin(), large_options.end());
  StartedRun run = start_brelvane(args);
  read_until(run, "Converting...");
  write_file(mid, old_output);  // someone else's file, made while the score converts
  const std::string rest = read_until(run, "\n.");
  const int status = wait_for(run);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(rest.find("brelvane: file " + mid + " exists, not removed.\n"), std::string::npos)
      << rest;
  EXPECT_EQ(read_file(mid), old_output);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus", "out.mid"}));
}

TEST_F(Shell, LinkPlantedInASharedStickyFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant a link as another user";
  const fs::path shared = dir / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  const fs::path victim = dir / "victim";
  write_file(victim, old_output);
  const fs::path planted = shared / "planted.mid";
  // The attacker, an unprivileged user, plants a link to the victim's file.
  const pid_t attacker = ::fork();
  ASSERT_GE(attacker, 0);
  if (attacker == 0) {
    if (::setgid(unprivileged_id) != 0 || ::setuid(unprivileged_id) != 0) ::_exit(2);
    ::_exit(::symlink(victim.c_str(), planted.c_str()) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(attacker, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const RunResult run = run_brelvane({mus, planted.string(), "-nodisp"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "ERROR : Can't write " + planted.string() + " (?).\n");
  EXPECT_EQ(read_file(victim), old_output);
  EXPECT_TRUE(fs::is_symlink(planted));

  // A link of the user's own in the same folder is followed.
  const fs::path own = shared / "own.mid";
  fs::create_symlink(victim, own);
  EXPECT_EQ(run_brelvane({mus, own.string(), "-nodisp"}).exit_code, 0);
  EXPECT_EQ(read_file(victim), expected);
}

TEST(Conventions, HelpAndVersionAsTheSoleArgument) {
  for (const char* help : {"--help", "-h"}) {
    const RunResult run = run_brelvane({help});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.out.starts_with(expected_banner() + "\nSyntax : BRELVANE")) << run.out;
  }
  const RunResult version_run = run_brelvane({"--version"});
  EXPECT_EQ(version_run.exit_code, 0);
  EXPECT_EQ(version_run.out, "brelvane " + std::string(version()) + "\n");
  // With anything else, they are paths like any other.
  TempDir dir;
  const RunResult both = run_brelvane({"--version", (dir / "out.mid").string(), "-nodisp"});
  EXPECT_EQ(both.exit_code, 1);
  EXPECT_EQ(both.out, "ERROR : Can't open --version for read.\n");
}

}  // namespace
}  // namespace brelvane::test
