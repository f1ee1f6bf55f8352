// The option table as the JavaScript side reads it (layout.h): the fields of brelvane_options,
// and each option's word, kind, range, outputs and page words.
#include <array>
#include <cstddef>

#include "convert/option_table.hpp"
#include "layout.h"

namespace {

using brelvane::option_table;

// Whole numbers and a type of none both leave the switch and give FIELD_UNSIGNED. The second never
// matters to option_fields, which skips such options before it calls this.
constexpr std::uint32_t kind_of(brelvane::CFieldType type) {
  switch (type) {
    case brelvane::CFieldType::flag: return FIELD_FLAG;
    case brelvane::CFieldType::decimal: return FIELD_DECIMAL;
    case brelvane::CFieldType::whole:
    case brelvane::CFieldType::none: break;
  }
  return FIELD_UNSIGNED;
}

// Gives option_fields its array size, which has to be a constant. The test here must stay the same
// as the one that skips options there: counting too few would index past the array, counting too
// many would leave blank entries at its end.
constexpr std::size_t c_field_count() {
  std::size_t count = 0;
  for (const brelvane::OptionSpec& option : option_table) {
    if (option.c_field.type != brelvane::CFieldType::none) ++count;
  }
  return count;
}

// `size`, the options' fields in the table's order, and the entry that ends the table.
constexpr auto option_fields = [] {
  // The 2 extra entries are size and the end. With three options, one of them without a C field,
  // the count is 2 and the array has 4 entries: size at 0, the options at 1 and 2, the end at 3.
  std::array<brelvane_js_field, c_field_count() + 2> fields{};
  fields[0] = {"size", offsetof(brelvane_options, size), sizeof(std::size_t), FIELD_UNSIGNED};
  std::size_t at = 1;
  for (const brelvane::OptionSpec& option : option_table) {
    const brelvane::CField& field = option.c_field;
    if (field.type == brelvane::CFieldType::none) continue;
    fields[at++] = {field.name, static_cast<std::uint32_t>(field.offset),
                    static_cast<std::uint32_t>(field.size), kind_of(field.type)};
  }
  fields[at] = {nullptr, 0, 0, 0};
  return fields;
}();

constexpr const char* kind_name(brelvane::OptionKind kind) {
  switch (kind) {
    case brelvane::OptionKind::flag: return "flag";
    case brelvane::OptionKind::whole_number: return "wholeNumber";
    case brelvane::OptionKind::decimal_number: return "decimalNumber";
    case brelvane::OptionKind::text: return "text";
    case brelvane::OptionKind::path: return "path";
  }
  return "";
}

constexpr const char* zero_name(brelvane::ZeroMeans zero) {
  switch (zero) {
    case brelvane::ZeroMeans::nothing: return "nothing";
    case brelvane::ZeroMeans::keeps_default: return "keepsDefault";
    case brelvane::ZeroMeans::none: return "none";
  }
  return "";
}

constexpr const char* or_empty(const char* text) {
  return text == nullptr ? "" : text;
}

// Tests by bit and gives exactly 1 or 0: outputs of 6 tested with 4 leave 4, which becomes 1, and
// tested with 1 leave 0.
constexpr int applies(const brelvane::OptionSpec& option, unsigned outputs) {
  return (option.outputs & outputs) != 0 ? 1 : 0;
}

// Filled by position, so the order must follow the members of brelvane_js_option. The ten outputs
// are all int, and two swapped ones would still compile.
constexpr auto options = [] {
  std::array<brelvane_js_option, brelvane::option_count> entries{};
  for (std::size_t at = 0; at < brelvane::option_count; ++at) {
    const brelvane::OptionSpec& option = option_table[at];
    entries[at] = {option.word,
                   or_empty(option.c_field.name),
                   kind_name(option.kind),
                   zero_name(option.zero),
                   static_cast<double>(option.lowest),
                   static_cast<double>(option.highest),
                   applies(option, brelvane::for_midi),
                   applies(option, brelvane::for_mus),
                   applies(option, brelvane::for_wav),
                   applies(option, brelvane::for_vgm),
                   applies(option, brelvane::for_flac),
                   applies(option, brelvane::for_opus),
                   applies(option, brelvane::for_vgz),
                   applies(option, brelvane::for_one),
                   applies(option, brelvane::for_many),
                   applies(option, brelvane::for_check),
                   or_empty(option.page.id),
                   or_empty(option.page.label),
                   or_empty(option.page.hint),
                   or_empty(option.page.group)};
  }
  return entries;
}();

}  // namespace

extern "C" {

const brelvane_js_field* brelvane_js_option_fields(void) {
  return option_fields.data();
}

// This table has no closing entry as the field table has, so a reader needs the count to find its
// end. `count` is written without a test and must not be null; the table is static and not the
// caller's to free.
const brelvane_js_option* brelvane_js_options(uint32_t* count) {
  *count = static_cast<uint32_t>(options.size());
  return options.data();
}

}  // extern "C"
