// The General MIDI renders whose SoundFont is a file: read whole (at most its size in memory,
// let go once FluidSynth has loaded it), then rendered as from its bytes.
#include <vector>

#include "brelvane/brelvane.h"
#include "brelvane/brelvane.hpp"
#include "capi/outputs.hpp"
#include "capi/struct_versions.hpp"
#include "convert/out_of_memory.hpp"
#include "io/input_file.hpp"

namespace brelvane {

namespace {

// Reads the SoundFont at `path` into `bytes`; Ok, or the status of a file that cannot be read.
ConversionStatus read_soundfont_file(const char* path, std::vector<std::uint8_t>& bytes) {
  if (path == nullptr) return ConversionStatus::InvalidOptions;
  const InputStatus status = read_input(path, bytes);
  return status == InputStatus::ok ? ConversionStatus::Ok : input_failure(status);
}

}  // namespace

inline namespace BRELVANE_ABI_NAMESPACE {

ConversionResult render_song_gm_file(std::span<const std::uint8_t> song,
                                     const std::filesystem::path& soundfont,
                                     const ConversionOptions& options, AudioFormat format,
                                     const SoundTags& tags) {
  return unless_out_of_memory([&] {
    std::vector<std::uint8_t> bytes;
    ConversionResult result;
    result.status = read_soundfont_file(soundfont.c_str(), bytes);
    if (!result.ok()) return result;
    return render_song_gm(song, bytes, options, format, tags);
  });
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane

extern "C" {

int brelvane_render_gm_file(const uint8_t* song, size_t song_size, const char* soundfont_path,
                            const brelvane_options* options, int format, const brelvane_tags* tags,
                            uint8_t** output, size_t* output_size, brelvane_result* result) {
  return brelvane::unless_out_of_memory(
      [&] {
        std::vector<std::uint8_t> bytes;
        const brelvane::ConversionStatus status =
            brelvane::read_soundfont_file(soundfont_path, bytes);
        if (status == brelvane::ConversionStatus::Ok) {
          return brelvane_render_gm(song, song_size, bytes.data(), bytes.size(), options, format,
                                    tags, output, output_size, result);
        }
        brelvane::clear_outputs(output, output_size);
        brelvane::ConversionResult failed;
        failed.status = status;
        brelvane::write_result(failed, BRELVANE_INPUT_UNKNOWN, result);
        return static_cast<int>(status);
      },
      [&] {
        brelvane::clear_outputs(output, output_size);
        return BRELVANE_OUT_OF_MEMORY;
      });
}

}  // extern "C"
