// Faults through the binary: outputs that cannot be written, inputs that cannot be read, every
// kind of failed conversion over an existing output, the same file as input and output, and
// paths longer than the old 259-character cut.  After each failure the existing output must be
// byte for byte as it was, with its permission bits, and nothing new may be left beside it.
//
// Permissions mean nothing to root, and CI runs as root: the runs that need a folder or a file
// to be out of reach run the program as the unprivileged user 65534 (nobody) when the tests
// run as root.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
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
  score.play(0, 60, 100).delay(70).release(0, 60).play(15, 36, 90).delay(35).release(15, 36);
  return score.end();
}

const Bytes old_output = {'a', 'n', ' ', 'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e', '\n'};
constexpr mode_t old_mode = 0604;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

bool exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// A folder for one test that user 65534 may enter and write in, with a score in it.
class Faults : public ::testing::Test {
 protected:
  TempDir dir;
  std::string mus = (dir / "in.mus").string();
  std::string mid = (dir / "out.mid").string();

  void SetUp() override {
    fs::permissions(dir.path, fs::perms::all);
    write_file(mus, small_score().build());
    fs::permissions(mus, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::others_read);
  }

  void write_old_output(const fs::path& path) {
    write_file(path, old_output);
    ASSERT_EQ(::chmod(path.c_str(), old_mode), 0);
  }

  void expect_old_output(const fs::path& path) {
    EXPECT_EQ(read_file(path), old_output) << path;
    EXPECT_EQ(mode_of(path), old_mode) << path;
  }
};

// No success may be reported once the write failed: no "done !", no compression line, no
// "converted successfully", nothing "written".
void expect_no_success(const RunResult& result) {
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out.find("done !\nCompression"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Writing...done"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("converted successfully"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find(" written"), std::string::npos) << result.out;
  EXPECT_EQ(result.err, "");
}

TEST_F(Faults, DevFullIsAWriteErrorAndNothingIsReportedAsSuccess) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"-nocomp"}, {"-type0", "-loop"}, {"-rate", "140"}}) {
    std::vector<std::string> args = {mus, "/dev/full"};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult loud = run_brelvane(args);
    expect_no_success(loud);
    EXPECT_TRUE(loud.out.ends_with("Writing...ERROR : Can't write /dev/full (?).\n")) << loud.out;

    args.push_back("-nodisp");
    const RunResult quiet = run_brelvane(args);
    expect_no_success(quiet);
    EXPECT_EQ(quiet.out, "ERROR : Can't write /dev/full (?).\n");
  }
}

TEST_F(Faults, MissingOutputFolderIsAWriteErrorAndCreatesNothing) {
  for (const std::string& target : {(dir / "missing" / "out.mid").string(),
                                    (dir / "missing" / "deeper" / "out.mid").string()}) {
    const RunResult result = run_brelvane({mus, target, "-nodisp"});
    expect_no_success(result);
    EXPECT_EQ(result.out, "ERROR : Can't write " + target + " (?).\n");
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus"}));
}

TEST_F(Faults, ReadOnlyOutputFolderIsAWriteErrorAndKeepsItsFile) {
  const fs::path folder = dir / "read-only";
  fs::create_directory(folder);
  write_old_output(folder / "kept.mid");
  ASSERT_EQ(::chmod((folder / "kept.mid").c_str(), 0666), 0);  // the file itself is writable
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  for (const std::string name : {"new.mid", "kept.mid"}) {
    const std::string target = (folder / name).string();
    const RunResult result = run_brelvane({mus, target, "-nodisp"}, {.unprivileged = true});
    expect_no_success(result);
    EXPECT_EQ(result.out, "ERROR : Can't write " + target + " (?).\n");
  }
  EXPECT_EQ(read_file(folder / "kept.mid"), old_output);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"kept.mid"}));
  // Once the folder is writable the same run works: the refusal came from the folder.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  EXPECT_EQ(run_brelvane({mus, (folder / "new.mid").string(), "-nodisp"}, {.unprivileged = true})
                .exit_code,
            0);
}

TEST_F(Faults, ReadOnlyOutputFileIsAWriteError) {
  write_old_output(mid);
  ASSERT_EQ(::chmod(mid.c_str(), 0444), 0);
  const RunResult result = run_brelvane({mus, mid, "-nodisp"}, {.unprivileged = true});
  expect_no_success(result);
  EXPECT_EQ(result.out, "ERROR : Can't write " + mid + " (?).\n");
  EXPECT_EQ(read_file(mid), old_output);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus", "out.mid"}));
}

TEST_F(Faults, OutputThatIsAFolderIsAWriteErrorAndStaysAsItWas) {
  const fs::path folder = dir / "folder.mid";
  fs::create_directory(folder);
  write_old_output(folder / "inside.mid");
  for (const std::string& target : {folder.string(), folder.string() + "/"}) {
    const RunResult result = run_brelvane({mus, target, "-nodisp"});
    expect_no_success(result);
    EXPECT_EQ(result.out, "ERROR : Can't write " + target + " (?).\n");
  }
  EXPECT_TRUE(fs::is_directory(folder));
  expect_old_output(folder / "inside.mid");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"folder.mid", "in.mus"}));
}

