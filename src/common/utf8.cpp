#include "common/utf8.hpp"

namespace brelvane {

namespace {

// What the first byte of a UTF-8 sequence says: its length (0 for a byte that cannot begin one),
// the bits of the code point it carries, and the smallest code point a sequence of that length
// may hold (a longer form of a smaller one is invalid).
struct Utf8Lead {
  std::size_t length;
  std::uint32_t payload_mask;
  std::uint32_t smallest;
};

constexpr Utf8Lead utf8_lead(std::uint8_t lead) {
  if (lead < 0x80) return {1, 0x7F, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x1F, 0x80};
  if (lead >= 0xE0 && lead <= 0xEF) return {3, 0x0F, 0x800};
  if (lead >= 0xF0 && lead <= 0xF4) return {4, 0x07, 0x10000};
  return {0, 0, 0};  // a continuation byte, or a lead no valid sequence has
}

bool is_control(char32_t code) {
  return code < 0x20 || code == 0x7F;
}

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  const Utf8Lead form = utf8_lead(lead);
  std::uint32_t code = lead & form.payload_mask;
  std::size_t used = 1;
  bool valid = form.length != 0;
  for (; valid && used < form.length; ++used) {
    const bool continues =
        at + used < text.size() && (static_cast<std::uint8_t>(text[at + used]) & 0xC0u) == 0x80u;
    if (!continues) {
      valid = false;  // cut short: the next byte starts afresh
      break;
    }
    code = (code << 6) | (static_cast<std::uint8_t>(text[at + used]) & 0x3Fu);
  }
  valid = valid && code >= form.smallest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
  at += used;
  return valid ? code : replacement_character;
}

void append_utf8(std::string& out, char32_t code) {
  const auto byte = [&out](std::uint32_t value) { out.push_back(static_cast<char>(value)); };
  if (code < 0x80) {
    byte(code);
  } else if (code < 0x800) {
    byte(0xC0 | (code >> 6));
    byte(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    byte(0xE0 | (code >> 12));
    byte(0x80 | ((code >> 6) & 0x3F));
    byte(0x80 | (code & 0x3F));
  } else {
    byte(0xF0 | (code >> 18));
    byte(0x80 | ((code >> 12) & 0x3F));
    byte(0x80 | ((code >> 6) & 0x3F));
    byte(0x80 | (code & 0x3F));
  }
}

std::string mend_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) append_utf8(out, next_code_point(text, at));
  return out;
}

std::string clean_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool space_due = false;  // a space or control character read, not yet written
  for (std::size_t at = 0; at < text.size();) {
    const char32_t code = next_code_point(text, at);
    if (is_control(code) || code == ' ') {
      space_due = !out.empty();
      continue;
    }
    if (space_due) out.push_back(' ');
    space_due = false;
    append_utf8(out, code);
  }
  return out;
}

}  // namespace brelvane
