// The statuses: each value's name and words, and the README's table of them, which callers
// read to store and compare the values.
#include "convert/status.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/test_files.hpp"

namespace brelvane::test {
namespace {

TEST(Statuses, EveryValueHasItsOwnNameAndWordsAndARowInTheReadme) {
  const std::vector<std::uint8_t> bytes =
      read_file(std::string(BRELVANE_SOURCE_DIR) + "/README.md");
  const std::string readme(bytes.begin(), bytes.end());
  std::set<std::string> names;
  for (const StatusText& text : status_texts) {
    SCOPED_TRACE(text.name);
    EXPECT_TRUE(names.insert(text.name).second);
    EXPECT_STREQ(status_name(text.status), text.name);
    EXPECT_STRNE(status_message(text.status), unknown_status.message);
    const std::string row =
        "| " + std::to_string(static_cast<int>(text.status)) + " | `" + text.name + "` |";
    EXPECT_NE(readme.find(row), std::string::npos) << "the README has no row " << row;
  }
  EXPECT_STREQ(status_name(static_cast<ConversionStatus>(3)), unknown_status.name);
}

}  // namespace
}  // namespace brelvane::test