TEST_F(Faults, InputThatIsMissingOrUnreadableIsAReadError) {
  const fs::path unreadable = dir / "unreadable.mus";
  write_file(unreadable, small_score().build());
  ASSERT_EQ(::chmod(unreadable.c_str(), 0000), 0);
  struct Case {
    std::string input;
    bool unprivileged;
  };
  for (const Case& c :
       {Case{(dir / "missing.mus").string(), false}, Case{unreadable.string(), true}}) {
    SCOPED_TRACE(c.input);
    for (bool with_output : {false, true}) {
      if (with_output) write_old_output(mid);
      const RunResult result =
          run_brelvane({c.input, mid, "-nodisp"}, {.unprivileged = c.unprivileged});
      expect_no_success(result);
      EXPECT_EQ(result.out, "ERROR : Can't open " + c.input + " for read.\n");
      if (with_output) {
        expect_old_output(mid);
        fs::remove(mid);
      }
      EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus", "unreadable.mus"}));
    }
  }
}

// One kind of failed conversion: the input (or option) that causes it and the line it prints.
struct Failure {
  const char* name;
  Bytes score;                     // the input's bytes
  std::vector<std::string> extra;  // options after the two paths
  std::string message;             // with %in for the input path, %out for the output path
  long file_size = 0;              // limit on the size of files written
  // Where the report of a run that is not quiet stops before the message, when it has begun.
  std::string progress = "";
};

std::vector<Failure> failures() {
  MusBuilder long_score;
  for (int i = 0; i < 400; ++i) long_score.play(0, 60 + i % 10, 100).delay(1);
  MusBuilder crowded;
  crowded.primary_channels = 16;
  crowded.play(0, 60).end();
  const Bytes whole = small_score().build();
  MusBuilder busy;  // about 30 KB of MIDI on 8 tracks
  for (int i = 0; i < 6000; ++i) busy.play(i % 8, 30 + i % 50, 1 + i % 120).delay(3);
  busy.end();

  const std::string track_full =
      "ERROR : Track buffer full.\nIncrease the track buffer size (option -size).\n";
  return {
      {"NotMus",
       {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 1, 0, 1, 0, 89},
       {},
       "ERROR : %in is not a MUS file.\n"},
      {"MidiCutShort",
       {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 89},
       {},
       "ERROR : %in is corrupted: fewer track chunks than the header announces (byte 14).\n",
       0,
       "Converting..."},
      {"ReadErrorCutHeader",
       Bytes(whole.begin(), whole.begin() + 9),
       {},
       "ERROR : Can't open %in for read.\n"},
      {"ReadErrorTooShort", {'M', 'U'}, {}, "ERROR : Can't open %in for read.\n"},
      {"ReadErrorSignatureOnly",
       {'M', 'U', 'S', 0x1A, 0},
       {},
       "ERROR : Can't open %in for read.\n"},
      {"ReadErrorOneField", {'M', 'U', 'S', 0x1A, 1, 2}, {}, "ERROR : Can't open %in for read.\n"},
      {"Corrupted",
       MusBuilder{}.play(0, 60, 100).delay(10).raw({0x50, 0x00}).end().build(),
       {},
       "ERROR : %in is corrupted.\n",
       0,
       "Converting..."},
      {"CorruptedAtOnce",
       MusBuilder{}.play(0, 60).raw({0x50}).build(),
       {},
       "ERROR : %in is corrupted.\n"},
      {"CorruptedDelta",
       MusBuilder{}.play(0, 60).delay(1u << 28).play(0, 61).end().build(),
       {},
       "ERROR : %in is corrupted.\n"},
      {"TooManyChannels", crowded.build(), {}, "ERROR : %in contains more than 16 channels.\n"},
      {"TrackBufferFull", long_score.end().build(), {"-size", "1"}, track_full, 0, "Converting..."},
      {"TrackBufferFullFormat0", busy.build(), {"-size", "1", "-type0"}, track_full},  // 16 KB
      {"WriteError", busy.build(), {}, "ERROR : Can't write %out (?).\n", 2048, "Writing..."},
      {"WriteErrorFormat0Loop",
       busy.build(),
       {"-type0", "-loop"},
       "ERROR : Can't write %out (?).\n",
       2048},
      {"InvalidOption",
       whole,
       {"-t", "40000"},
       "ERROR : Ticks per quarter note must be between 0 and 32767.\n"},
  };
}

