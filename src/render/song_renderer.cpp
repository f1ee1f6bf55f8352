/*
 * Turns a song into frames on demand. When read_frames runs out of finished frames, make_frames
 * takes a block from next_chip_block and passes it through the resampler; next_chip_block in turn
 * uses look_ahead to learn which chip frame to run to before the next writes go in. All of them
 * share the state in SongRenderer, with chip_frames as the clock, and start_renderer must have
 * succeeded before any of them runs.
 */
#include "render/song_renderer.hpp"

#include <algorithm>
#include <new>

#include "convert/error_details.hpp"
#include "render/bank.hpp"

namespace brelvane {

namespace {

// The chip runs in blocks of at most this many frames between two moments of the song.
constexpr std::size_t chip_block_frames = 4096;

// What the render is waiting for next: the next writes, or the end of the song.
void look_ahead(SongRenderer& renderer) {
  while (!renderer.have_next && !renderer.stopping) {
    if (next_writes(renderer.events, renderer.next)) {
      renderer.have_next = true;
      return;
    }
    if (renderer.end == SongEnd::repeat) {
      // After this, next_writes gives at least the group for the score's end, so the loop cannot
      // spin here without finding writes.
      repeat_song(renderer.events);
      continue;
    }
    renderer.stopping = true;
    renderer.song_chip_frames = chip_sample_of(renderer.events.end_time);
    // For a song ending at VGM time 44100, song_chip_frames is 49716; with the two-second tail the
    // chip stops at 149148, without it at 49716.
    renderer.chip_stop = chip_sample_of(renderer.events.end_time +
                                        (renderer.end == SongEnd::tail ? release_tail : 0));
  }
}

// Makes the next frames: a block of the chip's, resampled, or at the song's end the resampler's
// last.
void make_frames(SongRenderer& renderer) {
  if (next_chip_block(renderer, renderer.chip_block)) {
    resampler_feed(renderer.resampler, renderer.chip_block, renderer.ready);
    return;
  }
  resampler_finish(renderer.resampler, renderer.ready);
  renderer.finished = true;
}

}  // namespace

std::unique_ptr<SongRenderer> make_renderer() {
  return std::make_unique<SongRenderer>();
}

ConversionStatus start_renderer(SongRenderer& renderer, std::span<const std::uint8_t> song,
                                std::span<const std::uint8_t> bank,
                                const ConversionOptions& options, SongEnd end,
                                ConversionResult& result) {
  result = ConversionResult{};
  result.input_size = song.size();
  auto fail = [&](ConversionStatus status, ErrorDetail detail, std::size_t offset) {
    result.status = status;
    set_detail(result, detail);
    result.error_offset = offset;
    return status;
  };
  if (check_options(options) != ConversionStatus::Ok) {
    return fail(ConversionStatus::InvalidOptions, ErrorDetail::none, 0);
  }
  const BankReading reading = read_bank(bank, renderer.bank);
  if (!reading.ok()) return fail(reading.status, reading.detail, reading.error_offset);
  if (detect_input(song) == InputKind::Midi) {
    ConversionResult score = convert_midi(song, options);
    if (!score.ok()) return result = std::move(score), result.status;
    // The converted score moves to the renderer first, because the rest of the conversion's
    // result, its figures, becomes the result of this call.
    renderer.score = std::move(score.bytes);
    result = std::move(score);
    result.bytes = {};
  } else {
    renderer.score.assign(song.begin(), song.end());
  }
  const OplMode mode = options.opl2 ? OplMode::opl2 : OplMode::opl3;
  // The player reads the score and the bank in place, so both must be complete before this call
  // and stay unchanged while the song plays.
  const ConversionStatus started =
      start_song_events(renderer.events, renderer.score, renderer.bank, mode, options.tick_rate);
  if (started != ConversionStatus::Ok) {
    return fail(started, ErrorDetail::none, renderer.events.player.error_offset);
  }
  if (make_resampler(renderer.resampler, options.sample_rate) != ResamplerStatus::ok) {
    return fail(ConversionStatus::InvalidOptions, ErrorDetail::none, 0);
  }
  opl3_reset(renderer.chip);
  renderer.end = end;
  result.status = ConversionStatus::Ok;
  // Kept as the base on which render_vgm and player_figures lay the running figures.
  renderer.song = result;
  return result.status;
}

bool next_chip_block(SongRenderer& renderer, std::vector<std::int16_t>& block) {
  for (;;) {
    look_ahead(renderer);
    const std::uint64_t target =
        renderer.have_next ? chip_sample_of(renderer.next.time) : renderer.chip_stop;
    // The chip must reach the target before the writes go in, or they would sound early. With
    // 10000 frames to go, successive calls give 4096, 4096 and 1808, and the call after that
    // applies the writes. A target already reached or passed gets its writes at once.
    if (renderer.chip_frames < target) {
      const auto count = static_cast<std::size_t>(
          std::min<std::uint64_t>(target - renderer.chip_frames, chip_block_frames));
      block.resize(2 * count);
      opl3_generate(renderer.chip, block.data(), count);
      renderer.chip_frames += count;
      return true;
    }
    // No writes are waiting and the chip has reached chip_stop, so the song is over; further calls
    // end here too.
    if (!renderer.have_next) break;
    for (const OplWrite& write : renderer.next.writes) {
      opl3_write(renderer.chip, write.address, write.value);
    }
    renderer.have_next = false;
  }
  block.clear();
  return false;
}

std::size_t read_frames(SongRenderer& renderer, std::span<std::int16_t> frames) {
  // An odd last sample in the span is left untouched, since only whole frames are given.
  const std::size_t wanted = frames.size() / 2;
  std::size_t given = 0;
  while (given < wanted) {
    const std::size_t ready = (renderer.ready.size() - renderer.ready_at) / 2;
    if (ready == 0) {
      renderer.ready.clear();
      renderer.ready_at = 0;
      if (renderer.finished) break;
      make_frames(renderer);
      // The buffer is checked again rather than assumed full, so a block that yields no frames
      // just leads to the next one.
      continue;
    }
    const std::size_t count = std::min(ready, wanted - given);
    std::copy_n(renderer.ready.begin() + static_cast<std::ptrdiff_t>(renderer.ready_at), 2 * count,
                frames.begin() + static_cast<std::ptrdiff_t>(2 * given));
    renderer.ready_at += 2 * count;
    given += count;
  }
  return given;
}

void restart_renderer(SongRenderer& renderer) {
  std::vector<OplWrite> releases;
  fm_player_restart(renderer.events.player, releases);
  // The chip is not reset, so the old notes are released on it directly instead of being cut off.
  for (const OplWrite& write : releases) opl3_write(renderer.chip, write.address, write.value);
  // A song played to its end has finished the resampler's stream: a new one starts.
  resampler_restart(renderer.resampler);
  // The score again from the VGM time the chip has reached.
  renderer.events.end_time = renderer.chip_frames * vgm_sample_rate / opl3_sample_rate;
  // repeat_song starts the pass at end_time, hence the value set just before. Rounding can put
  // that slightly behind the chip: 49717 frames give VGM time 44100, which maps back to frame
  // 49716, and next_chip_block then applies the first writes without waiting.
  repeat_song(renderer.events);
  // Writes still waiting belong to the abandoned pass and must not reach the chip.
  renderer.have_next = false;
  renderer.stopping = false;
  renderer.finished = false;
}

void renderer_figures(const SongRenderer& renderer, ConversionResult& result) {
  const FmFigures& figures = renderer.events.player.figures;
  result.most_voices = figures.most_voices_in_use;
  result.notes_played = figures.notes_played;
  result.notes_cut = figures.notes_cut;
  // Samples can be clipped at two stages, in the chip and in the resampler, and the figure is
  // their sum. result.frames is left for the caller to set.
  result.clipped_samples = renderer.chip.clipped_samples + renderer.resampler.clamped;
  result.sample_rate = renderer.resampler.output_rate;
  result.elapsed_ticks = renderer.events.player.elapsed_ticks;
  result.truncated = renderer.events.player.truncated;
}

}  // namespace brelvane
