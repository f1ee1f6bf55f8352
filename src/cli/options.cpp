/*
 * Turns the argument list into a CommandLine, and prints the banner and the usage text. Each
 * option is looked up by its own search through the arguments, so options may stand in any order,
 * and the first problem met ends the reading with an error message. Numbers for the conversion are
 * read at 64 bits, fitted to their field and then judged by the library's check, whose verdict
 * refuse turns into a message. After a false result the CommandLine is only partly filled.
 */
#include "cli/options.hpp"

#include <climits>
#include <cstring>
#include <thread>

#include "cli/messages.hpp"
#include "common/limits.hpp"
#include "convert/options.hpp"

namespace brelvane {

namespace {

// An option that takes a number: whether it was given, and its value.
struct NumericOption {
  // Tells "-rate 0", which is an error, from no -rate at all; the value is 0 in both.
  bool given = false;
  long long value = 0;
};

// Reads the number after `word`.  False, with the error line printed, when `word` is the last
// argument.
bool read_numeric_option(const char* word, int argc, const char* const* argv, std::FILE* console,
                         NumericOption& option) {
  const int index = find_option(word, argc, argv);
  if (index == 0) return true;
  if (index + 1 >= argc) {
    std::fprintf(console, messages::option_needs_value, word);
    return false;
  }
  option = {true, read_integer(argv[index + 1])};
  return true;
}

// `value` as an option field of type T; a value that T cannot hold becomes one that the
// library's check refuses (0, or the largest).
template <typename T>
T field_value(long long value) {
  if (value < 0) return 0;
  // Casting -1 to an unsigned T gives its largest value, 65535 for 16 bits. Without this limit "-t
  // 70000" would wrap to 4464 and could pass the check as a number nobody asked for.
  constexpr auto largest = static_cast<unsigned long long>(static_cast<T>(-1));
  return static_cast<T>(static_cast<unsigned long long>(value) > largest
                            ? largest
                            : static_cast<unsigned long long>(value));
}

// Prints the error line for an option problem of the kind `only`; true when there is one.
bool refuse(OptionProblem only, const ConversionOptions& options, std::FILE* console) {
  const OptionProblem problem = find_option_problem(options);
  // A problem of another kind is not reported here. That is how a bad tempo gets through
  // read_command_line, which never asks for it, and waits for refuse_tempo.
  if (problem != only) return false;
  switch (problem) {
    case OptionProblem::track_buffer_kb:
      std::fprintf(console, messages::buffer_size_range, max_track_buffer_kb);
      break;
    case OptionProblem::ticks_per_quarter:
      std::fprintf(console, messages::ticks_range, unsigned{max_ticks_per_quarter});
      break;
    case OptionProblem::tick_rate:
      std::fprintf(console, messages::rate_range, max_tick_rate);
      break;
    case OptionProblem::tempo:
      std::fprintf(console, messages::rate_tempo_range, options.tick_rate,
                   unsigned{options.ticks_per_quarter},
                   static_cast<unsigned long long>(
                       tempo_for_rate(options.ticks_per_quarter, options.tick_rate)),
                   max_tempo);
      break;
    case OptionProblem::none: return false;
  }
  return true;
}

}  // namespace

unsigned worker_threads(unsigned jobs) {
  if (jobs != 0) return jobs;
  // May be 0 when the number of cores is not known, which then gives one thread; a number above
  // max_jobs is cut down to it.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores < max_jobs ? cores : max_jobs;
}

int find_option(const char* word, int argc, const char* const* argv) {
  for (int index = 1; index < argc; ++index) {
    // The first match counts, so "-t 70 -t 140" uses 70. The program's name at index 0 is not
    // searched, which leaves 0 free to mean absent.
    if (std::strcmp(argv[index], word) == 0) return index;
  }
  return 0;
}

long long read_integer(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  unsigned long long magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const auto digit = static_cast<unsigned long long>(*text - '0');
    // Tested before multiplying, as the product could wrap. After 1844674407370955161 a digit 5
    // still fits and gives exactly ULLONG_MAX, while a 6 saturates; from there on further digits
    // change nothing.
    magnitude = magnitude > (ULLONG_MAX - digit) / 10 ? ULLONG_MAX : magnitude * 10 + digit;
  }
  // LLONG_MIN comes this way too, its magnitude being one above LLONG_MAX, so the negation below
  // cannot overflow.
  if (magnitude > static_cast<unsigned long long>(LLONG_MAX))
    return negative ? LLONG_MIN : LLONG_MAX;
  const auto value = static_cast<long long>(magnitude);
  return negative ? -value : value;
}

