/*
 * Turns the program's arguments into a CommandLine, and prints the banner and the usage text.
 * read_command_line first marks the table's options that appear, then goes through the table again
 * to read values, apply flags and catch outputs that contradict each other, stopping at the first
 * error with its line printed. The marks come first because a check may ask about an option that
 * stands later in the table. The number readers also tell whether the entire text was a number, so
 * that each option's rule can be strict or lenient.
 */
#include "cli/arguments.hpp"

#include <charconv>
#include <climits>
#include <cstring>
#include <string_view>
#include <thread>

#include "cli/console.hpp"
#include "cli/usage.hpp"
#include "convert/options.hpp"
#include "run/message_format.hpp"
#include "run/messages.hpp"

namespace brelvane {

namespace {

// What the command line gives for an option's value: the number it reads as, and whether the
// option's number rule takes the text for one.
struct NumberText {
  double value = 0;
  bool taken = false;
};

NumberText read_number(const OptionSpec& option, const char* text) {
  NumberText number;
  bool exact = false;
  number.value = option.kind == OptionKind::decimal_number
                     ? read_decimal(text, &exact)
                     : static_cast<double>(read_integer(text, &exact));
  // An option with the leading rule takes `12abc` as 12, and text without digits as 0; under
  // another rule both are refused.
  number.taken = exact || option.rule == NumberRule::leading;
  return number;
}

// Prints the line of `option` out of range.
void refuse_range(const OptionSpec& option, std::FILE* console) {
  Report report;
  say_out_of_range(report, option);
  print_report(console, console, report);
}

// What the program keeps of an option without a field of ConversionOptions.
void keep_value(CommandLine& line, OptionId id, double number, const char* text) {
  switch (id) {
    case OptionId::jobs: line.jobs = static_cast<unsigned>(number); break;
    case OptionId::bank: line.bank_path = text; break;
    case OptionId::sf2: line.soundfont_path = text; break;
    case OptionId::title: line.settings.tags.title = text; break;
    case OptionId::album: line.settings.tags.album = text; break;
    case OptionId::artist: line.settings.tags.artist = text; break;
    // An option that has no ConversionOptions field needs a case above, or its value is read and
    // then silently dropped.
    default: break;
  }
}

// Reads the value of `option`, found at argv[index], into `line`.  False, with the error line
// printed, when it has none, when its rule takes no number from it, or when it is out of range.
bool read_value(const OptionSpec& option, int index, int argc, const char* const* argv,
                std::FILE* console, CommandLine& line) {
  // The value is simply the next argument, even one that looks like an option; only the end of the
  // line counts as having none.
  if (index + 1 >= argc) {
    std::fprintf(console, usage::option_needs_value, option.word);
    return false;
  }
  const char* const text = argv[index + 1];
  // Text is kept as it stands and returns early, so it sets no bit in values_set.
  if (!takes_number(option)) {
    keep_value(line, option.id, 0, text);
    return true;
  }
  const NumberText number = read_number(option, text);
  if (!number.taken) {
    std::fprintf(
        console,
        option.kind == OptionKind::decimal_number ? usage::not_a_decimal : usage::not_a_number,
        option.word, text);
    return false;
  }
  // Comes before the range test, so that a 0 standing for the default is not refused by a lowest
  // value above 0. The bit in values_set stays clear: the option counts as given, but not as set.
  if (number.value == 0 && option.zero == ZeroMeans::keeps_default) return true;
  // 0 is out of range here where the library takes it for none: no value means no option.
  if (number.value < static_cast<double>(option.lowest) ||
      number.value > static_cast<double>(option.highest)) {
    refuse_range(option, console);
    return false;
  }
  if (option.field.empty()) {
    keep_value(line, option.id, number.value, text);
  } else {
    set_option_value(line.settings.options, option, number.value);
  }
  line.settings.values_set |= option_bit(option.id);
  return true;
}

}  // namespace

// An explicit count is used as it is; the cap holds only for the automatic choice.
// hardware_concurrency returns 0 when it cannot tell, which becomes one thread.
unsigned worker_threads(unsigned jobs) {
  if (jobs != 0) return jobs;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores < max_jobs ? cores : max_jobs;
}

// The search starts after the program's name, which leaves 0 free to mean absent. The first match
// wins, so a repeated option takes its value from its first place.
int find_option(const char* word, int argc, const char* const* argv) {
  for (int index = 1; index < argc; ++index) {
    if (std::strcmp(argv[index], word) == 0) return index;
  }
  return 0;
}

// Skips white space, takes one sign and reads digits up to the first other character. `whole` may
// be null; it becomes true only with at least one digit and nothing after the last, so `42x` gives
// 42 but is not whole.
long long read_integer(const char* text, bool* whole) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  unsigned long long magnitude = 0;
  const char* const digits = text;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const auto digit = static_cast<unsigned long long>(*text - '0');
    // Tested before multiplying, as the product could wrap round. Once at ULLONG_MAX the magnitude
    // stays there, whatever digits follow.
    magnitude = magnitude > (ULLONG_MAX - digit) / 10 ? ULLONG_MAX : magnitude * 10 + digit;
  }
  if (whole != nullptr) *whole = text != digits && *text == '\0';
  // A magnitude of 2^63 with a minus sign also lands here and still comes out exact, since
  // LLONG_MIN is that very value.
  if (magnitude > static_cast<unsigned long long>(LLONG_MAX))
    return negative ? LLONG_MIN : LLONG_MAX;
  const auto value = static_cast<long long>(magnitude);
  return negative ? -value : value;
}

