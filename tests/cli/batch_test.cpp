// The music of a WAD, and whole folders, converted in one run through the binary: what is
// written where, the report and its order, -noow, failures that do not stop the others, and
// outputs that never leave their folder.
// Tests: cli/put_output.cpp, io/folder.cpp, run/folder_plan.cpp, run/batch_work.cpp,
//   run/batch_report.cpp, run/naming.cpp.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "support/game_data.hpp"
#include "support/genmidi_builder.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"
#include "support/sound_tags.hpp"
#include "support/test_files.hpp"
#include "support/wad_builder.hpp"

namespace brelvane::test {
namespace {

namespace fs = std::filesystem;

// The note is held for `ticks`, then a percussion note on channel 15 lasts 10 ticks more, so the
// default score is 80 ticks long. Tests give their scores different notes, so a file written under
// the wrong name shows up when its bytes are compared.
Bytes score(int note, std::uint32_t ticks = 70) {
  MusBuilder builder;
  builder.play(0, note, 100).delay(ticks).release(0, note).play(15, 36).delay(10).end();
  return builder.build();
}

// The names of the files under `folder`, relative, sorted.
std::vector<std::string> files_under(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), folder).string());
  }
  // Directory iteration has no set order. The sort is by byte value, which the expected lists must
  // follow: capitals come before '_', and "D_E1M1.mid" before "D_E1M1~2.mid" because '.' is less
  // than '~'.
  std::sort(names.begin(), names.end());
  return names;
}

// A WAD with two MUS scores, a MIDI file, lumps that are not music, a name taken twice and
// names with bytes no file name should have.
WadBuilder music_wad(const std::string& identification = "PWAD") {
  WadBuilder wad;
  wad.identification = identification;
  // Lump order matters here, since the report follows it and the first D_E1M1 keeps the plain
  // name. The length 8 given for "../x" takes in three written zeros and the literal's own
  // terminator, filling the eight bytes of a WAD name.
  wad.lump("D_E1M1", score(60))
      .lump("PLAYPAL", Bytes(768, 7))
      .lump("D_RUNNIN", small_midi(62))
      .lump("D_E1M1", score(64))  // the same name again: the later one is D_E1M1~2
      .lump(std::string("../x\0\0\0", 8), score(66))
      .lump(".hidden", score(67))
      .lump("EMPTY", {})
      .lump("MUSNOT", bytes_of("MUS not a score"));
  return wad;
}

// GoogleTest builds a new fixture for each test, so no test sees another's files. `out` is only a
// path at first: the program has to make the folder, unless a test creates it beforehand to put
// something in it.
class Batch : public ::testing::Test {
 protected:
  TempDir dir;
  // Initialized from `dir`, so it must stay declared after it.
  fs::path out = dir / "out";
};

TEST_F(Batch, WadMusicIsConvertedOrCopiedUnderSafeUniqueNames) {
  for (const char* identification : {"IWAD", "PWAD"}) {
    SCOPED_TRACE(identification);
    // Without this, files left by the IWAD pass could satisfy the checks of the PWAD pass.
    fs::remove_all(out);
    const WadBuilder wad = music_wad(identification);
    const Bytes wad_bytes = wad.build();
    write_file(dir / "game.wad", wad_bytes);
    const RunResult run = run_brelvane({(dir / "game.wad").string(), out.string()});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    // The full list is compared, so an extra file fails as well as a missing one. "../x" has to
    // become "___x", with both dots and the slash replaced, and ".hidden" has to lose its leading
    // dot.
    EXPECT_EQ(files_under(out),
              (std::vector<std::string>{"D_E1M1.mid", "D_E1M1~2.mid", "D_RUNNIN.mid", "___x.mid",
                                        "_hidden.mid"}));
    // Each file is what the single conversion of its lump gives, or the lump itself.
    EXPECT_EQ(read_file(out / "D_E1M1.mid"), convert_mus(score(60)).bytes);
    EXPECT_EQ(read_file(out / "D_E1M1~2.mid"), convert_mus(score(64)).bytes);
    EXPECT_EQ(read_file(out / "___x.mid"), convert_mus(score(66)).bytes);
    EXPECT_EQ(read_file(out / "D_RUNNIN.mid"), small_midi(62));
    // One line per output in the WAD's order, then the counts.
    const std::string wad_name = (dir / "game.wad").string();
    const std::string converted = " converted successfully: ";
    const std::size_t first = run.out.find(wad_name + ":D_E1M1" + converted);
    const std::size_t copied =
        run.out.find(wad_name + ":D_RUNNIN copied: " + (out / "D_RUNNIN.mid").string() +
                     " written : " + std::to_string(small_midi(62).size()) + " bytes.\n");
    const std::size_t hidden = run.out.find(wad_name + ":.hidden" + converted);
    // These must stop the test before the order is compared: npos is the largest size_t, so a
    // missing `hidden` line would otherwise pass as coming after `copied`.
    ASSERT_NE(first, std::string::npos) << run.out;
    ASSERT_NE(copied, std::string::npos) << run.out;
    ASSERT_NE(hidden, std::string::npos) << run.out;
    EXPECT_LT(first, copied);
    EXPECT_LT(copied, hidden);
    EXPECT_TRUE(run.out.ends_with("4 converted, 1 copied, 0 skipped, 0 failed.\n")) << run.out;
  }
}

