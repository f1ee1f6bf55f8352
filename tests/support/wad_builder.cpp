/*
 * Lays out WAD files from a list of lumps and reads such files back. The offset methods compute
 * positions from the lump sizes and `build` writes its fields from them, so both must follow the
 * same layout. Offsets hold for a built file only while the lumps and `directory_first` stay as
 * they were at the build.
 */
#include "support/wad_builder.hpp"

#include <stdexcept>

namespace brelvane::test {

namespace {

constexpr std::size_t header_size = 12;
constexpr std::size_t entry_size = 16;
constexpr std::size_t name_size = 8;

// Writes the low byte first; bits above the 32nd are dropped.
void append_field(std::vector<std::uint8_t>& bytes, std::size_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

}  // namespace

WadBuilder& WadBuilder::lump(std::string_view name, std::vector<std::uint8_t> data) {
  if (name.size() > name_size) throw std::invalid_argument("a lump name holds 8 bytes");
  std::string stored(name);
  // The padding makes every directory entry exactly 16 bytes: two fields of 4 and a name of 8.
  stored.resize(name_size, '\0');
  lumps.push_back({stored, std::move(data)});
  return *this;
}

std::size_t WadBuilder::directory_offset() const {
  if (directory_first) return header_size;
  std::size_t at = header_size;
  for (const Lump& lump : lumps) at += lump.data.size();
  return at;
}

std::size_t WadBuilder::entry_offset(std::size_t index) const {
  return directory_offset() + index * entry_size;
}

// With lumps of 100 and 50 bytes, lump 1 starts at 12 + 100 = 112, and the directory at 162. With
// the directory first, lump 1 starts at 12 + 32 + 100 = 144.
std::size_t WadBuilder::data_offset(std::size_t index) const {
  std::size_t at = header_size + (directory_first ? lumps.size() * entry_size : 0);
  for (std::size_t i = 0; i < index; ++i) at += lumps[i].data.size();
  return at;
}

std::vector<std::uint8_t> WadBuilder::build() const {
  std::vector<std::uint8_t> directory;
  for (std::size_t i = 0; i < lumps.size(); ++i) {
    append_field(directory, data_offset(i));
    append_field(directory, lumps[i].data.size());
    directory.insert(directory.end(), lumps[i].name.begin(), lumps[i].name.end());
  }
  // The offsets count on a 12-byte header, so `identification` must have 4 characters.
  std::vector<std::uint8_t> bytes(identification.begin(), identification.end());
  append_field(bytes, lumps.size());
  append_field(bytes, directory_offset());
  if (directory_first) bytes.insert(bytes.end(), directory.begin(), directory.end());
  for (const Lump& lump : lumps) bytes.insert(bytes.end(), lump.data.begin(), lump.data.end());
  if (!directory_first) bytes.insert(bytes.end(), directory.begin(), directory.end());
  return bytes;
}

void set_field(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  // `at` throws when the field reaches past the end, so a wrong offset fails the test instead of
  // writing elsewhere.
  for (std::size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> 8 * i);
}

std::uint32_t field_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{bytes.at(at + i)} << 8 * i;
  return value;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

std::vector<ReadLump> read_lumps(const std::vector<std::uint8_t>& wad) {
  std::vector<ReadLump> lumps;
  const std::size_t directory = field_at(wad, 8);
  for (std::size_t i = 0; i < field_at(wad, 4); ++i) {
    const std::size_t entry = directory + i * entry_size;
    const std::size_t offset = field_at(wad, entry);
    const std::size_t size = field_at(wad, entry + 4);
    // Name and data are taken through plain iterators without a range check, so the entry's offset
    // and size must lie within `wad`.
    const auto name = wad.begin() + static_cast<std::ptrdiff_t>(entry + 8);
    const auto data = wad.begin() + static_cast<std::ptrdiff_t>(offset);
    lumps.push_back({std::string(name, name + name_size),
                     std::vector<std::uint8_t>(data, data + static_cast<std::ptrdiff_t>(size))});
  }
  return lumps;
}

// `ticks` is stored as a one-byte delta time and must stay below 0x80, as a set top bit would
// announce a further byte. The default 96 equals the header's division, so the note lasts a
// quarter note.
std::vector<std::uint8_t> small_midi(int note, std::uint8_t ticks) {
  const auto key = static_cast<std::uint8_t>(note);
  // One list for the whole file: the header chunk, then one track of 12 bytes of events.
  constexpr std::uint8_t event_bytes = 12;
  // The 12 event bytes are note on, note off and end of track at 4 bytes each, delta times
  // included; adding an event means changing `event_bytes` too.
  return {'M', 'T',  'h',   'd',  0,   0,    0,    6,    0,    0,           0,    1,
          0,   96,   'M',   'T',  'r', 'k',  0,    0,    0,    event_bytes, 0x00, 0x90,
          key, 0x64, ticks, 0x80, key, 0x40, 0x00, 0xFF, 0x2F, 0x00};
}

}  // namespace brelvane::test
