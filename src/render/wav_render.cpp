#include "render/wav_render.hpp"

#include <algorithm>

#include "audio/resampler.hpp"
#include "convert/error_details.hpp"

namespace brelvane {

namespace {

// The frames the file will hold, known before the render: the song's events played once more,
// without the chip (a small part of a render's time), up to the score's end, and the tail.
std::uint64_t frames_ahead(const SongRenderer& renderer) {
  SongEvents events = renderer.events;
  TimedWrites group;
  while (next_writes(events, group)) {
  }
  const std::uint64_t tail = renderer.end == SongEnd::tail ? release_tail : 0;
  return resampled_frame_count(chip_sample_of(events.end_time + tail),
                               renderer.resampler.output_rate);
}

}  // namespace

ConversionStatus start_wav_render(WavRender& render, std::span<const std::uint8_t> song,
                                  std::span<const std::uint8_t> bank,
                                  const ConversionOptions& options, ConversionResult& started) {
  render.renderer = make_renderer();
  render.format = {options.sample_rate, options.loop};
  const ConversionStatus status = start_renderer(
      *render.renderer, song, bank, options, options.loop ? SongEnd::stop : SongEnd::tail, started);
  if (status != ConversionStatus::Ok) return status;
  // The whole file's room at once, which spares copying it as it grows.
  const std::uint64_t frames = frames_ahead(*render.renderer);
  if (frames <= wav_max_frames(render.format)) {
    render.sink.bytes.reserve(wav_header_bytes(render.format) + memory_size(4 * frames));
  }
  // The header for 0 frames, written again over it at the end with the count (the same size).
  if (write_wav_header(render.sink, render.format, 0) != WavStatus::ok) render.too_long = true;
  return status;
}

bool wav_chip_block(WavRender& render, std::vector<std::int16_t>& block) {
  SongRenderer& renderer = *render.renderer;
  if (resampled_frame_count(renderer.chip_frames, render.format.sample_rate) >
      wav_max_frames(render.format)) {
    block.clear();
    return false;
  }
  return next_chip_block(renderer, block);
}

void wav_take_block(WavRender& render, std::span<const std::int16_t> block) {
  Resampler& resampler = render.renderer->resampler;
  render.frames.clear();
  if (block.empty()) {
    resampler_finish(resampler, render.frames);
  } else {
    resampler_feed(resampler, block, render.frames);
  }
  if (render.too_long) return;
  write_wav_samples(render.sink, render.frames);
  render.written += render.frames.size() / 2;
  render.too_long = render.written > wav_max_frames(render.format);
}

void run_both_halves(WavRender& render) {
  std::vector<std::int16_t> block;
  while (wav_chip_block(render, block)) wav_take_block(render, block);
  wav_take_block(render, {});
}

ConversionResult finish_wav_render(WavRender& render) {
  const SongRenderer& renderer = *render.renderer;
  ConversionResult result;
  if (render.too_long) {
    result.status = ConversionStatus::ScoreTooLong;
    set_detail(result, ErrorDetail::render_too_long);
    return result;
  }
  ByteSink header;
  write_wav_header(header, render.format, render.written);
  std::copy(header.bytes.begin(), header.bytes.end(), render.sink.bytes.begin());
  result = renderer.song;
  renderer_figures(renderer, result);
  const std::uint64_t frames = render.written;
  result.frames = frames;
  result.tail_frames = frames - std::min(frames, resampled_frame_count(renderer.song_chip_frames,
                                                                       render.format.sample_rate));
  result.bytes = std::move(render.sink.bytes);
  result.output_size = result.bytes.size();
  return result;
}

}  // namespace brelvane