std::string expand(std::string text, const std::string& in, const std::string& out) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"%in", in}, {"%out", out}}) {
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

TEST_F(Faults, EveryFailureLeavesTheExistingOutputAsItWasAndNoTemporary) {
  for (const Failure& failure : failures()) {
    SCOPED_TRACE(failure.name);
    write_file(mus, failure.score);
    write_old_output(mid);
    std::vector<std::string> args = {mus, mid, "-nodisp"};
    args.insert(args.end(), failure.extra.begin(), failure.extra.end());
    const RunResult result = run_brelvane(args, {.file_size = failure.file_size});
    expect_no_success(result);
    EXPECT_EQ(result.out, expand(failure.message, mus, mid));
    expect_old_output(mid);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus", "out.mid"}));

    // Not quiet, the report stops where the conversion failed, and the message follows.
    std::vector<std::string> loud_args = args;
    loud_args.erase(loud_args.begin() + 2);
    const RunResult loud = run_brelvane(loud_args, {.file_size = failure.file_size});
    expect_no_success(loud);
    EXPECT_TRUE(loud.out.ends_with(failure.progress + expand(failure.message, mus, mid)))
        << loud.out;
    expect_old_output(mid);

    // Without an output file, a failure leaves none.
    fs::remove(mid);
    EXPECT_EQ(run_brelvane(args, {.file_size = failure.file_size}).exit_code, 1);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus"}));
  }
}

TEST_F(Faults, EveryFailureOnTheSameFileAsInputAndOutputLeavesIt) {
  for (const Failure& failure : failures()) {
    if (failure.file_size > 0) continue;  // the input would be the file too large to write
    SCOPED_TRACE(failure.name);
    write_file(mus, failure.score);
    ASSERT_EQ(::chmod(mus.c_str(), old_mode), 0);
    std::vector<std::string> args = {mus, mus, "-nodisp"};
    args.insert(args.end(), failure.extra.begin(), failure.extra.end());
    const RunResult result = run_brelvane(args);
    expect_no_success(result);
    EXPECT_EQ(result.out, expand(failure.message, mus, mus));
    EXPECT_EQ(read_file(mus), failure.score);
    EXPECT_EQ(mode_of(mus), old_mode);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus"}));
  }
}

TEST_F(Faults, SameFileAsInputAndOutputBecomesItsConversion) {
  const Bytes score = small_score().build();
  const Bytes expected = convert_mus(score).bytes;
  ASSERT_EQ(::chmod(mus.c_str(), old_mode), 0);
  const fs::path link = dir / "link.mus";
  fs::create_symlink("in.mus", link);
  for (const std::string& output : {mus, (dir / "." / "in.mus").string(), link.string()}) {
    SCOPED_TRACE(output);
    write_file(mus, score);
    const RunResult result = run_brelvane({mus, output});
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_NE(result.out.find("converted successfully"), std::string::npos);
    EXPECT_EQ(read_file(mus), expected);
    EXPECT_EQ(mode_of(mus), old_mode);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus", "link.mus"}));
  }
}

// A folder under `base` whose path is at least `length` characters long.
fs::path deep_folder(const fs::path& base, std::size_t length) {
  fs::path deep = base;
  while (deep.string().size() < length) deep /= std::string(50, 'p');
  fs::create_directories(deep);
  return deep;
}

TEST_F(Faults, PathsOf300CharactersAreUsedWhole) {
  const fs::path deep = deep_folder(dir.path, 300 - 8);
  const std::string long_mus = (deep / "in.mus").string();
  const std::string long_mid = (deep / "out.mid").string();
  ASSERT_GE(long_mus.size(), 300u);
  ASSERT_GE(long_mid.size(), 300u);
  const Bytes score = small_score().build();
  write_file(long_mus, score);

  const RunResult result = run_brelvane({long_mus, long_mid});
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_NE(result.out.find(long_mus + " converted successfully.\n"), std::string::npos);
  EXPECT_NE(result.out.find(long_mid + " (compressed) written"), std::string::npos);
  EXPECT_EQ(read_file(long_mid), convert_mus(score).bytes);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(deep)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"in.mus", "out.mid"}));
  // Nothing at the paths cut at 259 characters.
  EXPECT_FALSE(exists(long_mus.substr(0, 259)));
  EXPECT_FALSE(exists(long_mid.substr(0, 259)));

  // A failure at such a path leaves the file there as it was.
  write_old_output(long_mid);
  write_file(long_mus, {'n', 'o', 't', ' ', 'm', 'u', 's'});
  EXPECT_EQ(run_brelvane({long_mus, long_mid, "-nodisp"}).out,
            "ERROR : " + long_mus + " is not a MUS file.\n");
  expect_old_output(long_mid);
}

TEST_F(Faults, LongestFileNameIsWrittenAndReplaced) {
  // The temporary file beside the output must fit the 255 bytes a name may have.
  const std::string name = std::string(255 - 4, 'n') + ".mid";
  const fs::path target = dir / name;
  const Bytes expected = convert_mus(small_score().build()).bytes;
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "replaced" : "new");
    if (existing) write_old_output(target);
    const RunResult result = run_brelvane({mus, target.string(), "-nodisp"});
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_EQ(read_file(target), expected);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus", name}));
  }
}

TEST_F(Faults, NameLongerThanAFolderAllowsIsAWriteError) {
  const std::string target = (dir / (std::string(256, 'n') + ".mid")).string();
  const RunResult result = run_brelvane({mus, target, "-nodisp"});
  expect_no_success(result);
  EXPECT_EQ(result.out, "ERROR : Can't write " + target + " (?).\n");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.mus"}));
}

}  // namespace
}  // namespace brelvane::test
