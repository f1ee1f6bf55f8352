#include "cli/run_command_line.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "cli/arguments.hpp"
#include "cli/batch.hpp"
#include "cli/check_run.hpp"
#include "cli/console.hpp"
#include "cli/lent_threads.hpp"
#include "cli/single_run.hpp"
#include "cli/usage.hpp"
#include "convert/out_of_memory.hpp"
#include "io/folder.hpp"
#include "io/input_file.hpp"
#include "io/output_file.hpp"
#include "run/bank_choice.hpp"
#include "run/messages.hpp"
#include "run/soundfont_choice.hpp"

namespace brelvane {

namespace {

// Keeps of the file the run's bank was read from its GENMIDI lump alone: 11 KB of a WAD of 28 MB
// (freedoom2.wad), which a run would otherwise hold to its end, beside every render's memory.
void keep_bank_alone(CommandLine& line) {
  BankSource& bank = line.settings.bank;
  if (bank.bytes.size() == line.bank_bytes.size()) return;
  std::vector<std::uint8_t> lump(bank.bytes.begin(), bank.bytes.end());
  line.bank_bytes = std::move(lump);
  bank.bytes = line.bank_bytes;
}

// Reads the run's instrument bank into `line`: the file -bank names, else the first of the
// Freedoom WADs that holds one, else the bank built into the library.  False, with the error
// said, when -bank names a file that cannot be read or holds no bank that reads.
bool load_bank(CommandLine& line, Report& report) {
  RunSettings& settings = line.settings;
  if (line.bank_path != nullptr) {
    InputFile file;
    InputStatus status = open_input(line.bank_path, file);
    // A file that cannot hold a bank is refused by its first bytes alone.
    if (status == InputStatus::ok && may_hold_bank(file.bytes)) status = read_input_rest(file);
    if (status != InputStatus::ok) {
      say_status_error(report, input_failure(status), line.bank_path, line.labels.output);
      return false;
    }
    line.bank_bytes = std::move(file.bytes);
    const BankReading reading = read_bank_source(line.bank_path, line.bank_bytes, settings.bank);
    if (reading.ok()) {
      keep_bank_alone(line);
      return true;
    }
    say_bank_failure(report, settings.bank, reading);
    return false;
  }
  for (const char* wad : usage::default_bank_wads) {
    if (read_input(wad, line.bank_bytes) == InputStatus::ok &&
        read_bank_source(wad, line.bank_bytes, settings.bank).ok()) {
      keep_bank_alone(line);
      return true;
    }
  }
  line.bank_bytes.clear();
  settings.bank = builtin_bank_source();
  return true;
}

// Reads and loads the run's SoundFont: the file -sf2 names, else (-gm) the first of the system's
// General MIDI SoundFonts that is there.  Its bytes are let go once it is loaded (FluidSynth
// keeps its samples, once, for every song).  False, with the error said, when there is none or
// it cannot be read or loaded.
bool load_soundfont_file(CommandLine& line, Report& report) {
  const char* path = line.soundfont_path;
  std::vector<std::uint8_t> bytes;
  InputStatus status = InputStatus::ok;
  if (path != nullptr) {
    status = read_input(path, bytes);
  } else {
    for (const char* candidate : usage::default_soundfonts) {
      if (path_exists(candidate)) {
        path = candidate;
        status = read_input(path, bytes);
        break;
      }
    }
    if (path == nullptr) {
      say_no_default_soundfont(report, usage::default_soundfonts[0]);
      return false;
    }
  }
  if (status != InputStatus::ok) {
    say_status_error(report, input_failure(status), path, line.labels.output);
    return false;
  }
  return read_soundfont_source(report, path, bytes, line.settings.soundfont);
}

// What the songs of a render play with: the SoundFont of General MIDI, else the bank.
bool load_instruments(CommandLine& line, Report& report) {
  if (general_midi(line.settings)) return load_soundfont_file(line, report);
  return load_bank(line, report);
}

// Prints the report; its exit status.
int finish(std::FILE* out, std::FILE* err, const Report& report) {
  print_report(out, err, report);
  return report.failed ? 1 : 0;
}

// Runs what the input calls for, by what it is: a folder, a WAD, a MIDI file, or a score (also
// anything else, which the score's conversion refuses in its own words).
int run_input(CommandLine& line, std::FILE* out, std::FILE* err) {
  RunSettings& settings = line.settings;
  Report report{settings.stream, {}, {}, false};
  const bool renders_many = settings.many != OutputFormat::midi;
  if (std::strcmp(line.input_path, standard_stream_path) != 0 && is_folder(line.input_path)) {
    if (refuse_options(report, folder_job(line.output_path, settings), settings)) {
      return finish(out, err, report);
    }
    if (renders_many && !load_instruments(line, report)) return finish(out, err, report);
    return run_folder(line, out, err);
  }
  // The options are checked first; then with -noow anything at a single output is left alone,
  // a file before the input is even opened, a folder once the input's first bytes say that the
  // job does not make a folder (a WAD's music, which is checked file by file).  Only when the
  // options suit some inputs and not others (a tick rate whose tempo a MIDI file cannot hold) is
  // the input opened first, to know its job.
  InputFile input;
  bool opened = false;
  const auto refuse = [&](bool could_open) {
    const InputKind kind = could_open ? detect_input(input.bytes) : InputKind::Unknown;
    return refuse_options(report, job_of(kind, line.output_path, settings), settings);
  };
  const bool at_output = settings.keep_existing &&
                         std::strcmp(line.output_path, standard_stream_path) != 0 &&
                         path_exists(line.output_path);
  const bool folder_at_output = at_output && is_folder(line.output_path);
  if (options_depend_on_input(settings)) {
    opened = open_input(line.input_path, input) == InputStatus::ok;
    if (refuse(opened)) return finish(out, err, report);
  }
  if (at_output && !folder_at_output) {
    say_exists(report, line.labels.output);
    return finish(out, err, report);
  }
  if (!opened && open_input(line.input_path, input) != InputStatus::ok) {
    if (!refuse(false)) {
      say_status_error(report, ConversionStatus::ReadError, line.labels.input, line.labels.output);
    }
    return finish(out, err, report);
  }
  if (!opened && refuse(true)) return finish(out, err, report);
  const Job job = job_of(detect_input(input.bytes), line.output_path, settings);
  if (folder_at_output && job != Job::wad_to_folder) {
    say_exists(report, line.labels.output);
    return finish(out, err, report);
  }
  const bool render = renders(job) || (job == Job::wad_to_folder && renders_many);
  if (render && !load_instruments(line, report)) return finish(out, err, report);
  if (job != Job::wad_to_folder) {
    // A render runs its chip on a thread of its own, ahead of the resampler and the file.
    const ProgramThreads threads;
    settings.threads = &threads;
    return run_single_output(line, job, input, out, err);
  }
  if (const InputStatus status = read_input_rest(input); status != InputStatus::ok) {
    say_status_error(report, input_failure(status), line.labels.input, line.labels.output);
    return finish(out, err, report);
  }
  return run_wad_to_folder(line, input.bytes, out, err);
}

// -check PATH...: the report goes to standard output, which no file is written to.
int check(int argc, const char* const* argv, CommandLine& line, std::FILE* out, std::FILE* err) {
  line.settings.stream = Stream::out;
  if (!read_command_line(argc, argv, out, line)) return 1;
  Report report{line.settings.stream, {}, {}, false};
  if (refuse_options(report, Job::check, line.settings) || !load_bank(line, report)) {
    return finish(out, err, report);
  }
  return run_check(line, check_paths(argc, argv), out, err);
}

}  // namespace

bool goes_to_standard_output(const char* output) {
  if (std::strcmp(output, standard_stream_path) == 0) return true;
  struct stat file;
  struct stat standard_output;
  return ::stat(output, &file) == 0 && ::fstat(STDOUT_FILENO, &standard_output) == 0 &&
         file.st_dev == standard_output.st_dev && file.st_ino == standard_output.st_ino;
}

int run_command_line(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                     unsigned closed_descriptors) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    print_usage(out);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fprintf(out, usage::version_line, version());
    return 0;
  }
  if (argc < 3) {
    print_usage(out);
    return 1;
  }
  // The output file on standard output is never mixed with text.
  const bool to_standard_output = goes_to_standard_output(argv[2]);
  std::FILE* const console = to_standard_output ? err : out;
  // Memory that runs out anywhere in the run ends it here, with the old output as it was (what
  // was being written is dropped as the stack unwinds).  The line is printed without taking
  // any more memory.
  return unless_out_of_memory(
      [&] {
        CommandLine line;
        line.closed_descriptors = closed_descriptors;
        line.settings.stream = to_standard_output ? Stream::err : Stream::out;
        if (find_option(option_word(OptionId::check), argc, argv) != 0)
          return check(argc, argv, line, out, err);
        if (!read_command_line(argc, argv, console, line)) return 1;
        return run_input(line, out, err);
      },
      [&] {
        std::fputs(messages::error_prefix, console);
        std::fputs(messages::status_line(ConversionStatus::OutOfMemory).format, console);
        std::fputc('\n', console);
        return 1;
      });
}

}  // namespace brelvane