// Runs the same WAD with one, three and sixteen jobs and compares whole reports, so lines printed
// in order of completion rather than in the WAD's order would fail.
TEST_F(Batch, ReportIsTheSameWhateverTheNumberOfThreads) {
  WadBuilder wad;
  for (int i = 0; i < 40; ++i) {
    // Both the note and the length change with `i`, from note 40 and 10 ticks to note 79 and 49
    // ticks, so the songs differ from one another. The longest name, D_SONG39, exactly fills the
    // eight bytes of a lump name.
    wad.lump("D_SONG" + std::to_string(i), score(40 + i, static_cast<std::uint32_t>(10 + i)));
  }
  write_file(dir / "many.wad", wad.build());
  std::string first;
  for (const char* jobs : {"1", "3", "16"}) {
    fs::remove_all(out);
    const RunResult run =
        run_brelvane({(dir / "many.wad").string(), out.string(), "-j", jobs, "-nocomp"});
    EXPECT_EQ(run.exit_code, 0);
    // The run with one job becomes the reference for the other two. Should the reports be empty,
    // they would all match, which the search for "(NOT compressed)" after the loop rules out.
    if (first.empty()) first = run.out;
    EXPECT_EQ(run.out, first) << jobs;
  }
  // `out` is emptied before each run, so this counts the files of the run with sixteen jobs alone.
  EXPECT_EQ(files_under(out).size(), 40u);
  EXPECT_NE(first.find("(NOT compressed) written"), std::string::npos);
}

// A score of `notes` notes a quarter of a second each on three channels, which a render makes
// many of the chip's blocks of.
Bytes long_score(int notes) {
  MusBuilder builder;
  for (int i = 0; i < notes; ++i) {
    builder.play(0, 48 + i % 12, 100).play(1, 60 + i % 7).play(15, 36 + i % 10).delay(35);
    builder.release(0, 48 + i % 12).release(1, 60 + i % 7);
  }
  return builder.end().build();
}

