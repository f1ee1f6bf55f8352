// The structs of the C interface begin with their own size, so that a caller built against an
// earlier or a later version passes the size it knows: what it hands in is read as far as it
// goes (the defaults stand for the rest), and what it gets is written as far as it goes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>

#include "brelvane/brelvane.h"
#include "brelvane/brelvane.hpp"
#include "convert/option_table.hpp"

namespace brelvane {

// The smallest `size` a caller's struct may give: that of the first version of each.
inline constexpr std::size_t first_options_size = offsetof(brelvane_options, sample_rate);
inline constexpr std::size_t first_result_size = offsetof(brelvane_result, detail);
inline constexpr std::size_t first_wad_music_size = sizeof(brelvane_wad_music);
inline constexpr std::size_t first_lump_failure_size = offsetof(brelvane_lump_failure, detail);

// Copies `all` into the caller's struct `to`, as far as its `size` says it goes, and leaves that
// size as it was.
template <typename Struct>
void give(const Struct& all, Struct* to) {
  const std::size_t size = to->size;
  std::memcpy(to, &all, std::min(size, sizeof all));
  to->size = size;
}

// Copies `text` into a C field of N bytes, cut to fit, always NUL-terminated.
template <std::size_t N>
void copy_text(const std::string& text, char (&field)[N]) {
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

int input_kind_of(std::span<const std::uint8_t> input);

// The value of `option`'s field in a C struct of options (a flag as 0 or 1), and that field set
// to `value` (a whole number from 0 to 2^32 - 1).
double c_option(const brelvane_options& options, const OptionSpec& option);
void set_c_option(brelvane_options& options, const OptionSpec& option, double value);

// The caller's options, over the defaults for any field its struct does not have.  False when
// the struct is too small to be one.
bool read_options(const brelvane_options* given, ConversionOptions& options);

// Gives the caller's result (when there is one, and large enough) every figure of `from`.
void write_result(const ConversionResult& from, int input_kind, brelvane_result* to);

void write_wad_music(const WadMusic& from, brelvane_wad_music* to);

// Gives the failure at `index` of the caller's array, whose entries are `stride` bytes apart.
void write_lump_failure(const WadLumpFailure& from, brelvane_lump_failure* failures,
                        std::size_t stride, std::size_t index);

}  // namespace brelvane