// Finds the end of the number by hand and leaves the conversion to from_chars, which ignores the
// locale. No exponent is read: `1e5` gives 1 and is not exact. The sign is stripped first because
// from_chars refuses a plus.
double read_decimal(const char* text, bool* exact) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  const char* end = text;
  while (*end >= '0' && *end <= '9') ++end;
  const bool whole_digits = end != text;
  if (*end == '.') {
    const char* const fraction = ++end;
    while (*end >= '0' && *end <= '9') ++end;
    // Digits on one side of the point are enough, so `5.` and `.5` both count; a lone point goes
    // back to being no number.
    if (!whole_digits && end == fraction) end = text;
  }
  double value = 0;
  if (end != text) std::from_chars(text, end, value, std::chars_format::fixed);
  if (exact != nullptr) *exact = end != text && *end == '\0';
  return negative ? -value : value;
}

// Needs an argc of at least 3, as argv[1] and argv[2] are read without a test.
bool read_command_line(int argc, const char* const* argv, std::FILE* console, CommandLine& line) {
  RunSettings& settings = line.settings;
  line.input_path = argv[1];
  line.output_path = argv[2];
  line.labels.input = std::strcmp(argv[1], "-") == 0 ? messages::standard_input_name : argv[1];
  line.labels.output = std::strcmp(argv[2], "-") == 0 ? messages::standard_output_name : argv[2];
  settings.output_is_stream = std::strcmp(argv[2], "-") == 0;
  for (const OptionSpec& option : option_table) {
    if (find_option(option.word, argc, argv) != 0) settings.given |= option_bit(option.id);
  }

  // Settled before any value is read, so that the banner comes ahead of an error line.
  settings.quiet = was_given(settings, OptionId::nodisp);
  if (!settings.quiet) print_banner(console);
  settings.keep_existing = was_given(settings, OptionId::noow);

  // The values, in the table's order: the first that is wrong is the one said.
  const OptionSpec* many = nullptr;
  for (const OptionSpec& option : option_table) {
    if (!was_given(settings, option.id)) continue;
    if (takes_value(option)) {
      if (!read_value(option, find_option(option.word, argc, argv), argc, argv, console, line)) {
        return false;
      }
      continue;
    }
    // -replaygain says the default again, which -noreplaygain contradicts.
    if (option.id == OptionId::noreplaygain && was_given(settings, OptionId::replaygain)) {
      std::fprintf(console, usage::outputs_conflict, option_spec(OptionId::replaygain).word,
                   option.word);
      return false;
    }
    give_flag(settings.options, option);
    // Options marked midi do not claim the single output kind, so they can stand beside one that
    // does.
    if (option.many == OutputFormat::midi) continue;
    // What a WAD's or a folder's songs become: one kind of output only.
    if (many != nullptr) {
      std::fprintf(console, usage::outputs_conflict, many->word, option.word);
      return false;
    }
    many = &option;
    settings.many = option.many;
  }
  add_passes_of_fade(settings);
  return true;
}

void print_banner(std::FILE* console) {
  // The precision bounds the print, so the rule text needs no ending NUL; printf wants it as an
  // int.
  const int rule = static_cast<int>(usage::banner_rule.size());
  std::fprintf(console, "%.*s\n", rule, usage::banner_rule.data());
  for (const char* text : usage::banner_lines) std::fprintf(console, "%s\n", text);
  std::fprintf(console, "%.*s\n", rule, usage::banner_rule.data());
}

void print_usage(std::FILE* console) {
  constexpr ConversionOptions defaults;
  print_banner(console);
  auto print_line = [console](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), console);
    std::fputc('\n', console);
  };
  for (const char* text : usage::usage_before_options) print_line(text);
  for (const OptionSpec& option : option_table) {
    if (option.usage == nullptr) continue;
    // The default shown comes from a default-built ConversionOptions, so the help follows a
    // changed default; the cast drops any fraction.
    print_line(
        format_message(option.usage, {static_cast<long long>(option_value(defaults, option))}));
  }
  for (const char* text : usage::usage_after_options) print_line(text);
}

}  // namespace brelvane
