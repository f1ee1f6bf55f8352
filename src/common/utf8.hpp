// UTF-8 text from outside bytes: read one code point at a time, and mended where it is not
// valid.  A sequence that is not UTF-8 (a byte that cannot begin one, one cut short, an overlong
// form, a surrogate, a code point beyond U+10FFFF) counts as one U+FFFD, and reading goes on at
// the byte where the bad sequence stopped being valid, so that no valid character is lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brelvane {

inline constexpr char32_t replacement_character = 0xFFFD;

// The code point that begins at `at` in `text` (`at` < its size), and where the next begins:
// `at` moves past what was read.  A bad sequence gives U+FFFD.
char32_t next_code_point(std::string_view text, std::size_t& at);

// Appends the UTF-8 form of `code` (at most U+10FFFF, no surrogate).
void append_utf8(std::string& out, char32_t code);

// `text` as valid UTF-8: every bad sequence written as U+FFFD, every valid one as it was.
std::string mend_utf8(std::string_view text);

// Text for a tag or a title, on one line: mended as above, every run of spaces and control
// characters (U+0000 to U+001F, U+007F) written as one space, none at either end.
std::string clean_text(std::string_view text);

}  // namespace brelvane
