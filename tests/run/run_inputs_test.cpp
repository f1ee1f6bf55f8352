// A whole run in memory against the program: for every input, the lines the run layer gives
// are those the binary prints for the same input (without its banner), and every output holds
// the bytes the binary writes under the same name.
// Tests: run/job.cpp, run/naming.cpp, run/folder_plan.cpp, run/batch_work.cpp,
//   run/batch_report.cpp, run/mus_report.cpp, run/score_report.cpp, run/report_lines.cpp,
//   run/output_stream.cpp, run/report.cpp, run/message_format.cpp.
#include "run/run_inputs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/audio_readers.hpp"
#include "support/genmidi_builder.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"
#include "support/test_files.hpp"
#include "support/wad_builder.hpp"

namespace brelvane::test {
namespace {

namespace fs = std::filesystem;

Bytes score(int note, std::uint32_t ticks = 140) {
  MusBuilder builder;
  builder.primary_channels = 2;
  builder.play(0, note, 100).play(15, 36).delay(ticks).release(0, note).release(15, 36);
  return builder.end().build();
}

Bytes cut_score() {
  Bytes bytes = score(62);
  bytes.pop_back();  // the score-end event
  return bytes;
}

Bytes damaged_score() {
  MusBuilder builder;
  builder.play(0, 60).raw({0x50, 1}).delay(10);
  return builder.end().build();
}

// The inputs, as files of a folder of the test and as the run layer takes them.
struct Inputs {
  TempDir dir;
  std::map<std::string, Bytes> files;  // below `dir`
  std::vector<RunInput> run;

