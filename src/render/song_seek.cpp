#include "render/song_seek.hpp"

#include <algorithm>

namespace brelvane {

namespace {

void take_mark(const SongRenderer& renderer, RenderMark& mark) {
  mark.position = renderer.position;
  mark.events = renderer.events;
  mark.chip = renderer.chip;
  mark_resampler(renderer.resampler, mark.resampler);
  mark.next = renderer.next;
  mark.have_next = renderer.have_next;
  mark.stopping = renderer.stopping;
  mark.finished = renderer.finished;
  mark.chip_frames = renderer.chip_frames;
  mark.chip_stop = renderer.chip_stop;
  mark.song_chip_frames = renderer.song_chip_frames;
  mark.frames_made = renderer.frames_made;
}

// The mark taken by the scout (whose chip was never masked) put back into `renderer`, and its
// mask applied.
void go_to_mark(SongRenderer& renderer, const RenderMark& mark) {
  renderer.position = mark.position;
  renderer.events = mark.events;
  renderer.chip = mark.chip;
  resume_resampler(renderer.resampler, mark.resampler);
  renderer.next = mark.next;
  renderer.have_next = mark.have_next;
  renderer.stopping = mark.stopping;
  renderer.finished = mark.finished;
  renderer.chip_frames = mark.chip_frames;
  renderer.chip_stop = mark.chip_stop;
  renderer.song_chip_frames = mark.song_chip_frames;
  renderer.frames_made = mark.frames_made;
  renderer.ready.clear();
  renderer.ready_at = 0;
  renderer.mask.written = renderer.chip.registers;
  apply_mask(renderer.mask, renderer.chip, renderer.events.player.voices);
}

// Plays `renderer` on by `count` frames (fewer at the end of the song), throwing them away, and
// with `marks` notes a mark whenever no frame is waiting and `spacing` frames have passed since
// the last.
void play_on(SongRenderer& renderer, std::uint64_t count, std::vector<RenderMark>* marks,
             std::uint64_t spacing) {
  const std::uint64_t target = renderer.position + count;
  while (renderer.position < target) {
    const bool empty = renderer.ready_at == renderer.ready.size();
    if (empty && marks != nullptr && renderer.position >= marks->back().position + spacing) {
      take_mark(renderer, marks->emplace_back());
    }
    if (!make_more_frames(renderer)) return;
    const std::uint64_t ready = (renderer.ready.size() - renderer.ready_at) / 2;
    const std::uint64_t taken = std::min(ready, target - renderer.position);
    renderer.ready_at += static_cast<std::size_t>(2 * taken);
    renderer.position += taken;
  }
}

// The scout, made from the renderer's score and bank at its start.
void start_scout(SongRenderer& renderer) {
  renderer.scout = make_renderer();
  SongRenderer& scout = *renderer.scout;
  start_song_events(scout.events, renderer.score, renderer.bank, renderer.mode, renderer.tick_rate);
  scout.end = renderer.end;
  scout.passes_set = renderer.passes_set;
  scout.passes = renderer.passes;
  scout.chip_limit = renderer.chip_limit;
  scout.resampler = renderer.resampler;
  resampler_restart(scout.resampler);
  scout.resampler.input_frames = scout.resampler.output_frames = scout.resampler.clamped = 0;
  opl3_reset(scout.chip);
  // A mark a second of the song.
  renderer.mark_spacing = renderer.resampler.output_rate;
  renderer.marks.clear();
  take_mark(scout, renderer.marks.emplace_back());
}

// Where the scout has come to (once started).
std::uint64_t scanned(const SongRenderer& renderer) {
  return renderer.all_marked ? UINT64_MAX : renderer.scout->position;
}

}  // namespace

std::uint64_t song_frames(SongRenderer& renderer) {
  if (renderer.length_known) return renderer.length;
  if (renderer.passes_set) {
    renderer.length = renderer.passes.total();
    renderer.length_known = true;
    return renderer.length;
  }
  SongEvents events;
  start_song_events(events, renderer.score, renderer.bank, renderer.mode, renderer.tick_rate);
  TimedWrites group;
  while (next_writes(events, group)) {
  }
  const std::uint64_t end = events.end_time + (renderer.end == SongEnd::tail ? release_tail : 0);
  renderer.length = resampled_frame_count(chip_sample_of(end), renderer.resampler.output_rate);
  renderer.length_known = true;
  return renderer.length;
}

bool scan_song(SongRenderer& renderer, std::uint64_t frames) {
  if (renderer.all_marked) return true;
  if (renderer.scout == nullptr) start_scout(renderer);
  SongRenderer& scout = *renderer.scout;
  // A song that repeats is marked through its first pass.
  const std::uint64_t length = song_frames(renderer);
  play_on(scout, std::min(frames, length - std::min(length, scout.position)), &renderer.marks,
          renderer.mark_spacing);
  if (scout.finished || scout.position >= length) {
    renderer.all_marked = true;
    renderer.scout.reset();
  }
  return renderer.all_marked;
}

std::uint64_t seek_song(SongRenderer& renderer, std::uint64_t frame) {
  if (renderer.end != SongEnd::repeat || renderer.passes_set) {
    frame = std::min(frame, song_frames(renderer));
  }
  if (renderer.marks.empty()) start_scout(renderer);
  if (frame > scanned(renderer)) {
    play_on(*renderer.scout, frame - renderer.scout->position, &renderer.marks,
            renderer.mark_spacing);
  }
  const auto after =
      std::upper_bound(renderer.marks.begin(), renderer.marks.end(), frame,
                       [](std::uint64_t at, const RenderMark& mark) { return at < mark.position; });
  const RenderMark& mark = *(after - 1);
  // From where the renderer is, when no mark lies between it and the frame.
  if (renderer.position > frame || renderer.position < mark.position) go_to_mark(renderer, mark);
  play_on(renderer, frame - renderer.position, nullptr, 0);
  return renderer.position;
}

void mute_channels(SongRenderer& renderer, std::uint16_t muted) {
  renderer.mask.muted = muted;
  apply_mask(renderer.mask, renderer.chip, renderer.events.player.voices);
}

}  // namespace brelvane
