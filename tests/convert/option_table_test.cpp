// The option table and every place it feeds: each option is whole in the table, and the usage
// text, the man page, the README, the C struct and the library's range check each have it.  (The
// package's fields and declarations and the page's fields are checked in js/test/ and web/test/.)
// Tests: convert/options.cpp.
#include "convert/option_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "capi/struct_versions.hpp"
#include "cli/usage.hpp"
#include "convert/options.hpp"
#include "run/settings.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {
namespace {

constexpr ConversionOptions defaults{};

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// `text` holds `word` as a word of its own: not followed by a letter, a digit or another dash
// ("-t" is not found in "-type0").
bool names(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    const bool ends = end == text.size() ||
                      !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-');
    const bool starts = at == 0 || text[at - 1] != '-';
    if (starts && ends) return true;
  }
  return false;
}

// The numbers a document says of an option that takes one: the lowest value it takes, the
// highest and the default (unless 0 means none).
std::vector<std::string> numbers_of(const OptionSpec& option) {
  if (!takes_number(option)) return {};
  std::vector<std::string> numbers = {std::to_string(lowest_taken(option)),
                                      std::to_string(option.highest)};
  if (!option.field.empty() && option.zero != ZeroMeans::none) {
    numbers.push_back(std::to_string(static_cast<long long>(option_value(defaults, option))));
  }
  return numbers;
}

TEST(OptionTable, EveryOptionIsWhole) {
  for (const OptionSpec& option : option_table) {
    SCOPED_TRACE(option.word);
    EXPECT_EQ(option.word[0], '-');
    EXPECT_NE(option.outputs, 0u);
    // A field of the library's options has its field in the C struct, of the same kind.
    EXPECT_EQ(option.field.empty(), option.c_field.type == CFieldType::none);
    if (!option.field.empty()) {
      const CFieldType type = option.kind == OptionKind::flag             ? CFieldType::flag
                              : option.kind == OptionKind::decimal_number ? CFieldType::decimal
                                                                          : CFieldType::whole;
      EXPECT_EQ(option.c_field.type, type);
      EXPECT_EQ(option.field.flag != nullptr, option.kind == OptionKind::flag);
      // The package and the page name it in plain words.
      EXPECT_NE(option.page.label, nullptr);
    }
    if (option.page.id != nullptr) {
      EXPECT_NE(option.page.label, nullptr);
      EXPECT_NE(option.page.group, nullptr);
    }
    if (!takes_number(option)) {
      EXPECT_EQ(option.range_error, nullptr);
      continue;
    }
    ASSERT_NE(option.range_error, nullptr);
    const std::string_view error = option.range_error;
    EXPECT_TRUE(error.starts_with("ERROR : "));
    EXPECT_EQ(std::count(error.begin(), error.end(), '%'), 2) << error;
    EXPECT_LE(option.lowest, option.highest);
    // 0 is what ZeroMeans says, but for a decimal number, whose values below 1 are values (a
    // fade of half a second).
    EXPECT_GE(option.lowest, option.kind == OptionKind::decimal_number ? 0 : 1)
        << "0 is what ZeroMeans says";
    if (!option.field.empty()) {
      const double value = option_value(defaults, option);
      EXPECT_TRUE(in_range(option, value) || option.zero == ZeroMeans::keeps_default) << value;
    }
  }
}

// Every option has its usage line, or shares the line of the last one before that has one, which
// names it; -check
// has the usage text's last lines.
TEST(OptionTable, TheUsageTextNamesEveryOptionInItsOrder) {
  const RunResult run = run_brelvane({});
  const std::vector<std::string> lines = lines_of(run.out);
  std::size_t at = 0;
  for (const OptionSpec& option : option_table) {
    SCOPED_TRACE(option.word);
    if (option.id == OptionId::check) {
      EXPECT_TRUE(names(usage::usage_after_options[2], option.word));
      continue;
    }
    if (option.usage == nullptr) {
      ASSERT_GT(option.id, OptionId::noow);
      std::size_t shared = static_cast<std::size_t>(option.id) - 1;
      while (shared > 0 && option_table[shared].usage == nullptr) --shared;
      ASSERT_NE(option_table[shared].usage, nullptr);
      EXPECT_TRUE(names(option_table[shared].usage, option.word));
      continue;
    }
    while (at < lines.size() && !names(lines[at].substr(0, lines[at].find(':')), option.word)) {
      ++at;
    }
    ASSERT_LT(at, lines.size()) << run.out;
  }
}

// The man page (written by the build from the table) has an entry for every option, which says
// its range and default.
TEST(OptionTable, TheManPageHasAnEntryForEveryOption) {
  const std::vector<std::string> lines = lines_of(text_of(read_file(BRELVANE_MAN_PAGE)));
  const auto options = std::find(lines.begin(), lines.end(), ".SH OPTIONS");
  ASSERT_NE(options, lines.end());
  for (const OptionSpec& option : option_table) {
    SCOPED_TRACE(option.word);
    const std::string word = std::string("\\") + option.word;
    auto heading = options;
    for (; heading != lines.end() && !heading->starts_with(".SH EXIT"); ++heading) {
      if (heading[-1] == ".TP" && heading->starts_with(".B") && names(*heading, word)) break;
    }
    ASSERT_TRUE(heading != lines.end() && !heading->starts_with(".SH EXIT"));
    std::string entry;
    for (auto line = heading + 1; line != lines.end() && *line != ".TP" && *line != ".PP"; ++line) {
      entry += *line + "\n";
    }
    for (const std::string& number : numbers_of(option)) {
      EXPECT_TRUE(names(entry, number)) << number << " in\n" << entry;
    }
  }
}