// The songs of a WAD rendered in one run (the chip of each on a thread of its own beside its
// resampler, the biggest first) are the files a render of each alone makes, byte for byte, with
// the tags of the WAD's album (its name, no map playing them: their lumps' names, in their
// order); its playlist lists them in that order.
TEST_F(Batch, WadSongsRenderToTheFilesOfTheirOwnRenders) {
  WadBuilder wad;
  // GENMIDI holds the instruments for the render. The songs are stored as SHORT, LONG, MIDDLE,
  // while the expected tracks run LONG, MIDDLE, SHORT, so numbering them by their place in the WAD
  // would fail.
  wad.lump("GENMIDI", GenmidiBuilder().build())
      .lump("D_SHORT", score(60))
      .lump("D_LONG", long_score(40))
      .lump("D_MIDDLE", long_score(12));
  const Bytes wad_bytes = wad.build();
  write_file(dir / "game.wad", wad_bytes);
  // `rate` and `loop` repeat what `options` asks of the program, in the form the library call
  // takes. `options` needs at least two entries, because the trace message reads the first two.
  struct Case {
    std::vector<std::string> options;
    std::uint32_t rate;
    bool loop;
  };
  const Case cases[] = {{{"-j", "3"}, 44100, false},
                        {{"-j", "1"}, 44100, false},
                        {{"-samplerate", "22050", "-loop"}, 22050, true},
                        {{"-samplerate", "49716", "-opl2"}, 49716, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + c.options[1]);
    fs::remove_all(out);
    std::vector<std::string> args = {(dir / "game.wad").string(), out.string(), "-wav", "-nodisp"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = run_brelvane(args);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(files_under(out), (std::vector<std::string>{"D_LONG.wav", "D_MIDDLE.wav",
                                                          "D_SHORT.wav", "PLAYLIST.m3u"}));
    ConversionOptions options;
    options.sample_rate = c.rate;
    options.loop = c.loop;
    // The chip choice has no field in Case: it is told from the rate, which works because the one
    // case with -opl2 is also the only one at 49716. A new case at that rate without -opl2 would
    // need a field of its own.
    options.opl2 = c.rate == 49716;
    std::string playlist = "#EXTM3U\n#PLAYLIST:game\n";
    std::uint32_t track = 0;
    // std::pair deduces const char* for the names whatever their length, so the three pairs have
    // one type and can form the list. The order gives the track numbers 1 to 3 and the order of
    // the playlist.
    for (const auto& [name, song] :
         {std::pair{"D_LONG", long_score(40)}, std::pair{"D_MIDDLE", long_score(12)},
          std::pair{"D_SHORT", score(60)}}) {
      // The whole WAD is passed along with the song, as the single render needs its GENMIDI lump
      // too. The tags are part of the compared bytes, so a wrong track number or album fails just
      // as a wrong sample does.
      const ConversionResult alone = render_song(song, wad_bytes, options, AudioFormat::wav,
                                                 album_song(name, "game", ++track, 3));
      ASSERT_EQ(alone.status, ConversionStatus::Ok);
      EXPECT_EQ(read_file(out / (std::string(name) + ".wav")), alone.bytes) << name;
      // Rounds to the nearest second, halves upwards: at 44100, 22050 frames give (22050 + 22050)
      // / 44100 = 1, and 22049 frames give 0.
      const std::uint64_t seconds = (alone.frames + c.rate / 2) / c.rate;
      playlist += "#EXTINF:" + std::to_string(seconds) + "," + name + "\n" + name + ".wav\n";
    }
    const Bytes written = read_file(out / "PLAYLIST.m3u");
    EXPECT_EQ(std::string(written.begin(), written.end()), playlist);
  }
}

TEST_F(Batch, OptionsApplyToEveryScore) {
  write_file(dir / "game.wad", music_wad().build());
  const RunResult run = run_brelvane(
      {(dir / "game.wad").string(), out.string(), "-type0", "-loop", "-rate", "140", "-nodisp"});
  EXPECT_EQ(run.exit_code, 0);
  // With -nodisp a run without errors prints nothing at all; the tests of failures below show that
  // errors still come through.
  EXPECT_EQ(run.out, "");
  ConversionOptions options;
  options.format0 = true;
  options.loop = true;
  options.tick_rate = 140;
  // The fourth lump is compared rather than the first, so options that reached only the first
  // score would be noticed.
  EXPECT_EQ(read_file(out / "D_E1M1~2.mid"), convert_mus(score(64), options).bytes);
}

// One WAD has no lumps and the other has only a lump that is not music. Both give exit code 0 and
// an output folder that is made but left empty; the second run also finds that folder already
// there.
TEST_F(Batch, WadWithoutMusicIsNotAFailure) {
  WadBuilder empty;
  write_file(dir / "empty.wad", empty.build());
  WadBuilder graphics;
  graphics.lump("PLAYPAL", Bytes(768, 1));
  write_file(dir / "graphics.wad", graphics.build());
  for (const char* name : {"empty.wad", "graphics.wad"}) {
    const RunResult run = run_brelvane({(dir / name).string(), out.string()});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.out.ends_with((dir / name).string() + " holds no music.\n")) << run.out;
  }
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_TRUE(files_under(out).empty());
}

