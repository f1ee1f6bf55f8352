/*
 * Walks the given paths in order and prints a short report for an input before going on to the
 * next, while one tally gathers the results. The files listed in a folder take the same route as a
 * file named directly, and an input that fails to be read does not stop the walk. The summary is
 * made from the tally, so it has to come last.
 */
#include "cli/check_run.hpp"

#include <cstring>
#include <string>

#include "cli/console.hpp"
#include "io/folder.hpp"
#include "io/input_file.hpp"
#include "run/check_report.hpp"
#include "run/job.hpp"
#include "run/messages.hpp"
#include "run/report_lines.hpp"

namespace brelvane {

namespace {

const OptionSpec* option_named(const char* word) {
  for (const OptionSpec& option : option_table) {
    if (std::strcmp(option.word, word) == 0) return &option;
  }
  return nullptr;
}

// Reads and checks one file; in a folder, a file that is no song and no WAD is passed over.  A
// file that is none by its first bytes is not read on (an endless one, a device, never ends).
void check_file(const char* path, const std::string& label, bool in_folder,
                const RunSettings& settings, CheckTally& tally, std::FILE* out, std::FILE* err) {
  Report report{settings.stream, {}, {}, false};
  InputFile input;
  InputStatus status = open_input(path, input);
  // A refused input keeps the status ok, so it goes on to the test of its kind with its first
  // bytes alone.
  const bool refused = status == InputStatus::ok && refused_at_once(input.bytes);
  if (status == InputStatus::ok && !refused) status = read_input_rest(input);
  if (status != InputStatus::ok) {
    say_status_error(report, input_failure(status), label, "");
  } else if (!in_folder || detect_input(input.bytes) != InputKind::Unknown) {
    report_check(report, label, input.bytes, settings, tally);
  }
  print_report(out, err, report);
  if (report.failed) ++tally.unchecked;
}

// An input that could not be read at all: a folder, or a folder below one.
void say_unreadable(const std::string& label, const RunSettings& settings, CheckTally& tally,
                    std::FILE* out, std::FILE* err) {
  Report report{settings.stream, {}, {}, false};
  say_status_error(report, ConversionStatus::ReadError, label, "");
  print_report(out, err, report);
  ++tally.unchecked;
}

}  // namespace

std::vector<const char*> check_paths(int argc, const char* const* argv) {
  std::vector<const char*> paths;
  for (int index = 1; index < argc; ++index) {
    if (const OptionSpec* option = option_named(argv[index])) {
      // Steps over the value: for an option at index 2, this moves to 3 and the loop to 4. When
      // the option comes last, the index passes argc and the loop ends.
      if (takes_value(*option)) ++index;
      continue;
    }
    paths.push_back(argv[index]);
  }
  return paths;
}

int run_check(const CommandLine& line, const std::vector<const char*>& paths, std::FILE* out,
              std::FILE* err) {
  const RunSettings& settings = line.settings;
  CheckTally tally;
  for (const char* path : paths) {
    const bool standard_input = std::strcmp(path, standard_stream_path) == 0;
    const std::string label =
        standard_input ? std::string(messages::standard_input_name) : std::string(path);
    // Standard input is tested first, so a folder that happens to be called by that word is not
    // looked up.
    if (standard_input || !is_folder(path)) {
      // Not in a folder: a file named directly reaches report_check even when its kind is Unknown.
      check_file(path, label, false, settings, tally, out, err);
      continue;
    }
    FolderListing listing;
    if (!list_folder(path, listing)) {
      say_unreadable(label, settings, tally, out, err);
      continue;
    }
    for (const ListedFile& file : listing.files) {
      check_file(file.path.c_str(), file.path, true, settings, tally, out, err);
    }
    for (const std::string& below : listing.unreadable) {
      // The listing names these relative to the folder: "old" below "songs" is reported as
      // "songs/old".
      say_unreadable(label + "/" + below, settings, tally, out, err);
    }
  }
  Report summary{settings.stream, {}, {}, false};
  report_check_summary(summary, tally, settings);
  print_report(out, err, summary);
  return summary.failed ? 1 : 0;
}

}  // namespace brelvane
