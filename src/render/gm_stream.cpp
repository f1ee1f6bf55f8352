#include "render/gm_stream.hpp"

#include <algorithm>

#include "common/limits.hpp"
#include "convert/error_details.hpp"
#include "convert/midi_to_mus.hpp"
#include "convert/options.hpp"
#include "midi/byte_sink.hpp"
#include "mus/mus_writer.hpp"

namespace brelvane {

namespace {

// The frames go out in pieces of this many (a file of about 32 KB each).
constexpr std::size_t piece_frames = 8192;

// The division of the MIDI file played when the default one cannot hold the tempo of the tick
// rate (-rate 1 to 5): a render writes no file, so every rate plays.
constexpr std::uint16_t slow_rate_division = 16;

ConversionStatus fail(ConversionResult& result, const ConversionResult& failed) {
  result.status = failed.status;
  result.detail = failed.detail;
  result.error_detail = failed.error_detail;
  result.error_offset = failed.error_offset;
  return result.status;
}

// The MIDI file the conversion writes for `score` at its tick rate (140 a second unless -rate
// says another, as the engines played it and as the chip's render is timed: the MIDI file's
// tempo follows the rate, not the fixed tempo of a file written without one), with the notes
// released at the score's end and the tracks ended there when the song is looped (its passes
// follow each other at once).
ConversionResult midi_of(std::span<const std::uint8_t> score, const ConversionOptions& options,
                         bool looped) {
  ConversionOptions midi;
  midi.tick_rate = options.tick_rate != 0 ? options.tick_rate : mus_ticks_per_second;
  midi.loop = looped;
  if (find_option_problem(midi).tempo) midi.ticks_per_quarter = slow_rate_division;
  return convert_mus(score, midi);
}

}  // namespace

ConversionStatus open_gm(RenderStream& stream, std::span<const std::uint8_t> song,
                         const ConversionOptions& options) {
  ConversionResult& opened = stream.opened;
  opened = ConversionResult{};
  opened.input_size = song.size();
  stream.gm = std::make_unique<GmStream>();
  GmStream& gm = *stream.gm;
  // (A VGM file holds the chip's writes: there is no General MIDI one.)
  const AudioFormat format = stream.output.format;
  if (find_option_problem(options, false).any() || format == AudioFormat::vgm ||
      format == AudioFormat::vgz) {
    return opened.status = ConversionStatus::InvalidOptions;
  }
  // A MIDI file becomes a score first, as the engines made it.
  std::vector<std::uint8_t> made;
  std::span<const std::uint8_t> score = song;
  if (detect_input(song) == InputKind::Midi) {
    std::size_t event_bytes = 0;
    ConversionResult converted = convert_midi_score(song, options, true, event_bytes);
    made = std::move(converted.bytes);
    converted.bytes = {};
    opened = std::move(converted);
    if (!opened.ok()) return opened.status;
    gm.score_bytes = event_bytes;
    gm.beyond_engines = event_bytes > max_mus_score_length;
    score = made;
  }
  const bool passes = stream.passes.asked();
  const ConversionResult midi = midi_of(score, options, options.loop || passes);
  if (!midi.ok()) return fail(opened, midi);
  opened.truncated = midi.truncated;
  const GmPlayback playback{.passes = passes ? 0u : 1u,
                            .tail = !options.loop && !passes,
                            .sample_rate = stream.output.format == AudioFormat::opus
                                               ? gm_opus_sample_rate
                                               : gm_sample_rate};
  ConversionResult started;
  gm.renderer = start_gm_renderer(midi.bytes, stream.output.soundfont, playback, started);
  if (gm.renderer == nullptr) return fail(opened, started);
  const std::uint32_t rate = playback.sample_rate;
  const std::uint64_t song_frames = gm_song_frames(*gm.renderer);
  opened.sample_rate = rate;
  if (passes) {
    // (A song that takes no time is played once, without a fade.)
    gm.passes = {.pass = song_frames,
                 .fade_start = stream.passes.passes * song_frames,
                 .fade = song_frames == 0 ? 0 : std::uint64_t{stream.passes.fade_ms} * rate / 1000};
    gm.passes_set = true;
    gm.length_known = true;
    stream.frames = gm.passes.total();
    opened.passes = stream.passes.passes;
    opened.pass_frames = song_frames;
    opened.fade_frames = gm.passes.fade;
    stream.wav = {rate, song_frames > 0, song_frames};
  } else {
    gm.length_known = options.loop;
    // Unknown: at most the longest tail after the song, which the header says until the end.
    stream.frames = song_frames + (options.loop ? 0 : gm_max_tail_seconds * rate);
    stream.wav = {rate, options.loop && song_frames > 0};
  }
  opened.frames = stream.frames;
  opened.status = ConversionStatus::Ok;
  return opened.status;
}

namespace {

// The next frames of the song, the fade applied, none past the passes' end.
void next_gm_frames(RenderStream& stream) {
  GmStream& gm = *stream.gm;
  std::size_t wanted = piece_frames;
  if (gm.passes_set) {
    wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(wanted, stream.frames - stream.written));
  }
  stream.resampled.resize(2 * wanted);
  const std::size_t given = read_gm_frames(*gm.renderer, stream.resampled);
  stream.resampled.resize(2 * given);
  if (gm.passes_set) apply_fade(stream.resampled, stream.written, gm.passes);
  if (given < wanted || given == 0 || (gm.passes_set && stream.written + given >= stream.frames)) {
    gm.finished = true;
  }
}

// A WAV file's header for `frames`.
void wav_header(const RenderStream& stream, std::uint64_t frames, std::vector<std::uint8_t>& out) {
  ByteSink sink;
  sink.bytes.swap(out);
  write_wav_header(sink, stream.wav, frames, stream.wav_info);
  out.swap(sink.bytes);
}

// The end of a WAV file whose length was not known: its header as it should be, over the first
// bytes, or with every sample held, the whole file.
void end_wav(RenderStream& stream, std::vector<std::uint8_t>& bytes) {
  GmStream& gm = *stream.gm;
  if (gm.length_known) return;
  if (stream.output.seekable) {
    stream.patch.offset = 0;
    wav_header(stream, stream.written, stream.patch.bytes);
    return;
  }
  wav_header(stream, stream.written, bytes);
  bytes.insert(bytes.end(), gm.held.begin(), gm.held.end());
  std::vector<std::uint8_t>().swap(gm.held);
}

}  // namespace

