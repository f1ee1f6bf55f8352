#include "convert/convert.hpp"

#include <new>

#include "brelvane/version.hpp"
#include "common/limits.hpp"
#include "mus/mus_reader.hpp"
#include "midi/midi_file.hpp"

namespace brelvane {

namespace {

// Offset of `primary_channels` in the MUS header.
constexpr std::size_t primary_channels_offset = 8;

// A format-0 track holds what the channel tracks of a format-1 file could hold together, as
// long as its chunk length still fits 32 bits.
std::uint32_t single_track_capacity(std::uint32_t track_capacity) {
  const std::uint64_t total = std::uint64_t{track_capacity} * channel_count;
  const std::uint64_t limit = std::uint64_t{max_buffer_kb} * 1024;
  return static_cast<std::uint32_t>(total < limit ? total : limit);
}

std::uint32_t tempo_of(const ConversionOptions& options, std::uint16_t division) {
  if (options.tick_rate == 0) return default_tempo;
  return static_cast<std::uint32_t>(tempo_for_rate(division, options.tick_rate));
}

// Delta time of a track's end-of-track event: 0, or with `loop` the time left to the score's end.
std::uint32_t end_delta(const ChannelTrack& track, const ScoreConversion& conversion,
                        const ConversionOptions& options) {
  return options.loop ? pending_delta(track, conversion.state.elapsed_ticks) : 0;
}

void report_at(const ReportHook& report, ReportPoint point, const ConversionResult& result) {
  if (report) report(point, result);
}

}  // namespace

ConversionStatus check_options(const ConversionOptions& options) {
  const bool valid =
      options.buffer_kb >= 0 && options.buffer_kb <= max_buffer_kb &&
      options.ticks_per_quarter <= max_ticks_per_quarter && options.tick_rate >= 0 &&
      options.tick_rate <= max_tick_rate &&
      (options.tick_rate == 0 ||
       tempo_for_rate(division_for(options.ticks_per_quarter), options.tick_rate) <= max_tempo);
  return valid ? ConversionStatus::Ok : ConversionStatus::InvalidOptions;
}

ConversionStatus translate_score(std::span<const std::uint8_t> mus,
                                 const ConversionOptions& options, const ReportHook& report,
                                 ScoreConversion& conversion) {
  ConversionResult& result = conversion.result;
  TranslationState& state = conversion.state;
  result.input_size = mus.size();
  auto fail = [&](ConversionStatus status, std::size_t offset) {
    result.error_offset = offset;
    return result.status = status;
  };

  if (check_options(options) != ConversionStatus::Ok) {
    return fail(ConversionStatus::InvalidOptions, 0);
  }

  ByteReader in = make_reader(mus);
  MusScoreHeader header;
  switch (read_score_header(header, in)) {
    case header_not_mus: return fail(ConversionStatus::NotMus, 0);
    case header_cut_short: return fail(ConversionStatus::ReadError, reader_offset(in));
    default: break;
  }
  reader_seek(in, header.score_start);
  result.primary_channels = header.primary_channels;
  report_at(report, ReportPoint::header_read, result);
  if (header.primary_channels >= channel_count) {
    return fail(ConversionStatus::TooManyChannels, primary_channels_offset);
  }

  const std::uint32_t capacity = track_capacity_for(options.buffer_kb);
  TranslationSettings settings;
  settings.primary_channels = header.primary_channels;
  settings.no_compression = options.no_compression;
  settings.single_track = options.format0;
  settings.track_capacity = options.format0 ? single_track_capacity(capacity) : capacity;
  report_at(report, ReportPoint::capacity_set, result);

  report_at(report, ReportPoint::converting, result);
  const ConversionStatus translated = translate_events(in, settings, state);
  result.elapsed_ticks = state.elapsed_ticks;
  result.saved_status_bytes = state.saved_status_bytes;
  result.track_count = state.track_count;
  result.truncated = state.truncated;
  if (translated != ConversionStatus::Ok) return fail(translated, state.error_offset);
  if (options.loop) {
    const std::uint16_t written_tracks = options.format0 ? 1 : state.track_count;
    for (std::uint16_t index = 0; index < written_tracks; ++index) {
      if (end_delta(state.tracks[index], conversion, options) > max_vlq_value) {
        return fail(ConversionStatus::Corrupted, reader_offset(in));
      }
    }
  }
  report_at(report, ReportPoint::converted, result);

  result.ticks_per_quarter = division_for(options.ticks_per_quarter);
  result.tempo = tempo_of(options, result.ticks_per_quarter);
  report_at(report, ReportPoint::timing_known, result);
  return result.status = ConversionStatus::Ok;
}

void write_midi_file(ByteSink& sink, const ScoreConversion& conversion,
                     const ConversionOptions& options) {
  const ConversionResult& result = conversion.result;
  const TranslationState& state = conversion.state;
  if (options.format0) {
    write_file_header(sink, 0, 1, result.ticks_per_quarter);
    write_single_track(sink, result.tempo, state.tracks[0], state.track_count > 0,
                       end_delta(state.tracks[0], conversion, options));
    return;
  }
  write_file_header(sink, 1, static_cast<std::uint16_t>(state.track_count + 1),
                    result.ticks_per_quarter);
  write_title_track(sink, result.tempo);
  for (std::uint16_t index = 0; index < state.track_count; ++index) {
    const ChannelTrack& track = state.tracks[index];
    write_channel_track(sink, track, index == 0, end_delta(track, conversion, options));
  }
}

ConversionResult convert_mus(std::span<const std::uint8_t> mus, const ConversionOptions& options) {
  ScoreConversion conversion;
  try {
    if (translate_score(mus, options, {}, conversion) != ConversionStatus::Ok) {
      return std::move(conversion.result);
    }
    ByteSink counter;
    counter.mode = SinkMode::Count;
    write_midi_file(counter, conversion, options);
    ByteSink sink;
    sink.bytes.reserve(counter.count);
    write_midi_file(sink, conversion, options);
    conversion.result.midi = std::move(sink.bytes);
    conversion.result.output_size = sink.count;
  } catch (const std::bad_alloc&) {
    conversion.result.status = ConversionStatus::OutOfMemory;
    conversion.result.midi.clear();
  }
  return std::move(conversion.result);
}

const char* status_name(ConversionStatus status) {
  switch (status) {
    case ConversionStatus::Ok: return "Ok";
    case ConversionStatus::NotMus: return "NotMus";
    case ConversionStatus::ReadError: return "ReadError";
    case ConversionStatus::WriteError: return "WriteError";
    case ConversionStatus::Corrupted: return "Corrupted";
    case ConversionStatus::TooManyChannels: return "TooManyChannels";
    case ConversionStatus::OutOfMemory: return "OutOfMemory";
    case ConversionStatus::TrackBufferFull: return "TrackBufferFull";
    case ConversionStatus::InvalidOptions: return "InvalidOptions";
    case ConversionStatus::UnsupportedMidi: return "UnsupportedMidi";
    case ConversionStatus::ScoreTooLong: return "ScoreTooLong";
  }
  return "Unknown";
}

const char* version() {
  return BRELVANE_VERSION;
}

}  // namespace brelvane
