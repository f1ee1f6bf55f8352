// The layout of a SoundFont file: its three lists found, the sample data located, and every
// structural fault named, with its offset.
#include "gm/sf2_layout.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/soundfont_builder.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low 32 bits of value over four existing bytes, lowest byte first, as RIFF sizes are
// stored: 0x7FFFFFF0 becomes F0 FF FF 7F. The vector is not grown, so at + 4 must not pass its
// end.
void put32(Bytes& bytes, std::size_t at, std::size_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = (value >> (8 * i)) & 0xFF;
}

TEST(Sf2Layout, FindsTheNameAndTheSampleData) {
  SoundFontBuilder font;
  font.name = "Odd name";  // 8 bytes: stored with two NULs
  const Bytes file = font.build();
  const Sf2Layout layout = read_sf2_layout(file);
  ASSERT_TRUE(layout.ok());
  EXPECT_EQ(layout.name, "Odd name");
  // The expected place is looked up in the built file itself, so the test holds no offsets that
  // would change with the builder.
  const ChunkPlace samples = find_chunk(file, "smpl");
  ASSERT_EQ(layout.sample_data.size(), 1u);
  EXPECT_EQ(layout.sample_data[0].offset, samples.data);
  EXPECT_EQ(layout.sample_data[0].size, samples.size);
}

TEST(Sf2Layout, ReadsTheChunkAfterAnOddOneAtOnce) {
  // An odd-sized chunk before the lists, and no pad byte after it (as SoundFont 3 files have
  // their compressed sample data, and as FluidSynth reads them): the lists follow at once.
  Bytes file = SoundFontBuilder{}.build();
  // A four-letter id, the size 3 in little-endian and three data bytes: 11 bytes in all, so
  // whatever follows starts at an odd offset.
  const Bytes odd = {'j', 'u', 'n', 'k', 3, 0, 0, 0, 1, 2, 3};
  // Offset 12 is just past the RIFF id, its size and the form type, which makes this the first
  // chunk inside the RIFF.
  file.insert(file.begin() + 12, odd.begin(), odd.end());
  // The RIFF size counts all but its own 8-byte header. Left as it was, it would be 11 bytes short
  // and the end of the last list would fall outside the RIFF.
  put32(file, 4, file.size() - 8);
  const Sf2Layout layout = read_sf2_layout(file);
  ASSERT_TRUE(layout.ok()) << static_cast<int>(layout.detail);
  EXPECT_EQ(layout.name, "Brelvane test");
  EXPECT_EQ(layout.sample_data.at(0).offset,
            find_chunk(SoundFontBuilder{}.build(), "smpl").data + odd.size());
}

// One fault: an edit made to a copy of a sound file, and the result it must give. The expected
// offset is a function because it depends on the file's size or chunk places after the edit.
struct Damage {
  const char* name;
  std::function<void(Bytes&)> damage;
  ConversionStatus status;
  ErrorDetail detail;
  // The offset expected, from the damaged file.
  std::function<std::size_t(const Bytes&)> offset;
};

TEST(Sf2Layout, NamesEveryFault) {
  const Bytes good = SoundFontBuilder{}.build();
  auto zero = [](const Bytes&) { return std::size_t{0}; };
  // Used where no chunk can be blamed: a file that is cut short, or a list that was looked for up
  // to the end and not found.
  auto end = [](const Bytes& file) { return file.size(); };
  const Damage cases[] = {
      {"no bytes", [](Bytes& f) { f.clear(); }, ConversionStatus::NoBank,
       ErrorDetail::soundfont_missing, zero},
      {"shorter than a header", [](Bytes& f) { f.resize(11); }, ConversionStatus::Corrupted,
       ErrorDetail::soundfont_not_sf2, zero},
      {"not RIFF", [](Bytes& f) { f[3] = 'X'; }, ConversionStatus::Corrupted,
       ErrorDetail::soundfont_not_sf2, zero},
      {"a RIFF of another form", [](Bytes& f) { f[8] = 'W'; }, ConversionStatus::Corrupted,
       ErrorDetail::soundfont_not_sf2, zero},
      {"cut short", [](Bytes& f) { f.pop_back(); }, ConversionStatus::Corrupted,
       ErrorDetail::soundfont_cut_short, end},
      {"a RIFF size below its form type", [](Bytes& f) { put32(f, 4, 3); },
       ConversionStatus::Corrupted, ErrorDetail::soundfont_cut_short, end},
      {"a list past the RIFF chunk",
       [](Bytes& f) {
         const ChunkPlace pdta = find_chunk(f, "pdta");
         // A list's stored size also counts its 4-byte type, hence the + 4. The further 2 put its
         // end two bytes past the end of the RIFF.
         put32(f, pdta.header + 4, pdta.size + 4 + 2);
       },
       ConversionStatus::Corrupted, ErrorDetail::soundfont_chunk_past_end,
       [](const Bytes& f) { return find_chunk(f, "pdta").header; }},
      {"a chunk past its list",
       [](Bytes& f) { put32(f, find_chunk(f, "smpl").header + 4, 0x7FFFFFF0); },
       ConversionStatus::Corrupted, ErrorDetail::soundfont_chunk_past_end,
       [](const Bytes& f) { return find_chunk(f, "smpl").header; }},
      {"a list that ends within its last chunk",
       [](Bytes& f) {
         // INFO is shortened but the chunk in it is not, so the fault is expected at the header of
         // INAM, not at that of the list.
         const ChunkPlace info = find_chunk(f, "INFO");
         put32(f, info.header + 4, info.size + 4 - 4);  // 4 bytes of INAM's data outside
       },
       ConversionStatus::Corrupted, ErrorDetail::soundfont_chunk_past_end,
       [](const Bytes& f) { return find_chunk(f, "INAM").header; }},
      {"no pdta list", [](Bytes& f) { f[find_chunk(f, "pdta").header + 11] = 'x'; },
       ConversionStatus::Corrupted, ErrorDetail::soundfont_part_missing, end},
      {"no sdta list", [](Bytes& f) { f[find_chunk(f, "sdta").header + 8] = 'S'; },
       ConversionStatus::Corrupted, ErrorDetail::soundfont_part_missing, end},
      {"no INFO list", [](Bytes& f) { f[find_chunk(f, "INFO").header] = 'l'; },
       ConversionStatus::Corrupted, ErrorDetail::soundfont_part_missing, end},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that no damage carries over to the next.
    Bytes file = good;
    c.damage(file);
    const Sf2Layout layout = read_sf2_layout(file);
    EXPECT_EQ(layout.status, c.status);
    EXPECT_EQ(layout.detail, c.detail);
    EXPECT_EQ(layout.error_offset, c.offset(file));
    // A refused file gives no partial result, even when the damage is in one list and the others
    // could still be read.
    EXPECT_TRUE(layout.sample_data.empty());
    EXPECT_TRUE(layout.name.empty());
  }
}

}  // namespace
}  // namespace brelvane::test
