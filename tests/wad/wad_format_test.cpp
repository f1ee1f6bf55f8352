// The WAD format: reading and checking the header and directory, lump names and the stems made
// of them, and the writer.
#include "wad/wad_format.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "convert/error_details.hpp"
#include "support/wad_builder.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Three lumps of different sizes, one of them empty, behind the directory or before it.
WadBuilder three_lumps(const std::string& identification, bool directory_first) {
  // The names cover both a padded one and one that fills all eight bytes, and the empty lump sits
  // in the middle, where it shares its offset with the lump after it if the data is stored in
  // order.
  WadBuilder wad;
  wad.identification = identification;
  wad.directory_first = directory_first;
  wad.lump("PLAYPAL", {1, 2, 3, 4, 5}).lump("F_START").lump("ABCDEFGH", {9, 8, 7});
  return wad;
}

// Takes the whole array and does not stop at a NUL as lump_name does, so the padding is compared
// too.
std::string stored_name(const WadEntry& entry) {
  return {entry.name.begin(), entry.name.end()};
}

// Runs all four pairings of identification and directory position. A reader that assumed the
// directory comes last, instead of following the offset in the header, would fail the second half.
TEST(WadDirectory, IsReadAsStoredWhereverTheDirectoryLies) {
  for (const std::string identification : {"IWAD", "PWAD"}) {
    for (const bool directory_first : {false, true}) {
      SCOPED_TRACE(identification + (directory_first ? ", directory first" : ""));
      const WadBuilder wad = three_lumps(identification, directory_first);
      const Bytes bytes = wad.build();
      WadDirectory directory;
      const WadCheck check = read_wad_directory(bytes, directory);
      ASSERT_TRUE(check.ok()) << detail_text(check.detail);
      EXPECT_EQ(directory.iwad, identification == "IWAD");
      // An ASSERT, since the loop below indexes three entries and must not run on a shorter
      // vector.
      ASSERT_EQ(directory.entries.size(), 3u);
      for (std::size_t i = 0; i < 3; ++i) {
        const WadEntry& entry = directory.entries[i];
        EXPECT_EQ(entry.offset, wad.data_offset(i));
        EXPECT_EQ(stored_name(entry), wad.lumps[i].name);
        const std::span<const std::uint8_t> data = lump_data(bytes, entry);
        // Copied into a vector because std::span has no equality operator.
        EXPECT_EQ(Bytes(data.begin(), data.end()), wad.lumps[i].data);
      }
    }
  }
}

// A lump count of zero is a sound WAD, not a damaged one.
TEST(WadDirectory, MayBeEmpty) {
  WadBuilder wad;
  WadDirectory directory;
  directory.entries.resize(2);  // emptied by the reading
  EXPECT_TRUE(read_wad_directory(wad.build(), directory).ok());
  EXPECT_TRUE(directory.entries.empty());
}

TEST(WadDirectory, OfAnInputThatIsNotAWadIsNotRead) {
  for (const std::string input : {"", "IWA", "iwad\0\0\0\0\x0c\0\0\0", "WAD2xxxxxxxx",
                                  "MUS\x1a\0\0\0\0\0\0\0\0", " PWAD\0\0\0\0\x0c\0\0\0"}) {
    SCOPED_TRACE(input);
    WadDirectory directory;
    const WadCheck check = read_wad_directory(bytes_of(input), directory);
    // Without the identification the input is not taken for a WAD at all, so the status is NotMus.
    // A file that has it but is damaged gets Corrupted, as in the table of damages below.
    EXPECT_EQ(check.status, ConversionStatus::NotMus);
  }
}

using Field = std::function<std::size_t(const WadBuilder&)>;
using Change = std::function<void(const WadBuilder&, Bytes&)>;

// A sound WAD damaged, and what the reader must say of it.
struct Damage {
  const char* what;
  // Gets the builder as well as the bytes, because the builder knows where each field lies.
  Change apply;
  Field offset;  // of the field that is wrong
  std::string detail;
};

// Makes a change that overwrites one 32-bit field. The position and the value are worked out only
// when the change is applied, as the table of damages is built before there is any WAD. The value
// function sees the bytes and the field's position, so it can depend on the file's size or on a
// neighbouring field.
Change set(Field at, std::function<std::uint32_t(const Bytes&, std::size_t at)> value) {
  return [at, value](const WadBuilder& wad, Bytes& bytes) {
    set_field(bytes, at(wad), value(bytes, at(wad)));
  };
}

// Narrowed to 32 bits because that is the width of the fields it is stored in.
std::uint32_t size_of(const Bytes& bytes) {
  return static_cast<std::uint32_t>(bytes.size());
}

