#include "cli/batch.hpp"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>

#include "brelvane/brelvane.hpp"
#include "cli/messages.hpp"
#include "cli/parallel.hpp"
#include "cli/report.hpp"
#include "io/convert_file.hpp"
#include "io/folder.hpp"
#include "io/input_file.hpp"
#include "io/output_file.hpp"
#include "wad/wad_format.hpp"

namespace brelvane {

namespace {

enum class Outcome { converted, copied, skipped, failed };

// What became of one output, for its line of the report.
struct OutputReport {
  std::string label;   // what was read: "music/e1m1.mus", "GAME.wad:D_E1M1"
  std::string output;  // the path written
  Outcome outcome = Outcome::failed;
  ConversionStatus status = ConversionStatus::NotRun;
  std::uint64_t size = 0;
  bool truncated = false;
};

struct Tally {
  unsigned converted = 0;
  unsigned copied = 0;
  unsigned skipped = 0;
  unsigned failed = 0;
};

// How the outputs of a run are taken: inside their folder, never through a link.
OutputRules output_rules(const CommandLine& line, int umask) {
  OutputRules rules;
  rules.keep_existing = !line.overwrite;
  rules.follow_links = false;
  rules.umask = umask;
  return rules;
}

// Writes `bytes` (a conversion done in memory) at `report.output`.
void put_bytes(const std::vector<std::uint8_t>& bytes, const OutputRules& rules,
               OutputReport& report) {
  OutputFile output;
  if (!prepare_output(report.output.c_str(), rules, output)) {
    report.outcome = Outcome::failed;
    report.status = ConversionStatus::WriteError;
    return;
  }
  std::uint64_t written = 0;
  switch (write_output_bytes(output, bytes, written)) {
    case PutResult::written: report.size = written; break;
    case PutResult::exists: report.outcome = Outcome::skipped; break;
    case PutResult::failed:
      report.outcome = Outcome::failed;
      report.status = ConversionStatus::WriteError;
      break;
  }
}

// Converts (or copies) one music lump into `report.output`.
void convert_lump(const std::vector<std::uint8_t>& wad, const WadMusic& lump,
                  const CommandLine& line, const OutputRules& rules, OutputReport& report) {
  if (rules.keep_existing && path_exists(report.output.c_str())) {
    report.outcome = Outcome::skipped;
    return;
  }
  const ConversionResult result = convert_wad_music(wad, lump, line.options);
  report.status = result.status;
  report.truncated = result.truncated;
  if (!result.ok()) {
    report.outcome = Outcome::failed;
    return;
  }
  report.outcome = lump.kind == InputKind::Midi ? Outcome::copied : Outcome::converted;
  put_bytes(result.bytes, rules, report);
}

// Converts one score file into `report.output`: from `input` when its bytes were read already,
// else from the file.
void convert_score(const std::string& path, InputFile& input, const CommandLine& line,
                   const OutputRules& rules, OutputReport& report) {
  if (rules.keep_existing && path_exists(report.output.c_str())) {
    report.outcome = Outcome::skipped;
    return;
  }
  FileConversionSettings settings;
  settings.output = rules;
  const FileConversion conversion =
      input.complete
          ? convert_score_input(input, report.output.c_str(), line.options, settings)
          : convert_score_file(path.c_str(), report.output.c_str(), line.options, settings);
  report.status = conversion.result.status;
  report.truncated = conversion.result.truncated;
  report.size = conversion.result.output_size;
  report.outcome = conversion.kept_existing ? Outcome::skipped
                   : conversion.result.ok() ? Outcome::converted
                                            : Outcome::failed;
}

// Prints the line of one output, and counts it.
void print_report(std::FILE* console, const CommandLine& line, const OutputReport& report,
                  Tally& tally) {
  if (report.truncated && report.outcome != Outcome::skipped) {
    std::fprintf(console, messages::truncation_warning, report.label.c_str());
  }
  switch (report.outcome) {
    case Outcome::converted:
      ++tally.converted;
      if (!line.quiet) {
        std::fprintf(console, messages::output_converted, report.label.c_str(),
                     report.output.c_str(), line.options.running_status ? "" : messages::not_word,
                     static_cast<unsigned long long>(report.size));
      }
      return;
    case Outcome::copied:
      ++tally.copied;
      if (!line.quiet) {
        std::fprintf(console, messages::output_copied, report.label.c_str(), report.output.c_str(),
                     static_cast<unsigned long long>(report.size));
      }
      return;
    case Outcome::skipped:
      ++tally.skipped;
      std::fprintf(console, messages::output_exists, report.output.c_str());
      return;
    case Outcome::failed: ++tally.failed; break;
  }
  if (report.status == ConversionStatus::TrackBufferFull) {
    std::fprintf(console, messages::track_buffer_full_in, report.label.c_str());
    return;
  }
  print_status_error(console, report.status, report.label.c_str(), report.output.c_str());
}

void print_summary(std::FILE* console, const CommandLine& line, const Tally& tally) {
  if (!line.quiet) {
    std::fprintf(console, messages::summary, tally.converted, tally.copied, tally.skipped,
                 tally.failed);
  }
}

// The progress line, shown on a terminal while a folder is converted.
struct Progress {
  bool shown = false;
  bool on_terminal = false;

