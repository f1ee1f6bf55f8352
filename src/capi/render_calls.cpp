// The C interface's renders: a song into a WAV or a VGM file, and the incremental player.
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "brelvane/brelvane.h"
#include "capi/outputs.hpp"
#include "capi/struct_versions.hpp"
#include "convert/out_of_memory.hpp"

// A caller's format number is cast straight to AudioFormat in render_into, so the two sets of
// numbers must agree. The range check there also takes WAV as the lowest and VGZ as the highest,
// so a format added beyond either end needs that check widened.
static_assert(BRELVANE_FORMAT_WAV == static_cast<int>(brelvane::AudioFormat::wav));
static_assert(BRELVANE_FORMAT_VGM == static_cast<int>(brelvane::AudioFormat::vgm));
static_assert(BRELVANE_FORMAT_FLAC == static_cast<int>(brelvane::AudioFormat::flac));
static_assert(BRELVANE_FORMAT_OPUS == static_cast<int>(brelvane::AudioFormat::opus));
static_assert(BRELVANE_FORMAT_VGZ == static_cast<int>(brelvane::AudioFormat::vgz));

// What brelvane_player_open hands out: a player, closed when it is released.
struct brelvane_player {
  brelvane::SongPlayer player;
};

// What brelvane_bank_open hands out.
struct brelvane_bank {
  brelvane::InstrumentBank bank;
};

namespace brelvane {

namespace {

// Null is allowed only with size 0, which stands for an empty input. Whether an empty song or bank
// is acceptable is left to the call that reads it.
bool spans_valid(const std::uint8_t* song, std::size_t song_size, const std::uint8_t* bank,
                 std::size_t bank_size) {
  return !(song == nullptr && song_size != 0) && !(bank == nullptr && bank_size != 0);
}

// Constructing a std::string from a null pointer is undefined, so a tag that was not given becomes
// an empty text here.
std::string text_of(const char* text) {
  return text == nullptr ? std::string() : std::string(text);
}

// The tags of a caller's struct, its fields as far as its size reaches; false for one smaller
// than any version's.
bool read_tags(const brelvane_tags* given, SoundTags& tags) {
  // Starts from an initialised struct, so a null `given` yields empty tags and is not an error.
  brelvane_tags all;
  brelvane_tags_init(&all);
  if (given != nullptr) {
    if (given->size < sizeof(brelvane_tags)) return false;
    // Copies only the fields known here; a caller's larger struct is accepted and whatever follows
    // them is ignored.
    std::memcpy(&all, given, sizeof all);
  }
  // Each text is copied into a string of its own, so the tags no longer depend on the caller's
  // pointers.
  tags.title = text_of(all.title);
  tags.album = text_of(all.album);
  tags.artist = text_of(all.artist);
  tags.game = text_of(all.game);
  tags.date = text_of(all.date);
  tags.track = all.track;
  tags.track_total = all.track_total;
  return true;
}

// What a render plays with: an instrument bank on the chip, or a SoundFont.
enum class Instruments { bank, soundfont };

// A render into a buffer the caller releases, with `tags`; `bank` a SoundFont for General MIDI.
int render_into(const uint8_t* song, size_t song_size, const uint8_t* bank, size_t bank_size,
                const brelvane_options* options, int format, const SoundTags* tags,
                uint8_t** output, size_t* output_size, brelvane_result* result,
                Instruments instruments = Instruments::bank) {
  ConversionResult rendered;
  ConversionOptions cpp_options;
  // Done before the arguments are judged, so that refused calls leave empty outputs too.
  clear_outputs(output, output_size);
  const bool valid = spans_valid(song, song_size, bank, bank_size);
  // The song's kind is read only from bytes that are there.
  const int kind = valid ? input_kind_of({song, song_size}) : BRELVANE_INPUT_UNKNOWN;
  const bool format_valid = format >= BRELVANE_FORMAT_WAV && format <= BRELVANE_FORMAT_VGZ;
  // A null `tags` is how the tagged calls report a struct they could not read, which lets bad tags
  // share this one failure path. The options come last, as they need reading only when the rest
  // holds.
  if (!valid || tags == nullptr || output == nullptr || output_size == nullptr || !format_valid ||
      !read_options(options, cpp_options)) {
    rendered.status = ConversionStatus::InvalidOptions;
  } else {
    // Sound only after the range check above, since the number comes from the caller.
    const auto audio = static_cast<AudioFormat>(format);
    // Both renders take the same arguments; the choice settles only how the bytes in `bank` are
    // understood, as instruments for the chip or as a SoundFont.
    rendered = instruments == Instruments::soundfont
                   ? render_song_gm({song, song_size}, {bank, bank_size}, cpp_options, audio, *tags)
                   : render_song({song, song_size}, {bank, bank_size}, cpp_options, audio, *tags);
    Destination destination;
    destination.allocate = true;
    // The render must succeed before its bytes are placed, and placing can still fail and put its
    // own status in `rendered`. The outputs are set only when both went well.
    if (rendered.ok() && place_bytes(rendered, destination)) {
      *output = destination.written;
      *output_size = rendered.bytes.size();
    }
    // Releases the render's own copy, since the caller now has a block of its own. It must follow
    // the reading of bytes.size() above.
    rendered.bytes = std::vector<std::uint8_t>();
  }
  write_result(rendered, kind, result);
  return static_cast<int>(rendered.status);
}

// What a call that ran out of memory gives.
int out_of_memory(uint8_t** output, size_t* output_size, brelvane_result* result) {
  // Cleared here as well because memory can run out before render_into is reached, for instance
  // while the tags are being copied.
  clear_outputs(output, output_size);
  ConversionResult failed;
  failed.status = ConversionStatus::OutOfMemory;
  write_result(failed, BRELVANE_INPUT_UNKNOWN, result);
  return static_cast<int>(failed.status);
}

}  // namespace

}  // namespace brelvane

