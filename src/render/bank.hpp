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
  std::size_t error_offset = 0;        // in the bytes given (a WAD's: from its start)
  std::span<const std::uint8_t> lump;  // the GENMIDI lump, within the bytes given
  bool in_wad = false;                 // the bytes are a WAD (whose directory read fine)
  bool ok() const { return status == ConversionStatus::Ok; }
};

// Reads the bank held in `bytes` into `bank`: a WAD's GENMIDI lump (NoBank, with detail
// bank_missing, when it has none; a damaged WAD as `list_wad_music` finds it), else the bytes
// themselves as a GENMIDI lump (Corrupted, with the bank's failure code, when they are none).
BankReading read_bank(std::span<const std::uint8_t> bytes, GenmidiBank& bank);

// The bank that the songs of `wad` play with, by the one rule of renders, checks and players,
// read into `bank`: the WAD's own GENMIDI when it holds one that reads (the engines load a WAD's
// bank over the game's), else `run_bank` (a GENMIDI lump, or a WAD holding one), the bank of the
// songs that have none of their own (the built-in bank when it is empty).  `own` says which; the
// reading is that of the bank taken.
BankReading read_songs_bank(std::span<const std::uint8_t> wad,
                            std::span<const std::uint8_t> run_bank, GenmidiBank& bank, bool& own);

}  // namespace brelvane
