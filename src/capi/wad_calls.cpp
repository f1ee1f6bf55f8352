// The C interface's WAD calls: listing the music of a WAD, converting one lump, rewriting the
// WAD with MUS scores.
#include <algorithm>
#include <span>

#include "brelvane/brelvane.h"
#include "capi/outputs.hpp"
#include "capi/struct_versions.hpp"
#include "convert/error_details.hpp"

namespace brelvane {

namespace {

// Converts the music lump at directory entry `index`: as convert_wad_music, with InvalidOptions
// for an entry the WAD does not have and NotMus for one that holds no music.
ConversionResult convert_wad_entry(std::span<const std::uint8_t> wad, std::uint32_t index,
                                   const ConversionOptions& options) {
  ConversionResult result;
  // Tested ahead of the WAD, so bad options are reported as such even when the WAD cannot be read
  // either.
  if (check_options(options) != ConversionStatus::Ok) {
    result.status = ConversionStatus::InvalidOptions;
    return result;
  }
  const WadListing listing = list_wad_music(wad);
  if (!listing.ok()) {
    result.status = listing.status;
    result.error_offset = listing.error_offset;
    set_detail(result, listing.detail);
    return result;
  }
  // `index` is the number of a directory entry, not a position in the listing: with music at
  // entries 4 and 9, index 9 finds the second item.
  const auto lump = std::find_if(listing.music.begin(), listing.music.end(),
                                 [index](const WadMusic& music) { return music.index == index; });
  if (lump != listing.music.end()) return convert_wad_music(wad, *lump, options);
  // With a lump_count of 10, index 4 holding no music gives NotMus, while index 10 is one past the
  // last entry and gives InvalidOptions.
  const bool entry = index < listing.lump_count;
  result.status = entry ? ConversionStatus::NotMus : ConversionStatus::InvalidOptions;
  set_detail(result, entry ? ErrorDetail::lump_not_music : ErrorDetail::lump_no_such_lump);
  return result;
}

// Puts a result's bytes in a block of the caller's own: *output and *output_size.
void give_block(ConversionResult& result, std::uint8_t** output, std::size_t* output_size) {
  // For a failed result the outputs stay as clear_outputs left them. Both callers run this before
  // write_result.
  Destination destination;
  destination.allocate = true;
  if (result.ok() && place_bytes(result, destination)) {
    *output = destination.written;
    *output_size = result.bytes.size();
  }
  // Assigning a new vector lets go of the storage, where clear() would keep the capacity.
  // write_result is not affected, as it takes the size from output_size and not from the vector.
  result.bytes = std::vector<std::uint8_t>();
}

}  // namespace

}  // namespace brelvane

