#include "render/render_stream.hpp"

#include <algorithm>
#include <utility>

#include "audio/audio_tags.hpp"
#include "audio/opus_encoder.hpp"
#include "audio/resampler.hpp"
#include "convert/error_details.hpp"
#include "midi/byte_sink.hpp"
#include "render/gm_stream.hpp"

namespace brelvane {

bool encoded_by(RenderStream& stream, ErrorDetail detail) {
  if (detail != ErrorDetail::none && stream.failure == ErrorDetail::none) stream.failure = detail;
  return stream.failure == ErrorDetail::none;
}

namespace {

bool encoded(RenderStream& stream, ErrorDetail detail) {
  return encoded_by(stream, detail);
}

// The resampled frames go out in pieces of at least this many (a file of about 32 KB each).
constexpr std::size_t piece_frames = 8192;
// A VGM file goes out in pieces of at least this many bytes of commands.
constexpr std::size_t vgm_piece_bytes = 65536;
// The most frames a FLAC file counts (its STREAMINFO holds 36 bits).
constexpr std::uint64_t flac_max_frames = (std::uint64_t{1} << 36) - 1;

// A looping VGM over a song that takes no time is not marked as a loop (a player would repeat
// it for ever without a sample passing); its tag's notes say so.
constexpr const char* vgm_empty_loop_note = "Not looped: the song takes no time.";

bool is_vgm(AudioFormat format) {
  return format == AudioFormat::vgm || format == AudioFormat::vgz;
}

bool needs_codecs(AudioFormat format) {
  return format == AudioFormat::flac || format == AudioFormat::opus || format == AudioFormat::vgz;
}

// Gives the song's next moments to the VGM writer, until `enough` bytes of commands wait or the
// song is over (each pass, as the engines loop it); then its tail.  True while there is more.
bool vgm_play(SongEvents& events, VgmWriter& writer, VgmPlay& play, std::size_t enough) {
  TimedWrites group;
  while (writer.commands.size() < enough) {
    if (!next_writes(events, group)) {
      // (A pass that takes no time is the only one: the loop would go on for ever.)
      if (play.pass < play.passes && events.end_time > events.pass_start) {
        repeat_song(events);
        ++play.pass;
        continue;
      }
      vgm_wait(writer, play.tail);
      return false;
    }
    vgm_wait(writer, group.time - play.time);
    play.time = group.time;
    for (const OplWrite& write : group.writes) vgm_write(writer, write.address, write.value);
    if (!play.set_up) vgm_begin_song(writer);  // the first group is the chip's setup
    play.set_up = true;
  }
  return true;
}

// The VGM file's frame, from the song's writes made once: their commands are kept as long as
// they fit `stream.vgm_keep`, else made again as the file is taken.
VgmStatus plan_vgm(RenderStream& stream) {
  SongEvents events = stream.renderer->events;
  VgmWriter counted;
  VgmPlay play = stream.vgm_play;
  std::vector<std::uint8_t>& kept = stream.vgm_kept;
  stream.vgm_all_kept = true;
  bool more = true;
  while (more) {
    more = vgm_play(events, counted, play, vgm_piece_bytes);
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
  stream.vgm_size =
      vgm_header_size + counted.taken + counted.commands.size() + stream.vgm_frame.end.size();
  stream.opened.output_size = stream.vgm_size;
  return status;
}

ConversionStatus too_long(RenderStream& stream) {
  stream.opened.status = ConversionStatus::ScoreTooLong;
  set_detail(stream.opened, ErrorDetail::render_too_long);
  return stream.opened.status;
}

// A VGM or VGZ file: its frame and its length, the passes written out (looped over, without a
// fade: a VGM player fades as it loops).
ConversionStatus open_vgm(RenderStream& stream, const ConversionOptions& options) {
  ConversionResult& opened = stream.opened;
  const bool passes = stream.passes.asked();
  stream.tags = vgm_tags(stream.output.tags);
  stream.vgm_loop = options.loop || passes;
  stream.vgm_play.passes = passes ? stream.passes.passes : 1;
  stream.vgm_play.tail = stream.vgm_loop ? 0 : release_tail;
  opened.sample_rate = vgm_sample_rate;
  opened.tail_frames = stream.vgm_play.tail;
  if (passes) {
    opened.passes = stream.passes.passes;
    opened.pass_frames = score_time_ahead(*stream.renderer);
  }
  const ConversionStatus status =
      plan_vgm(stream) == VgmStatus::ok ? ConversionStatus::Ok : too_long(stream);
  if (stream.gzip != nullptr) opened.output_size = 0;  // known once gzipped
  return status;
}

ConversionStatus open_file_of_frames(RenderStream& stream, const ConversionOptions& options,
                                     bool exact);

// A file of frames (WAV, FLAC, Opus): its length, known before the render: the score played
// once without the chip, with its tail, or the passes and their fade.
ConversionStatus open_frames(RenderStream& stream, const ConversionOptions& options) {
  SongRenderer& renderer = *stream.renderer;
  ConversionResult& opened = stream.opened;
  const std::uint32_t rate = renderer.resampler.output_rate;
  if (stream.passes.asked()) {
    set_passes(renderer, stream.passes);
    stream.frames = renderer.passes.total();
    opened.passes = stream.passes.passes;
    opened.pass_frames = renderer.passes.pass;
    opened.fade_frames = renderer.passes.fade;
    // The WAV file's loop marks the first pass.
    stream.wav = {rate, renderer.passes.pass > 0, renderer.passes.pass};
  } else {
    const std::uint64_t end_time = score_time_ahead(renderer);
    const std::uint64_t tail = options.loop ? 0 : release_tail;
    stream.frames = resampled_frame_count(chip_sample_of(end_time + tail), rate);
    opened.tail_frames = stream.frames - resampled_frame_count(chip_sample_of(end_time), rate);
    stream.wav = {rate, options.loop && stream.frames > 0};
  }
  opened.sample_rate = rate;
  opened.frames = stream.frames;
  return open_file_of_frames(stream, options, true);
}

// The file of `stream.frames` frames (WAV, FLAC, Opus) at `stream.wav`'s rate; `exact`: the
// frames are the file's (else the most it will have).
ConversionStatus open_file_of_frames(RenderStream& stream, const ConversionOptions& options,
                                     bool exact) {
  ConversionResult& opened = stream.opened;
  const std::uint32_t rate = stream.wav.sample_rate;
  if (stream.output.format == AudioFormat::wav) {
    if (!stream.output.tags.empty()) stream.wav_info = wav_info_chunk(stream.output.tags);
    opened.output_size =
        exact ? wav_header_bytes(stream.wav) + stream.wav_info.size() + 4 * stream.frames : 0;
    if (stream.frames > wav_max_frames(stream.wav, stream.wav_info.size())) return too_long(stream);
    return ConversionStatus::Ok;
  }
  opened.output_size = 0;  // known once encoded
  if (stream.output.format == AudioFormat::flac && stream.frames > flac_max_frames) {
    return too_long(stream);
  }
  stream.encoder = make_codec_encoder({.format = stream.output.format,
                                       .sample_rate = rate,
                                       .bitrate = options.bitrate,
                                       .replaygain = options.replaygain,
                                       .seekable = stream.output.seekable,
                                       .frames = stream.frames,
                                       .threads = stream.output.threads});
  return ConversionStatus::Ok;
}

// The threads lent to the render let go: the resampler's first, which takes the chip's frames.
void stop_threads(RenderStream& stream) {
  stream.resampling.finish();
  stream.ahead.finish();
}

// The file's next frames: the chip's, resampled, at least `piece_frames` of them, or at the end
// the resampler's last; the passes' fade applied and what lies past their end dropped.
void next_frames(RenderStream& stream) {
  SongRenderer& renderer = *stream.renderer;
  stream.resampled.clear();
  if (stream.resampler_ahead) {
    if (!stream.resampling.take(stream.resampled)) renderer.finished = true;
    if (renderer.finished) stop_threads(stream);
    return;
  }
  while (!renderer.finished && stream.resampled.size() < 2 * piece_frames) {
    const std::size_t from = stream.resampled.size();
    const bool more = stream.chip_ahead ? stream.ahead.take(stream.chip_frames)
                                        : next_chip_block(renderer, stream.chip_frames);
    if (more) {
      resampler_feed(renderer.resampler, stream.chip_frames, stream.resampled);
    } else {
      resampler_finish(renderer.resampler, stream.resampled);
      renderer.finished = true;
    }
    if (renderer.passes_set && keep_pass_frames(renderer, stream.resampled, from)) {
      renderer.finished = true;
    }
  }
  if (renderer.finished) stop_threads(stream);
}

// The file's first bytes: a WAV file's header, a FLAC or Opus file's (as they stand before the
// song is done), a VGM file's header.
void give_header(RenderStream& stream, std::vector<std::uint8_t>& bytes) {
  switch (stream.output.format) {
    case AudioFormat::wav: {
      // (A General MIDI file of unknown length that cannot be written over: with its end.)
      if (stream.gm != nullptr && !stream.gm->length_known && !stream.output.seekable) return;
      ByteSink sink;
      sink.bytes.swap(bytes);
      write_wav_header(sink, stream.wav, stream.frames, stream.wav_info);
      bytes.swap(sink.bytes);
      return;
    }
    case AudioFormat::flac:
    case AudioFormat::opus:
      encoded(stream, stream.encoder->start(stream.output.tags, bytes));
      return;
    case AudioFormat::vgm:
    case AudioFormat::vgz: break;
  }
}

bool frames_more(RenderStream& stream, std::vector<std::uint8_t>& bytes) {
  if (stream.renderer->finished) {
    // A FLAC or Opus file's last bytes, then its head as it should be.
    if (stream.encoder == nullptr || stream.trailer_given) return false;
    stream.trailer_given = true;
    if (encoded(stream, stream.encoder->finish(bytes)) && stream.output.seekable) {
      encoded(stream, stream.encoder->head(nullptr, stream.patch));
    }
    return true;
  }
  next_frames(stream);
  stream.written += stream.resampled.size() / 2;
  if (stream.encoder != nullptr) {
    encoded(stream, stream.encoder->add(stream.resampled, bytes));
  } else {
    ByteSink sink;
    sink.bytes.swap(bytes);
    write_wav_samples(sink, stream.resampled);
    bytes.swap(sink.bytes);
  }
  return true;
}

// Bytes of the VGM file, gzipped for a VGZ file.
void give_vgm(RenderStream& stream, std::span<const std::uint8_t> vgm,
              std::vector<std::uint8_t>& bytes) {
  stream.vgm_given += vgm.size();
  if (stream.gzip != nullptr) {
    encoded(stream, stream.gzip->add(vgm, bytes));
  } else {
    bytes.insert(bytes.end(), vgm.begin(), vgm.end());
  }
}

bool vgm_more(RenderStream& stream, std::vector<std::uint8_t>& bytes) {
  if (stream.renderer->finished) {
    if (stream.gzip == nullptr || stream.trailer_given) return false;
    stream.trailer_given = true;
    encoded(stream, stream.gzip->finish(bytes));
    return true;
  }
  if (stream.vgm_all_kept) {
    // The commands made first, then the end.
    give_vgm(stream, stream.vgm_kept, bytes);
    std::vector<std::uint8_t>().swap(stream.vgm_kept);
    give_vgm(stream, stream.vgm_frame.end, bytes);
    stream.renderer->finished = true;
    return true;
  }
  const bool more = vgm_play(stream.renderer->events, stream.vgm, stream.vgm_play, vgm_piece_bytes);
  std::vector<std::uint8_t> commands;
  vgm_take_commands(stream.vgm, commands);
  give_vgm(stream, commands, bytes);
  if (!more) {
    give_vgm(stream, stream.vgm_frame.end, bytes);
    stream.renderer->finished = true;
  }
  return true;
}

// A FLAC or Opus file's loudness, once the whole file was made.
void add_loudness(const RenderStream& stream, ConversionResult& result) {
  if (stream.encoder != nullptr && stream.encoder->meter() != nullptr && stream.ended &&
      result.ok()) {
    const Loudness loudness = stream.encoder->loudness();
    result.measured = true;
    result.audible = loudness.audible;
    result.loudness = loudness.audible ? loudness.lufs : 0;
    result.peak = loudness.peak;
  }
}

}  // namespace

ConversionStatus open_render(RenderStream& stream, std::span<const std::uint8_t> song,
                             std::span<const std::uint8_t> bank, const ConversionOptions& options,
                             const RenderOutput& output, ConversionResult& opened) {
  stream.output = output;
  stream.renderer = make_renderer();
  SongRenderer& renderer = *stream.renderer;
  const AudioFormat format = output.format;
  stream.passes = pass_choice(options);
  // An Opus file is at 48,000 Hz whatever the rate asked for.
  ConversionOptions chosen = options;
  if (format == AudioFormat::opus) chosen.sample_rate = opus_sample_rate;
  const SongEnd end = stream.passes.asked() ? SongEnd::repeat
                      : options.loop        ? SongEnd::stop
                                            : SongEnd::tail;
  ConversionStatus status = ConversionStatus::Ok;
  if (needs_codecs(format) && !encoders_built()) {
    stream.opened.status = status = ConversionStatus::NoEncoder;
  } else if (output.soundfont != nullptr) {
    status = open_gm(stream, song, chosen);
    if (status == ConversionStatus::Ok) {
      status = open_file_of_frames(stream, options, stream.gm->length_known);
    }
    opened = stream.opened;
    return status;
  } else {
    status = start_renderer(renderer, song, bank, chosen, end, stream.opened);
  }
  if (status == ConversionStatus::Ok) {
    if (format == AudioFormat::vgz) stream.gzip = make_gzip_encoder();
    status = is_vgm(format) ? open_vgm(stream, options) : open_frames(stream, options);
  }
  if (status == ConversionStatus::Ok && !is_vgm(format) && output.threads != nullptr) {
    stream.chip_ahead = stream.ahead.start(renderer, *output.threads);
    // An encoder takes as long as the chip or longer: the resampler gets a thread of its own.
    if (stream.encoder != nullptr) {
      stream.resampler_ahead = stream.resampling.start(
          renderer, stream.chip_ahead ? &stream.ahead : nullptr, *output.threads);
    }
  }
  opened = stream.opened;
  return status;
}

bool render_more(RenderStream& stream, std::vector<std::uint8_t>& bytes) {
  if (stream.ended) return false;
  const std::size_t before = bytes.size();
  bool more = true;
  if (!stream.header_given) {
    stream.header_given = true;
    if (is_vgm(stream.output.format)) {
      give_vgm(stream, stream.vgm_frame.header, bytes);
    } else {
      give_header(stream, bytes);
    }
  } else {
    more = stream.gm != nullptr           ? gm_more(stream, bytes)
           : is_vgm(stream.output.format) ? vgm_more(stream, bytes)
                                          : frames_more(stream, bytes);
  }
  if (stream.failure != ErrorDetail::none) {
    // An encoder that failed gives nothing more, and the file is not complete.
    bytes.resize(before);
    stop_threads(stream);
    more = false;
  }
  stream.given += bytes.size() - before;
  stream.ended = !more;
  return more;
}

void render_progress(const RenderStream& stream, std::uint64_t& done, std::uint64_t& total) {
  if (stream.gzip != nullptr) {
    done = stream.vgm_given;
    total = stream.vgm_size;
  } else if (stream.encoder != nullptr || stream.gm != nullptr) {
    done = stream.written;
    total = stream.frames;
  } else {
    done = stream.given;
    total = stream.opened.output_size;
  }
}

const FilePatch* render_patch(const RenderStream& stream) {
  return stream.ended && !stream.patch.bytes.empty() ? &stream.patch : nullptr;
}

ConversionResult render_figures(RenderStream& stream) {
  stop_threads(stream);
  ConversionResult result;
  if (stream.gm != nullptr) {
    result = gm_stream_figures(stream);
  } else {
    result = stream.renderer->song;
    renderer_figures(*stream.renderer, result);
  }
  result.output_size = stream.given;
  result.passes = stream.opened.passes;
  result.pass_frames = stream.opened.pass_frames;
  result.fade_frames = stream.opened.fade_frames;
  if (stream.failure != ErrorDetail::none) {
    result.status = ConversionStatus::EncoderFailed;
    set_detail(result, stream.failure);
  }
  if (stream.gm != nullptr) {
    add_loudness(stream, result);
    return result;
  }
  const SongRenderer& renderer = *stream.renderer;
  if (is_vgm(stream.output.format)) {
    result.sample_rate = vgm_sample_rate;
    result.frames = stream.opened.frames;
    result.tail_frames = stream.vgm_play.tail;
    result.clipped_samples = 0;
    return result;
  }
  result.frames = stream.written;
  result.tail_frames =
      renderer.passes_set
          ? 0
          : stream.written -
                std::min(stream.written,
                         resampled_frame_count(renderer.song_chip_frames, stream.wav.sample_rate));
  add_loudness(stream, result);
  return result;
}

bool beyond_engines(const RenderStream& stream, std::uint64_t& score_bytes) {
  if (stream.gm != nullptr) {
    score_bytes = stream.gm->score_bytes;
    return stream.gm->beyond_engines;
  }
  score_bytes = stream.renderer->score_bytes;
  return stream.renderer->beyond_engines;
}

std::unique_ptr<CodecEncoder> take_album_track(RenderStream& stream) {
  if (!stream.ended || stream.failure != ErrorDetail::none || stream.encoder == nullptr ||
      stream.encoder->meter() == nullptr) {
    return nullptr;
  }
  return std::move(stream.encoder);
}

}  // namespace brelvane