TEST_F(Batch, DamagedWadIsRefusedAndNothingIsWritten) {
  const WadBuilder wad = music_wad();
  // `field` is the byte offset of a 32-bit value to overwrite with `value`. An empty `message`
  // means that only the common prefix of the error is checked.
  struct Case {
    const char* name;
    std::size_t field;
    std::uint32_t value;
    std::string message;
  };
  // A WAD header has the lump count at byte 4 and the directory's offset at byte 8. A directory
  // entry begins with the lump's offset, followed by its size 4 bytes later. As signed numbers,
  // 0xFFFFFFFF is -1 and 0x80000000 is the lowest value there is.
  const Case cases[] = {
      {"directory outside", 8, 0x7FFFFF00, "the directory lies outside the file (byte 8)"},
      {"negative count", 4, 0xFFFFFFFF, ""},
      {"lump outside", wad.entry_offset(2), 0x7FFF0000, ""},
      {"negative size", wad.entry_offset(2) + 4, 0x80000000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that one case's damage is not still there in the next.
    Bytes bytes = wad.build();
    set_field(bytes, c.field, c.value);
    write_file(dir / "bad.wad", bytes);
    const RunResult run = run_brelvane({(dir / "bad.wad").string(), out.string()});
    EXPECT_EQ(run.exit_code, 1);
    const std::string prefix = "ERROR : " + (dir / "bad.wad").string() + " is corrupted: ";
    EXPECT_NE(run.out.find(prefix), std::string::npos) << run.out;
    if (!c.message.empty()) {
      EXPECT_NE(run.out.find(prefix + c.message), std::string::npos) << run.out;
    }
    // The damage has to be found before the output folder is made. No case creates `out`, so the
    // check holds for each of them in turn.
    EXPECT_FALSE(fs::exists(out));
  }
  // This file ends before the twelve bytes of a WAD header are complete, so there is no count or
  // directory offset to check.
  write_file(dir / "cut.wad", bytes_of("IWAD\1\0"));
  EXPECT_EQ(run_brelvane({(dir / "cut.wad").string(), out.string(), "-nodisp"}).exit_code, 1);
}

TEST_F(Batch, OutputFolderIsMadeOnlyWhereItsParentIs) {
  write_file(dir / "game.wad", music_wad().build());
  const fs::path deep = dir / "no" / "such" / "out";
  const RunResult missing = run_brelvane({(dir / "game.wad").string(), deep.string(), "-nodisp"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "ERROR : Can't write " + deep.string() + " (?).\n");
  // Not even the first of the missing folders may be made on the way to the error.
  EXPECT_FALSE(fs::exists(dir / "no"));

  write_file(dir / "file", {'x'});
  const RunResult file =
      run_brelvane({(dir / "game.wad").string(), (dir / "file").string(), "-nodisp"});
  EXPECT_EQ(file.exit_code, 1);
  EXPECT_EQ(file.out, "ERROR : " + (dir / "file").string() + " is not a folder.\n");
  // A plain file given as the output folder must keep its content, besides being refused.
  EXPECT_EQ(read_file(dir / "file"), Bytes{'x'});
}

TEST_F(Batch, NoOverwriteKeepsEveryFileThereAndConvertsTheRest) {
  write_file(dir / "game.wad", music_wad().build());
  fs::create_directory(out);
  // The old content differs from the lump's, so the check of the bytes below can tell a kept file
  // from one written again.
  write_file(out / "D_RUNNIN.mid", {'o', 'l', 'd'});
  const RunResult run = run_brelvane({(dir / "game.wad").string(), out.string(), "-noow"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(
      run.out.find("brelvane: file " + (out / "D_RUNNIN.mid").string() + " exists, not removed.\n"),
      std::string::npos);
  // The five music lumps are still all accounted for: the MIDI lump moves from copied to skipped.
  // A skip is not a failure, so the exit code stays 0.
  EXPECT_TRUE(run.out.ends_with("4 converted, 0 copied, 1 skipped, 0 failed.\n")) << run.out;
  EXPECT_EQ(read_file(out / "D_RUNNIN.mid"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(read_file(out / "D_E1M1.mid"), convert_mus(score(60)).bytes);
}

TEST_F(Batch, LinksInTheOutputFolderAreReplacedNotFollowed) {
  write_file(dir / "game.wad", music_wad().build());
  fs::create_directory(out);
  write_file(dir / "elsewhere.mid", {'k', 'e', 'e', 'p'});
  // The link has the name of the first output. Opening that path for writing would follow the link
  // and overwrite elsewhere.mid, outside the output folder.
  fs::create_symlink(dir / "elsewhere.mid", out / "D_E1M1.mid");
  const RunResult run = run_brelvane({(dir / "game.wad").string(), out.string(), "-nodisp"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(read_file(dir / "elsewhere.mid"), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(fs::is_symlink(out / "D_E1M1.mid"));
  EXPECT_EQ(read_file(out / "D_E1M1.mid"), convert_mus(score(60)).bytes);
}

TEST_F(Batch, FailingLumpIsReportedAndTheOthersAreWritten) {
  WadBuilder wad;
  MusBuilder corrupted;
  // The score breaks off after a raw byte and has no end(), so it fails only once it is being
  // converted, unlike the damaged WADs above, which are refused as a whole.
  corrupted.play(0, 60).raw({0x50});
  // The bad lump stands between two good ones, so D_ALSO.mid shows that the work goes on after the
  // failure. No partial D_BAD.mid may remain either.
  wad.lump("D_GOOD", score(60)).lump("D_BAD", corrupted.build()).lump("D_ALSO", score(61));
  write_file(dir / "game.wad", wad.build());
  const RunResult run = run_brelvane({(dir / "game.wad").string(), out.string(), "-nodisp"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "ERROR : " + (dir / "game.wad").string() + ":D_BAD is corrupted.\n");
  EXPECT_EQ(files_under(out), (std::vector<std::string>{"D_ALSO.mid", "D_GOOD.mid"}));
}

// A folder with scores at several depths, a WAD, files that are neither, names that meet, an
// unreadable file and a score that fails.
class Folder : public Batch {
 protected:
  fs::path music = dir / "music";

  // Runs before each test of this fixture. `music` and `out` lie side by side in `dir`, so results
  // are not written into the folder being read. The unreadable file and the failing score are
  // added only by the test that needs them.
  void SetUp() override {
    fs::create_directories(music / "sub" / "deeper");
    write_file(music / "a.mus", score(60));
    write_file(music / "b.MUS", score(61));  // "b" comes first and takes b.mid: b~2.mid
    write_file(music / "b", score(62));
    write_file(music / "notes.txt", bytes_of("not music"));
    write_file(music / "song.mid", small_midi());  // MIDI files are left out of folders
    write_file(music / "sub" / "c.mus", score(63));
    write_file(music / "sub" / "deeper" / "d.bin", score(64));
    write_file(music / "sub" / "game.wad", music_wad().build());
    fs::create_directory(music / "sub" / "game");  // the WAD's folder must not merge into it
    write_file(music / "sub" / "game" / "e.mus", score(65));
  }
};

TEST_F(Folder, EveryScoreAndTheMusicOfEveryWadKeepTheirFolders) {
  const RunResult run = run_brelvane({music.string(), out.string()});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  // A .mus ending is replaced whatever its case, while another ending is kept, as in d.bin.mid.
  // The real folder "game" keeps its name, so the folder for game.wad becomes "game~2".
  EXPECT_EQ(files_under(out),
            (std::vector<std::string>{
                "a.mid", "b.mid", "b~2.mid", "sub/c.mid", "sub/deeper/d.bin.mid", "sub/game/e.mid",
                "sub/game~2/D_E1M1.mid", "sub/game~2/D_E1M1~2.mid", "sub/game~2/D_RUNNIN.mid",
                "sub/game~2/___x.mid", "sub/game~2/_hidden.mid"}));
  // The names alone would not show which source got which file: note 62 comes from "b" and note 61
  // from "b.MUS".
  EXPECT_EQ(read_file(out / "b.mid"), convert_mus(score(62)).bytes);
  EXPECT_EQ(read_file(out / "b~2.mid"), convert_mus(score(61)).bytes);
  EXPECT_EQ(read_file(out / "sub" / "deeper" / "d.bin.mid"), convert_mus(score(64)).bytes);
  EXPECT_EQ(read_file(out / "sub" / "game~2" / "D_E1M1.mid"), convert_mus(score(60)).bytes);
  // Six scores in the folders and four in the WAD make 10, and the WAD's MIDI lump is the one
  // copied. song.mid and notes.txt appear in no count.
  EXPECT_TRUE(run.out.ends_with("10 converted, 1 copied, 0 skipped, 0 failed.\n")) << run.out;
  // In the order of the paths.
  EXPECT_LT(run.out.find((music / "a.mus").string()), run.out.find((music / "b").string()));
  EXPECT_LT(run.out.find((music / "sub" / "c.mus").string()),
            run.out.find((music / "sub" / "game.wad").string()));
}

TEST_F(Folder, OnATerminalAProgressLineComesAndGoesBetweenTheReportLines) {
  const RunResult plain = run_brelvane({music.string(), out.string()});
  // The second run must start without output files and use the same folder, since the reports are
  // compared whole and contain the output paths.
  fs::remove_all(out);
  const RunResult shown =
      run_brelvane({music.string(), out.string()}, {.standard_output = StandardOutput::terminal});
  EXPECT_EQ(shown.exit_code, 0);
  // Seven files to convert (six scores and a WAD): "k of 7..." after each but the last, each
  // wiped before the next report line is printed.
  for (int done = 1; done < 7; ++done) {
    std::string line = "\r";
    line += std::to_string(done);
    line += " of 7...\r\033[K";
    EXPECT_NE(shown.out.find(line), std::string::npos) << done;
  }
  EXPECT_EQ(shown.out.find("7 of 7"), std::string::npos);
  // Without the progress line, the report is the one printed elsewhere than on a terminal.
  std::string report = shown.out;
  // Cuts from a carriage return through the K that ends the erase sequence. For "\r3 of
  // 7...\r\033[K" starting at 20, the K is at 33, and 33 + 1 - 20 = 14 characters go, the second
  // return among them.
  for (std::size_t at; (at = report.find('\r')) != std::string::npos;) {
    report.erase(at, report.find('K', at) + 1 - at);
  }
  EXPECT_EQ(report, plain.out);

  fs::remove_all(out);
  // -nodisp must silence the progress line as well as the report, even on a terminal.
  const RunResult quiet = run_brelvane({music.string(), out.string(), "-nodisp"},
                                       {.standard_output = StandardOutput::terminal});
  EXPECT_EQ(quiet.out, "");
}

TEST_F(Folder, UnreadableAndFailingFilesDoNotStopTheOthers) {
  MusBuilder cut;
  cut.play(0, 60).raw({0x70});
  write_file(music / "sub" / "broken.mus", cut.build());
  write_file(music / "locked.mus", score(66));
  // If the mode could not be changed, the file would stay readable and the test would prove
  // nothing, so it stops here.
  ASSERT_EQ(::chmod((music / "locked.mus").c_str(), 0), 0);
  write_file(music / "sub" / "bad.wad", bytes_of("PWAD\xff\xff\xff\xff\0\0\0\0"));
  // The program runs below as an unprivileged user, because root can read a file whatever its
  // mode. That user must be able to pass through these folders and create `out` in this one, so
  // they are opened to everyone.
  fs::permissions(dir.path, fs::perms::all);
  fs::permissions(music, fs::perms::all, fs::perm_options::add);
  for (const fs::path& folder : {music / "sub", music / "sub" / "deeper", music / "sub" / "game"}) {
    fs::permissions(folder, fs::perms::all, fs::perm_options::add);
  }
  for (const auto& entry : fs::recursive_directory_iterator(music)) {
    // locked.mus is left out, or this loop would undo the chmod above.
    if (entry.is_regular_file() && entry.path().filename() != "locked.mus") {
      fs::permissions(entry.path(), fs::perms::others_read, fs::perm_options::add);
    }
  }
  const RunResult run =
      run_brelvane({music.string(), out.string(), "-nodisp"}, {.unprivileged = true});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.out.find("ERROR : Can't open " + (music / "locked.mus").string() + " for read.\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("ERROR : " + (music / "sub" / "broken.mus").string() + " is corrupted.\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("ERROR : " + (music / "sub" / "bad.wad").string() + " is corrupted: "),
            std::string::npos);
  EXPECT_TRUE(fs::exists(out / "a.mid"));
  // In path order sub/c.mus comes after locked.mus, sub/bad.wad and sub/broken.mus, so its output
  // shows that none of the three failures ended the run.
  EXPECT_TRUE(fs::exists(out / "sub" / "c.mid"));
  EXPECT_FALSE(fs::exists(out / "sub" / "broken.mid"));
}

TEST_F(Folder, FolderWithoutMusicIsNotAFailure) {
  fs::create_directories(dir / "text");
  write_file(dir / "text" / "readme", bytes_of("hello"));
  const RunResult run = run_brelvane({(dir / "text").string(), out.string()});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.out.ends_with((dir / "text").string() + " holds no music.\n")) << run.out;
}

// The linked file is converted under the link's own name. Following the folder link would convert
// everything in `sub` a second time under "loop", and a link to a parent folder could keep the
// walk from ending.
TEST_F(Folder, LinksToFilesAreFollowedLinksToFoldersAreNot) {
  fs::create_symlink(music / "a.mus", music / "linked.mus");
  fs::create_directory_symlink(music / "sub", music / "loop");
  const RunResult run = run_brelvane({music.string(), out.string(), "-nodisp"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(read_file(out / "linked.mid"), convert_mus(score(60)).bytes);
  EXPECT_FALSE(fs::exists(out / "loop"));
}

// Real game data that no test here composed: the music of freedoom's and freedm's WADs.
TEST(GameData, EveryMusicLumpOfTheWadsIsWrittenAsStored) {
  // Decides what missing data means: a failure for each WAD that is not there when the data is
  // required, otherwise a skipped test if no music was found.
  const bool required = game_data_required();
  std::size_t total = 0;
  for (const char* name : game_data_wads) {
    const fs::path wad = fs::path(game_data_folder) / name;
    if (!fs::exists(wad)) {
      if (required) ADD_FAILURE() << wad << " is not there";
      continue;
    }
    SCOPED_TRACE(name);
    TempDir out;
    const RunResult run = run_brelvane({wad.string(), out.path.string(), "-nodisp"});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    // Read apart from the library: every lump whose data begins as a MIDI file or a score.
    std::size_t music = 0;
    const std::vector<ReadLump> lumps = read_lumps(read_file(wad));
    for (const ReadLump& lump : lumps) {
      const bool midi =
          lump.data.size() >= 4 &&
          std::equal(lump.data.begin(), lump.data.begin() + 4, std::string_view("MThd").begin());
      if (!midi) continue;
      ++music;
      // WAD names are padded with zeros to eight bytes, and c_str() ends the copy at the first of
      // them. The stem is used unchanged, so this expects names that need neither replaced
      // characters nor a "~2".
      const std::string stem(lump.name.c_str());
      EXPECT_EQ(read_file(out / (stem + ".mid")), lump.data) << stem;
    }
    // Only MIDI lumps are counted in `music`, so any further output, such as one from a lump in
    // the score format, makes the numbers differ.
    EXPECT_EQ(out.names().size(), music);
    total += music;
  }
  if (total == 0 && !required) GTEST_SKIP() << "freedoom and freedm are not installed";
  if (total > 0) {
    // The sum covers the WADs that were found, so it depends on which of them are installed and on
    // the music they hold.
    EXPECT_EQ(total, 102u);
  }
}

}  // namespace
}  // namespace brelvane::test