  void add(const std::string& name, Bytes bytes, const std::string& folder = "") {
    const fs::path path = folder.empty() ? dir / name : dir / folder / name;
    fs::create_directories(path.parent_path());
    write_file(path, bytes);
    files[folder.empty() ? name : folder + "/" + name] = std::move(bytes);
  }
  // Called once every file is added: the spans point into `files`.
  void finish() {
    for (const auto& [path, bytes] : files) {
      const std::size_t slash = path.find('/');
      RunInput input;
      input.folder = slash == std::string::npos ? "" : path.substr(0, slash);
      input.name = slash == std::string::npos ? path : path.substr(slash + 1);
      input.bytes = bytes;
      run.push_back(input);
    }
  }
};

// The program's lines for `args` run in `dir`, without the banner.
std::vector<std::string> program_lines(const fs::path& dir, std::vector<std::string> args) {
  const RunResult run = run_brelvane(args, {.working_directory = dir.c_str()});
  std::string out = run.out;
  const std::string banner = expected_banner();
  if (out.starts_with(banner)) out.erase(0, banner.size());
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return lines;
}

std::vector<std::string> texts(const Report& report) {
  std::vector<std::string> lines;
  for (const ReportLine& line : report.lines) lines.push_back(line.text);
  return lines;
}

struct OptionCase {
  const char* name;
  std::vector<std::string> flags;  // the program's
  ConversionOptions options;       // the same as library options
  bool quiet = false;
};

std::vector<OptionCase> option_cases() {
  ConversionOptions all;
  all.ticks_per_quarter = 480;
  all.track_buffer_kb = 128;
  all.running_status = false;
  all.tick_rate = 70;
  all.loop = true;
  all.format0 = true;
  all.setup_channels = true;
  return {
      {"defaults", {}, {}},
      {"every option",
       {"-t", "480", "-size", "128", "-nocomp", "-rate", "70", "-loop", "-type0", "-init"},
       all},
      {"quiet", {"-nodisp"}, {}, true},
  };
}

TEST(RunInputs, EveryInputSaysWhatTheProgramSaysAndWritesWhatItWrites) {
  Inputs inputs;
  inputs.add("song.mus", score(60));
  inputs.add("cut.mus", cut_score());
  inputs.add("broken.mus", damaged_score());
  inputs.add("tune.mid", small_midi(64));
  inputs.add("notes.txt", {'h', 'e', 'l', 'l', 'o'});
  WadBuilder wad;
  wad.lump("D_E1M1", score(66)).lump("PLAYPAL", {1, 2, 3}).lump("D_RUNNIN", small_midi(62));
  wad.lump("D_E1M1", score(67));
  inputs.add("game.wad", wad.build());
  inputs.add("a.mus", score(70), "music");
  inputs.add("b.mus", score(71), "music/sub");
  inputs.add("c.wad", wad.build(), "music");
  inputs.add("d.mid", small_midi(60), "music");
  inputs.finish();

  // What the program is asked, for each input: its output, and for a WAD the rewritten WAD too.
  const std::map<std::string, std::vector<std::string>> outputs = {
      {"song.mus", {"song.mid"}},     {"cut.mus", {"cut.mid"}},
      {"broken.mus", {"broken.mid"}}, {"tune.mid", {"tune.mus"}},
      {"notes.txt", {"notes.mid"}},   {"game.wad", {"game", "game-mus.wad"}},
      {"music", {"music"}},
  };
  for (const OptionCase& c : option_cases()) {
    SCOPED_TRACE(c.name);
    const RunRecord result = run_inputs(inputs.run, settings_for(c.options, c.quiet), true);
    EXPECT_TRUE(result.report.lines.empty());
    ASSERT_EQ(result.items.size(), outputs.size());
    // The program runs on a copy of the inputs of its own: a folder's run writes into it.
    TempDir copy;
    fs::copy(inputs.dir.path, copy.path, fs::copy_options::recursive);
    for (std::size_t index = 0; index < result.items.size(); ++index) {
      const RunItem& item = result.items[index];
      SCOPED_TRACE(item.name);
      ASSERT_EQ(outputs.count(item.name), 1u);
      std::vector<std::string> expected;
      for (const std::string& output : outputs.at(item.name)) {
        const bool writes_mus = output.ends_with(".mus") || output.ends_with(".wad");
        std::vector<std::string> args = {item.name, output};
        for (std::size_t flag = 0; flag < c.flags.size(); ++flag) {
          const bool rate = c.flags[flag] == "-rate";
          if (writes_mus && !rate && c.flags[flag] != "-nodisp") continue;
          args.push_back(c.flags[flag]);
          if (rate) args.push_back(c.flags[++flag]);
        }
        for (const std::string& line : program_lines(copy.path, args)) expected.push_back(line);
      }
      if (!expected.empty() && expected.back().empty()) expected.pop_back();
      EXPECT_EQ(texts(item.report), expected);
      for (const RunOutput& output : result.outputs) {
        if (output.item != index) continue;
        EXPECT_EQ(output.result.bytes, read_file(copy / output.path)) << output.path;
      }
    }
    // Every output the program wrote is among the run's.
    std::size_t written = 0;
    for (const RunOutput& output : result.outputs) written += fs::exists(copy / output.path);
    EXPECT_EQ(written, result.outputs.size());
    EXPECT_EQ(result.outputs.size(), 12u);  // 3 scores, a MIDI file, 3 + 1 of the WAD, 4 in music
  }
}

TEST(RunInputs, AnOptionOutOfRangeIsSaidOnceForTheWholeRun) {
  Inputs inputs;
  inputs.add("song.mus", score(60));
  inputs.finish();
  ConversionOptions options;
  options.ticks_per_quarter = 40000;
  const RunRecord result = run_inputs(inputs.run, settings_for(options, false), false);
  EXPECT_TRUE(result.items.empty());
  EXPECT_EQ(
      texts(result.report),
      std::vector<std::string>{"ERROR : Ticks per quarter note must be between 0 and 32767."});
  EXPECT_TRUE(result.report.failed);
}

TEST(RunInputs, NamesTakenTwiceAreToldApartAndAnUnreadableFileIsSaid) {
  Inputs inputs;
  inputs.add("song.mus", score(60));
  inputs.add("song.MUS", score(61));
  inputs.add("game.wad", WadBuilder{}.lump("D_E1M1", score(62)).build());
  inputs.add("x.mus", score(63), "game");
  inputs.finish();
  RunInput lost;
  lost.name = "lost.mus";
  lost.unreadable = true;
  inputs.run.push_back(lost);
  const RunRecord result = run_inputs(inputs.run, settings_for({}, true), false);
  std::vector<std::string> paths;
  for (const RunOutput& output : result.outputs) paths.push_back(output.path);
  // "game" is the dropped folder's: the WAD's music goes to "game~2".
  EXPECT_EQ(paths, (std::vector<std::string>{"game/x.mid", "game~2/D_E1M1.mid", "song.mid",
                                             "song~2.mid"}));
  ASSERT_EQ(result.items.size(), 5u);
  EXPECT_EQ(result.items[2].name, "lost.mus");
  EXPECT_EQ(texts(result.items[2].report),
            std::vector<std::string>{"ERROR : Can't open lost.mus for read."});
}

// A WAD rewritten with MUS scores takes no input's name: "game-mus.wad" given beside "game.wad"
// is not overwritten by the rewrite of "game.wad", which becomes "game-mus~2.wad".
TEST(RunInputs, ARewrittenWadTakesNoInputsName) {
  Inputs inputs;
  inputs.add("game.wad", WadBuilder{}.lump("D_E1M1", score(62)).build());
  inputs.add("game-mus.wad", WadBuilder{}.lump("D_E1M2", score(63)).build());
  inputs.finish();
  const RunRecord result = run_inputs(inputs.run, settings_for({}, true), true);
  std::vector<std::string> paths;
  for (const RunOutput& output : result.outputs) paths.push_back(output.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"game-mus/D_E1M2.mid", "game-mus-mus.wad",
                                             "game/D_E1M1.mid", "game-mus~2.wad"}));
}

