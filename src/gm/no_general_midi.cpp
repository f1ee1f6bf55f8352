// A build without libfluidsynth (the WebAssembly package, a build without it, the program linked
// statically, which hands General MIDI renders to its twin): no SoundFont loads and no General
// MIDI render starts, and each says so (NoSynth).
#include "gm/gm_renderer.hpp"
#include "gm/soundfont.hpp"

namespace brelvane {

struct SoundFont {};
struct GmRenderer {};

void GmRendererDeleter::operator()(GmRenderer* renderer) const {
  delete renderer;
}

SoundFontLoad load_soundfont(std::span<const std::uint8_t>) {
  SoundFontLoad load;
  load.status = ConversionStatus::NoSynth;
  return load;
}

const std::string& soundfont_name(const SoundFont&) {
  static const std::string none;
  return none;
}

std::size_t soundfont_kept_bytes(const SoundFont&) {
  return 0;
}

GmRendererPointer start_gm_renderer(std::span<const std::uint8_t> midi,
                                    std::shared_ptr<const SoundFont>, const GmPlayback&,
                                    ConversionResult& result) {
  result.input_size = midi.size();
  result.status = ConversionStatus::NoSynth;
  return nullptr;
}

std::size_t read_gm_frames(GmRenderer&, std::span<std::int16_t>) {
  return 0;
}

std::uint64_t gm_song_frames(const GmRenderer&) {
  return 0;
}

void gm_figures(const GmRenderer&, ConversionResult&) {}

inline namespace BRELVANE_ABI_NAMESPACE {

bool general_midi_built() {
  return false;
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
