// The conversion of one score in memory, in two stages: translating the MUS events into tracks,
// then writing the MIDI file of those tracks: in one buffer (counted first, so that its memory
// is had at once), or gathered, the tracks left where they are.
#include "convert/convert.hpp"

#include <span>

#include "common/limits.hpp"
#include "convert/options.hpp"
#include "convert/out_of_memory.hpp"
#include "midi/midi_file.hpp"
#include "mus/mus_format.hpp"
#include "mus/mus_reader.hpp"

namespace brelvane {

namespace {

// Delta time of a track's end-of-track event: 0, or with `loop` the time left to the score's end.
std::uint32_t end_delta(const ChannelTrack& track, const ScoreConversion& conversion) {
  return conversion.loop ? pending_delta(track, conversion.state.elapsed_ticks) : 0;
}

// Tracks written after the title events: one in a format-0 file, else one per channel.
std::uint16_t written_tracks(const ScoreConversion& conversion) {
  return conversion.format0 ? 1 : conversion.state.track_count;
}

// Reads and translates `mus`: fills `conversion.result` with the figures and returns its
// status; the tracks stay in `conversion.state` for `write_midi_file`.
ConversionStatus translate_score(std::span<const std::uint8_t> mus,
                                 const ConversionOptions& options, ScoreConversion& conversion) {
  ConversionResult& result = conversion.result;
  TranslationState& state = conversion.state;
  conversion.loop = options.loop;
  conversion.format0 = options.format0;
  result.input_size = mus.size();
  auto fail = [&](ConversionStatus status, std::size_t offset) {
    result.error_offset = offset;
    return result.status = status;
  };

  if (check_options(options) != ConversionStatus::Ok) {
    return fail(ConversionStatus::InvalidOptions, 0);
  }

  const ScoreStart start = read_score_start(mus);
  const MusScoreHeader& header = start.header;
  result.primary_channels = header.primary_channels;
  if (start.status != ConversionStatus::Ok) return fail(start.status, start.error_offset);
  ByteReader in = start.events;

  TranslationSettings settings;
  settings.primary_channels = header.primary_channels;
  settings.running_status = options.running_status;
  settings.format0 = options.format0;
  settings.track_capacity = track_capacity_of(options);
  settings.setup_channels = options.setup_channels && !options.format0;

  const ByteReader events = in;
  if (options.setup_channels && options.format0) {
    // One track for all: every channel's setup comes first, at tick 0, in the order the
    // channels first play, which a first reading of the score tells.
    TranslationState first;
    ByteReader again = events;
    const ConversionStatus read = translate_events(again, settings, first);
    for (std::uint16_t index = 0; read == ConversionStatus::Ok && index < first.track_count;
         ++index) {
      const ConversionStatus status =
          write_channel_setup(state.tracks[0], first.opened[index].midi_channel, settings, state);
      if (status != ConversionStatus::Ok) return fail(status, reader_offset(events));
    }
  }
  ConversionStatus translated = translate_events(in, settings, state);
  if (translated == ConversionStatus::Ok && options.loop) {
    translated = release_sounding_notes(settings, state);
    if (translated != ConversionStatus::Ok) state.error_offset = reader_offset(in);
  }
  result.elapsed_ticks = state.elapsed_ticks;
  result.saved_status_bytes = state.saved_status_bytes;
  result.setup_events = state.setup_events;
  result.setup_saved_status_bytes = state.setup_saved_status_bytes;
  result.track_count = state.track_count;
  result.truncated = state.truncated;
  if (translated != ConversionStatus::Ok) return fail(translated, state.error_offset);
  for (std::uint16_t index = 0; index < written_tracks(conversion); ++index) {
    if (!delta_fits(end_delta(state.tracks[index], conversion))) {
      return fail(ConversionStatus::Corrupted, reader_offset(in));
    }
  }
  // The title track of a looping format-1 file holds nothing before its "loopEnd" marker at the
  // score's end.
  if (options.loop && !options.format0 && !delta_fits(state.elapsed_ticks)) {
    return fail(ConversionStatus::Corrupted, reader_offset(in));
  }

  result.ticks_per_quarter = options.ticks_per_quarter;
  result.tempo = tempo_of(options);
  return result.status = ConversionStatus::Ok;
}

// Writes the MIDI file of a translated score.
void write_midi_file(ByteSink& sink, const ScoreConversion& conversion) {
  const ConversionResult& result = conversion.result;
  const TranslationState& state = conversion.state;
  if (conversion.format0) {
    write_file_header(sink, 0, 1, result.ticks_per_quarter);
    write_track(sink, {.title_events = true,
                       .tempo = result.tempo,
                       .track_name = state.track_count > 0,
                       .loop_marks = conversion.loop,
                       .events = &state.tracks[0],
                       .end_delta = end_delta(state.tracks[0], conversion)});
    return;
  }
  write_file_header(sink, 1, static_cast<std::uint16_t>(state.track_count + 1),
                    result.ticks_per_quarter);
  write_title_track(sink, result.tempo, conversion.loop, state.elapsed_ticks);
  for (std::uint16_t index = 0; index < state.track_count; ++index) {
    const ChannelTrack& track = state.tracks[index];
    write_track(
        sink,
        {.track_name = index == 0, .events = &track, .end_delta = end_delta(track, conversion)});
  }
}

}  // namespace

ConversionStatus convert_mus_gathered(std::span<const std::uint8_t> mus,
                                      const ConversionOptions& options,
                                      ScoreConversion& conversion) {
  if (translate_score(mus, options, conversion) != ConversionStatus::Ok) {
    return conversion.result.status;
  }
  conversion.file = make_gathering_sink();
  write_midi_file(conversion.file, conversion);
  conversion.result.output_size = conversion.file.count;
  return conversion.result.status;
}

inline namespace BRELVANE_ABI_NAMESPACE {

ConversionResult convert_mus(std::span<const std::uint8_t> mus, const ConversionOptions& options) {
  return unless_out_of_memory([&] {
    ScoreConversion conversion;
    if (translate_score(mus, options, conversion) != ConversionStatus::Ok) {
      return std::move(conversion.result);
    }
    ByteSink counter = make_counting_sink();
    write_midi_file(counter, conversion);
    ByteSink sink;
    sink.bytes.reserve(memory_size(counter.count));
    write_midi_file(sink, conversion);
    conversion.result.bytes = std::move(sink.bytes);
    conversion.result.output_size = sink.count;
    return std::move(conversion.result);
  });
}

ConversionResult convert(std::span<const std::uint8_t> input, const ConversionOptions& options) {
  const InputKind kind = detect_input(input);
  if (kind == InputKind::Midi) return convert_midi(input, options);
  // An input too short to hold a signature is a score cut short (ReadError); a longer one of
  // no known kind is not a score.
  if (kind == InputKind::Mus ||
      (kind == InputKind::Unknown && input.size() < mus_signature.size())) {
    return convert_mus(input, options);
  }
  ConversionResult result;
  result.input_size = input.size();
  result.status = kind == InputKind::Unknown && check_options(options) != ConversionStatus::Ok
                      ? ConversionStatus::InvalidOptions
                      : ConversionStatus::NotMus;
  return result;
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
