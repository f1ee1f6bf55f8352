#include "render/render_stream.hpp"

#include <algorithm>
#include <utility>

#include "audio/resampler.hpp"
#include "convert/error_details.hpp"
#include "midi/byte_sink.hpp"

namespace brelvane {

namespace {

// The resampled frames go out in pieces of at least this many (a file of about 32 KB each).
constexpr std::size_t piece_frames = 8192;
// A VGM file goes out in pieces of at least this many bytes of commands.
constexpr std::size_t vgm_piece_bytes = 65536;

// A looping VGM over a song that takes no time is not marked as a loop (a player would repeat
// it for ever without a sample passing); its tag's notes say so.
constexpr const char* vgm_empty_loop_note = "Not looped: the song takes no time.";

// The VGM time of the score's end, known before the render: the song's events played once
// more, without the chip (a small part of a render's time), to the end.
std::uint64_t end_time_ahead(const SongRenderer& renderer) {
  SongEvents events = renderer.events;
  TimedWrites group;
  while (next_writes(events, group)) {
  }
  return events.end_time;
}

// Gives the song's next moments to the VGM writer, until `enough` bytes of commands wait or the
// song is over; then its tail.  True while there is more to give.
bool vgm_play(SongEvents& events, VgmWriter& writer, std::uint64_t& time, bool& set_up,
              std::uint64_t tail, std::size_t enough) {
  TimedWrites group;
  while (writer.commands.size() < enough) {
    if (!next_writes(events, group)) {
      vgm_wait(writer, tail);
      return false;
    }
    vgm_wait(writer, group.time - time);
    time = group.time;
    for (const OplWrite& write : group.writes) vgm_write(writer, write.address, write.value);
    if (!set_up) vgm_begin_song(writer);  // the first group is the chip's setup
    set_up = true;
  }
  return true;
}

// The VGM file's frame, from the song's writes made once: their commands are kept as long as
// they fit `stream.vgm_keep`, else made again as the file is taken.
VgmStatus plan_vgm(RenderStream& stream) {
  SongEvents events = stream.renderer->events;
  VgmWriter counted;
  std::uint64_t time = 0;
  bool set_up = false;
  std::vector<std::uint8_t>& kept = stream.vgm_kept;
  stream.vgm_all_kept = true;
  bool more = true;
  while (more) {
    more = vgm_play(events, counted, time, set_up, stream.tail, vgm_piece_bytes);
    if (stream.vgm_all_kept && kept.size() + counted.commands.size() > stream.vgm_keep) {
      stream.vgm_all_kept = false;
      std::vector<std::uint8_t>().swap(kept);
    }
    if (stream.vgm_all_kept) {
      vgm_take_commands(counted, kept);
    } else {
      vgm_drop_commands(counted);
    }
  }
  // Every command kept: the song was played, and its figures are those of this making.
  if (stream.vgm_all_kept) stream.renderer->events = events;
  stream.opened.frames = counted.total_samples;
  VgmStatus status = vgm_frame(counted, stream.tags, stream.vgm_loop, stream.vgm_frame);
  if (status == VgmStatus::empty_loop) {
    stream.vgm_loop = false;
    stream.tags.notes = vgm_empty_loop_note;
    status = vgm_frame(counted, stream.tags, false, stream.vgm_frame);
  }
  const std::uint64_t size =
      vgm_header_size + counted.taken + counted.commands.size() + stream.vgm_frame.end.size();
  stream.opened.output_size = size;
  return status;
}

ConversionStatus too_long(RenderStream& stream) {
  stream.opened.status = ConversionStatus::ScoreTooLong;
  set_detail(stream.opened, ErrorDetail::render_too_long);
  return stream.opened.status;
}

// The WAV file's next frames: the chip's, resampled, at least `piece_frames` of them, or at the
// song's end the resampler's last.
void next_wav_frames(RenderStream& stream) {
  SongRenderer& renderer = *stream.renderer;
  stream.resampled.clear();
  while (stream.resampled.size() < 2 * piece_frames) {
    const bool more = stream.chip_ahead ? stream.ahead.take(stream.chip_frames)
                                        : next_chip_block(renderer, stream.chip_frames);
    if (!more) {
      stream.ahead.finish();
      resampler_finish(renderer.resampler, stream.resampled);
      renderer.finished = true;
      return;
    }
    resampler_feed(renderer.resampler, stream.chip_frames, stream.resampled);
  }
}

bool wav_more(RenderStream& stream, ByteSink& sink) {
  if (stream.renderer->finished) return false;
  next_wav_frames(stream);
  write_wav_samples(sink, stream.resampled);
  stream.written += stream.resampled.size() / 2;
  return true;
}

bool vgm_more(RenderStream& stream, ByteSink& sink) {
  if (stream.renderer->finished) return false;
  if (stream.vgm_all_kept) {
    // The commands made first, then the end.
    sink.bytes.insert(sink.bytes.end(), stream.vgm_kept.begin(), stream.vgm_kept.end());
    std::vector<std::uint8_t>().swap(stream.vgm_kept);
    sink.bytes.insert(sink.bytes.end(), stream.vgm_frame.end.begin(), stream.vgm_frame.end.end());
    stream.renderer->finished = true;
    return true;
  }
  const bool more = vgm_play(stream.renderer->events, stream.vgm, stream.vgm_time,
                             stream.vgm_set_up, stream.tail, vgm_piece_bytes);
  vgm_take_commands(stream.vgm, sink.bytes);
  if (!more) {
    sink.bytes.insert(sink.bytes.end(), stream.vgm_frame.end.begin(), stream.vgm_frame.end.end());
    stream.renderer->finished = true;
  }
  return true;
}

}  // namespace

ConversionStatus open_render(RenderStream& stream, std::span<const std::uint8_t> song,
                             std::span<const std::uint8_t> bank, const ConversionOptions& options,
                             AudioFormat format, const std::string& title,
                             const ThreadLender* threads, ConversionResult& opened) {
  stream.format = format;
  stream.renderer = make_renderer();
  SongRenderer& renderer = *stream.renderer;
  const SongEnd end = options.loop ? SongEnd::stop : SongEnd::tail;
  ConversionStatus status = start_renderer(renderer, song, bank, options, end, stream.opened);
  if (status == ConversionStatus::Ok) {
    stream.tail = options.loop ? 0 : release_tail;
    if (format == AudioFormat::vgm) {
      stream.tags.track_name = title;
      stream.vgm_loop = options.loop;
      stream.opened.sample_rate = vgm_sample_rate;
      stream.opened.tail_frames = stream.tail;
      if (plan_vgm(stream) != VgmStatus::ok) status = too_long(stream);
    } else {
      const std::uint32_t rate = renderer.resampler.output_rate;
      const std::uint64_t end_time = end_time_ahead(renderer);
      stream.frames = resampled_frame_count(chip_sample_of(end_time + stream.tail), rate);
      stream.wav = {rate, options.loop && stream.frames > 0};
      stream.opened.sample_rate = rate;
      stream.opened.frames = stream.frames;
      stream.opened.tail_frames =
          stream.frames - resampled_frame_count(chip_sample_of(end_time), rate);
      stream.opened.output_size = wav_header_bytes(stream.wav) + 4 * stream.frames;
      if (stream.frames > wav_max_frames(stream.wav)) status = too_long(stream);
    }
  }
  if (status == ConversionStatus::Ok && format == AudioFormat::wav && threads != nullptr) {
    stream.chip_ahead = stream.ahead.start(renderer, *threads);
  }
  opened = stream.opened;
  return status;
}

bool render_more(RenderStream& stream, std::vector<std::uint8_t>& bytes) {
  if (stream.ended) return false;
  ByteSink sink;
  sink.bytes.swap(bytes);
  const std::size_t before = sink.bytes.size();
  bool more = true;
  if (!stream.header_given) {
    stream.header_given = true;
    if (stream.format == AudioFormat::vgm) {
      sink_write(sink, stream.vgm_frame.header.data(), stream.vgm_frame.header.size());
    } else {
      write_wav_header(sink, stream.wav, stream.frames);
    }
  } else {
    more = stream.format == AudioFormat::vgm ? vgm_more(stream, sink) : wav_more(stream, sink);
  }
  stream.given += sink.bytes.size() - before;
  stream.ended = !more;
  bytes.swap(sink.bytes);
  return more;
}

std::uint64_t render_given(const RenderStream& stream) {
  return stream.given;
}

ConversionResult render_figures(const RenderStream& stream) {
  const SongRenderer& renderer = *stream.renderer;
  ConversionResult result = renderer.song;
  renderer_figures(renderer, result);
  result.output_size = stream.given;
  if (stream.format == AudioFormat::vgm) {
    result.sample_rate = vgm_sample_rate;
    result.frames = stream.opened.frames;
    result.tail_frames = stream.tail;
    result.clipped_samples = 0;
    return result;
  }
  result.frames = stream.written;
  result.tail_frames =
      stream.written - std::min(stream.written, resampled_frame_count(renderer.song_chip_frames,
                                                                      stream.wav.sample_rate));
  return result;
}

bool beyond_engines(const RenderStream& stream, std::uint64_t& score_bytes) {
  score_bytes = stream.renderer->score_bytes;
  return stream.renderer->beyond_engines;
}

}  // namespace brelvane
