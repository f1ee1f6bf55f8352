// What an input is, by its first bytes: a MUS score, a MIDI file, a WAD, or none of them.
#include "brelvane/brelvane.hpp"
#include "convert/wad_music.hpp"
#include "wad/wad_format.hpp"

namespace brelvane {

inline namespace BRELVANE_ABI_NAMESPACE {

InputKind detect_input(std::span<const std::uint8_t> bytes) {
  const InputKind music = music_kind(bytes);
  if (music != InputKind::Unknown) return music;
  return has_wad_identification(bytes) ? InputKind::Wad : InputKind::Unknown;
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
