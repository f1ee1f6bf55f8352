// UTF-8 read and mended: every kind of bad sequence one U+FFFD, valid text as it was; and text
// cleaned for tags and titles.
#include "common/utf8.hpp"

#include <gtest/gtest.h>

namespace brelvane::test {
namespace {

TEST(Utf8, MendsEveryKindOfBadSequence) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xF0\x9F\x8E\xB5"},  // valid: kept
      {"caf\xE9", "caf\xEF\xBF\xBD"},                                    // Latin-1
      {"\x80x", "\xEF\xBF\xBDx"},                                        // a lone continuation
      {"\xC3", "\xEF\xBF\xBD"},                                          // cut short at the end
      {"\xE2\x82x", "\xEF\xBF\xBDx"},                                    // cut short: x kept
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                          // overlong, two bytes
      {"\xED\xA0\x80", "\xEF\xBF\xBD"},                                  // a surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD"},                              // beyond U+10FFFF
      {"\xF5\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                          // no such lead
      {std::string("a\0b", 3), std::string("a\0b", 3)},                  // a 0 is valid
  };
  for (const auto& [text, mended] : cases) {
    EXPECT_EQ(mend_utf8(text), mended) << text;
    EXPECT_EQ(mend_utf8(mended), mended);
  }
}

TEST(Utf8, CleanTextStaysOnOneLine) {
  EXPECT_EQ(clean_text("  two  spaces\r\n\tand\x7F"
                       "controls "),
            "two spaces and controls");
  EXPECT_EQ(clean_text(std::string("\0\0", 2)), "");
  EXPECT_EQ(clean_text("\xFF"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace brelvane::test