bool read_command_line(int argc, const char* const* argv, std::FILE* console, CommandLine& line) {
  ConversionOptions& options = line.options;
  // Both paths are taken by position, so argc must be at least 3; run_command_line checks that
  // before it calls.
  line.input_path = argv[1];
  line.output_path = argv[2];
  const bool standard_input = std::strcmp(argv[1], "-") == 0;
  const bool standard_output = std::strcmp(argv[2], "-") == 0;
  line.input = standard_input ? messages::standard_input_name : argv[1];
  line.output = standard_output ? messages::standard_output_name : argv[2];

  // Looked up before the other options because the banner is printed first, ahead of any error
  // line of theirs.
  if (find_option("-nodisp", argc, argv) != 0) line.quiet = true;
  if (!line.quiet) print_banner(console);

  // -size and -t: 0 keeps the default.
  NumericOption size;
  if (!read_numeric_option("-size", argc, argv, console, size)) return false;
  if (size.given && size.value != 0) {
    options.track_buffer_kb = field_value<std::uint32_t>(size.value);
    if (refuse(OptionProblem::track_buffer_kb, options, console)) return false;
    line.size_given = true;
  }

  if (find_option("-noow", argc, argv) != 0) line.overwrite = false;

  NumericOption ticks;
  if (!read_numeric_option("-t", argc, argv, console, ticks)) return false;
  if (ticks.given && ticks.value != 0) {
    options.ticks_per_quarter = field_value<std::uint16_t>(ticks.value);
    if (refuse(OptionProblem::ticks_per_quarter, options, console)) return false;
    line.ticks_given = options.ticks_per_quarter;
  }

  if (find_option("-nocomp", argc, argv) != 0) options.running_status = false;

  // -rate: no value means no rate, so 0 (and anything below) here is out of range.
  NumericOption rate;
  if (!read_numeric_option("-rate", argc, argv, console, rate)) return false;
  if (rate.given) {
    // A rate of 0 means none to print_timing, so "-rate 0" is moved just past the largest rate,
    // where the check refuses it.
    options.tick_rate =
        rate.value <= 0 ? max_tick_rate + 1 : field_value<std::uint32_t>(rate.value);
    if (refuse(OptionProblem::tick_rate, options, console)) return false;
  }
  if (find_option("-loop", argc, argv) != 0) options.loop = true;
  if (find_option("-type0", argc, argv) != 0) options.format0 = true;
  if (find_option("-init", argc, argv) != 0) options.setup_channels = true;

  for (const char* word : messages::midi_output_options) {
    // Keeps one word, the first in the order of the table and not of the command line: "-init -t
    // 70" gives -t.
    if (line.midi_output_option == nullptr && find_option(word, argc, argv) != 0) {
      line.midi_output_option = word;
    }
  }

  NumericOption jobs;
  if (!read_numeric_option("-j", argc, argv, console, jobs)) return false;
  if (jobs.given) {
    // Compared at 64 bits, before the cast: 4294967297 would otherwise become 1 thread.
    if (jobs.value < 1 || jobs.value > max_jobs) {
      std::fprintf(console, messages::jobs_range, max_jobs);
      return false;
    }
    line.jobs = static_cast<unsigned>(jobs.value);
  }
  return true;
}

bool refuse_tempo(const CommandLine& line, std::FILE* console) {
  return refuse(OptionProblem::tempo, line.options, console);
}

void print_banner(std::FILE* console) {
  const int rule = static_cast<int>(messages::banner_rule.size());
  std::fprintf(console, "%.*s\n", rule, messages::banner_rule.data());
  for (const char* line : messages::banner_lines) std::fprintf(console, "%s\n", line);
  std::fprintf(console, "%.*s\n", rule, messages::banner_rule.data());
}

void print_usage(std::FILE* console) {
  print_banner(console);
  for (const messages::UsageLine& line : messages::usage_lines) {
    if (line.has_default) {
      std::fprintf(console, line.format, line.default_value);
    } else {
      std::fputs(line.format, console);
    }
    std::fputc('\n', console);
  }
}

}  // namespace brelvane