extern "C" {

int brelvane_render(const uint8_t* song, size_t song_size, const uint8_t* bank, size_t bank_size,
                    const brelvane_options* options, int format, const char* title,
                    uint8_t** output, size_t* output_size, brelvane_result* result) {
  // The tag strings are built inside the wrapper as well as the render, because they allocate too
  // and a C caller cannot catch a C++ exception.
  return brelvane::unless_out_of_memory(
      [&] {
        // A WAV file keeps the bytes it has always had: no tags.
        brelvane::SoundTags tags;
        // With BRELVANE_FORMAT_WAV a title is dropped without an error; a caller who wants tags in
        // a WAV file has brelvane_render_tagged, which passes them on for whichever format is
        // asked.
        if (format != BRELVANE_FORMAT_WAV) tags.title = brelvane::text_of(title);
        return brelvane::render_into(song, song_size, bank, bank_size, options, format, &tags,
                                     output, output_size, result);
      },
      [&] { return brelvane::out_of_memory(output, output_size, result); });
}

// Leaves the text pointers null, which text_of later reads as empty texts, so a caller sets only
// the tags it has.
void brelvane_tags_init(brelvane_tags* tags) {
  if (tags == nullptr) return;
  *tags = brelvane_tags{};
  tags->size = sizeof *tags;
}

int brelvane_render_tagged(const uint8_t* song, size_t song_size, const uint8_t* bank,
                           size_t bank_size, const brelvane_options* options, int format,
                           const brelvane_tags* tags, uint8_t** output, size_t* output_size,
                           brelvane_result* result) {
  return brelvane::unless_out_of_memory(
      [&] {
        brelvane::SoundTags read;
        // Bad tags do not return from here: render_into gets null in their place, so the outputs
        // are still cleared and the result still written.
        const bool valid = brelvane::read_tags(tags, read);
        return brelvane::render_into(song, song_size, bank, bank_size, options, format,
                                     valid ? &read : nullptr, output, output_size, result);
      },
      [&] { return brelvane::out_of_memory(output, output_size, result); });
}

// Follows the same path as brelvane_render_tagged, with the SoundFont in the bank's place. The
// last argument must be given, since render_into otherwise takes the bytes for an instrument bank.
int brelvane_render_gm(const uint8_t* song, size_t song_size, const uint8_t* soundfont,
                       size_t soundfont_size, const brelvane_options* options, int format,
                       const brelvane_tags* tags, uint8_t** output, size_t* output_size,
                       brelvane_result* result) {
  return brelvane::unless_out_of_memory(
      [&] {
        brelvane::SoundTags read;
        const bool valid = brelvane::read_tags(tags, read);
        return brelvane::render_into(song, song_size, soundfont, soundfont_size, options, format,
                                     valid ? &read : nullptr, output, output_size, result,
                                     brelvane::Instruments::soundfont);
      },
      [&] { return brelvane::out_of_memory(output, output_size, result); });
}

int brelvane_general_midi_built(void) {
  return brelvane::general_midi_built() ? 1 : 0;
}

// Reports the kind as unknown throughout, since the kinds of input have no entry for a SoundFont.
int brelvane_soundfont_check(const uint8_t* soundfont, size_t soundfont_size,
                             brelvane_result* result) {
  brelvane::ConversionResult checked;
  if (soundfont == nullptr && soundfont_size != 0) {
    checked.status = brelvane::ConversionStatus::InvalidOptions;
  } else {
    checked = brelvane::soundfont_check({soundfont, soundfont_size});
  }
  brelvane::write_result(checked, BRELVANE_INPUT_UNKNOWN, result);
  return static_cast<int>(checked.status);
}

int brelvane_encoders_built(void) {
  return brelvane::encoders_built() ? 1 : 0;
}

int brelvane_bank_check(const uint8_t* bank, size_t bank_size, brelvane_result* result) {
  brelvane::ConversionResult checked;
  // Stays unknown when the arguments are refused; the kind is read only from bytes that are there.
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
  // With nowhere to put the player the call stops at once. Past this point *player is null until
  // the very end, so a failed open leaves nothing to close.
  if (player == nullptr) return BRELVANE_INVALID_OPTIONS;
  *player = nullptr;
  brelvane::ConversionOptions cpp_options;
  if (!brelvane::spans_valid(song, song_size, bank, bank_size) ||
      !brelvane::read_options(options, cpp_options)) {
    return BRELVANE_INVALID_OPTIONS;
  }
  // The nothrow form gives null when the allocation fails, which is turned into a status instead
  // of an exception.
  brelvane_player* made = new (std::nothrow) brelvane_player;
  if (made == nullptr) return BRELVANE_OUT_OF_MEMORY;
  // The player is opened in place inside the allocated struct, so the handle the caller gets is
  // the object that was opened.
  const brelvane::ConversionStatus status =
      brelvane::open_player(made->player, {song, song_size}, {bank, bank_size}, cpp_options);
  if (status != brelvane::ConversionStatus::Ok) {
    // The caller never sees a player that failed to open, so it must be released here.
    delete made;
    return static_cast<int>(status);
  }
  *player = made;
  return BRELVANE_OK;
}

int brelvane_bank_open(const uint8_t* bank, size_t bank_size, brelvane_bank** opened,
                       brelvane_result* result) {
  brelvane::ConversionResult read;
  if (opened != nullptr) *opened = nullptr;
  // This failure reports an unknown kind, because the bytes may not be read when a null bank comes
  // with a size.
  if (opened == nullptr || (bank == nullptr && bank_size != 0)) {
    read.status = brelvane::ConversionStatus::InvalidOptions;
    brelvane::write_result(read, BRELVANE_INPUT_UNKNOWN, result);
    return static_cast<int>(read.status);
  }
  brelvane_bank* made = new (std::nothrow) brelvane_bank;
  if (made == nullptr) {
    read.status = brelvane::ConversionStatus::OutOfMemory;
  } else {
    read = brelvane::open_bank(made->bank, {bank, bank_size});
  }
  // Success implies that `made` is not null, since a failed allocation set OutOfMemory above. On
  // that path the delete below receives null, which is harmless.
  if (read.ok()) {
    *opened = made;
  } else {
    delete made;
  }
  // Reached only after the check on the bank's pointer and size, so its kind can be read even when
  // opening it failed.
  brelvane::write_result(read, brelvane::input_kind_of({bank, bank_size}), result);
  return static_cast<int>(read.status);
}

// Differs from brelvane_player_open in taking a bank that brelvane_bank_open has already read, so
// several players can be opened from one bank without passing its bytes again. A null bank is
// refused here, where the other call accepts one of size 0.
int brelvane_player_open_with(const uint8_t* song, size_t song_size, const brelvane_bank* bank,
                              const brelvane_options* options, brelvane_player** player) {
  if (player == nullptr) return BRELVANE_INVALID_OPTIONS;
  *player = nullptr;
  brelvane::ConversionOptions cpp_options;
  if (bank == nullptr || (song == nullptr && song_size != 0) ||
      !brelvane::read_options(options, cpp_options)) {
    return BRELVANE_INVALID_OPTIONS;
  }
  brelvane_player* made = new (std::nothrow) brelvane_player;
  if (made == nullptr) return BRELVANE_OUT_OF_MEMORY;
  const brelvane::ConversionStatus status =
      brelvane::open_player_with(made->player, {song, song_size}, bank->bank, cpp_options);
  if (status != brelvane::ConversionStatus::Ok) {
    delete made;
    return static_cast<int>(status);
  }
  *player = made;
  return BRELVANE_OK;
}

void brelvane_bank_close(brelvane_bank* bank) {
  delete bank;
}

size_t brelvane_player_read(brelvane_player* player, int16_t* frames, size_t count) {
  if (player == nullptr || frames == nullptr) return 0;
  // `count` is in frames, and each frame is two samples: 512 frames need room for 1024 int16_t
  // values in `frames`.
  return brelvane::player_read(player->player, {frames, 2 * count});
}

void brelvane_player_restart(brelvane_player* player) {
  if (player != nullptr) brelvane::player_restart(player->player);
}

void brelvane_player_figures(const brelvane_player* player, brelvane_result* result) {
  // Without a player the result is not written at all, so it keeps what the caller had in it.
  if (player == nullptr) return;
  brelvane::write_result(brelvane::player_figures(player->player), BRELVANE_INPUT_UNKNOWN, result);
}

uint64_t brelvane_player_length(brelvane_player* player) {
  return player == nullptr ? 0 : brelvane::player_length(player->player);
}

uint64_t brelvane_player_position(const brelvane_player* player) {
  return player == nullptr ? 0 : brelvane::player_position(player->player);
}

// A null player gives 0, which is also a valid frame number, so the return value alone does not
// reveal a missing player.
uint64_t brelvane_player_seek(brelvane_player* player, uint64_t frame) {
  return player == nullptr ? 0 : brelvane::player_seek(player->player, frame);
}

int brelvane_player_scan(brelvane_player* player, uint64_t frames) {
  // The null test is part of the condition, so a null player gives 1. A loop that calls this until
  // it returns nonzero therefore ends instead of running forever.
  return player == nullptr || brelvane::player_scan(player->player, frames) ? 1 : 0;
}

void brelvane_player_mute(brelvane_player* player, uint32_t channels) {
  if (player != nullptr)
    brelvane::player_mute(player->player, static_cast<std::uint16_t>(channels));
}

// Destroys the SongPlayer held inside along with the handle; null is accepted.
void brelvane_player_close(brelvane_player* player) {
  delete player;
}

}  // extern "C"
