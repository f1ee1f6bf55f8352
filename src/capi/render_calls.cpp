// The C interface's renders: a song into a WAV or a VGM file, and the incremental player.
#include <new>
#include <span>
#include <string>

#include "brelvane/brelvane.h"
#include "capi/outputs.hpp"
#include "capi/struct_versions.hpp"
#include "convert/out_of_memory.hpp"

static_assert(BRELVANE_FORMAT_WAV == static_cast<int>(brelvane::AudioFormat::wav));
static_assert(BRELVANE_FORMAT_VGM == static_cast<int>(brelvane::AudioFormat::vgm));

// What brelvane_player_open hands out: a player, closed when it is released.
struct brelvane_player {
  brelvane::SongPlayer player;
};

namespace brelvane {

namespace {

bool spans_valid(const std::uint8_t* song, std::size_t song_size, const std::uint8_t* bank,
                 std::size_t bank_size) {
  return !(song == nullptr && song_size != 0) && !(bank == nullptr && bank_size != 0);
}

}  // namespace

}  // namespace brelvane

extern "C" {

int brelvane_render(const uint8_t* song, size_t song_size, const uint8_t* bank, size_t bank_size,
                    const brelvane_options* options, int format, const char* title,
                    uint8_t** output, size_t* output_size, brelvane_result* result) {
  brelvane::ConversionResult rendered;
  brelvane::ConversionOptions cpp_options;
  brelvane::clear_outputs(output, output_size);
  const bool spans_valid = brelvane::spans_valid(song, song_size, bank, bank_size);
  // The song's kind is read only from bytes that are there.
  const int kind =
      spans_valid ? brelvane::input_kind_of({song, song_size}) : BRELVANE_INPUT_UNKNOWN;
  const bool format_valid = format == BRELVANE_FORMAT_WAV || format == BRELVANE_FORMAT_VGM;
  if (!spans_valid || output == nullptr || output_size == nullptr || !format_valid ||
      !brelvane::read_options(options, cpp_options)) {
    rendered.status = brelvane::ConversionStatus::InvalidOptions;
  } else {
    rendered = brelvane::unless_out_of_memory([&] {
      return brelvane::render_song({song, song_size}, {bank, bank_size}, cpp_options,
                                   static_cast<brelvane::AudioFormat>(format),
                                   title == nullptr ? std::string() : std::string(title));
    });
    brelvane::Destination destination;
    destination.allocate = true;
    if (rendered.ok() && brelvane::place_bytes(rendered, destination)) {
      *output = destination.written;
      *output_size = rendered.bytes.size();
    }
    rendered.bytes = std::vector<std::uint8_t>();
  }
  brelvane::write_result(rendered, kind, result);
  return static_cast<int>(rendered.status);
}

int brelvane_bank_check(const uint8_t* bank, size_t bank_size, brelvane_result* result) {
  brelvane::ConversionResult checked;
  int kind = BRELVANE_INPUT_UNKNOWN;
  if (bank == nullptr && bank_size != 0) {
    checked.status = brelvane::ConversionStatus::InvalidOptions;
  } else {
    kind = brelvane::input_kind_of({bank, bank_size});
    checked = brelvane::bank_check({bank, bank_size});
  }
  brelvane::write_result(checked, kind, result);
  return static_cast<int>(checked.status);
}

int brelvane_player_open(const uint8_t* song, size_t song_size, const uint8_t* bank,
                         size_t bank_size, const brelvane_options* options,
                         brelvane_player** player) {
  if (player == nullptr) return BRELVANE_INVALID_OPTIONS;
  *player = nullptr;
  brelvane::ConversionOptions cpp_options;
  if (!brelvane::spans_valid(song, song_size, bank, bank_size) ||
      !brelvane::read_options(options, cpp_options)) {
    return BRELVANE_INVALID_OPTIONS;
  }
  brelvane_player* made = new (std::nothrow) brelvane_player;
  if (made == nullptr) return BRELVANE_OUT_OF_MEMORY;
  const brelvane::ConversionStatus status =
      brelvane::open_player(made->player, {song, song_size}, {bank, bank_size}, cpp_options);
  if (status != brelvane::ConversionStatus::Ok) {
    delete made;
    return static_cast<int>(status);
  }
  *player = made;
  return BRELVANE_OK;
}

size_t brelvane_player_read(brelvane_player* player, int16_t* frames, size_t count) {
  if (player == nullptr || frames == nullptr) return 0;
  return brelvane::player_read(player->player, {frames, 2 * count});
}

void brelvane_player_restart(brelvane_player* player) {
  if (player != nullptr) brelvane::player_restart(player->player);
}

void brelvane_player_figures(const brelvane_player* player, brelvane_result* result) {
  if (player == nullptr) return;
  brelvane::write_result(brelvane::player_figures(player->player), BRELVANE_INPUT_UNKNOWN, result);
}

void brelvane_player_close(brelvane_player* player) {
  delete player;
}

}  // extern "C"
