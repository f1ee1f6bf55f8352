/*
 * Finds the instrument bank in a span of bytes, parses it and reports the outcome as a status, a
 * detail and an offset. read_bank does the work: a WAD is first narrowed to its bank lump, while
 * other bytes go to the GENMIDI parser whole. read_songs_bank runs it once or twice to choose
 * between a WAD's own bank and the run's, and bank_check runs it for the report alone.
 */
#include "render/bank.hpp"

#include "convert/error_details.hpp"
#include "convert/out_of_memory.hpp"
#include "render/builtin_bank.hpp"
#include "wad/wad_format.hpp"

namespace brelvane {

namespace {

// The GENMIDI lump of a WAD read fine, or an empty span (and false) when there is none.
bool find_bank_lump(std::span<const std::uint8_t> wad, const WadDirectory& directory,
                    std::span<const std::uint8_t>& lump, std::size_t& offset) {
  // The first entry of that name wins. With no match neither output is written, so in read_bank
  // `lump` would still span the whole WAD.
  for (const WadEntry& entry : directory.entries) {
    if (lump_name(entry.name) == genmidi_lump_name) {
      lump = lump_data(wad, entry);
      offset = entry.offset;
      return true;
    }
  }
  return false;
}

}  // namespace

BankReading read_bank(std::span<const std::uint8_t> bytes, GenmidiBank& bank) {
  BankReading reading;
  std::span<const std::uint8_t> lump = bytes;
  std::size_t lump_offset = 0;
  if (detect_input(bytes) == InputKind::Wad) {
    WadDirectory directory;
    const WadCheck check = read_wad_directory(bytes, directory);
    if (!check.ok()) {
      reading.status = check.status;
      reading.detail = check.detail;
      reading.error_offset = check.error_offset;
      return reading;
    }
    reading.in_wad = true;
    if (!find_bank_lump(bytes, directory, lump, lump_offset)) {
      reading.status = ConversionStatus::NoBank;
      reading.detail = ErrorDetail::bank_missing;
      return reading;
    }
  }
  const GenmidiCheck check = read_genmidi(lump, bank);
  if (!check.ok()) {
    reading.status = ConversionStatus::Corrupted;
    reading.detail = genmidi_detail(check.error);
    // The parser counts from the lump's start: error 10 in a lump at 4096 is reported at 4106, and
    // a bare lump adds 0.
    reading.error_offset = lump_offset + check.error_offset;
    return reading;
  }
  reading.status = ConversionStatus::Ok;
  reading.lump = lump;
  return reading;
}

BankReading read_songs_bank(std::span<const std::uint8_t> wad,
                            std::span<const std::uint8_t> run_bank, GenmidiBank& bank, bool& own) {
  const BankReading reading = read_bank(wad, bank);
  own = reading.ok();
  // When the WAD's own bank fails to parse, its error is dropped and the second read goes into the
  // same `bank`.
  return own ? reading : read_bank(bank_or_builtin(run_bank), bank);
}

inline namespace BRELVANE_ABI_NAMESPACE {

ConversionResult bank_check(std::span<const std::uint8_t> bank) {
  return unless_out_of_memory([&] {
    ConversionResult result;
    GenmidiBank read;
    const BankReading reading = read_bank(bank, read);
    result.status = reading.status;
    result.error_offset = reading.error_offset;
    set_detail(result, reading.detail);
    return result;
  });
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
