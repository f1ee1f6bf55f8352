// The instrument bank built into the library: Freedoom's GENMIDI lump (data/freedoom/, with its
// licence), the bank a song plays with when none is given or found, so that any score or MIDI
// file plays at once.
#pragma once

#include <cstdint>
#include <span>

namespace brelvane {

// The GENMIDI lump's bytes.
std::span<const std::uint8_t> builtin_bank();

// `bank`, or the built-in bank when none is given (no bytes).
std::span<const std::uint8_t> bank_or_builtin(std::span<const std::uint8_t> bank);

}  // namespace brelvane