  void clear(std::FILE* console) {
    if (!shown) return;
    std::fputs(messages::clear_progress, console);
    shown = false;
  }
  void show(std::FILE* console, std::size_t done, std::size_t total) {
    if (!on_terminal || done == total) return;
    std::fprintf(console, messages::progress, done, total);
    std::fflush(console);
    shown = true;
  }
};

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
bool prepare_output_folder(const CommandLine& line, std::FILE* console) {
  if (make_folder(line.output_path)) return true;
  if (path_exists(line.output_path)) {
    std::fprintf(console, messages::not_a_folder, line.output);
  } else {
    print_status_error(console, ConversionStatus::WriteError, line.input, line.output);
  }
  return false;
}

// The name of a file's output: a last extension `.mus` (any case) becomes `.mid`, any other
// name gets `.mid` added; for a WAD, the name without a last extension `.wad` (any case).
std::string output_name(const std::string& name, InputKind kind) {
  const std::string_view extension = kind == InputKind::Wad ? ".wad" : ".mus";
  std::string stem = name;
  // A name that is only the extension (".mus") keeps it.
  if (stem.size() > extension.size() && has_extension(stem, extension)) {
    stem.resize(stem.size() - extension.size());
  }
  return kind == InputKind::Wad ? stem : stem + ".mid";
}

// `relative` itself when no earlier output took it, else with "~2", "~3", ... before its
// extension (a WAD's folder: at its end), as the lumps of a WAD are told apart.
std::string unique_name(const std::string& relative, bool is_folder, std::set<std::string>& taken) {
  std::string candidate = relative;
  const std::size_t slash = relative.find_last_of('/');
  const std::size_t dot = relative.find_last_of('.');
  const std::size_t split =
      is_folder || dot == std::string::npos || (slash != std::string::npos && dot < slash)
          ? relative.size()
          : dot;
  for (std::uint32_t number = wad_first_repeat; taken.count(candidate) != 0; ++number) {
    candidate = relative.substr(0, split) + wad_repeat_mark + std::to_string(number) +
                relative.substr(split);
  }
  taken.insert(candidate);
  return candidate;
}

std::string folder_of(const std::string& relative) {
  const std::size_t slash = relative.find_last_of('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// The most bytes of scores a folder's run keeps in memory between looking at them and
// converting them; the others are opened again.
constexpr std::uint64_t kept_score_bytes = std::uint64_t{256} << 20;

// The outputs of a WAD's music into `folder`, in its directory order.
std::vector<OutputReport> lump_reports(const std::string& wad_label, const WadListing& listing,
                                       const std::string& folder) {
  std::vector<OutputReport> reports(listing.music.size());
  for (std::size_t index = 0; index < listing.music.size(); ++index) {
    reports[index].label = lump_label(wad_label, listing.music[index].name);
    reports[index].output = joined_path(folder, listing.music[index].file_stem + ".mid");
  }
  return reports;
}

// One file of a folder, as the run plans it.
struct PlannedFile {
  const FolderFile* file = nullptr;
  InputKind kind = InputKind::Unknown;
  bool unreadable = false;
  InputFile input;     // a score read whole when it was looked at, within `kept_score_bytes`
  std::string output;  // a score's file, a WAD's folder
  std::vector<OutputReport> reports;  // filled by the work, printed in order
  std::string wad_error;              // a damaged WAD's line
};

void print_wad_error(std::FILE* console, const std::string& wad, const WadListing& listing) {
  std::fprintf(console, messages::damaged, wad.c_str(), listing.error_detail,
               static_cast<unsigned long long>(listing.error_offset));
}

// Converts the music of a WAD file of a folder into its own output folder.
void convert_wad_file(PlannedFile& planned, const std::string& output_root, const CommandLine& line,
                      const OutputRules& rules) {
  std::vector<std::uint8_t> wad;
  const InputStatus read = read_input(planned.file->path.c_str(), wad);
  if (read != InputStatus::ok) {
    OutputReport report;
    report.label = planned.file->path;
    report.status = input_failure(read);
    planned.reports.push_back(report);
    return;
  }
  const WadListing listing = list_wad_music(wad);
  if (!listing.ok()) {
    planned.wad_error =
        formatted(messages::damaged, planned.file->path.c_str(), listing.error_detail,
                  static_cast<unsigned long long>(listing.error_offset));
    return;
  }
  const std::string folder = joined_path(output_root, planned.output);
  planned.reports = lump_reports(planned.file->path, listing, folder);
  if (planned.reports.empty()) return;
  if (!make_folders_below(output_root, planned.output)) {
    for (OutputReport& report : planned.reports) report.status = ConversionStatus::WriteError;
    return;
  }
  for (std::size_t index = 0; index < listing.music.size(); ++index) {
    convert_lump(wad, listing.music[index], line, rules, planned.reports[index]);
  }
}

}  // namespace

int run_wad_to_folder(const CommandLine& line, const std::vector<std::uint8_t>& wad,
                      std::FILE* console) {
  const WadListing listing = list_wad_music(wad);
  if (!listing.ok()) {
    print_wad_error(console, line.input, listing);
    return 1;
  }
  if (!prepare_output_folder(line, console)) return 1;
  if (listing.music.empty()) {
    if (!line.quiet) std::fprintf(console, messages::no_music, line.input);
    return 0;
  }
  const OutputRules rules = output_rules(line, static_cast<int>(current_umask()));
  keep_freed_memory();
  std::vector<OutputReport> reports = lump_reports(line.input, listing, line.output_path);
  Tally tally;
  run_in_order(
      reports.size(), worker_threads(line.jobs),
      [&](std::size_t index) {
        convert_lump(wad, listing.music[index], line, rules, reports[index]);
      },
      [&](std::size_t index) { print_report(console, line, reports[index], tally); });
  print_summary(console, line, tally);
  return tally.failed == 0 ? 0 : 1;
}

int run_folder(const CommandLine& line, std::FILE* console) {
  FolderListing listing;
  if (!list_folder(line.input_path, listing)) {
    print_status_error(console, ConversionStatus::ReadError, line.input, line.output);
    return 1;
  }
  if (!prepare_output_folder(line, console)) return 1;
  const std::string output_root = line.output_path;
  const OutputRules rules = output_rules(line, static_cast<int>(current_umask()));
  keep_freed_memory();

  // What each file is, by its first bytes: read on every thread, as opening files is most of it.
  // A score is read whole while it is open, as long as the scores kept stay within a budget.
  std::vector<PlannedFile> planned(listing.files.size());
  std::atomic<std::uint64_t> kept_bytes{0};
  run_in_order(
      planned.size(), worker_threads(line.jobs),
      [&](std::size_t index) {
        PlannedFile& file = planned[index];
        file.file = &listing.files[index];
        InputFile& input = file.input;
        if (open_input(file.file->path.c_str(), input) != InputStatus::ok ||
            input.head_status != InputStatus::ok) {
          file.unreadable = true;
          return;
        }
        file.kind = detect_input(input.bytes);
        if (file.kind == InputKind::Mus && kept_bytes.load() < kept_score_bytes &&
            read_input_rest(input) == InputStatus::ok) {
          kept_bytes += input.bytes.size();
        } else {
          input.complete = false;  // read again, whole, when it is converted
        }
        input.handle.close();
        if (!input.complete) input.bytes = {};
      },
      [](std::size_t) {});

  // The outputs' names, in the order of the paths: an earlier file keeps a name, a later one
  // that would take it too gets "~2", ... .  Folders of the input are taken by their outputs.
  std::set<std::string> taken(listing.folders.begin(), listing.folders.end());
  std::vector<PlannedFile*> work;
  for (PlannedFile& file : planned) {
    if (file.unreadable) {
      work.push_back(&file);
      continue;
    }
    if (file.kind != InputKind::Mus && file.kind != InputKind::Wad) continue;
    const std::string folder = folder_of(file.file->relative);
    const std::string name = output_name(name_of(file.file->relative), file.kind);
    file.output = unique_name(folder.empty() ? name : folder + "/" + name,
                              file.kind == InputKind::Wad, taken);
    work.push_back(&file);
  }

  Tally tally;
  for (const std::string& folder : listing.unreadable) {
    OutputReport report;
    report.label = joined_path(line.input, folder);
    report.status = ConversionStatus::ReadError;
    print_report(console, line, report, tally);
  }
  if (work.empty() && tally.failed == 0) {
    if (!line.quiet) std::fprintf(console, messages::no_music, line.input);
    return 0;
  }
  Progress progress;
  progress.on_terminal = !line.quiet && ::isatty(::fileno(console)) != 0;
  run_in_order(
      work.size(), worker_threads(line.jobs),
      [&](std::size_t index) {
        PlannedFile& file = *work[index];
        if (file.unreadable) {
          OutputReport report;
          report.label = file.file->path;
          report.status = ConversionStatus::ReadError;
          file.reports.push_back(report);
        } else if (file.kind == InputKind::Wad) {
          convert_wad_file(file, output_root, line, rules);
        } else {
          OutputReport report;
          report.label = file.file->path;
          report.output = joined_path(output_root, file.output);
          if (make_folders_below(output_root, folder_of(file.output))) {
            convert_score(file.file->path, file.input, line, rules, report);
          } else {
            report.status = ConversionStatus::WriteError;
          }
          file.reports.push_back(report);
        }
      },
      [&](std::size_t index) {
        progress.clear(console);
        const PlannedFile& file = *work[index];
        if (!file.wad_error.empty()) {
          std::fputs(file.wad_error.c_str(), console);
          ++tally.failed;
        }
        for (const OutputReport& report : file.reports) print_report(console, line, report, tally);
        progress.show(console, index + 1, work.size());
      });
  progress.clear(console);
  print_summary(console, line, tally);
  return tally.failed == 0 ? 0 : 1;
}

}  // namespace brelvane