bool gm_more(RenderStream& stream, std::vector<std::uint8_t>& bytes) {
  GmStream& gm = *stream.gm;
  if (gm.finished) {
    if (stream.trailer_given) return false;
    stream.trailer_given = true;
    if (stream.encoder == nullptr) {
      end_wav(stream, bytes);
    } else if (encoded_by(stream, stream.encoder->finish(bytes)) && stream.output.seekable) {
      encoded_by(stream, stream.encoder->head(nullptr, stream.patch));
    }
    return true;
  }
  next_gm_frames(stream);
  stream.written += stream.resampled.size() / 2;
  if (stream.encoder != nullptr) {
    encoded_by(stream, stream.encoder->add(stream.resampled, bytes));
    return true;
  }
  const bool hold = !gm.length_known && !stream.output.seekable;
  ByteSink sink;
  std::vector<std::uint8_t>& to = hold ? gm.held : bytes;
  sink.bytes.swap(to);
  write_wav_samples(sink, stream.resampled);
  to.swap(sink.bytes);
  return true;
}

ConversionResult gm_stream_figures(const RenderStream& stream) {
  const GmStream& gm = *stream.gm;
  ConversionResult result = stream.opened;
  if (gm.renderer != nullptr) gm_figures(*gm.renderer, result);
  result.frames = stream.written;
  result.output_size = stream.given;
  if (gm.passes_set) result.tail_frames = 0;
  return result;
}

}  // namespace brelvane