// The README, the one document written by hand, has a row for every option in a table of
// options, which says its range and default.
TEST(OptionTable, TheReadmeHasARowForEveryOption) {
  const std::vector<std::string> lines =
      lines_of(text_of(read_file(std::string(BRELVANE_SOURCE_DIR) + "/README.md")));
  for (const OptionSpec& option : option_table) {
    SCOPED_TRACE(option.word);
    const auto row = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
      if (!line.starts_with("| `-")) return false;
      const std::string first_cell = line.substr(0, line.find(" | ", 1));
      return names(first_cell, std::string("`") + option.word);
    });
    ASSERT_NE(row, lines.end());
    for (const std::string& number : numbers_of(option)) {
      EXPECT_TRUE(names(*row, number)) << number << " in " << *row;
    }
  }
}

// The C struct: brelvane_options_init gives each field its default, brelvane_option_limits its
// range, and each field is read into its field of the library's options, with nothing else.
TEST(OptionTable, TheCStructHasEveryOptionOfTheLibrary) {
  brelvane_options init;
  brelvane_options lowest;
  brelvane_options highest;
  brelvane_options_init(&init);
  brelvane_option_limits(&lowest, &highest);
  std::size_t covered = sizeof init.size;
  for (const OptionSpec& option : option_table) {
    if (option.c_field.type == CFieldType::none) continue;
    SCOPED_TRACE(option.word);
    covered += option.c_field.size;
    EXPECT_EQ(c_option(init, option), option_value(defaults, option));
    if (takes_number(option)) {
      EXPECT_EQ(c_option(lowest, option), static_cast<double>(option.lowest));
      EXPECT_EQ(c_option(highest, option), static_cast<double>(option.highest));
    } else {
      EXPECT_EQ(c_option(lowest, option), c_option(init, option));
      EXPECT_EQ(c_option(highest, option), c_option(init, option));
    }
    // This field alone off its default is this option alone off its default.
    brelvane_options given = init;
    set_c_option(given, option,
                 takes_number(option) ? c_option(highest, option) : 1 - c_option(init, option));
    ConversionOptions read;
    ASSERT_TRUE(read_options(&given, read));
    for (const OptionSpec& other : option_table) {
      if (other.field.empty()) continue;
      EXPECT_EQ(differs_from_default(read, other), &other == &option) << other.word;
    }
    EXPECT_EQ(option_value(read, option), c_option(given, option));
  }
  // Nothing but padding is left over.
  EXPECT_LT(sizeof(brelvane_options) - covered, option_count * sizeof(int));
}

// A job that refuses several options given together names the first in the table's order.
TEST(OptionTable, ARefusalNamesTheFirstOptionInTheTablesOrder) {
  RunSettings settings;
  settings.given = option_bit(OptionId::ticks) | option_bit(OptionId::nocomp) |
                   option_bit(OptionId::samplerate) | option_bit(OptionId::rate);
  EXPECT_EQ(first_option_refused(settings, for_wav), &option_spec(OptionId::nocomp));
  EXPECT_EQ(first_option_refused(settings, for_vgm), &option_spec(OptionId::nocomp));
  EXPECT_EQ(first_option_refused(settings, for_midi), &option_spec(OptionId::samplerate));
  EXPECT_EQ(first_option_refused(settings, for_midi | for_wav), nullptr);
}

// The library refuses each number just outside its range, and takes its ends (and 0 where it
// means none).
TEST(OptionTable, TheLibraryChecksEveryRange) {
  for (const OptionSpec& option : option_table) {
    if (!takes_number(option) || option.field.empty()) continue;
    SCOPED_TRACE(option.word);
    const auto status = [&](double value) {
      ConversionOptions options;
      set_option_value(options, option, value);
      // With the slowest tick rate, the division must stay low for the tempo to fit.
      if (option.id == OptionId::rate) options.ticks_per_quarter = 1;
      return check_options(options);
    };
    EXPECT_EQ(status(static_cast<double>(option.lowest)), ConversionStatus::Ok);
    EXPECT_EQ(status(static_cast<double>(option.highest)), ConversionStatus::Ok);
    EXPECT_EQ(status(static_cast<double>(option.highest) + 1), ConversionStatus::InvalidOptions);
    EXPECT_EQ(status(static_cast<double>(option.lowest) - 1),
              option.lowest - 1 == 0 && option.zero == ZeroMeans::none
                  ? ConversionStatus::Ok
                  : ConversionStatus::InvalidOptions);
  }
}

}  // namespace
}  // namespace brelvane::test
