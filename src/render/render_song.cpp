// The library's renders: a song into a WAV or a VGM file, and the incremental player.
#include <algorithm>
#include <new>

#include "audio/vgm_file.hpp"
#include "audio/wav_file.hpp"
#include "convert/error_details.hpp"
#include "render/song_renderer.hpp"
#include "render/wav_render.hpp"

namespace brelvane {

namespace {

// The result for every VgmStatus other than ok and empty_loop in render_vgm.
ConversionResult too_long() {
  ConversionResult result;
  result.status = ConversionStatus::ScoreTooLong;
  set_detail(result, ErrorDetail::render_too_long);
  return result;
}

// Both halves of the render on this thread, a block of the chip's at a time.
ConversionResult render_wav(std::span<const std::uint8_t> song, std::span<const std::uint8_t> bank,
                            const ConversionOptions& options) {
  WavRender render;
  ConversionResult started;
  // `started` matters only on failure; on success the result comes from finish_wav_render.
  if (start_wav_render(render, song, bank, options, started) != ConversionStatus::Ok) {
    return started;
  }
  run_both_halves(render);
  return finish_wav_render(render);
}

ConversionResult render_vgm(SongRenderer& renderer, const ConversionOptions& options,
                            const std::string& title) {
  SongEvents& events = renderer.events;
  VgmWriter writer;
  TimedWrites group;
  std::uint64_t time = 0;
  // The first group next_writes gives is the chip's setup, so vgm_begin_song is called once, after
  // the setup's writes and before any of the score's.
  for (bool setup = true; next_writes(events, group); setup = false) {
    // The file stores waits, not times: at 140 ticks per second, groups at ticks 1 and 2 have
    // times 315 and 630, so the second waits 315. The subtraction is unsigned and relies on group
    // times that never go back.
    vgm_wait(writer, group.time - time);
    time = group.time;
    for (const OplWrite& write : group.writes) vgm_write(writer, write.address, write.value);
    if (setup) vgm_begin_song(writer);
  }
  // A looping file ends exactly at the score's end, since a tail would be heard as a gap in every
  // repeat.
  const std::uint64_t tail = options.loop ? 0 : release_tail;
  vgm_wait(writer, tail);
  ByteSink sink;
  VgmTags tags;
  tags.track_name = title;
  const VgmStatus status = vgm_finish(writer, tags, options.loop, sink);
  if (status != VgmStatus::ok && status != VgmStatus::empty_loop) return too_long();
  // When the writer reports an empty loop, the file is finished again without one. The tail was
  // settled from options.loop above and is not worked out anew.
  if (status == VgmStatus::empty_loop) vgm_finish(writer, tags, false, sink);
  ConversionResult result = renderer.song;
  // This has to come before the lines below: it fills in the resampler's rate and the clipping
  // counts, which describe rendered samples, and a file of register writes replaces them with the
  // VGM clock's rate and 0.
  renderer_figures(renderer, result);
  result.sample_rate = vgm_sample_rate;
  result.frames = time + tail;
  result.tail_frames = tail;
  result.clipped_samples = 0;
  result.bytes = std::move(sink.bytes);
  result.output_size = result.bytes.size();
  return result;
}

}  // namespace

inline namespace BRELVANE_ABI_NAMESPACE {

ConversionResult render_song(std::span<const std::uint8_t> song, std::span<const std::uint8_t> bank,
                             const ConversionOptions& options, AudioFormat format,
                             const std::string& title) {
  try {
    if (format == AudioFormat::wav) return render_wav(song, bank, options);
    const std::unique_ptr<SongRenderer> renderer = make_renderer();
    ConversionResult started;
    // A file is written for one pass only, so a loop means stop here, where open_player asks for
    // repeat.
    if (start_renderer(*renderer, song, bank, options, options.loop ? SongEnd::stop : SongEnd::tail,
                       started) != ConversionStatus::Ok) {
      return started;
    }
    return render_vgm(*renderer, options, title);
  } catch (const std::bad_alloc&) {
    ConversionResult result;
    result.status = ConversionStatus::OutOfMemory;
    return result;
  }
}

ConversionStatus open_player(SongPlayer& player, std::span<const std::uint8_t> song,
                             std::span<const std::uint8_t> bank, const ConversionOptions& options) {
  // The old song goes first, so a failed open leaves the player closed rather than still holding
  // the previous renderer.
  close_player(player);
  try {
    std::unique_ptr<SongRenderer> renderer = make_renderer();
    ConversionResult started;
    const ConversionStatus status = start_renderer(
        *renderer, song, bank, options, options.loop ? SongEnd::repeat : SongEnd::tail, started);
    // Until this point the unique_ptr frees the renderer on any failure or exception. From here
    // the player owns it, and close_player deletes it.
    if (status == ConversionStatus::Ok) player.renderer = renderer.release();
    return status;
  } catch (const std::bad_alloc&) {
    return ConversionStatus::OutOfMemory;
  }
}

// Counts in frames, while the span counts samples, two to a frame. A return of 0 can mean the song
// is over, no song is open, or memory ran out.
std::size_t player_read(SongPlayer& player, std::span<std::int16_t> frames) {
  if (player.renderer == nullptr) return 0;
  try {
    return read_frames(*player.renderer, frames);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void player_restart(SongPlayer& player) {
  if (player.renderer != nullptr) restart_renderer(*player.renderer);
}

ConversionResult player_figures(const SongPlayer& player) {
  ConversionResult result;
  if (player.renderer == nullptr) return result;
  // The figures fixed at the start are the base, and the running ones are laid over them. A closed
  // player gives a default result.
  result = player.renderer->song;
  renderer_figures(*player.renderer, result);
  result.frames = player.renderer->resampler.output_frames;
  return result;
}

void close_player(SongPlayer& player) {
  delete player.renderer;
  // With the pointer cleared, closing twice does nothing more, and the other player functions see
  // a closed player.
  player.renderer = nullptr;
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
