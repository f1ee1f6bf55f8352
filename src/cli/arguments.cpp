#include "cli/arguments.hpp"

#include <climits>
#include <cstring>
#include <thread>

#include "cli/console.hpp"
#include "cli/usage.hpp"
#include "run/messages.hpp"

namespace brelvane {

namespace {

// An option that takes a number: whether it was given, and its value.
struct NumericOption {
  bool given = false;
  long long value = 0;
};

// How an option's number is read.  -size and -t read theirs as they always have: up to the first
// character that is not a digit, and no digits as 0.  The options added since take a whole
// number and nothing more, so that "44100abc" or "8000.5" is refused instead of being taken for
// 44100 or 8000.
bool takes_only_a_number(OptionId id) {
  return id != OptionId::size && id != OptionId::ticks;
}

// Reads the number after the option.  False, with the error line printed, when it is the last
// argument, or when the option takes only a number and its value is none.
bool read_numeric_option(OptionId id, int argc, const char* const* argv, std::FILE* console,
                         NumericOption& option) {
  const int index = find_option(option_word(id), argc, argv);
  if (index == 0) return true;
  if (index + 1 >= argc) {
    std::fprintf(console, usage::option_needs_value, option_word(id));
    return false;
  }
  const char* const text = argv[index + 1];
  bool whole = false;
  option = {true, read_integer(text, &whole)};
  if (!whole && takes_only_a_number(id)) {
    std::fprintf(console, usage::not_a_number, option_word(id), text);
    return false;
  }
  return true;
}

// `value` as an option field of type T; a value that T cannot hold becomes one that the
// library's check refuses (0, or the largest).
template <typename T>
T field_value(long long value) {
  if (value < 0) return 0;
  constexpr auto largest = static_cast<unsigned long long>(static_cast<T>(-1));
  return static_cast<T>(static_cast<unsigned long long>(value) > largest
                            ? largest
                            : static_cast<unsigned long long>(value));
}

// Prints the line of an option out of range, when the options read so far hold one.
bool refuse_range(const ConversionOptions& options, std::FILE* console) {
  Report report;
  if (!say_option_problem(report, options, false)) return false;
  print_report(console, console, report);
  return true;
}

}  // namespace

unsigned worker_threads(unsigned jobs) {
  if (jobs != 0) return jobs;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores < max_jobs ? cores : max_jobs;
}

int find_option(const char* word, int argc, const char* const* argv) {
  for (int index = 1; index < argc; ++index) {
    if (std::strcmp(argv[index], word) == 0) return index;
  }
  return 0;
}

long long read_integer(const char* text, bool* whole) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  unsigned long long magnitude = 0;
  const char* const digits = text;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const auto digit = static_cast<unsigned long long>(*text - '0');
    magnitude = magnitude > (ULLONG_MAX - digit) / 10 ? ULLONG_MAX : magnitude * 10 + digit;
  }
  if (whole != nullptr) *whole = text != digits && *text == '\0';
  if (magnitude > static_cast<unsigned long long>(LLONG_MAX))
    return negative ? LLONG_MIN : LLONG_MAX;
  const auto value = static_cast<long long>(magnitude);
  return negative ? -value : value;
}

bool read_command_line(int argc, const char* const* argv, std::FILE* console, CommandLine& line) {
  RunSettings& settings = line.settings;
  ConversionOptions& options = settings.options;
  line.input_path = argv[1];
  line.output_path = argv[2];
  line.labels.input = std::strcmp(argv[1], "-") == 0 ? messages::standard_input_name : argv[1];
  line.labels.output = std::strcmp(argv[2], "-") == 0 ? messages::standard_output_name : argv[2];
  settings.output_is_stream = std::strcmp(argv[2], "-") == 0;
  for (const OptionWord& option : option_words) {
    if (find_option(option.word, argc, argv) != 0) settings.given |= option_bit(option.id);
  }

  settings.quiet = was_given(settings, OptionId::nodisp);
  if (!settings.quiet) print_banner(console);

  // -size and -t: 0 keeps the default.
  NumericOption size;
  if (!read_numeric_option(OptionId::size, argc, argv, console, size)) return false;
  if (size.given && size.value != 0) {
    options.track_buffer_kb = field_value<std::uint32_t>(size.value);
    if (refuse_range(options, console)) return false;
    settings.buffer_size_set = true;
  }

  settings.keep_existing = was_given(settings, OptionId::noow);

  NumericOption ticks;
  if (!read_numeric_option(OptionId::ticks, argc, argv, console, ticks)) return false;
  if (ticks.given && ticks.value != 0) {
    options.ticks_per_quarter = field_value<std::uint16_t>(ticks.value);
    if (refuse_range(options, console)) return false;
    settings.ticks_set = true;
  }

  options.running_status = !was_given(settings, OptionId::nocomp);

  // -rate: no value means no rate, so 0 (and anything below) here is out of range.
  NumericOption rate;
  if (!read_numeric_option(OptionId::rate, argc, argv, console, rate)) return false;
  if (rate.given) {
    options.tick_rate =
        rate.value <= 0 ? max_tick_rate + 1 : field_value<std::uint32_t>(rate.value);
    if (refuse_range(options, console)) return false;
  }
  options.loop = was_given(settings, OptionId::loop);
  options.format0 = was_given(settings, OptionId::type0);
  options.setup_channels = was_given(settings, OptionId::init);

  NumericOption jobs;
  if (!read_numeric_option(OptionId::jobs, argc, argv, console, jobs)) return false;
  if (jobs.given) {
    if (jobs.value < 1 || jobs.value > max_jobs) {
      std::fprintf(console, usage::jobs_range, max_jobs);
      return false;
    }
    line.jobs = static_cast<unsigned>(jobs.value);
  }

  // Renders: the sample rate, the chip, the bank, and what a WAD's or a folder's outputs are.
  NumericOption rate_of_samples;
  if (!read_numeric_option(OptionId::samplerate, argc, argv, console, rate_of_samples))
    return false;
  if (rate_of_samples.given) {
    options.sample_rate = field_value<std::uint32_t>(rate_of_samples.value);
    if (refuse_range(options, console)) return false;
  }
  options.opl2 = was_given(settings, OptionId::opl2);
  if (const int index = find_option(option_word(OptionId::bank), argc, argv); index != 0) {
    if (index + 1 >= argc) {
      std::fprintf(console, usage::option_needs_value, option_word(OptionId::bank));
      return false;
    }
    line.bank_path = argv[index + 1];
  }
  if (was_given(settings, OptionId::wav) && was_given(settings, OptionId::vgm)) {
    std::fputs(usage::wav_and_vgm, console);
    return false;
  }
  if (was_given(settings, OptionId::wav)) settings.many = OutputFormat::wav;
  if (was_given(settings, OptionId::vgm)) settings.many = OutputFormat::vgm;
  return true;
}

void print_banner(std::FILE* console) {
  const int rule = static_cast<int>(usage::banner_rule.size());
  std::fprintf(console, "%.*s\n", rule, usage::banner_rule.data());
  for (const char* text : usage::banner_lines) std::fprintf(console, "%s\n", text);
  std::fprintf(console, "%.*s\n", rule, usage::banner_rule.data());
}

void print_usage(std::FILE* console) {
  print_banner(console);
  for (const usage::UsageLine& text : usage::usage_lines) {
    if (text.has_default) {
      std::fprintf(console, text.format, text.default_value);
    } else {
      std::fputs(text.format, console);
    }
    std::fputc('\n', console);
  }
}

}  // namespace brelvane
