// Reading option words and their values.
#include "cli/arguments.hpp"

#include <climits>

#include <gtest/gtest.h>

namespace brelvane::test {
namespace {

// After leading white space and at most one sign, digits are read up to the first other character,
// and text without digits gives 0. A number out of range stops at LLONG_MAX or LLONG_MIN and still
// counts as whole, so the flag does not reveal the clamping.
TEST(ReadInteger, ReadsLikeTheCLibraryWithoutOverflow) {
  struct Case {
    const char* text;
    long long value;
    bool whole;  // the text is the number and nothing more
  };
  // Only base ten is read: "0x10" stops at the x and gives 0, while "007" is 7. White space may
  // lead but not trail.
  const Case cases[] = {
      {"96", 96, true},
      {"  \t\n96", 96, true},
      {"+96", 96, true},
      {"-96", -96, true},
      {"96abc", 96, false},
      {"96.5", 96, false},
      {"96 ", 96, false},
      {"abc", 0, false},
      {"", 0, false},
      {"-", 0, false},
      {"+-5", 0, false},
      {" - 5", 0, false},
      {"0x10", 0, false},
      {"007", 7, true},
      {"12 34", 12, false},
      {"4194303", 4194303, true},
      {"9223372036854775807", LLONG_MAX, true},
      {"9223372036854775808", LLONG_MAX, true},
      {"-9223372036854775809", LLONG_MIN, true},
      {"123456789012345678901234567890", LLONG_MAX, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_integer(c.text), c.value) << '"' << c.text << '"';
    // Starts as the opposite of what is expected, so a call that leaves the flag unset fails.
    bool whole = !c.whole;
    EXPECT_EQ(read_integer(c.text, &whole), c.value);
    EXPECT_EQ(whole, c.whole) << '"' << c.text << '"';
  }
}

TEST(ReadDecimal, ReadsAWholeNumberOrOneWithAFraction) {
  struct Case {
    const char* text;
    double value;
    bool exact;  // the text is the number and nothing more
  };
  // Digits on one side of the point are enough, but "." alone has none. Neither an exponent nor a
  // comma is read: "1e3" and "1,5" both stop at 1. Each value is exact in binary, so EXPECT_EQ can
  // compare doubles.
  const Case cases[] = {
      {"10", 10, true},      {"2.5", 2.5, true}, {" +0.25", 0.25, true}, {"-1.5", -1.5, true},
      {".5", 0.5, true},     {"5.", 5, true},    {"600", 600, true},     {"2.5s", 2.5, false},
      {"1e3", 1, false},     {"", 0, false},     {".", 0, false},        {"-", 0, false},
      {"2.5.1", 2.5, false}, {"abc", 0, false},  {"1,5", 1, false},
  };
  for (const Case& c : cases) {
    bool exact = !c.exact;
    EXPECT_EQ(read_decimal(c.text, &exact), c.value) << '"' << c.text << '"';
    EXPECT_EQ(exact, c.exact) << '"' << c.text << '"';
  }
}

TEST(FindOption, ReturnsTheFirstExactMatchFromIndexOne) {
  const char* argv[] = {"-t", "in.mus", "-t", "out.mid", "-T", "-t", "-nodisp"};
  const int argc = 7;
  EXPECT_EQ(find_option("-t", argc, argv), 2);  // index 0 is the program name
  EXPECT_EQ(find_option("-nodisp", argc, argv), 6);
  // 0 means not found, which is unambiguous because a match can't be at index 0.
  EXPECT_EQ(find_option("-noow", argc, argv), 0);
  EXPECT_EQ(find_option("in.mus", argc, argv), 1);  // paths are searched too
  // A mere prefix of "-t" or "-nodisp" is no match.
  EXPECT_EQ(find_option("-", argc, argv), 0);
}

}  // namespace
}  // namespace brelvane::test
