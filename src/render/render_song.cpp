// The library's renders: a song into a WAV or a VGM file in memory (with FM, or through a
// SoundFont), and the incremental player.
#include "convert/error_details.hpp"
#include "convert/out_of_memory.hpp"
#include "midi/byte_sink.hpp"
#include "render/bank.hpp"
#include "render/builtin_bank.hpp"
#include "render/render_stream.hpp"
#include "render/song_renderer.hpp"
#include "render/song_seek.hpp"

namespace brelvane {

namespace {

// The whole file of a render into `output`, in memory.
ConversionResult render_whole(std::span<const std::uint8_t> song,
                              std::span<const std::uint8_t> bank, const ConversionOptions& options,
                              const RenderOutput& output) {
  RenderStream stream;
  ConversionResult opened;
  // A refused render returns the figures that open_render copied into `opened`, with their status
  // and no bytes.
  if (open_render(stream, song, bank, options, output, opened) != ConversionStatus::Ok) {
    return opened;
  }
  // The whole file's room at once, which spares copying it as it grows.
  std::vector<std::uint8_t> bytes;
  // The size is 0 where it is known only at the end (FLAC, Opus, VGZ, or a SoundFont render into
  // WAV that is not looped and has no passes); those files grow as their pieces come.
  bytes.reserve(memory_size(opened.output_size));
  // Each call appends to `bytes`: the header on the first, then a piece at a time. The loop also
  // ends when an encoder fails, so its end does not mean a complete file.
  while (render_more(stream, bytes)) {
  }
  // An encoder's failure shows up here as EncoderFailed, and the bytes gathered so far are then
  // dropped.
  ConversionResult result = render_figures(stream);
  if (!result.ok()) return result;
  // The patch goes over the first bytes once all are there: a FLAC or Opus head, or the WAV header
  // of a SoundFont render whose length was not known at the start.
  if (const FilePatch* patch = render_patch(stream)) apply_patch(bytes, *patch);
  result.bytes = std::move(bytes);
  return result;
}

ConversionResult soundfont_failure(const SoundFontLoad& load) {
  ConversionResult result;
  result.status = load.status;
  set_detail(result, load.detail);
  result.error_offset = load.error_offset;
  return result;
}

}  // namespace

// Being inline, the namespace lets callers write brelvane::render_song, while its name still
// becomes part of the linked symbols.
inline namespace BRELVANE_ABI_NAMESPACE {

// Loads the whole SoundFont as a render would, then lets it go: only the status, the error's place
// and the input size are kept.
ConversionResult soundfont_check(std::span<const std::uint8_t> soundfont) {
  return unless_out_of_memory([&] {
    const SoundFontLoad load = load_soundfont(soundfont);
    if (!load.ok()) return soundfont_failure(load);
    ConversionResult result;
    result.status = ConversionStatus::Ok;
    result.input_size = soundfont.size();
    return result;
  });
}

ConversionResult render_song_gm(std::span<const std::uint8_t> song,
                                std::span<const std::uint8_t> soundfont,
                                const ConversionOptions& options, AudioFormat format,
                                const SoundTags& tags) {
  return unless_out_of_memory([&] {
    // The chip's options have no use here: they keep their defaults.
    const ConversionOptions defaults;
    // Compared by value, so an option set explicitly to its default passes. Options not compared
    // here, such as the tick rate or the loop, go on to the render.
    if (options.opl2 != defaults.opl2 || options.stereo != defaults.stereo ||
        options.sample_rate != defaults.sample_rate) {
      ConversionResult refused;
      refused.status = ConversionStatus::InvalidOptions;
      return refused;
    }
    SoundFontLoad load = load_soundfont(soundfont);
    if (!load.ok()) return soundfont_failure(load);
    // The bank stays empty because open_render takes the SoundFont path before it would read one.
    // `load` is not const so that its SoundFont can be moved out.
    return render_whole(song, {}, options,
                        {.format = format, .tags = tags, .soundfont = std::move(load.soundfont)});
  });
}

ConversionResult render_song(std::span<const std::uint8_t> song, std::span<const std::uint8_t> bank,
                             const ConversionOptions& options, AudioFormat format,
                             const SoundTags& tags) {
  return unless_out_of_memory(
      [&] { return render_whole(song, bank, options, {.format = format, .tags = tags}); });
}

ConversionResult render_song(std::span<const std::uint8_t> song, std::span<const std::uint8_t> bank,
                             const ConversionOptions& options, AudioFormat format,
                             const std::string& title) {
  // A WAV file keeps the bytes it has always had: no tags.
  SoundTags tags;
  if (format != AudioFormat::wav) tags.title = title;
  return render_song(song, bank, options, format, tags);
}

// The old song is closed first, so a failed opening leaves the player empty. The renderer belongs
// to the unique_ptr until the start succeeds, and only then to the player.
ConversionStatus open_player(SongPlayer& player, std::span<const std::uint8_t> song,
                             std::span<const std::uint8_t> bank, const ConversionOptions& options) {
  close_player(player);
  return unless_out_of_memory([&] {
    std::unique_ptr<SongRenderer> renderer = make_renderer();
    ConversionResult started;
    const PassChoice passes = pass_choice(options);
    // Passes need a song that repeats, since their end is set by set_passes and not by the
    // score's.
    const ConversionStatus status =
        start_renderer(*renderer, song, bank, options,
                       options.loop || passes.asked() ? SongEnd::repeat : SongEnd::tail, started);
    if (status != ConversionStatus::Ok) return status;
    if (passes.asked()) set_passes(*renderer, passes);
    player.renderer = renderer.release();
    return status;
  });
}

// Defined ahead of close_bank, whose delete needs the complete type to destroy the bank it holds.
struct ReadBank {
  GenmidiBank bank;
};

ConversionResult open_bank(InstrumentBank& opened, std::span<const std::uint8_t> bank) {
  close_bank(opened);
  return unless_out_of_memory([&] {
    auto read = std::make_unique<ReadBank>();
    const BankReading reading = read_bank(bank_or_builtin(bank), read->bank);
    ConversionResult result;
    result.status = reading.status;
    result.error_offset = reading.error_offset;
    set_detail(result, reading.detail);
    // A bank that could not be read is freed with `read`, and `opened` stays empty.
    if (reading.ok()) opened.read = read.release();
    return result;
  });
}

// Setting the pointer to null makes a second call harmless, which opening, move assignment and the
// destructor rely on.
void close_bank(InstrumentBank& bank) {
  delete bank.read;
  bank.read = nullptr;
}

InstrumentBank::InstrumentBank(InstrumentBank&& other) noexcept : read(other.read) {
  other.read = nullptr;
}

InstrumentBank& InstrumentBank::operator=(InstrumentBank&& other) noexcept {
  // Without this check, assigning a bank to itself would delete it and leave it empty.
  if (this != &other) {
    close_bank(*this);
    read = other.read;
    other.read = nullptr;
  }
  return *this;
}

InstrumentBank::~InstrumentBank() {
  close_bank(*this);
}

ConversionStatus open_player_with(SongPlayer& player, std::span<const std::uint8_t> song,
                                  const InstrumentBank& bank, const ConversionOptions& options) {
  close_player(player);
  if (bank.read == nullptr) return ConversionStatus::InvalidOptions;
  return unless_out_of_memory([&] {
    std::unique_ptr<SongRenderer> renderer = make_renderer();
    // Set before the start, because start_with_bank is given no bank of its own. The opened bank
    // is only read, so it can serve further players.
    renderer->bank = bank.read->bank;
    ConversionResult started;
    const ConversionStatus status = start_with_bank(
        *renderer, song, options, options.loop ? SongEnd::repeat : SongEnd::tail, started);
    if (status == ConversionStatus::Ok) player.renderer = renderer.release();
    return status;
  });
}

// Gives 0 for a closed player and also when memory runs out.
std::size_t player_read(SongPlayer& player, std::span<std::int16_t> frames) {
  if (player.renderer == nullptr) return 0;
  return unless_out_of_memory([&] { return read_frames(*player.renderer, frames); },
                              [] { return std::size_t{0}; });
}

void player_restart(SongPlayer& player) {
  if (player.renderer == nullptr) return;
  // Running out of memory is swallowed here: the caller is not told that the restart failed.
  unless_out_of_memory([&] { restart_renderer(*player.renderer); }, [] {});
}

ConversionResult player_figures(const SongPlayer& player) {
  ConversionResult result;
  if (player.renderer == nullptr) return result;
  // The song's own figures come first, then the renderer's over them, and last the count of frames
  // read.
  result = player.renderer->song;
  renderer_figures(*player.renderer, result);
  result.frames = player.renderer->frames_read;
  return result;
}

std::uint64_t player_length(SongPlayer& player) {
  if (player.renderer == nullptr) return 0;
  return unless_out_of_memory([&] { return song_frames(*player.renderer); },
                              [] { return std::uint64_t{0}; });
}

std::uint64_t player_position(const SongPlayer& player) {
  return player.renderer == nullptr ? 0 : player.renderer->position;
}

std::uint64_t player_seek(SongPlayer& player, std::uint64_t frame) {
  if (player.renderer == nullptr) return 0;
  // If memory runs out, the answer is where the renderer stands, not the frame asked for.
  return unless_out_of_memory([&] { return seek_song(*player.renderer, frame); },
                              [&] { return player.renderer->position; });
}

// A closed player answers true, but running out of memory answers false.
bool player_scan(SongPlayer& player, std::uint64_t frames) {
  if (player.renderer == nullptr) return true;
  return unless_out_of_memory([&] { return scan_song(*player.renderer, frames); },
                              [] { return false; });
}

void player_mute(SongPlayer& player, std::uint16_t channels) {
  if (player.renderer != nullptr) mute_channels(*player.renderer, channels);
}

// Does nothing to a player already closed, so it may be called at any time.
void close_player(SongPlayer& player) {
  delete player.renderer;
  player.renderer = nullptr;
}

// The source is emptied, so that one player alone deletes the renderer.
SongPlayer::SongPlayer(SongPlayer&& other) noexcept : renderer(other.renderer) {
  other.renderer = nullptr;
}

SongPlayer& SongPlayer::operator=(SongPlayer&& other) noexcept {
  if (this != &other) {
    // The renderer held until now is freed before the other's is taken over, or it would leak.
    close_player(*this);
    renderer = other.renderer;
    other.renderer = nullptr;
  }
  return *this;
}

SongPlayer::~SongPlayer() {
  close_player(*this);
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
