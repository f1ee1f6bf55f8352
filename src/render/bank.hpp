// The instrument bank a song is rendered with: a GENMIDI lump given on its own, or the one a WAD
// holds.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "brelvane/brelvane.hpp"
#include "fm/genmidi.hpp"

namespace brelvane {

// The name of the bank's lump in a WAD.
inline constexpr std::string_view genmidi_lump_name = "GENMIDI";

struct BankReading {
  ConversionStatus status = ConversionStatus::NotRun;  // Ok, NoBank, Corrupted
  ErrorDetail detail = ErrorDetail::none;
  std::size_t error_offset = 0;  // in the bytes given (a WAD's: from its start)
  bool ok() const { return status == ConversionStatus::Ok; }
};

// Reads the bank held in `bytes` into `bank`: a WAD's GENMIDI lump (NoBank, with detail
// bank_missing, when it has none; a damaged WAD as `list_wad_music` finds it), else the bytes
// themselves as a GENMIDI lump (Corrupted, with the bank's failure code, when they are none).
BankReading read_bank(std::span<const std::uint8_t> bytes, GenmidiBank& bank);

// Whether `wad` is a WAD that holds a GENMIDI lump.
bool holds_bank(std::span<const std::uint8_t> wad);

}  // namespace brelvane
