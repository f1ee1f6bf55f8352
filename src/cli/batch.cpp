#include "cli/batch.hpp"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <string>

#include "cli/console.hpp"
#include "cli/lent_threads.hpp"
#include "cli/parallel.hpp"
#include "cli/put_output.hpp"
#include "cli/usage.hpp"
#include "io/folder.hpp"
#include "io/input_file.hpp"
#include "io/output_file.hpp"
#include "run/bank_choice.hpp"
#include "run/batch_work.hpp"
#include "run/folder_plan.hpp"
#include "run/naming.hpp"

namespace brelvane {

namespace {

// How the outputs of a run are taken: inside their folder, never through a link.
OutputRules output_rules(const CommandLine& line) {
  OutputRules rules;
  rules.keep_existing = line.settings.keep_existing;
  rules.follow_links = false;
  rules.umask = static_cast<int>(current_umask());
  return rules;
}

// Gives the memory of `bytes` back (assigning {} would keep it).
void release(std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t>().swap(bytes);
}

// Puts one output (started by the run layer) at `path`, below the run's output folder, as its
// bytes are made, and lets them go.
void put_pending(const std::string& path, const OutputRules& rules, PendingOutput& output) {
  const PutOutcome put =
      output.result.ok() ? put_stream(path.c_str(), rules, output.output) : PutOutcome::failed;
  finish_output(output);
  settle(output, put);
}

// With more than one worker thread, each render also runs its chip on a thread of its own: a
// long song then takes about as long as its chip alone, and the cores stay busy to the end.
RunSettings with_threads(const RunSettings& settings, unsigned workers,
                         const ProgramThreads& threads) {
  RunSettings lent = settings;
  lent.threads = workers > 1 ? &threads : nullptr;
  return lent;
}

// With -noow, an output that is there already is not even made.

bool kept(const std::string& path, const OutputRules& rules, PendingOutput& output) {
  if (!rules.keep_existing || !path_exists(path.c_str())) return false;
  output.result.status = ConversionStatus::Ok;
  settle(output, PutOutcome::exists);
  return true;
}

// Many conversions on many threads allocate and free blocks of the same sizes over and over:
// the allocator keeps them instead of giving their pages back to the system after each one,
// only to fault them in again for the next. Each thread's heap is also made writable in one
// step when it is created (the pad): growing it a few pages at a time changes the process's
// mappings each time, which stalls the page faults of every other thread.
void keep_freed_memory() {
  ::mallopt(M_TRIM_THRESHOLD, 512 << 20);
  ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
  ::mallopt(M_TOP_PAD, 64 << 20);
}

// Makes the output folder of a run: created when missing (its parent must exist), refused when
// something else is there.
bool prepare_output_folder(const CommandLine& line, Report& report) {
  if (make_folder(line.output_path)) return true;
  if (path_exists(line.output_path)) {
    say_not_a_folder(report, line.labels.output);
  } else {
    say_status_error(report, ConversionStatus::WriteError, line.labels.input, line.labels.output);
  }
  return false;
}

// The progress line, shown on a terminal while a folder is converted.
struct Progress {
  bool shown = false;
  bool on_terminal = false;

