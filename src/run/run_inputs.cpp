#include "run/run_inputs.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "convert/options.hpp"
#include "convert/out_of_memory.hpp"
#include "convert/soundtrack.hpp"
#include "run/album.hpp"
#include "run/bank_choice.hpp"
#include "run/batch_report.hpp"
#include "run/batch_work.hpp"
#include "run/folder_plan.hpp"
#include "run/job.hpp"
#include "run/naming.hpp"

namespace brelvane {

namespace {

struct Run {
  const RunSettings& settings;
  const RunInput* inputs;  // the first of them, for the index of each
  RunRecord result;
  std::set<std::string> taken;         // the names of the outputs so far, and of the folders given
  std::set<std::string> sounds_taken;  // the names of their WAV files so far
};

RunItem& new_item(Run& run, std::string name, bool folder, InputKind kind) {
  RunItem item;
  item.name = std::move(name);
  item.folder = folder;
  item.kind = kind;
  item.report.stream = run.settings.stream;
  run.result.items.push_back(std::move(item));
  return run.result.items.back();
}

std::size_t index_of(const Run& run, const RunInput& input) {
  return static_cast<std::size_t>(&input - run.inputs);
}

// The bank a song plays with: the input whose GENMIDI it is (or run_bank_input), and its name.
struct SongBank {
  std::size_t input = run_bank_input;
  std::string label;
};

SongBank run_bank(const Run& run) {
  return {run_bank_input, run.settings.bank.label};
}

void add_output(Run& run, std::string path, InputKind kind, ConversionResult result,
                const RunInput& source, std::size_t offset, std::size_t size, const SongBank& bank,
                SoundTags tags) {
  std::string sound = kind == InputKind::Wad
                          ? std::string()
                          : unique_name(sound_name(path), false, run.sounds_taken);
  if (kind == InputKind::Wad) tags = {};
  run.result.outputs.push_back({run.result.items.size() - 1, std::move(path), kind,
                                std::move(result), index_of(run, source), offset, size,
                                std::move(sound), bank.input, std::move(tags), bank.label});
}

// The settings of a job without the options it has no use for: the page's options are the same
// for every input, and each input takes those that apply to it.
RunSettings applying_to(const RunSettings& settings, Job job) {
  RunSettings applying = settings;
  const unsigned outputs = outputs_of(job, settings);
  for (const OptionSpec& option : option_table) {
    if ((option.outputs & outputs) == 0) applying.given &= ~option_bit(option.id);
  }
  return applying;
}

// One file on its own into one output, as `brelvane NAME OUTPUT` runs it.
void run_single_file(Run& run, const RunInput& input, Job job, const std::string& output,
                     InputKind output_kind) {
  RunItem& item = run.result.items.back();
  const RunSettings settings = applying_to(run.settings, job);
  if (refuse_options(item.report, job, settings)) return;
  const RunLabels labels{input.name, output};
  report_single_start(item.report, labels, job, input.bytes, settings);
  SingleRun single;
  start_single(single, job, input.bytes, labels, settings);
  report_single_started(item.report, labels, single, input.bytes, settings);
  if (!single.result.ok()) return;
  std::vector<std::uint8_t> bytes = whole_output(single.output);
  finish_single(single);
  report_single_made(item.report, labels, single, settings);
  if (!single.result.ok()) return;
  report_single_put(item.report, labels, single, PutOutcome::written, settings);
  single.result.bytes = std::move(bytes);
  // (The title its WAV file takes, as `brelvane NAME SONG.wav` gives it.)
  SoundTags tags;
  tags.title = song_title_of(input.bytes, song_title(input.name));
  add_output(run, output, output_kind, std::move(single.result), input, 0, input.bytes.size(),
             run_bank(run), std::move(tags));
}

// Outputs made in memory are all put: each is reported, and kept, with the bank its song plays
// with.
void deliver(Run& run, std::vector<PendingOutput>& outputs, Tally& tally, const RunInput& source,
             const SongBank& bank) {
  RunItem& item = run.result.items.back();
  for (PendingOutput& output : outputs) {
    settle(output, PutOutcome::written);
    report_output(item.report, output.report, run.settings, tally);
    if (output.result.ok()) {
      add_output(run, output.relative, InputKind::Midi, std::move(output.result), source,
                 output.source_offset, output.source_size, bank, output.tags);
    }
  }
}

// The music of a WAD into the folder `folder_label` (`folder_relative` below the output);
// false when the WAD cannot be read.
bool run_wad_music(Run& run, std::string_view label, const RunInput& input,
                   const std::string& folder_label, const std::string& folder_relative,
                   Tally& tally) {
  const std::span<const std::uint8_t> wad = input.bytes;
  RunItem& item = run.result.items.back();
  const WadListing listing = list_wad_music(wad);
  if (!listing.ok()) {
    say_damaged_wad(item.report, label, listing);
    return false;
  }
  std::vector<PendingOutput> outputs =
      plan_wad_outputs(label, listing, folder_label, folder_relative, run.settings);
  // The tags of their WAV files: the WAD's soundtrack, as a run of renders gives them.
  wad_album(wad, listing, output_name(name_of(label), InputKind::Wad), outputs);
  for (std::size_t index = 0; index < outputs.size(); ++index) {
    convert_lump_output(wad, listing.music[index], run.settings, outputs[index]);
  }
  bool own = false;
  const BankSource bank = bank_of_wad(wad, label, run.settings, own);
  deliver(run, outputs, tally, input, {own ? index_of(run, input) : run_bank_input, bank.label});
  return true;
}

// A WAD on its own: into the folder of its music, as `brelvane GAME.wad GAME` runs it, then
// with `rewrite_wads` into the WAD with MUS scores.
void run_wad_file(Run& run, const RunInput& input, bool rewrite_wads,
                  const std::set<std::string>& input_names) {
  RunItem& item = run.result.items.back();
  if (!refuse_options(item.report, Job::wad_to_folder,
                      applying_to(run.settings, Job::wad_to_folder))) {
    // The WAD's folder takes its name whatever it holds, as in a folder run.
    const std::string folder =
        unique_name(output_name(input.name, InputKind::Wad), true, run.taken);
    const WadListing listing = list_wad_music(input.bytes);
    Tally tally;
    if (listing.ok() && listing.music.empty()) {
      say_no_music(item.report, input.name, run.settings);
    } else if (run_wad_music(run, input.name, input, folder, folder, tally)) {
      report_summary(item.report, tally, run.settings);
    }
  }
  if (!rewrite_wads) return;
  // The rewritten WAD takes a name that no input has either.
  std::set<std::string> avoided = run.taken;
  avoided.insert(input_names.begin(), input_names.end());
  const std::string name = unique_name(rewritten_wad_name(input.name), false, avoided);
  run.taken.insert(name);
  run_single_file(run, input, Job::wad_to_wad, name, InputKind::Wad);
}

// Every parent folder of the files' paths.
std::vector<std::string> folders_below(const std::vector<const RunInput*>& files) {
  std::set<std::string> folders;
  for (const RunInput* file : files) {
    for (std::string folder = folder_of(file->name); !folder.empty(); folder = folder_of(folder)) {
      folders.insert(folder);
    }
  }
  return {folders.begin(), folders.end()};
}

// A folder's files (sorted by their paths), as `brelvane FOLDER FOLDER` runs them.
void run_folder(Run& run, const std::string& folder, std::vector<const RunInput*> files) {
  RunItem& item = run.result.items.back();
  if (refuse_options(item.report, Job::folder, applying_to(run.settings, Job::folder))) return;
  std::sort(files.begin(), files.end(),
            [](const RunInput* a, const RunInput* b) { return a->name < b->name; });
  std::vector<FolderFile> listed;
  for (const RunInput* file : files) {
    listed.push_back({file->name, detect_input(file->bytes), file->unreadable});
  }
  const std::vector<PlannedOutput> plan = plan_folder(listed, folders_below(files));
  // The tags of their WAV files: each folder's scores an album, as a run of renders gives them.
  const ScoreAlbums albums = plan_score_albums(plan, name_of(folder));
  Tally tally;
  bool any_work = false;
  for (std::size_t index = 0; index < files.size(); ++index) {
    const PlannedOutput& planned = plan[index];
    const std::string label = joined_path(folder, files[index]->name);
    const std::string output = joined_path(folder, planned.output);
    std::vector<PendingOutput> outputs;
    switch (planned.work) {
      case FolderWork::left_out: continue;
      case FolderWork::unreadable:
        outputs.push_back(unreadable_output(label, ConversionStatus::ReadError));
        break;
      case FolderWork::score:
        outputs.push_back(
            convert_score_output(label, files[index]->bytes, output, output, run.settings));
        outputs.back().tags = albums.tags[index];
        outputs.back().tags.title = song_title_of(files[index]->bytes, song_title(label));
        break;
      case FolderWork::wad:
        any_work = true;
        if (!run_wad_music(run, label, *files[index], output, output, tally)) ++tally.failed;
        continue;
    }
    any_work = true;
    deliver(run, outputs, tally, *files[index], run_bank(run));
  }
  if (!any_work) {
    say_no_music(item.report, folder, run.settings);
    return;
  }
  report_summary(item.report, tally, run.settings);
}

}  // namespace

RunSettings settings_for(const ConversionOptions& options, bool quiet) {
  RunSettings settings;
  settings.options = options;
  settings.quiet = quiet;
  for (const OptionSpec& option : option_table) {
    if (!option.field.empty() && differs_from_default(options, option)) {
      settings.given |= option_bit(option.id);
      if (takes_value(option)) settings.values_set |= option_bit(option.id);
    }
  }
  return settings;
}

RunRecord run_inputs(std::span<const RunInput> inputs, const RunSettings& settings,
                     bool rewrite_wads) {
  Run run{settings, inputs.data(), {}, {}, {}};
  run.result.status = ConversionStatus::Ok;
  run.result.report.stream = settings.stream;
  if (say_option_problem(run.result.report, settings.options, false)) return std::move(run.result);

  // Files on their own and folders, in the order of their names.
  std::map<std::string, std::vector<const RunInput*>> folders;
  std::vector<const RunInput*> files;
  std::set<std::string> input_names;
  for (const RunInput& input : inputs) {
    if (input.folder.empty()) {
      files.push_back(&input);
      input_names.insert(input.name);
    } else {
      folders[input.folder].push_back(&input);
    }
  }
  for (const auto& [folder, members] : folders) run.taken.insert(folder);
  struct Entry {
    std::string name;
    const RunInput* file;
  };
  std::vector<Entry> entries;
  for (const RunInput* file : files) entries.push_back({file->name, file});
  for (const auto& [folder, members] : folders) entries.push_back({folder, nullptr});
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.name < b.name; });

  for (const Entry& entry : entries) {
    if (entry.file == nullptr) {
      new_item(run, entry.name, true, InputKind::Unknown);
      run_folder(run, entry.name, folders[entry.name]);
      continue;
    }
    const RunInput& input = *entry.file;
    const InputKind kind = input.unreadable ? InputKind::Unknown : detect_input(input.bytes);
    RunItem& item = new_item(run, input.name, false, kind);
    if (input.unreadable) {
      say_status_error(item.report, ConversionStatus::ReadError, input.name, "");
      continue;
    }
    switch (job_of(kind, "", run.settings)) {
      case Job::midi_to_mus:
        run_single_file(run, input, Job::midi_to_mus,
                        unique_name(score_name(input.name), false, run.taken), InputKind::Mus);
        break;
      case Job::wad_to_folder: run_wad_file(run, input, rewrite_wads, input_names); break;
      default: {
        // Anything else is refused as a score, and takes no name.
        const std::string output =
            kind == InputKind::Mus ? unique_name(output_name(input.name, kind), false, run.taken)
                                   : std::string();
        run_single_file(run, input, Job::score_to_midi, output, InputKind::Midi);
      }
    }
  }
  return std::move(run.result);
}

inline namespace BRELVANE_ABI_NAMESPACE {

RunRecord run_inputs(std::span<const RunInput> inputs, const ConversionOptions& options,
                     RunFlags flags) {
  return unless_out_of_memory(
      [&] { return run_inputs(inputs, settings_for(options, flags.quiet), flags.rewrite_wads); });
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
