#include "convert/midi_to_mus.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string_view>

#include "common/limits.hpp"
#include "convert/bend_range.hpp"
#include "convert/error_details.hpp"
#include "convert/out_of_memory.hpp"
#include "midi/channel_track.hpp"
#include "midi/smf_format.hpp"
#include "mus/mus_from_midi.hpp"
#include "mus/mus_writer.hpp"

namespace brelvane {

namespace {

constexpr std::uint64_t max_tick = std::numeric_limits<std::uint64_t>::max();

bool is_set_tempo(const SmfEvent& event) {
  return event.kind == SmfEventKind::meta && event.data[0] == meta_set_tempo;
}

// Whether the marker `event` says `name`, in capitals or not.
bool is_marker(const SmfEvent& event, std::string_view name) {
  if (event.data[0] != meta_marker || event.payload.size() != name.size()) return false;
  auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (lower(event.payload[i]) != lower(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

std::uint32_t tempo_of(const SmfEvent& event) {
  std::uint32_t tempo = 0;
  for (std::uint8_t byte : event.payload) tempo = (tempo << 8) | byte;
  return tempo;
}

// Adds the set-tempo event `event` to the end of `map`.
void add_tempo(std::vector<TempoSegment>& map, const SmfEvent& event) {
  TempoSegment& last = map.back();
  if (event.tick == last.start_tick) {  // a later change at the same tick wins
    last.tempo = tempo_of(event);
    return;
  }
  const uint128 start = last.start_time + uint128{last.tempo} * (event.tick - last.start_tick);
  map.push_back({event.tick, tempo_of(event), start});
}

// What a MIDI event becomes: a MUS event (its channel still the MIDI channel), or nothing; and
// whether it marks where a loop starts.
struct Translated {
  bool written = false;
  MusEvent event;
  bool loop_start = false;
};

// Per MIDI channel: what the translation and the instrument list need to know.
struct ChannelState {
  int last_velocity = -1;              // velocity of the channel's last play-note that carried one
  bool used = false;                   // an event of the channel is in the score
  bool plays = false;                  // a play-note of the channel is in the score
  bool plays_default_program = false;  // a play-note comes before any program change
  bool changed_program = false;
  std::array<bool, 128> programs{};  // programs changed to
  std::array<bool, 128> notes{};     // notes played (for percussion)
  BendRange bend_range;
};

struct Translation {
  std::array<ChannelState, channel_count> channels{};
  DroppedEvents dropped;
  std::uint32_t bends_scaled = 0;
  std::uint32_t bends_clipped = 0;
  bool loop_marked = false;
};

MusEvent mus_event(MusEventType type, std::uint8_t channel, std::uint8_t first,
                   std::uint8_t second = 0) {
  MusEvent event;
  event.type = type;
  event.channel = channel;
  event.first = first;
  event.second = second;
  return event;
}

Translated translate_note_on(const SmfEvent& event, std::uint8_t channel, ChannelState& state) {
  const std::uint8_t note = event.data[0];
  const std::uint8_t velocity = event.data[1];
  if (velocity == 0) return {true, mus_event(mus_release_note, channel, note)};
  MusEvent play = mus_event(mus_play_note, channel, note, velocity);
  play.with_velocity = velocity != state.last_velocity;
  state.last_velocity = velocity;
  state.plays = true;
  state.plays_default_program = state.plays_default_program || !state.changed_program;
  state.notes[note] = true;
  return {true, play};
}

// The controller some games loop from.
constexpr std::uint8_t loop_start_controller = 111;

Translated translate_controller(const SmfEvent& event, std::uint8_t channel, ChannelState& state,
                                Translation& translation) {
  const std::uint8_t controller = event.data[0];
  const std::uint8_t mus_controller = mus_controller_of[controller];
  DroppedEvents& dropped = translation.dropped;
  const BendRangeUse use = follow_bend_range(state.bend_range, controller, event.data[1]);
  if (use.takes_high_select) --dropped.controllers[rpn_high_controller];
  if (use.takes_low_select) --dropped.controllers[rpn_low_controller];
  if (use.sets_range) return {};
  if (mus_controller == no_mus_controller) {
    ++dropped.controllers[controller];
    Translated dropped_event;
    dropped_event.loop_start = controller == loop_start_controller;
    return dropped_event;
  }
  if (mus_controller >= first_system_controller) {
    return {true, mus_event(mus_system_event, channel, mus_controller)};
  }
  return {true, mus_event(mus_change_controller, channel, mus_controller, event.data[1])};
}

Translated translate_channel_message(const SmfEvent& event, Translation& translation) {
  const auto channel = static_cast<std::uint8_t>(event.status & midi_channel_mask);
  ChannelState& state = translation.channels[channel];
  DroppedEvents& dropped = translation.dropped;
  switch (event.status & midi_kind_mask) {
    case midi_note_off: return {true, mus_event(mus_release_note, channel, event.data[0])};
    case midi_note_on: return translate_note_on(event, channel, state);
    case midi_key_pressure: ++dropped.key_pressure; return {};
    case midi_control_change: return translate_controller(event, channel, state, translation);
    case midi_program_change:
      state.changed_program = true;
      state.programs[event.data[0]] = true;
      return {true, mus_event(mus_change_controller, channel, 0, event.data[0])};
    case midi_channel_pressure: ++dropped.channel_pressure; return {};
    default: {  // pitch bend
      const unsigned bend = event.data[0] | (unsigned{event.data[1]} << pitch_bend_low_bits);
      const unsigned range = range_cents(state.bend_range);
      if (range == score_bend_range_cents) {
        return {true, mus_event(mus_pitch_wheel, channel, wheel_position_of(bend))};
      }
      const ScaledBend scaled = scaled_wheel_position(bend, range);
      ++translation.bends_scaled;
      if (scaled.clipped) ++translation.bends_clipped;
      return {true, mus_event(mus_pitch_wheel, channel, scaled.position)};
    }
  }
}

// A meta event has no place in a score (the tempo is in its times); the loop marks are noted.
Translated translate_meta(const SmfEvent& event, Translation& translation) {
  if (is_set_tempo(event)) return {};
  ++translation.dropped.meta;
  Translated marks;
  marks.loop_start = is_marker(event, loop_start_marker);
  translation.loop_marked =
      translation.loop_marked || marks.loop_start || is_marker(event, loop_end_marker);
  return marks;
}

Translated translate(const SmfEvent& event, Translation& translation) {
  switch (event.kind) {
    case SmfEventKind::channel: {
      Translated translated = translate_channel_message(event, translation);
      if (translated.written) translation.channels[translated.event.channel].used = true;
      return translated;
    }
    case SmfEventKind::sysex: ++translation.dropped.sysex; return {};
    case SmfEventKind::meta: return translate_meta(event, translation);
  }
  return {};
}

// MIDI channel to MUS channel: percussion to 15, the melodic channels used to 0, 1, 2, ... in
// ascending order.  Returns the number of melodic channels used.
std::uint16_t number_channels(const Translation& translation,
                              std::array<std::uint8_t, channel_count>& mus_channel_of) {
  std::uint8_t next = 0;
  for (std::size_t midi = 0; midi < channel_count; ++midi) {
    if (midi == midi_percussion_channel) {
      mus_channel_of[midi] = mus_percussion_channel;
    } else if (translation.channels[midi].used) {
      mus_channel_of[midi] = next++;
    }
  }
  return next;
}

// Every instrument the score plays, ascending: the programs of each melodic channel that plays
// (program 0 when it plays before any program change), and percussion note n as n + 100.
std::vector<std::uint16_t> instruments_of(const Translation& translation) {
  std::array<bool, instrument_number_count> used{};
  for (std::size_t midi = 0; midi < channel_count; ++midi) {
    const ChannelState& state = translation.channels[midi];
    if (!state.plays) continue;
    for (std::size_t n = 0; n < state.notes.size(); ++n) {
      const bool percussion = midi == midi_percussion_channel;
      if (percussion && state.notes[n]) used[percussion_instrument_base + n] = true;
      if (!percussion && state.programs[n]) used[n] = true;
    }
    if (midi != midi_percussion_channel && state.plays_default_program) used[0] = true;
  }
  std::vector<std::uint16_t> instruments;
  for (std::size_t number = 0; number < used.size(); ++number) {
    if (used[number]) instruments.push_back(static_cast<std::uint16_t>(number));
  }
  return instruments;
}

// The score's events with their MUS ticks, in the order of the file's timeline, and the MUS
// tick of the first loop start marked.
struct TimedEvents {
  std::vector<MusEvent> events;
  std::vector<std::uint64_t> ticks;
  std::optional<std::uint64_t> loop_start;
};

TimedEvents translate_timeline(const SmfFile& file, const MidiClock& clock,
                               Translation& translation) {
  TimedEvents timed;
  for (const SmfEvent* event : timeline_of(file)) {
    const Translated translated = translate(*event, translation);
    if (translated.loop_start && !timed.loop_start) {
      timed.loop_start = mus_tick_of(clock, event->tick);
      translation.loop_marked = true;
    }
    if (!translated.written) continue;
    timed.events.push_back(translated.event);
    timed.ticks.push_back(mus_tick_of(clock, event->tick));
  }
  return timed;
}

// The MUS tick of the file's end: the latest end of its tracks.
std::uint64_t end_tick_of(const SmfFile& file, const MidiClock& clock) {
  std::uint64_t end = 0;
  for (const SmfTrack& track : file.tracks) end = std::max(end, mus_tick_of(clock, track.end_tick));
  return end;
}

// A MUS score starts with its first event, and only an event can carry a delay: the silence
// before a file's first event is kept by a release, at tick 0, of a note that does not play, on
// the channel of that first event (so that the channels keep the order they first play in).
void keep_lead_in(TimedEvents& timed) {
  if (timed.events.empty() || timed.ticks.front() == 0) return;
  const MusEvent lead_in = mus_event(mus_release_note, timed.events.front().channel, 0);
  timed.events.insert(timed.events.begin(), lead_in);
  timed.ticks.insert(timed.ticks.begin(), 0);
}

// Each event's delay: the ticks to the next one, and for the last one to the file's end.
// Returns the score's length in ticks.
std::uint64_t set_delays(TimedEvents& timed, std::uint64_t end_tick) {
  const std::size_t count = timed.events.size();
  if (count == 0) return 0;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    timed.events[i].delay = static_cast<std::uint32_t>(timed.ticks[i + 1] - timed.ticks[i]);
  }
  timed.events.back().delay = static_cast<std::uint32_t>(end_tick - timed.ticks.back());
  return end_tick - timed.ticks.front();
}

void fail(ConversionResult& result, ConversionStatus status, ErrorDetail detail,
          std::size_t offset = 0) {
  result.status = status;
  set_detail(result, detail);
  result.error_offset = offset;
}

void convert_into(std::span<const std::uint8_t> midi, const ConversionOptions& options,
                  bool any_length, std::size_t& event_bytes, ConversionResult& result) {
  if (options.tick_rate > max_tick_rate) {
    return fail(result, ConversionStatus::InvalidOptions, ErrorDetail::none);
  }
  const std::uint32_t rate = options.tick_rate == 0 ? mus_ticks_per_second : options.tick_rate;

  const SmfReadResult smf = read_smf(midi);
  const SmfFile& file = smf.file;
  result.midi_format = file.format;
  result.midi_tracks = file.announced_tracks;
  result.midi_division = file.stored_division;
  switch (smf.status) {
    case SmfReadStatus::damaged:
      return fail(result, ConversionStatus::Corrupted, smf.detail, smf.error_offset);
    case SmfReadStatus::ok: break;
  }
  if (file.format == smf_sequential_tracks) {
    return fail(result, ConversionStatus::UnsupportedMidi, ErrorDetail::none);
  }

  const MidiClock clock = make_midi_clock(file, rate);
  Translation translation;
  TimedEvents timed = translate_timeline(file, clock, translation);
  keep_lead_in(timed);
  const std::uint64_t length = set_delays(timed, end_tick_of(file, clock));

  std::array<std::uint8_t, channel_count> mus_channel_of{};
  MusScore score;
  score.primary_channels = number_channels(translation, mus_channel_of);
  for (MusEvent& event : timed.events) event.channel = mus_channel_of[event.channel];
  score.instruments = instruments_of(translation);
  score.events = std::move(timed.events);

  result.primary_channels = score.primary_channels;
  result.instrument_count = static_cast<std::uint16_t>(score.instruments.size());
  result.dropped = translation.dropped;
  result.bends_scaled = translation.bends_scaled;
  result.bends_clipped = translation.bends_clipped;
  result.loop_marked = translation.loop_marked;
  result.loop_start_tick = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      timed.loop_start.value_or(0), std::numeric_limits<std::uint32_t>::max()));
  // Every delay must stay below 2^28 for the MUS-to-MIDI conversion, which writes it as a MIDI
  // delta time; the score's length bounds them all.
  if (length > max_vlq_value) {
    return fail(result, ConversionStatus::ScoreTooLong, ErrorDetail::score_too_long_in_time);
  }
  result.elapsed_ticks = static_cast<std::uint32_t>(length);
  const std::size_t stream = mus_score_length(score.events);
  event_bytes = stream;
  if (stream > max_mus_score_length && !any_length) {
    result.output_size = stream;
    return fail(result, ConversionStatus::ScoreTooLong, ErrorDetail::score_too_many_bytes);
  }
  result.bytes = write_mus(score, any_length);
  result.output_size = result.bytes.size();
  result.status = ConversionStatus::Ok;
}

}  // namespace

MidiClock make_midi_clock(const SmfFile& file, std::uint32_t tick_rate) {
  MidiClock clock;
  const SmfDivision& division = file.division;
  if (division.smpte) {
    // Seconds of a tick: per_seconds / (frames x ticks per frame).
    clock.smpte = true;
    clock.numerator = uint128{tick_rate} * division.per_seconds;
    clock.denominator = uint128{division.frames} * division.ticks_per_frame;
    return clock;
  }
  clock.numerator = tick_rate;
  clock.denominator = uint128{division.ticks_per_quarter} * microseconds_per_second;
  clock.tempo_map.push_back({0, default_midi_tempo, 0});
  std::vector<const SmfEvent*> changes;
  for (const SmfTrack& track : file.tracks) {
    for (const SmfEvent& event : track.events) {
      if (is_set_tempo(event)) changes.push_back(&event);
    }
  }
  std::stable_sort(changes.begin(), changes.end(), timeline_before);
  for (const SmfEvent* change : changes) add_tempo(clock.tempo_map, *change);
  return clock;
}

std::uint64_t mus_tick_of(const MidiClock& clock, std::uint64_t midi_tick) {
  uint128 time = midi_tick;
  if (!clock.smpte) {
    const auto after = std::upper_bound(
        clock.tempo_map.begin(), clock.tempo_map.end(), midi_tick,
        [](std::uint64_t tick, const TempoSegment& segment) { return tick < segment.start_tick; });
    const TempoSegment& segment = *(after - 1);
    time = segment.start_time + uint128{segment.tempo} * (midi_tick - segment.start_tick);
  }
  // Rounded to the nearest tick, halves up: floor((2 t n + d) / 2 d).
  const uint128 ticks = (2 * time * clock.numerator + clock.denominator) / (2 * clock.denominator);
  return ticks > max_tick ? max_tick : static_cast<std::uint64_t>(ticks);
}

ConversionResult convert_midi_score(std::span<const std::uint8_t> midi,
                                    const ConversionOptions& options, bool any_length,
                                    std::size_t& event_bytes) {
  ConversionResult result;
  result.input_size = midi.size();
  event_bytes = 0;
  convert_into(midi, options, any_length, event_bytes, result);
  if (result.status != ConversionStatus::Ok) result.bytes.clear();
  return result;
}

inline namespace BRELVANE_ABI_NAMESPACE {

ConversionResult convert_midi(std::span<const std::uint8_t> midi,
                              const ConversionOptions& options) {
  return unless_out_of_memory([&] {
    std::size_t event_bytes = 0;
    return convert_midi_score(midi, options, false, event_bytes);
  });
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
