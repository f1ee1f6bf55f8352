// The instrument bank each song of a run plays with, by one rule for renders, checks and every
// front end: the GENMIDI of the WAD the song is a lump of, when it holds one that reads (the
// engines load a WAD's bank over the game's), else the run's bank: the one given (-bank), else
// the one a front end found for the run (the program's: the first of the Freedoom WADs that holds
// one).  And the reading of a file given as a bank, with its refusals.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "render/bank.hpp"
#include "run/report.hpp"
#include "run/settings.hpp"

namespace brelvane {

// Whether a file whose first bytes are `head` (at most input_head_size of them) may hold a bank:
// a WAD, or the start of a GENMIDI lump.  Another is refused before the rest is read (so that an
// endless input, a device, is never read on); a shorter file is read whole.
bool may_hold_bank(std::span<const std::uint8_t> head);

// Reads `bytes`, the file the report names `label`, as a bank: a WAD's GENMIDI lump, or a GENMIDI
// lump on its own.  Ok with `source` the lump's bytes (within `bytes`) and the bank's name
// ("GAME.wad:GENMIDI" for a WAD's, else `label`).  Otherwise NoBank for a file that holds none
// (a WAD without GENMIDI, or bytes of another kind), Corrupted for a damaged WAD or bank, or
// OutOfMemory; `source.label` then names what is damaged (the WAD, or its GENMIDI).
BankReading read_bank_source(std::string_view label, std::span<const std::uint8_t> bytes,
                             BankSource& source);

// The error line of a bank that `read_bank_source` could not read into `source`.
void say_bank_failure(Report& report, const BankSource& source, const BankReading& reading);

// The bank that the songs of `wad` (labelled `wad_label`) play with: its own (and `own` true),
// else the run's.
BankSource bank_of_wad(std::span<const std::uint8_t> wad, std::string_view wad_label,
                       const RunSettings& settings, bool& own);

// Before the songs of `label` (a WAD or a folder) are rendered (-wav, -vgm): which bank they play
// with, when there is one.
void say_songs_bank(Report& report, std::string_view label, const BankSource& bank,
                    const RunSettings& settings);

}  // namespace brelvane
