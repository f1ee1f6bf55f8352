// The WAD format: the data archives of DOS-era game engines.  Every number is a little-endian
// signed 32-bit value.
//
// Header, 12 bytes:
//   0  4  identification: "IWAD" (a game's own data) or "PWAD" (an addition to it)
//   4  4  lump count: entries of the directory
//   8  4  file offset of the directory
// Directory: `lump count` entries of 16 bytes, one for each lump, in order:
//   0  4  file offset of the lump's data
//   4  4  size of the lump's data in bytes
//   8  8  name: ASCII, padded with NULs when shorter than 8 bytes
//
// Nothing else is fixed: writers usually put the lump data after the header and the directory
// last, but the entries may point anywhere in the file, in any order, and share data.
//
// Lump names become file names (stems) for the music taken out of a WAD: every byte that is not
// a letter, a digit, '_' or '-' becomes '_', so that no name can leave its folder or hide as a
// dot file, and a stem already taken in the WAD gets "~2", "~3", ... after it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brelvane/brelvane.hpp"

namespace brelvane {

using WadIdentification = std::array<std::uint8_t, 4>;
inline constexpr WadIdentification iwad_identification = {'I', 'W', 'A', 'D'};
inline constexpr WadIdentification pwad_identification = {'P', 'W', 'A', 'D'};

inline constexpr std::size_t wad_header_size = 12;
// Offsets of the header fields.
inline constexpr std::size_t wad_lump_count_offset = 4;
inline constexpr std::size_t wad_directory_offset_offset = 8;

inline constexpr std::size_t wad_entry_size = 16;
// Offsets of the fields within a directory entry.
inline constexpr std::size_t wad_entry_data_offset = 0;
inline constexpr std::size_t wad_entry_size_offset = 4;
inline constexpr std::size_t wad_entry_name_offset = 8;

inline constexpr std::size_t wad_name_size = 8;
using WadName = std::array<std::uint8_t, wad_name_size>;

// The largest value of a field, offsets and sizes alike: the end of anything in a WAD (offset
// plus size) must not exceed it.
inline constexpr std::uint64_t wad_max_field = std::numeric_limits<std::int32_t>::max();

// Bytes of a lump name kept in its file stem; every other byte becomes `wad_stem_replacement`.
constexpr bool is_safe_stem_byte(std::uint8_t byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '_' || byte == '-';
}
inline constexpr char wad_stem_replacement = '_';
// The stem of a lump whose name is empty.
inline constexpr std::string_view wad_empty_stem = "_";
// A stem already taken gets this mark and the first free number from `wad_first_repeat` on.
inline constexpr char wad_repeat_mark = '~';
inline constexpr std::uint32_t wad_first_repeat = 2;

// One entry of the directory, as stored (its offset and size checked to lie inside the file).
struct WadEntry {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  WadName name{};
};

struct WadDirectory {
  bool iwad = false;
  std::vector<WadEntry> entries;  // in directory order
};

// What reading a WAD came to: Ok, NotMus (not a WAD) or Corrupted, with the offset of the field
// that is wrong and why.
struct WadCheck {
  ConversionStatus status = ConversionStatus::Ok;
  std::size_t error_offset = 0;
  ErrorDetail detail = ErrorDetail::none;
  bool ok() const { return status == ConversionStatus::Ok; }
};

// True when `bytes` begin with "IWAD" or "PWAD".
bool has_wad_identification(std::span<const std::uint8_t> bytes);

// Reads and checks the header and the directory of `wad` into `directory`, which is left empty
// unless the WAD is sound.  May throw std::bad_alloc.
WadCheck read_wad_directory(std::span<const std::uint8_t> wad, WadDirectory& directory);

// The data of an entry of a directory read from `wad`.
std::span<const std::uint8_t> lump_data(std::span<const std::uint8_t> wad, const WadEntry& entry);

// The name as stored, up to its first NUL.
std::string lump_name(const WadName& name);

// `name` with every unsafe byte replaced; `wad_empty_stem` for an empty name.
std::string file_stem_of(std::string_view name);

// The stems made unique in order: a stem already taken becomes STEM~2, or the next number that
// is free.  May throw std::bad_alloc.
std::vector<std::string> unique_stems(std::vector<std::string> stems);

// Where a WAD writer puts each lump: header, the data of every lump in order, the directory.
struct WadLayout {
  std::vector<std::uint32_t> offsets;  // of each lump's data
  std::uint32_t directory_offset = 0;
  std::uint64_t total_size = 0;
  bool fits = false;  // every offset and size, and the file's end, within `wad_max_field`
};

WadLayout lay_out_wad(std::span<const std::uint64_t> lump_sizes);

// A lump to write: the 8 name bytes as they are to be stored, and its data.
struct WadLump {
  WadName name{};
  std::span<const std::uint8_t> data;
};

// A WAD of `identification` holding `lumps` in order (see `lay_out_wad`).  Ok, or WriteError
// with nothing written when the file would not fit the format's 32-bit fields.  May throw
// std::bad_alloc.
ConversionStatus write_wad(const WadIdentification& identification, std::span<const WadLump> lumps,
                           std::vector<std::uint8_t>& wad);

}  // namespace brelvane
