// Composing WAD files in tests, written apart from the library's WAD code: lumps in order, laid
// out as header, lump data, directory (or with the directory first), and the fields of a built
// WAD rewritten by hand to damage it.
//
//     WadBuilder wad;                         // a PWAD
//     wad.lump("D_E1M1", score).lump("PLAYPAL", palette);
//     Bytes bytes = wad.build();
//     set_field(bytes, wad.entry_offset(1) + 4, 0x80000000);  // a negative size
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brelvane::test {

struct WadBuilder {
  struct Lump {
    std::string name;  // the 8 name bytes as stored
    std::vector<std::uint8_t> data;
  };

  std::string identification = "PWAD";
  bool directory_first = false;  // the directory right after the header, then the data
  std::vector<Lump> lumps;

  // `name` (at most 8 bytes, which may include NULs) padded with NULs to 8.
  WadBuilder& lump(std::string_view name, std::vector<std::uint8_t> data = {});

  std::vector<std::uint8_t> build() const;

  // Offsets in the built file.
  std::size_t directory_offset() const;
  std::size_t entry_offset(std::size_t index) const;
  std::size_t data_offset(std::size_t index) const;
};

// A 32-bit little-endian field of a WAD.
void set_field(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);
std::uint32_t field_at(const std::vector<std::uint8_t>& bytes, std::size_t at);

std::vector<std::uint8_t> bytes_of(std::string_view text);

// A lump of a WAD as a reader apart from the library's sees it.
struct ReadLump {
  std::string name;  // the 8 name bytes as stored
  std::vector<std::uint8_t> data;
  bool operator==(const ReadLump&) const = default;
};

// The lumps of a sound WAD, read in a few lines; every field is trusted.
std::vector<ReadLump> read_lumps(const std::vector<std::uint8_t>& wad);

// A small MIDI file of format 0: one note, `note`, held for `ticks`.
std::vector<std::uint8_t> small_midi(int note = 60, std::uint8_t ticks = 96);

}  // namespace brelvane::test