  void clear(std::FILE* console) {
    if (!shown) return;
    std::fputs(usage::clear_progress, console);
    shown = false;
  }
  void show(std::FILE* console, std::size_t done, std::size_t total) {
    if (!on_terminal || done == total) return;
    std::fprintf(console, usage::progress, done, total);
    std::fflush(console);
    shown = true;
  }
};

// The most bytes of scores a folder's run keeps in memory between looking at them and
// converting them; the others are read again.
constexpr std::uint64_t kept_score_bytes = std::uint64_t{256} << 20;

// One file of a folder, as the run found it and what it made of it.
struct FolderWorkItem {
  const ListedFile* file = nullptr;
  PlannedOutput planned;
  InputFile input;  // a score read whole when it was looked at, within `kept_score_bytes`
  std::vector<PendingOutput> outputs;  // filled by the work, reported in order
  Report report;                       // a damaged WAD's line
};

// Converts the music of a WAD file of a folder into its own output folder.
void convert_wad_file(FolderWorkItem& item, const CommandLine& line, const RunSettings& run,
                      const OutputRules& rules) {
  std::vector<std::uint8_t> wad;
  if (const InputStatus read = read_input(item.file->path.c_str(), wad); read != InputStatus::ok) {
    item.outputs.push_back(unreadable_output(item.file->path, input_failure(read)));
    return;
  }
  const WadListing listing = list_wad_music(wad);
  if (!listing.ok()) {
    say_damaged_wad(item.report, item.file->path, listing);
    return;
  }
  if (listing.music.empty()) return;
  const std::string root = line.output_path;
  const RunSettings settings = wad_render_settings(wad, item.file->path, run, true, item.report);
  item.outputs = plan_wad_outputs(item.file->path, listing, joined_path(root, item.planned.output),
                                  item.planned.output, settings);
  const bool folder_made = make_folders_below(root, item.planned.output);
  for (std::size_t index = 0; index < item.outputs.size(); ++index) {
    PendingOutput& output = item.outputs[index];
    const std::string path = joined_path(root, output.relative);
    if (!folder_made) {
      output.result.status = ConversionStatus::Ok;
      settle(output, PutOutcome::failed);
    } else if (!kept(path, rules, output)) {
      start_lump_output(wad, listing.music[index], settings, output);
      put_pending(path, rules, output);
    }
  }
}

// Converts one score file of a folder: from the bytes read when it was looked at, else read
// again.
void convert_score_file(FolderWorkItem& item, const CommandLine& line, const RunSettings& run,
                        const OutputRules& rules) {
  const std::string root = line.output_path;
  const std::string path = joined_path(root, item.planned.output);
  PendingOutput output;
  output.relative = item.planned.output;
  output.report.label = item.file->path;
  output.report.output = path;
  if (!make_folders_below(root, folder_of(item.planned.output))) {
    output.result.status = ConversionStatus::Ok;
    settle(output, PutOutcome::failed);
  } else if (!kept(path, rules, output)) {
    InputStatus read = InputStatus::ok;
    if (!item.input.complete) read = read_input(item.file->path.c_str(), item.input.bytes);
    if (read != InputStatus::ok) {
      output = unreadable_output(item.file->path, input_failure(read));
    } else {
      output = start_score_output(item.file->path, item.input.bytes, path, output.relative, run);
      put_pending(path, rules, output);
    }
    release(item.input.bytes);
  }
  item.outputs.push_back(std::move(output));
}

// Looks at one file of a folder: what it is, by its first bytes; a score is read whole while it
// is open, as long as the scores kept stay within a budget.
void look_at(FolderWorkItem& item, FolderFile& found, std::atomic<std::uint64_t>& kept_bytes) {
  InputFile& input = item.input;
  found.relative = item.file->relative;
  if (open_input(item.file->path.c_str(), input) != InputStatus::ok ||
      input.head_status != InputStatus::ok) {
    found.unreadable = true;
    return;
  }
  found.kind = detect_input(input.bytes);
  if (found.kind == InputKind::Mus && kept_bytes.load() < kept_score_bytes &&
      read_input_rest(input) == InputStatus::ok) {
    kept_bytes += input.bytes.size();
  } else {
    input.complete = false;  // read again, whole, when it is converted
  }
  input.handle.close();
  if (!input.complete) release(input.bytes);
}

}  // namespace

int run_wad_to_folder(const CommandLine& line, const std::vector<std::uint8_t>& wad, std::FILE* out,
                      std::FILE* err) {
  const RunSettings& settings = line.settings;
  Report report{settings.stream, {}, {}, false};
  const WadListing listing = list_wad_music(wad);
  if (!listing.ok()) {
    say_damaged_wad(report, line.labels.input, listing);
  } else if (prepare_output_folder(line, report) && listing.music.empty()) {
    say_no_music(report, line.labels.input, settings);
  }
  if (report.failed || listing.music.empty()) {
    print_report(out, err, report);
    return report.failed ? 1 : 0;
  }
  const OutputRules rules = output_rules(line);
  keep_freed_memory();
  const unsigned threads = worker_threads(line.jobs);
  const ProgramThreads lent;
  const RunSettings wad_settings = wad_render_settings(
      wad, line.labels.input, with_threads(settings, threads, lent), false, report);
  print_report(out, err, report);
  std::vector<PendingOutput> outputs =
      plan_wad_outputs(line.labels.input, listing, line.output_path, "", wad_settings);
  // The biggest lumps first: the longest songs take the longest to render.
  std::vector<std::size_t> start(outputs.size());
  std::iota(start.begin(), start.end(), std::size_t{0});
  std::stable_sort(start.begin(), start.end(), [&](std::size_t a, std::size_t b) {
    return listing.music[a].size > listing.music[b].size;
  });
  Tally tally;
  run_in_order(
      outputs.size(), threads,
      [&](std::size_t index) {
        PendingOutput& output = outputs[index];
        const std::string path = joined_path(line.output_path, output.relative);
        if (kept(path, rules, output)) return;
        start_lump_output(wad, listing.music[index], wad_settings, output);
        put_pending(path, rules, output);
      },
      [&](std::size_t index) {
        Report lines{settings.stream, {}, {}, false};
        report_output(lines, outputs[index].report, settings, tally);
        print_report(out, err, lines);
      },
      start);
  Report summary{settings.stream, {}, {}, false};
  report_summary(summary, tally, settings);
  print_report(out, err, summary);
  return tally.failed == 0 ? 0 : 1;
}

int run_folder(const CommandLine& line, std::FILE* out, std::FILE* err) {
  const RunSettings& settings = line.settings;
  std::FILE* const console = settings.stream == Stream::err ? err : out;
  Report head{settings.stream, {}, {}, false};
  FolderListing listing;
  if (!list_folder(line.input_path, listing)) {
    say_status_error(head, ConversionStatus::ReadError, line.labels.input, line.labels.output);
  } else {
    prepare_output_folder(line, head);
  }
  if (head.failed) {
    print_report(out, err, head);
    return 1;
  }
  const OutputRules rules = output_rules(line);
  keep_freed_memory();

  // What each file is, by its first bytes: read on every thread, as opening files is most of it.
  std::vector<FolderWorkItem> items(listing.files.size());
  std::vector<FolderFile> found(listing.files.size());
  std::atomic<std::uint64_t> kept_bytes{0};
  run_in_order(
      items.size(), worker_threads(line.jobs),
      [&](std::size_t index) {
        items[index].file = &listing.files[index];
        look_at(items[index], found[index], kept_bytes);
      },
      [](std::size_t) {});
  const std::vector<PlannedOutput> plan =
      plan_folder(found, listing.folders, extension_of(settings.many));
  std::vector<FolderWorkItem*> work;
  for (std::size_t index = 0; index < items.size(); ++index) {
    items[index].planned = plan[index];
    if (plan[index].work != FolderWork::left_out) work.push_back(&items[index]);
  }

  Tally tally;
  for (const std::string& folder : listing.unreadable) {
    PendingOutput unreadable =
        unreadable_output(joined_path(line.input_path, folder), ConversionStatus::ReadError);
    report_output(head, unreadable.report, settings, tally);
  }
  if (work.empty() && tally.failed == 0) say_no_music(head, line.labels.input, settings);
  if (!work.empty()) say_songs_bank(head, line.labels.input, settings.bank, settings);
  print_report(out, err, head);
  if (work.empty() && tally.failed == 0) return 0;

  Progress progress;
  progress.on_terminal = !settings.quiet && ::isatty(::fileno(console)) != 0;
  const unsigned threads = worker_threads(line.jobs);
  const ProgramThreads lent;
  const RunSettings run_settings = with_threads(settings, threads, lent);
  run_in_order(
      work.size(), threads,
      [&](std::size_t index) {
        FolderWorkItem& item = *work[index];
        switch (item.planned.work) {
          case FolderWork::unreadable:
            item.outputs.push_back(unreadable_output(item.file->path, ConversionStatus::ReadError));
            break;
          case FolderWork::wad: convert_wad_file(item, line, run_settings, rules); break;
          case FolderWork::score: convert_score_file(item, line, run_settings, rules); break;
          case FolderWork::left_out: break;
        }
      },
      [&](std::size_t index) {
        progress.clear(console);
        const FolderWorkItem& item = *work[index];
        Report lines = item.report;
        if (item.report.failed) ++tally.failed;
        for (const PendingOutput& output : item.outputs) {
          report_output(lines, output.report, settings, tally);
        }
        print_report(out, err, lines);
        progress.show(console, index + 1, work.size());
      });
  progress.clear(console);
  Report summary{settings.stream, {}, {}, false};
  report_summary(summary, tally, settings);
  print_report(out, err, summary);
  return tally.failed == 0 ? 0 : 1;
}

}  // namespace brelvane
