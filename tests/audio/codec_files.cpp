/*
 * Renders a song from an installed game WAD to a WAV in memory and unpacks its samples for the
 * codec tests.
 */
#include "audio/codec_files.hpp"

#include "brelvane/brelvane.hpp"
#include "support/game_data.hpp"

namespace brelvane::test {

std::vector<std::int16_t> game_song_frames(const std::string& wad_file, const std::string& lump,
                                           std::uint32_t rate) {
  const std::vector<std::uint8_t> wad = load_game_wad(wad_file);
  if (wad.empty()) return {};
  ConversionOptions options;
  options.sample_rate = rate;
  const ConversionResult render =
      render_song(find_lump(wad, lump), wad, options, AudioFormat::wav, lump);
  EXPECT_EQ(render.status, ConversionStatus::Ok);
  // Everything past the first 44 bytes is read as 16-bit samples, so the render must hold no other
  // chunks.
  std::vector<std::int16_t> frames((render.bytes.size() - 44) / 2);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    frames[i] = static_cast<std::int16_t>(render.bytes[44 + 2 * i] | render.bytes[45 + 2 * i] << 8);
  }
  return frames;
}

}  // namespace brelvane::test
