/*
 * Plays a score on the emulated chip and gives the sound as interleaved stereo frames at the
 * output rate. A start readies the score, events, resampler and chip; passes, when wanted, are set
 * after it and before the first frame, since their lengths come from the events and the
 * resampler's rate. Reading then draws on a buffer of ready samples, refilled one chip block at a
 * time through the resampler, while the chip runs up to each group's moment before taking its
 * writes. A restart goes back to the first frame and keeps the figures gathered so far.
 */
#include "render/song_renderer.hpp"

#include <algorithm>

#include "convert/error_details.hpp"
#include "convert/midi_to_mus.hpp"
#include "convert/options.hpp"
#include "mus/mus_writer.hpp"
#include "render/bank.hpp"
#include "render/builtin_bank.hpp"

namespace brelvane {

namespace {

// The chip runs in blocks of at most this many frames between two moments of the song.
constexpr std::size_t chip_block_frames = 4096;

// What the render is waiting for next: the next writes, or the end of the song.
void look_ahead(SongRenderer& renderer) {
  // After a repeat the loop goes round once more to fetch the new pass's first group, so on return
  // there is either a group waiting or a stop set.
  while (!renderer.have_next && !renderer.stopping) {
    if (next_writes(renderer.events, renderer.next)) {
      renderer.have_next = true;
      return;
    }
    // (A pass that takes no time would repeat for ever without a frame being made.)
    if (renderer.end == SongEnd::repeat && renderer.events.end_time > renderer.events.pass_start) {
      repeat_song(renderer.events);
      continue;
    }
    renderer.stopping = true;
    // For a song ending at VGM time 44,100 this is 49,716 chip frames; with the two-second tail
    // the chip stops at 149,148.
    renderer.song_chip_frames = chip_sample_of(renderer.events.end_time);
    renderer.chip_stop = chip_sample_of(renderer.events.end_time +
                                        (renderer.end == SongEnd::tail ? release_tail : 0));
    // The passes' fade goes on past a score that stopped.
    if (renderer.passes_set) renderer.chip_stop = renderer.chip_limit;
  }
}

}  // namespace

// True does not promise samples: a block may leave `ready` empty, so a caller checks the buffer
// and asks again. False comes once the buffer is used up and nothing more will be made.
bool make_more_frames(SongRenderer& renderer) {
  if (renderer.ready_at < renderer.ready.size()) return true;
  renderer.ready.clear();
  renderer.ready_at = 0;
  if (renderer.finished) return false;
  // A block of the chip's, resampled, or at the song's end the resampler's last.
  if (next_chip_block(renderer, renderer.chip_block)) {
    resampler_feed(renderer.resampler, renderer.chip_block, renderer.ready);
  } else {
    // The resampler is finished once: `finished` makes the next call return before it gets here.
    resampler_finish(renderer.resampler, renderer.ready);
    renderer.finished = true;
  }
  // `ready` was emptied above, so the whole batch is new and counts from 0. Reaching the passes'
  // total ends the render even if the chip could still run.
  if (renderer.passes_set && keep_pass_frames(renderer, renderer.ready, 0)) {
    renderer.finished = true;
  }
  return true;
}

std::unique_ptr<SongRenderer> make_renderer() {
  return std::make_unique<SongRenderer>();
}

ConversionStatus start_renderer(SongRenderer& renderer, std::span<const std::uint8_t> song,
                                std::span<const std::uint8_t> bank,
                                const ConversionOptions& options, SongEnd end,
                                ConversionResult& result) {
  // Options out of range come first (start_with_bank says so), then the bank's failure.
  if (find_option_problem(options, false).any()) {
    // The bank is still unread here, which does no harm: the same option check fails there before
    // the bank is used.
    return start_with_bank(renderer, song, options, end, result);
  }
  const BankReading reading = read_bank(bank_or_builtin(bank), renderer.bank);
  if (reading.ok()) return start_with_bank(renderer, song, options, end, result);
  result = ConversionResult{};
  result.input_size = song.size();
  result.status = reading.status;
  set_detail(result, reading.detail);
  result.error_offset = reading.error_offset;
  return result.status;
}

// Expects `renderer.bank` to be filled already.
ConversionStatus start_with_bank(SongRenderer& renderer, std::span<const std::uint8_t> song,
                                 const ConversionOptions& options, SongEnd end,
                                 ConversionResult& result) {
  result = ConversionResult{};
  result.input_size = song.size();
  // Written over what `result` already holds, so that a failure after a MIDI conversion keeps the
  // figures of that conversion.
  auto fail = [&](ConversionStatus status, ErrorDetail detail, std::size_t offset) {
    result.status = status;
    set_detail(result, detail);
    result.error_offset = offset;
    return status;
  };
  // A render writes no MIDI tempo: any tick rate in range plays, whatever the division.
  if (find_option_problem(options, false).any()) {
    return fail(ConversionStatus::InvalidOptions, ErrorDetail::none, 0);
  }
  if (detect_input(song) == InputKind::Midi) {
    std::size_t event_bytes = 0;
    ConversionResult score = convert_midi_score(song, options, true, event_bytes);
    if (!score.ok()) return result = std::move(score), result.status;
    renderer.score = std::move(score.bytes);
    renderer.score_bytes = event_bytes;
    renderer.beyond_engines = event_bytes > max_mus_score_length;
    result = std::move(score);
    result.bytes = {};
  } else {
    // The renderer holds its own copy of the score, because restart_renderer starts the song again
    // from it.
    renderer.score.assign(song.begin(), song.end());
  }
  renderer.mode = opl_mode_of(options);
  renderer.tick_rate = options.tick_rate;
  const ConversionStatus started = start_song_events(renderer.events, renderer.score, renderer.bank,
                                                     renderer.mode, options.tick_rate);
  if (started != ConversionStatus::Ok) {
    return fail(started, ErrorDetail::none, renderer.events.player.error_offset);
  }
  if (make_resampler(renderer.resampler, options.sample_rate) != ResamplerStatus::ok) {
    return fail(ConversionStatus::InvalidOptions, ErrorDetail::none, 0);
  }
  opl3_reset(renderer.chip);
  renderer.end = end;
  result.status = ConversionStatus::Ok;
  renderer.song = result;
  return result.status;
}

// Plays a copy of the events to the end without the chip, so the renderer's own place in the song
// does not move. Called before any frame is made, it gives the length of one pass.
std::uint64_t score_time_ahead(const SongRenderer& renderer) {
  SongEvents events = renderer.events;
  TimedWrites group;
  while (next_writes(events, group)) {
  }
  return events.end_time;
}

void set_passes(SongRenderer& renderer, const PassChoice& choice) {
  renderer.passes = pass_frames(choice, score_time_ahead(renderer), renderer.resampler.output_rate);
  // Counted back from the output frames wanted to the chip frames that the resampler needs for
  // them, so the chip does not run on past the fade.
  renderer.chip_limit = resampler_input_needed(renderer.resampler, renderer.passes.total());
  renderer.passes_set = true;
}

// Cuts and fades the samples from index `from` on, leaving those before it alone. With a total of
// 1,000 frames, 900 made and 300 new ones, 100 are kept and the result is true.
bool keep_pass_frames(SongRenderer& renderer, std::vector<std::int16_t>& frames, std::size_t from) {
  const std::uint64_t total = renderer.passes.total();
  const std::uint64_t made = renderer.frames_made;
  // The inner minimum keeps the unsigned subtraction from wrapping below zero.
  const std::uint64_t room = total - std::min(made, total);
  if ((frames.size() - from) / 2 > room) frames.resize(from + 2 * static_cast<std::size_t>(room));
  // The fade needs the file position of the first new frame, so it comes before `frames_made` is
  // moved on.
  apply_fade(std::span(frames).subspan(from), made, renderer.passes);
  renderer.frames_made += (frames.size() - from) / 2;
  return renderer.frames_made == total;
}

// Makes the frames up to the next group's moment, then applies the group and looks further. A
// group at VGM time 22,050 is due at chip frame 24,858: six blocks of 4,096 and one of 282 come
// first, then its writes.
bool next_chip_block(SongRenderer& renderer, std::vector<std::int16_t>& block) {
  for (;;) {
    look_ahead(renderer);
    std::uint64_t target =
        renderer.have_next ? chip_sample_of(renderer.next.time) : renderer.chip_stop;
    if (renderer.passes_set) target = std::min(target, renderer.chip_limit);
    if (renderer.chip_frames < target) {
      const auto count = static_cast<std::size_t>(
          std::min<std::uint64_t>(target - renderer.chip_frames, chip_block_frames));
      block.resize(2 * count);
      opl3_generate(renderer.chip, block.data(), count);
      renderer.chip_frames += count;
      return true;
    }
    // With passes set, a group due at or past the limit is dropped unapplied, as no frame follows
    // to sound it.
    if (!renderer.have_next ||
        (renderer.passes_set && renderer.chip_frames >= renderer.chip_limit)) {
      break;
    }
    for (const OplWrite& write : renderer.next.writes) {
      // One group is fetched at a time, so the player whose voices are handed over has gone no
      // further than this group.
      masked_write(renderer.mask, renderer.chip, renderer.events.player.voices, write);
    }
    // Groups due before the same chip sample are applied one after another, with no frame between
    // them.
    renderer.have_next = false;
  }
  block.clear();
  return false;
}

// Gives fewer frames than asked for only when the song has run out, so a short count marks the
// end.
std::size_t read_frames(SongRenderer& renderer, std::span<std::int16_t> frames) {
  const std::size_t wanted = frames.size() / 2;
  std::size_t given = 0;
  while (given < wanted) {
    const std::size_t ready = (renderer.ready.size() - renderer.ready_at) / 2;
    if (ready == 0) {
      if (!make_more_frames(renderer)) break;
      continue;
    }
    const std::size_t count = std::min(ready, wanted - given);
    std::copy_n(renderer.ready.begin() + static_cast<std::ptrdiff_t>(renderer.ready_at), 2 * count,
                frames.begin() + static_cast<std::ptrdiff_t>(2 * given));
    renderer.ready_at += 2 * count;
    given += count;
  }
  // `frames_read` runs on across restarts, while `position` goes back to 0 with each.
  renderer.frames_read += given;
  renderer.position += given;
  return given;
}

// The voice, note and clipping figures are added up first, since starting the events and resetting
// the chip replace them. The passes and their chip limit stay set, so the song plays again to the
// same length and fade.
void restart_renderer(SongRenderer& renderer) {
  const FmFigures& figures = renderer.events.player.figures;
  renderer.earlier.most_voices_in_use =
      std::max(renderer.earlier.most_voices_in_use, figures.most_voices_in_use);
  renderer.earlier.notes_played += figures.notes_played;
  renderer.earlier.notes_cut += figures.notes_cut;
  renderer.earlier_clipped += renderer.chip.clipped_samples;
  // The score was started once, so it starts again.
  start_song_events(renderer.events, renderer.score, renderer.bank, renderer.mode,
                    renderer.tick_rate);
  opl3_reset(renderer.chip);
  resampler_restart(renderer.resampler);
  renderer.have_next = false;
  renderer.stopping = false;
  renderer.finished = false;
  renderer.chip_frames = 0;
  renderer.chip_stop = 0;
  renderer.song_chip_frames = 0;
  renderer.ready.clear();
  renderer.ready_at = 0;
  renderer.frames_made = 0;
  renderer.position = 0;
  // Copied after the chip's reset, so the mask does not start from registers of the playing just
  // left.
  renderer.mask.written = renderer.chip.registers;
}

void renderer_figures(const SongRenderer& renderer, ConversionResult& result) {
  const FmFigures& figures = renderer.events.player.figures;
  const FmFigures& earlier = renderer.earlier;
  // A peak takes the larger value while counts add up: 10 voices and 200 notes before a restart,
  // then 8 and 50, give 10 and 250.
  result.most_voices = std::max(earlier.most_voices_in_use, figures.most_voices_in_use);
  result.notes_played = earlier.notes_played + figures.notes_played;
  result.notes_cut = earlier.notes_cut + figures.notes_cut;
  result.clipped_samples =
      renderer.earlier_clipped + renderer.chip.clipped_samples + renderer.resampler.clamped;
  result.sample_rate = renderer.resampler.output_rate;
  // (The score's end releases every note through a restart of the voicing, which sets its
  // length and its truncation back: the events keep them.)
  const SongEvents& events = renderer.events;
  result.elapsed_ticks = std::max(events.elapsed_ticks, events.player.elapsed_ticks);
  result.truncated = events.truncated || events.player.truncated;
}

}  // namespace brelvane