// Each song's sound path is the WAV file that the program's `-wav` run of the same WAD or folder
// writes for it; a WAD rewritten with MUS scores has none.
TEST(RunInputs, EverySongsSoundPathIsTheWavTheProgramWrites) {
  Inputs inputs;
  WadBuilder wad;
  wad.lump("D_E1M1", score(66)).lump("D_RUNNIN", small_midi(62)).lump("D_E1M1", score(67));
  inputs.add("game.wad", wad.build());
  inputs.add("a.mus", score(70), "music");
  inputs.add("a.MUS", score(72), "music");
  inputs.add("b.mus", score(71), "music/sub");
  inputs.add("c.wad", wad.build(), "music");
  inputs.finish();
  const RunRecord result = run_inputs(inputs.run, settings_for({}, true), true);

  TempDir copy;
  fs::copy(inputs.dir.path, copy.path, fs::copy_options::recursive);
  write_file(copy / "bank.op2", GenmidiBuilder{}.build());
  for (const auto& [input, output] : {std::pair{"game.wad", "game"}, {"music", "music"}}) {
    const RunResult run = run_brelvane({input, output, "-wav", "-bank", "bank.op2", "-nodisp"},
                                       {.working_directory = copy.path.c_str()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  std::vector<std::string> sounds;
  for (const RunOutput& output : result.outputs) {
    if (output.kind == InputKind::Wad) {
      EXPECT_EQ(output.sound_path, "") << output.path;
      continue;
    }
    sounds.push_back(output.sound_path);
    EXPECT_TRUE(fs::is_regular_file(copy / output.sound_path)) << output.sound_path;
  }
  std::vector<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(copy.path)) {
    if (entry.path().extension() == ".wav") {
      written.push_back(fs::relative(entry.path(), copy.path).generic_string());
    }
  }
  std::sort(sounds.begin(), sounds.end());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(sounds, written);
  EXPECT_EQ(sounds.size(), 9u);  // 3 songs of each WAD and the 3 scores of the folder
}

// Each song says which bank it plays with, by the rule the program renders by: the GENMIDI of
// the WAD it comes from when that holds one that reads, else the run's bank.
TEST(RunInputs, EverySongNamesTheBankItPlaysWithAsTheProgramRendersIt) {
  GenmidiBuilder own;
  for (auto& instrument : own.instruments) instrument.voices[0].note_offset = -12;
  Bytes cut_bank = GenmidiBuilder{}.build();
  cut_bank.resize(100);
  Inputs inputs;
  inputs.add("game.wad",
             WadBuilder{}.lump("D_ONE", score(66)).lump("GENMIDI", own.build()).build());
  inputs.add("bare.wad", WadBuilder{}.lump("D_ONE", score(67)).build());
  inputs.add("broken.wad", WadBuilder{}.lump("D_ONE", score(68)).lump("GENMIDI", cut_bank).build());
  inputs.add("song.mus", score(69));
  inputs.add("a.mus", score(70), "music");
  inputs.add("own.wad", WadBuilder{}.lump("GENMIDI", own.build()).lump("D_TWO", score(71)).build(),
             "music");
  inputs.finish();
  const RunRecord result = run_inputs(inputs.run, settings_for({}, true), false);

  const Bytes given = GenmidiBuilder{}.build();
  TempDir copy;
  fs::copy(inputs.dir.path, copy.path, fs::copy_options::recursive);
  write_file(copy / "bank.op2", given);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"game.wad", "game", "-wav"},
                                               {"bare.wad", "bare", "-wav"},
                                               {"broken.wad", "broken", "-wav"},
                                               {"song.mus", "song.wav"},
                                               {"music", "music", "-wav"}}) {
    std::vector<std::string> with_bank = args;
    with_bank.insert(with_bank.end(), {"-bank", "bank.op2", "-nodisp"});
    const RunResult run = run_brelvane(with_bank, {.working_directory = copy.path.c_str()});
    ASSERT_EQ(run.exit_code, 0) << args[0] << ": " << run.out;
  }
  std::map<std::string, std::size_t> banks;
  for (const RunOutput& output : result.outputs) {
    SCOPED_TRACE(output.path);
    banks[output.path] = output.bank_input;
    // The report's name of the bank: the WAD's own, else the run's (the built-in one here).
    EXPECT_EQ(output.bank_label, output.bank_input == run_bank_input
                                     ? std::string("the built-in Freedoom bank")
                                     : (inputs.run[output.bank_input].folder.empty()
                                            ? std::string()
                                            : inputs.run[output.bank_input].folder + "/") +
                                           inputs.run[output.bank_input].name + ":GENMIDI");
    const RunInput& source = inputs.run[output.source_input];
    const Bytes song(source.bytes.begin() + static_cast<std::ptrdiff_t>(output.source_offset),
                     source.bytes.begin() +
                         static_cast<std::ptrdiff_t>(output.source_offset + output.source_size));
    const std::span<const std::uint8_t> bank = output.bank_input == run_bank_input
                                                   ? std::span<const std::uint8_t>(given)
                                                   : inputs.run[output.bank_input].bytes;
    // (The samples: the program's files carry the tags of their album.)
    EXPECT_EQ(samples_of(read_file(copy / output.sound_path)),
              samples_of(render_song(song, bank, {}).bytes));
  }
  auto index_of = [&](const std::string& name) {
    const auto found = std::find_if(inputs.run.begin(), inputs.run.end(),
                                    [&](const RunInput& input) { return input.name == name; });
    return static_cast<std::size_t>(found - inputs.run.begin());
  };
  const std::size_t game = index_of("game.wad");
  const std::size_t own_wad = index_of("own.wad");
  EXPECT_EQ(banks, (std::map<std::string, std::size_t>{{"game/D_ONE.mid", game},
                                                       {"bare/D_ONE.mid", run_bank_input},
                                                       {"broken/D_ONE.mid", run_bank_input},
                                                       {"song.mid", run_bank_input},
                                                       {"music/a.mid", run_bank_input},
                                                       {"music/own/D_TWO.mid", own_wad}}));
}

}  // namespace
}  // namespace brelvane::test
