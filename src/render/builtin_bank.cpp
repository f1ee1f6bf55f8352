/*
 * Gives the bank bytes embedded in the library and lets them stand in for an empty bank; both
 * functions return views and copy nothing.
 */
#include "render/builtin_bank.hpp"

#include <cstddef>

namespace brelvane {

// Generated at build time from data/freedoom/GENMIDI.lmp (cmake/embed_bytes.cmake).
extern const std::uint8_t builtin_bank_bytes[];
extern const std::size_t builtin_bank_bytes_size;

std::span<const std::uint8_t> builtin_bank() {
  return {builtin_bank_bytes, builtin_bank_bytes_size};
}

std::span<const std::uint8_t> bank_or_builtin(std::span<const std::uint8_t> bank) {
  return bank.empty() ? builtin_bank() : bank;
}

}  // namespace brelvane