// The fields are signed 32-bit numbers: 0x80000000 is the bit pattern of -2147483648, and
// 0x7FFFFFFF, or 2147483647, is the highest value that is not negative.
constexpr std::uint32_t first_negative = 0x80000000;
constexpr std::uint32_t largest = 0x7FFFFFFF;

// Each row gives a name for the trace, the damage, the field the reader must point at and the
// exact text of the detail. For a header cut short, that field is the first one not fully there: 7
// bytes still lack part of the count at 4, while 8 bytes hold it and lack the directory offset at
// 8.
std::vector<Damage> damages() {
  auto count = [](const WadBuilder&) { return std::size_t{4}; };
  auto start = [](const WadBuilder&) { return std::size_t{8}; };
  // The fields of the last entry, so that a reader that checks only the first one is caught.
  auto offset2 = [](const WadBuilder& wad) { return wad.entry_offset(2); };
  // Within an entry the size follows the four bytes of the offset.
  auto size2 = [](const WadBuilder& wad) { return wad.entry_offset(2) + 4; };
  auto fixed = [](std::uint32_t value) {
    return [value](const Bytes&, std::size_t) { return value; };
  };
  // One more than the file's size, because an offset equal to the size is still valid;
  // MayEndAtTheFilesEndAndHoldLumpsThatDo relies on that.
  auto past_end = [](const Bytes& bytes, std::size_t) { return size_of(bytes) + 1; };
  // The size of the lump whose size field is at `at`, one byte more than the file holds.
  auto one_too_long = [](const Bytes& bytes, std::size_t at) {
    // The lump's offset is read from the field just before its size. With an offset of 17 in a
    // file of 68 bytes this gives 52, and 17 + 52 = 69 is one past the end.
    return size_of(bytes) - field_at(bytes, at - 4) + 1;
  };
  auto cut = [](std::size_t size) {
    return [size](const WadBuilder&, Bytes& bytes) { bytes.resize(size); };
  };
  // The row with largest / 16 tests the sum and not just the product: 134217727 entries of 16
  // bytes take 2147483632 bytes, which still fits, but a directory offset of 20 brings the end to
  // 2147483652, above 2147483647. The row with the largest count overflows in the product already.
  // The cut directory is measured on a PWAD but applied to an IWAD, which has the same size.
  return {
      {"4-byte header", cut(4), count, "the header is cut short"},
      {"7-byte header", cut(7), count, "the header is cut short"},
      {"8-byte header", cut(8), start, "the header is cut short"},
      {"11-byte header", cut(11), start, "the header is cut short"},
      {"negative count", set(count, fixed(first_negative)), count, "the lump count is negative"},
      {"count -1", set(count, fixed(0xFFFFFFFF)), count, "the lump count is negative"},
      {"negative directory offset", set(start, fixed(0xFFFFFFF0)), start,
       "the directory offset is negative"},
      {"directory past the file's end", set(start, past_end), start,
       "the directory lies outside the file"},
      {"directory size overflows", set(count, fixed(largest / 16)), count,
       "the directory's size overflows"},
      {"largest count", set(count, fixed(largest)), count, "the directory's size overflows"},
      {"one entry more than the file holds", set(count, fixed(4)), count,
       "the directory runs past the end of the file"},
      {"directory cut short", cut(three_lumps("PWAD", false).build().size() - 1), count,
       "the directory runs past the end of the file"},
      {"negative lump offset", set(offset2, fixed(first_negative)), offset2,
       "a lump's offset is negative"},
      {"negative lump size", set(size2, fixed(0xFFFFFFFF)), size2, "a lump's size is negative"},
      {"lump past the file's end", set(offset2, past_end), offset2, "a lump lies outside the file"},
      {"lump size overflows", set(size2, fixed(largest)), size2, "a lump's size overflows"},
      {"lump one byte too long", set(size2, one_too_long), size2,
       "a lump runs past the end of the file"},
  };
}

TEST(WadDirectory, OfADamagedWadIsRefusedAtTheWrongField) {
  for (const Damage& damage : damages()) {
    SCOPED_TRACE(damage.what);
    // The directory comes last here, so that cutting one byte off the file damages the directory
    // and not a lump.
    const WadBuilder wad = three_lumps("IWAD", false);
    Bytes bytes = wad.build();
    damage.apply(wad, bytes);
    WadDirectory directory;
    const WadCheck check = read_wad_directory(bytes, directory);
    EXPECT_EQ(check.status, ConversionStatus::Corrupted);
    EXPECT_EQ(check.error_offset, damage.offset(wad));
    EXPECT_EQ(std::string(detail_text(check.detail)), damage.detail);
    // Holds for the rows that damage only the last entry too: the sound entries before it must not
    // be left behind.
    EXPECT_TRUE(directory.entries.empty());
  }
}