extern "C" {

void brelvane_wad_music_init(brelvane_wad_music* music) {
  if (music == nullptr) return;
  *music = brelvane_wad_music{};
  music->size = sizeof *music;
  music->kind = BRELVANE_INPUT_UNKNOWN;
}

// The size recorded here is what brelvane_wad_rewrite takes, from the first entry, as the distance
// between entries, so the whole array should be initialised and not just its start.
void brelvane_lump_failure_init(brelvane_lump_failure* failure) {
  if (failure == nullptr) return;
  *failure = brelvane_lump_failure{};
  failure->size = sizeof *failure;
  failure->status = BRELVANE_NOT_RUN;
  // An empty text rather than null, so an entry that is not filled in can still be printed.
  failure->error_detail = "";
}

// `music` may be null to ask just for the count. A position at or past the count is no error:
// `music` stays as it was and the listing's status is returned. The WAD is listed afresh on each
// call.
int brelvane_wad_music_at(const uint8_t* wad, size_t wad_size, size_t position,
                          brelvane_wad_music* music, size_t* count, brelvane_result* result) {
  brelvane::ConversionResult listed;
  int kind = BRELVANE_INPUT_UNKNOWN;
  if (count != nullptr) *count = 0;
  // A null `wad` is accepted when its size is 0, and is then read as an empty span.
  if ((wad == nullptr && wad_size != 0) || count == nullptr ||
      (music != nullptr && music->size < brelvane::first_wad_music_size)) {
    listed.status = brelvane::ConversionStatus::InvalidOptions;
  } else {
    const std::span<const std::uint8_t> bytes(wad, wad_size);
    kind = brelvane::input_kind_of(bytes);
    const brelvane::WadListing listing = brelvane::list_wad_music(bytes);
    listed.status = listing.status;
    listed.input_size = wad_size;
    listed.error_offset = listing.error_offset;
    brelvane::set_detail(listed, listing.detail);
    if (listing.ok()) {
      *count = listing.music.size();
      if (music != nullptr && position < listing.music.size()) {
        brelvane::write_wad_music(listing.music[position], music);
      }
    }
  }
  brelvane::write_result(listed, kind, result);
  return static_cast<int>(listed.status);
}

int brelvane_wad_convert(const uint8_t* wad, size_t wad_size, uint32_t index,
                         const brelvane_options* options, uint8_t** output, size_t* output_size,
                         brelvane_result* result) {
  brelvane::ConversionResult converted;
  int kind = BRELVANE_INPUT_UNKNOWN;
  // Done ahead of the checks, so that a refused call does not leave the caller with old values.
  brelvane::clear_outputs(output, output_size);
  if ((wad == nullptr && wad_size != 0) || output == nullptr || output_size == nullptr) {
    converted.status = brelvane::ConversionStatus::InvalidOptions;
  } else {
    const std::span<const std::uint8_t> bytes(wad, wad_size);
    // Found before the options are read, so a call refused for its options still reports the kind
    // of input.
    kind = brelvane::input_kind_of(bytes);
    brelvane::ConversionOptions cpp_options;
    if (!brelvane::read_options(options, cpp_options)) {
      converted.status = brelvane::ConversionStatus::InvalidOptions;
    } else {
      converted = brelvane::convert_wad_entry(bytes, index, cpp_options);
    }
    brelvane::give_block(converted, output, output_size);
  }
  brelvane::write_result(converted, kind, result);
  return static_cast<int>(converted.status);
}

int brelvane_wad_rewrite(const uint8_t* wad, size_t wad_size, const brelvane_options* options,
                         uint8_t** output, size_t* output_size, brelvane_lump_failure* failures,
                         size_t capacity, size_t* failure_count, brelvane_result* result) {
  brelvane::ConversionResult rewritten;
  brelvane::ConversionOptions cpp_options;
  brelvane::clear_outputs(output, output_size);
  if (failure_count != nullptr) *failure_count = 0;
  // The order of the tests matters: failures[0] is read after a null array with a nonzero capacity
  // has been ruled out, and not at all when the capacity is 0. A null array with capacity 0 asks
  // just for the number of failures.
  const bool arguments_valid =
      !(wad == nullptr && wad_size != 0) && output != nullptr && output_size != nullptr &&
      failure_count != nullptr && !(failures == nullptr && capacity != 0) &&
      (capacity == 0 || failures[0].size >= brelvane::first_lump_failure_size);
  if (!arguments_valid || !brelvane::read_options(options, cpp_options)) {
    rewritten.status = brelvane::ConversionStatus::InvalidOptions;
    brelvane::write_result(rewritten, BRELVANE_INPUT_UNKNOWN, result);
    return static_cast<int>(rewritten.status);
  }
  const std::span<const std::uint8_t> input(wad, wad_size);
  brelvane::WadRewrite rewrite = brelvane::rewrite_wad_as_mus(input, cpp_options);
  // This moves the result alone; the failures stay in `rewrite`, where the loop below reads them.
  rewritten = std::move(rewrite.result);
  *failure_count = rewrite.failures.size();
  // The caller's array is stepped through by the size it declared.
  const std::size_t stride = capacity == 0 ? 0 : failures[0].size;
  // With 5 failures and a capacity of 3, three entries are written while *failure_count is 5,
  // which tells the caller how large an array it needs. The entries are written whatever the
  // status of the rewrite.
  for (std::size_t index = 0; index < rewrite.failures.size() && index < capacity; ++index) {
    brelvane::write_lump_failure(rewrite.failures[index], failures, stride, index);
  }
  brelvane::give_block(rewritten, output, output_size);
  brelvane::write_result(rewritten, brelvane::input_kind_of(input), result);
  return static_cast<int>(rewritten.status);
}

}  // extern "C"
