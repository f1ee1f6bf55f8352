/*
 * Reads a WAD's directory out of raw bytes, names its lumps for use as files, and writes new WADs.
 * Reading checks every offset and size once, up front, so that lump_data can later slice the same
 * bytes without a test of its own. Names go through lump_name, file_stem_of and then unique_stems,
 * because replacing bytes can make different names equal. Writing first computes the whole layout
 * and then appends the bytes in exactly that order.
 */
#include "wad/wad_format.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace brelvane {

namespace {

// The caller makes sure that four bytes exist at `at`. Each byte is widened before its shift,
// since a plain byte would be promoted to a signed int and could be shifted into the sign bit. The
// bytes 0C 00 00 00 give 12.
std::uint32_t read_field(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void put_field(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// A field read as unsigned holds a negative value when its top bit is set.
bool negative(std::uint32_t field) {
  return field > wad_max_field;
}

WadCheck refuse(std::size_t offset, ErrorDetail detail) {
  return {ConversionStatus::Corrupted, offset, detail};
}

// Checks one directory entry, which begins at `at`, and reads it into `entry`.
WadCheck read_entry(std::span<const std::uint8_t> wad, std::size_t at, WadEntry& entry) {
  // The entry's 16 bytes must lie inside `wad`, which read_wad_directory has checked for the whole
  // directory.
  const std::size_t offset_at = at + wad_entry_data_offset;
  const std::size_t size_at = at + wad_entry_size_offset;
  const std::uint32_t offset = read_field(wad, offset_at);
  const std::uint32_t size = read_field(wad, size_at);
  if (negative(offset)) return refuse(offset_at, ErrorDetail::wad_negative_lump_offset);
  if (negative(size)) return refuse(size_at, ErrorDetail::wad_negative_lump_size);
  // An offset equal to the file's size passes, so an empty lump may sit at the very end.
  if (offset > wad.size()) return refuse(offset_at, ErrorDetail::wad_lump_outside);
  const std::uint64_t end = std::uint64_t{offset} + size;
  if (end > wad_max_field) return refuse(size_at, ErrorDetail::wad_lump_overflows);
  // The offset has passed by now, so the size field gets the blame. In a file of 100 bytes, offset
  // 90 with size 10 is accepted, and with size 20 (end 110) it is refused.
  if (end > wad.size()) return refuse(size_at, ErrorDetail::wad_lump_past_end);
  entry.offset = offset;
  entry.size = size;
  // All 8 bytes are copied, including any that follow a NUL; lump_name does the cutting.
  const auto name = wad.subspan(at + wad_entry_name_offset, wad_name_size);
  std::copy(name.begin(), name.end(), entry.name.begin());
  return {};
}

bool begins_with(std::span<const std::uint8_t> bytes, const WadIdentification& prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

bool has_wad_identification(std::span<const std::uint8_t> bytes) {
  return begins_with(bytes, iwad_identification) || begins_with(bytes, pwad_identification);
}

WadCheck read_wad_directory(std::span<const std::uint8_t> wad, WadDirectory& directory) {
  directory = {};
  // Input shorter than the 4 identification bytes ends here too, as NotMus rather than Corrupted.
  if (!has_wad_identification(wad)) return {ConversionStatus::NotMus};
  if (wad.size() < wad_header_size) {
    // Points at the first header field that is not whole: the count for a file of 4 to 7 bytes,
    // the directory offset for 8 to 11.
    return refuse(wad.size() < wad_directory_offset_offset ? wad_lump_count_offset
                                                           : wad_directory_offset_offset,
                  ErrorDetail::wad_header_cut_short);
  }
  const std::uint32_t count = read_field(wad, wad_lump_count_offset);
  const std::uint32_t start = read_field(wad, wad_directory_offset_offset);
  if (negative(count)) return refuse(wad_lump_count_offset, ErrorDetail::wad_negative_lump_count);
  if (negative(start)) {
    return refuse(wad_directory_offset_offset, ErrorDetail::wad_negative_directory_offset);
  }
  if (start > wad.size())
    return refuse(wad_directory_offset_offset, ErrorDetail::wad_directory_outside);
  // The product needs 64 bits: 268,435,456 entries of 16 bytes make 2^32, which would wrap to 0 in
  // 32 bits and pass the checks below.
  const std::uint64_t end = start + std::uint64_t{count} * wad_entry_size;
  if (end > wad_max_field)
    return refuse(wad_lump_count_offset, ErrorDetail::wad_directory_overflows);
  if (end > wad.size()) return refuse(wad_lump_count_offset, ErrorDetail::wad_directory_past_end);

  WadDirectory read;
  read.iwad = begins_with(wad, iwad_identification);
  // The count is now known to fit the file, so this allocates at most one entry for every 16 bytes
  // of input.
  read.entries.resize(count);
  for (std::uint32_t index = 0; index < count; ++index) {
    const WadCheck entry =
        read_entry(wad, start + std::size_t{index} * wad_entry_size, read.entries[index]);
    if (!entry.ok()) return entry;
  }
  // Handed over only once every entry has passed, so a bad entry leaves the caller's directory
  // empty.
  directory = std::move(read);
  return {};
}

// `entry` must come from this same `wad`, as subspan does not check its bounds. The result is a
// view and lasts only as long as those bytes.
std::span<const std::uint8_t> lump_data(std::span<const std::uint8_t> wad, const WadEntry& entry) {
  return wad.subspan(entry.offset, entry.size);
}

std::string lump_name(const WadName& name) {
  // A name that fills all 8 bytes has no NUL; the search then ends at the array's end and the
  // whole name is kept.
  const auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
  return {name.begin(), end};
}

std::string file_stem_of(std::string_view name) {
  if (name.empty()) return std::string(wad_empty_stem);
  std::string stem(name);
  // Bytes are replaced one for one, so the length stays: "A.B" and "A B" both become "A_B".
  for (char& c : stem) {
    if (!is_safe_stem_byte(static_cast<std::uint8_t>(c))) c = wad_stem_replacement;
  }
  return stem;
}

std::vector<std::string> unique_stems(std::vector<std::string> stems) {
  std::unordered_set<std::string> taken;
  // For each stem seen again, the number to try next, so that many lumps of one name cost no
  // more than one look-up each.
  std::unordered_map<std::string, std::uint64_t> next_repeat;
  for (std::string& stem : stems) {
    // The first holder of a stem keeps it. "A", "A", "A~2" become "A", "A~2", "A~2~2", since the
    // second "A" has already taken "A~2".
    if (taken.insert(stem).second) continue;
    std::uint64_t& repeat = next_repeat.try_emplace(stem, wad_first_repeat).first->second;
    std::string candidate;
    // The insertion is both the test and the claim, so a candidate that gets through is reserved
    // at once. `repeat` refers to the map's value, so the next lump of this name goes on from
    // there.
    do {
      candidate = stem + wad_repeat_mark + std::to_string(repeat++);
    } while (!taken.insert(candidate).second);
    stem = std::move(candidate);
  }
  return stems;
}

WadLayout lay_out_wad(std::span<const std::uint64_t> lump_sizes) {
  WadLayout layout;
  layout.offsets.reserve(lump_sizes.size());
  // `position` never exceeds `wad_max_field`, so the differences below cannot wrap.
  std::uint64_t position = wad_header_size;
  // Data is packed without padding: sizes 5, 0 and 7 give offsets 12, 17 and 17, the directory at
  // 24 and a total of 24 + 3 * 16 = 72 bytes.
  for (const std::uint64_t size : lump_sizes) {
    if (size > wad_max_field - position) return {};
    layout.offsets.push_back(static_cast<std::uint32_t>(position));
    position += size;
  }
  // Dividing the room left, rather than multiplying the count, keeps the test itself from
  // overflowing.
  if (lump_sizes.size() > (wad_max_field - position) / wad_entry_size) return {};
  layout.directory_offset = static_cast<std::uint32_t>(position);
  layout.total_size = position + lump_sizes.size() * wad_entry_size;
  layout.fits = true;
  return layout;
}

ConversionStatus write_wad(const WadIdentification& identification, std::span<const WadLump> lumps,
                           std::vector<std::uint8_t>& wad) {
  std::vector<std::uint64_t> sizes;
  sizes.reserve(lumps.size());
  for (const WadLump& lump : lumps) sizes.push_back(lump.data.size());
  const WadLayout layout = lay_out_wad(sizes);
  if (!layout.fits) return ConversionStatus::WriteError;

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(layout.total_size));
  out.insert(out.end(), identification.begin(), identification.end());
  put_field(out, static_cast<std::uint32_t>(lumps.size()));
  put_field(out, layout.directory_offset);
  // Must append in the order lay_out_wad assumed, or the offsets stored in the header and the
  // directory would point at the wrong bytes.
  for (const WadLump& lump : lumps) out.insert(out.end(), lump.data.begin(), lump.data.end());
  for (std::size_t index = 0; index < lumps.size(); ++index) {
    put_field(out, layout.offsets[index]);
    put_field(out, static_cast<std::uint32_t>(lumps[index].data.size()));
    out.insert(out.end(), lumps[index].name.begin(), lumps[index].name.end());
  }
  // `wad` is replaced only at the end, so it stays as it was if an allocation throws.
  wad = std::move(out);
  return ConversionStatus::Ok;
}

}  // namespace brelvane