TEST(WadDirectory, MayEndAtTheFilesEndAndHoldLumpsThatDo) {
  // With the directory in front, the lump data runs up to the end of the file.
  WadBuilder wad = three_lumps("PWAD", true);
  wad.lump("EMPTY");  // an empty lump whose offset is the file's size
  Bytes bytes = wad.build();
  WadDirectory directory;
  ASSERT_TRUE(read_wad_directory(bytes, directory).ok());
  EXPECT_EQ(directory.entries[3].offset, bytes.size());

  // The largest lump the file holds, from the header on.
  set_field(bytes, wad.entry_offset(0), 0);
  // The lump now covers the header and the directory as well. The reader checks only that a lump
  // lies within the file, so overlaps are accepted, and an end equal to the file's size is
  // allowed.
  set_field(bytes, wad.entry_offset(0) + 4, static_cast<std::uint32_t>(bytes.size()));
  ASSERT_TRUE(read_wad_directory(bytes, directory).ok());
  EXPECT_EQ(directory.entries[0].size, bytes.size());

  // An empty directory at the file's end.
  WadBuilder empty;
  empty.lump("A", {1, 2});
  Bytes no_lumps = empty.build();
  // The count at 4 becomes 0 and the directory offset at 8 becomes the file's size. No entries
  // starting there end exactly at the end of the file, which is the last valid place.
  set_field(no_lumps, 4, 0);
  set_field(no_lumps, 8, static_cast<std::uint32_t>(no_lumps.size()));
  EXPECT_TRUE(read_wad_directory(no_lumps, directory).ok());
}

TEST(LumpName, IsTheStoredBytesUpToTheFirstNul) {
  // Names with a NUL are given with their length, since a std::string made from a bare literal
  // would stop at the first NUL. ABCDEFGH has no NUL at all, so the end of the array has to end
  // the name. Case, high bytes and path characters come through unchanged; replacing them is left
  // to file_stem_of.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string("D_E1M1\0\0", 8), "D_E1M1"},
      {"ABCDEFGH", "ABCDEFGH"},
      {std::string("d_runnin", 8), "d_runnin"},
      {std::string("AB\0CDEFG", 8), "AB"},
      {std::string(8, '\0'), ""},
      {std::string("\xff\x80 ./\\\0\0", 8), "\xff\x80 ./\\"},
  };
  for (const auto& [stored, name] : cases) {
    WadName bytes;
    // The copy has no bounds check and the array is not initialised, so each stored string must be
    // exactly eight bytes long.
    std::copy(stored.begin(), stored.end(), bytes.begin());
    EXPECT_EQ(lump_name(bytes), name);
  }
}

TEST(FileStem, KeepsLettersDigitsUnderscoresAndHyphensOnly) {
  // Replacement is byte for byte, so "../../x" gives six underscores and the x. The empty name is
  // the exception and becomes "_", so that there is always something to name a file with. The
  // tilde is replaced too, which keeps stems made from names apart from the "~2" that unique_stems
  // appends.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"D_E1M1", "D_E1M1"},   {"d_Runnin", "d_Runnin"}, {"..", "__"},   {".hidden", "_hidden"},
      {"../../x", "______x"}, {"a/b\\c:d", "a_b_c_d"},  {"A B", "A_B"}, {"\xff\x80\x7f", "___"},
      {"A~2", "A_2"},         {"-_az09AZ", "-_az09AZ"}, {"", "_"},      {"*?<>|\"'", "_______"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(file_stem_of(name), stem) << name;

  const std::string safe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
  // Starts at 1 because a lump name ends at its first NUL and so cannot contain byte 0.
  for (int byte = 1; byte < 256; ++byte) {
    const std::string name(1, static_cast<char>(byte));
    const bool kept = safe.find(name[0]) != std::string::npos;
    EXPECT_EQ(file_stem_of(name), kept ? name : "_") << "byte " << byte;
  }
}

TEST(FileStem, TakenStemsGetTheFirstFreeNumber) {
  using Stems = std::vector<std::string>;
  // The first use of a stem keeps it bare, and later ones count from 2, skipping what is taken:
  // with A~3 already there, the next three A's become A~2, A~4 and A~5. Order matters as well: in
  // A, A, A~2 the second A takes A~2 first, so the real A~2 has to become A~2~2. Stems that differ
  // only in case count as different.
  const std::vector<std::pair<Stems, Stems>> cases = {
      {{"A", "A", "A"}, {"A", "A~2", "A~3"}},
      {{"A", "B", "A", "B", "A"}, {"A", "B", "A~2", "B~2", "A~3"}},
      {{"A", "A~2", "A"}, {"A", "A~2", "A~3"}},
      {{"A", "A~3", "A", "A", "A"}, {"A", "A~3", "A~2", "A~4", "A~5"}},
      {{"A", "A", "A~2"}, {"A", "A~2", "A~2~2"}},
      {{"a", "A"}, {"a", "A"}},
      {{"_", "_"}, {"_", "_~2"}},
      {{}, {}},
  };
  for (const auto& [stems, unique] : cases) EXPECT_EQ(unique_stems(stems), unique);

  const Stems many(1000, "D_E1M1");
  const Stems numbered = unique_stems(many);
  // The number is the position plus one, as all the stems are equal: index 1 gets 2 and index 999
  // gets 1000.
  EXPECT_EQ(numbered[1], "D_E1M1~2");
  EXPECT_EQ(numbered[999], "D_E1M1~1000");
}

TEST(WadLayout, PutsTheDataInOrderThenTheDirectory) {
  const std::vector<std::uint64_t> sizes = {5, 0, 3};
  const WadLayout layout = lay_out_wad(sizes);
  ASSERT_TRUE(layout.fits);
  // The data starts after the 12-byte header: 12 + 5 = 17 for the second lump, and the third
  // starts at 17 too because the second is empty. It ends at 17 + 3 = 20, where the directory
  // begins with 16 bytes for each entry, which makes 68 in all.
  EXPECT_EQ(layout.offsets, (std::vector<std::uint32_t>{12, 17, 17}));
  EXPECT_EQ(layout.directory_offset, 20u);
  EXPECT_EQ(layout.total_size, 20u + 3 * 16);
}

TEST(WadLayout, FitsOnlyWithinTheSigned32BitFields) {
  // One lump: header, data and one entry end exactly at the largest offset, or one byte past.
  const std::uint64_t largest_lump = largest - 12 - 16;
  EXPECT_TRUE(lay_out_wad(std::vector<std::uint64_t>{largest_lump}).fits);
  EXPECT_FALSE(lay_out_wad(std::vector<std::uint64_t>{largest_lump + 1}).fits);
  // The sum must not be taken in 32 bits: two such lumps with the header and two entries make
  // 4294967338, which would wrap to 42 and seem to fit.
  EXPECT_FALSE(lay_out_wad(std::vector<std::uint64_t>{largest, largest}).fits);
  // Here even 64 bits are not enough, as adding the 12 bytes of the header wraps to 11. The size
  // has to be checked before it is added.
  EXPECT_FALSE(lay_out_wad(std::vector<std::uint64_t>{~std::uint64_t{0}}).fits);
  // Two lumps: the second entry needs 16 bytes more.
  const std::uint64_t two_lumps = largest - 12 - 32;
  // The sizes add up to exactly two_lumps, and one byte more in the second lump tips the total
  // over, so the limit applies to the sum and not to a single lump.
  EXPECT_TRUE(lay_out_wad(std::vector<std::uint64_t>{two_lumps - 100, 100}).fits);
  EXPECT_FALSE(lay_out_wad(std::vector<std::uint64_t>{two_lumps - 100, 101}).fits);
}

// Uses WadBuilder as an independent second writer: the same lumps go through both, and the whole
// files are compared, so header, order of data and directory are all covered at once.
TEST(WadWriter, WritesTheUsualLayoutByteForByte) {
  for (const std::string identification : {"IWAD", "PWAD"}) {
    WadBuilder expected;
    expected.identification = identification;
    expected.lump("D_E1M1", {'M', 'U', 'S', 0x1A, 1})
        .lump(std::string("A\0\xff\x01GARB", 8), {})  // bytes after the NUL are kept
        .lump("ABCDEFGH", {7, 7, 7});
    std::vector<WadLump> lumps;
    for (const WadBuilder::Lump& lump : expected.lumps) {
      WadLump written;
      // Copies the name's bytes without stopping at a NUL, which is what lets the lump with bytes
      // behind its NUL test that write_wad stores names untouched.
      std::copy(lump.name.begin(), lump.name.end(), written.name.begin());
      written.data = lump.data;
      lumps.push_back(written);
    }
    WadIdentification id;
    for (std::size_t i = 0; i < id.size(); ++i)
      id[i] = static_cast<std::uint8_t>(identification[i]);
    Bytes bytes;
    ASSERT_EQ(write_wad(id, lumps, bytes), ConversionStatus::Ok);
    EXPECT_EQ(bytes, expected.build()) << identification;
  }
  // Writing no lumps is valid and must succeed, with the same result as a builder that was given
  // none.
  Bytes empty;
  ASSERT_EQ(write_wad(iwad_identification, {}, empty), ConversionStatus::Ok);
  WadBuilder no_lumps;
  no_lumps.identification = "IWAD";
  EXPECT_EQ(empty, no_lumps.build());
}

}  // namespace
}  // namespace brelvane::test
