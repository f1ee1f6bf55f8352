#include "convert/translate.hpp"

#include <array>
#include <cstddef>

#include "mus/mus_reader.hpp"

namespace brelvane {

namespace {

std::uint8_t clamp_data(std::uint8_t value) {
  return value > 0x7F ? 0x7F : value;
}

// A translated channel message before it is appended: the status byte and the data bytes,
// packed in the order they are written (status in the low byte).
struct Message {
  std::uint32_t bytes = 0;
  std::uint32_t data_count = 0;  // 1 or 2; 0 when the event appends nothing
  std::uint32_t mus_bytes = 1;   // data bytes of the MUS event that follow its event byte
};

constexpr Message message_of(unsigned status, unsigned data0, unsigned data1,
                             std::uint32_t data_count, std::uint32_t mus_bytes = 1) {
  return {status | (data0 << 8) | (data1 << 16), data_count, mus_bytes};
}

// The message of an event of type 0 to 4 whose data bytes are `first` and `second` (the bytes
// after the event byte; `second` is not used when the event has one data byte).
Message translate_message(unsigned type, std::uint8_t first, std::uint8_t second,
                          unsigned midi_channel, std::uint8_t& channel_velocity,
                          std::uint16_t primary_channels) {
  if (type <= mus_play_note) {
    // Release and play are both a note-on (a release at velocity 0).  They are most of a score
    // and follow each other, with or without a new velocity, in no order a branch predictor
    // could learn; so this part is arithmetic, without branches.
    const unsigned play = type;  // 0 or 1
    const unsigned new_velocity = play & (first >> 7);
    const unsigned take = 0u - new_velocity;  // all ones when the event brings a velocity
    channel_velocity =
        static_cast<std::uint8_t>((clamp_data(second) & take) | (channel_velocity & ~take));
    const unsigned velocity = channel_velocity & (0u - play);
    return message_of(0x90 | midi_channel, first & 0x7Fu, velocity, 2, 1 + new_velocity);
  }
  switch (type) {
    case mus_pitch_wheel: return message_of(0xE0 | midi_channel, (first & 1u) << 6, first >> 1, 2);
    case mus_system_event: {
      if (!names_controller(first)) return {};  // appends nothing
      const unsigned value =
          first == mus_mono_controller ? static_cast<std::uint8_t>(primary_channels + 1) : 0;
      return message_of(0xB0 | midi_channel, controller_map[first], value, 2);
    }
    case mus_change_controller: {
      if (!names_controller(first)) return {0, 0, 2};  // appends nothing
      const std::uint8_t value = clamp_data(second);
      if (first == 0) return message_of(0xC0 | midi_channel, value, 0, 1, 2);
      return message_of(0xB0 | midi_channel, controller_map[first], value, 2, 2);
    }
    default: return {};
  }
}

// Gives a MUS channel its MIDI channel and its track on its first event, and its setup when
// asked for.
ConversionStatus open_channel(unsigned mus_channel, const TranslationSettings& settings,
                              ChannelTable& channels, TranslationState& state) {
  const std::uint8_t midi_channel = mus_channel == mus_percussion_channel
                                        ? midi_percussion_channel
                                        : next_free_midi_channel(channels);
  channels.midi_channel[mus_channel] = midi_channel;
  ChannelTrack& track = state.tracks[settings.format0 ? 0 : state.track_count];
  channels.track[mus_channel] = &track;
  state.opened[state.track_count].midi_channel = midi_channel;
  ++state.track_count;
  if (!settings.setup_channels) return ConversionStatus::Ok;
  return write_channel_setup(track, midi_channel, settings, state);
}

// Packs the delta time and `message`, applying running status.  It runs once per event and its
// result stays in registers up to the one store that appends it, as long as it is inlined:
// GCC 12 inlines it at -O2 and -O3 by itself (forcing it with always_inline was measured to
// change no instruction), so it is left to the compiler.
inline PackedEvent pack_event(ChannelTrack& out, Message message, std::uint32_t delta,
                              bool running_status, std::uint32_t& saved_status_bytes) {
  std::uint64_t bytes = 0;
  std::uint32_t delta_count = 0;
  if (delta < (1u << 14)) {  // one or two bytes: nearly every delta
    // Written as arithmetic rather than branches: one byte and two are equally likely.
    const std::uint32_t two = delta >= 0x80 ? 1 : 0;
    const std::uint32_t high = (delta >> (7 * two)) | (two << 7);
    const std::uint32_t low = (delta & 0x7F) * two;
    bytes = high | (low << 8);
    delta_count = 1 + two;
  } else {
    std::uint8_t vlq[max_vlq_bytes];
    delta_count = static_cast<std::uint32_t>(encode_vlq(delta, vlq));
    for (std::uint32_t i = 0; i < delta_count; ++i) bytes |= std::uint64_t{vlq[i]} << (8 * i);
  }
  const auto status = static_cast<std::uint8_t>(message.bytes);
  const std::uint32_t running = (status == out.last_status) & running_status;
  out.last_status = status;
  saved_status_bytes += running;
  // A status byte left out by running status is shifted away.
  const std::uint64_t word = message.bytes >> (8 * running);
  bytes |= word << (8 * delta_count);
  return {bytes, delta_count + message.data_count + 1 - running};
}

// Appends `message` after `delta` to `out`, with running status (a status byte it leaves out is
// counted in `saved_status_bytes`): the one way every event is written.
inline ConversionStatus append_message(ChannelTrack& out, Message message, std::uint32_t delta,
                                       bool running_status, std::uint32_t capacity,
                                       std::uint32_t& saved_status_bytes) {
  return track_put_event(out, pack_event(out, message, delta, running_status, saved_status_bytes),
                         capacity);
}

}  // namespace

ConversionStatus translate_events(ByteReader& in, const TranslationSettings& settings,
                                  TranslationState& state) {
  // The loop keeps its cursor, figures, settings and channel table in locals whose address
  // never leaves this function: the bytes it stores into the tracks could otherwise alias them
  // and force a reload after every store.
  const std::uint8_t* at = in.cur;  // the event byte being translated
  const std::uint8_t* const end = in.end;
  std::uint32_t elapsed = state.elapsed_ticks;
  std::uint32_t saved = state.saved_status_bytes;
  const bool running_status = settings.running_status;
  const std::uint32_t capacity = settings.track_capacity;
  const std::uint16_t primary_channels = settings.primary_channels;
  ChannelTable channels;
  ConversionStatus status = ConversionStatus::Ok;
  const std::uint8_t* event_at = at;
  bool ended = false;  // by the score-end event

  while (at != end) {
    event_at = at;
    const std::uint8_t event = *at;
    const unsigned type = (event >> 4) & 7u;
    if (type == mus_score_end) {
      ++at;
      ended = true;
      break;
    }

    const unsigned mus_channel = event & 0x0Fu;
    if (channels.track[mus_channel] == nullptr) {
      status = open_channel(mus_channel, settings, channels, state);
      if (status != ConversionStatus::Ok) break;
    }
    ChannelTrack& out = *channels.track[mus_channel];
    const std::uint32_t delta = pending_delta(out, elapsed);

    if (type == mus_undefined_5 || type == mus_undefined_7) {
      // Not defined: the delta is still appended (so a full track says so first), then the
      // score is refused.
      status = track_put_vlq(out, delta, capacity);
      if (status == ConversionStatus::Ok) status = ConversionStatus::Corrupted;
      break;
    }

    // The data bytes; one that the input no longer has reads as 0.
    const auto left = static_cast<std::size_t>(end - at) - 1;
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    if (left >= 2) {
      first = at[1];
      second = at[2];
    } else if (left == 1) {
      first = at[1];
    }
    const Message message =
        translate_message(type, first, second, channels.midi_channel[mus_channel],
                          channels.velocity[mus_channel], primary_channels);
    if (message.data_count != 0) {
      std::uint32_t message_delta = 0;
      if (!take_message_delta(out.last_event_tick, elapsed, message_delta)) {
        status = ConversionStatus::Corrupted;
        break;
      }
      status = append_message(out, message, message_delta, running_status, capacity, saved);
      if (status != ConversionStatus::Ok) break;
    }

    if (message.mus_bytes >= left) {  // the input ends within this event or right after its data
      at = end;                       // (a delay that would follow has no bytes: it adds nothing)
      break;
    }
    at += 1 + message.mus_bytes;
    // The delay, when the event closes its group.  Groups end at no point a branch predictor
    // could learn, but nearly every delay is one byte below 0x80: that case is arithmetic,
    // and only a longer delay takes a branch.  `at` is before `end` here, so *at can be read.
    const unsigned closes = event >> 7;
    const std::uint8_t next = *at;
    if ((event & next) & 0x80) {
      ByteReader delay_bytes{in.begin, at, end};
      elapsed += read_delay(delay_bytes);
      at = delay_bytes.cur;
    } else {
      elapsed += next & (0u - closes);
      at += closes;
    }
  }

  in.cur = at;
  state.elapsed_ticks = elapsed;
  state.saved_status_bytes = saved;
  if (status != ConversionStatus::Ok) {
    state.error_offset = static_cast<std::size_t>(event_at - in.begin);
    return status;
  }
  // An input that ends before a score-end event is cut short; one without any event at all is
  // an empty score.
  state.truncated = !ended && event_at != end;
  return status;
}

ConversionStatus write_channel_setup(ChannelTrack& track, std::uint8_t midi_channel,
                                     const TranslationSettings& settings, TranslationState& state) {
  for (const auto& [controller, value] : channel_setup) {
    const Message message = message_of(0xB0u | midi_channel, controller, value, 2);
    const ConversionStatus status =
        append_message(track, message, 0, settings.running_status, settings.track_capacity,
                       state.setup_saved_status_bytes);
    if (status != ConversionStatus::Ok) return status;
    ++state.setup_events;
  }
  return ConversionStatus::Ok;
}

namespace {

// The notes each MIDI channel of a track still holds at its end, read from the events the
// translation wrote: channel messages after their delta times, with running status (a note-on
// above velocity 0 starts a note, one at velocity 0 ends it).
std::array<NoteSet, channel_count> sounding_notes(const ChannelTrack& track) {
  std::array<NoteSet, channel_count> sounding{};
  const std::uint8_t* at = track.data.get();
  const std::uint8_t* const end = at + track.length;
  unsigned status = 0;
  while (at < end) {
    while (at < end && (*at & 0x80) != 0) ++at;  // the delta time
    ++at;
    if (at < end && (*at & 0x80) != 0) status = *at++;
    const std::ptrdiff_t data_count = (status & 0xE0) == 0xC0 ? 1 : 2;  // program, pressure
    if (end - at < data_count) break;
    if ((status & 0xF0) == 0x90) set_note(sounding[status & 0x0Fu], at[0] & 0x7Fu, at[1] != 0);
    at += data_count;
  }
  return sounding;
}

}  // namespace

ConversionStatus release_sounding_notes(const TranslationSettings& settings,
                                        TranslationState& state) {
  std::array<NoteSet, channel_count> merged{};
  if (settings.format0) merged = sounding_notes(state.tracks[0]);
  for (std::uint16_t index = 0; index < state.track_count; ++index) {
    const std::uint8_t midi_channel = state.opened[index].midi_channel;
    ChannelTrack& track = state.tracks[settings.format0 ? 0 : index];
    const NoteSet sounding =
        settings.format0 ? merged[midi_channel] : sounding_notes(track)[midi_channel];
    for (unsigned note = 0; note < 128; ++note) {
      if (!note_in(sounding, note)) continue;
      std::uint32_t delta = 0;
      if (!take_message_delta(track.last_event_tick, state.elapsed_ticks, delta)) {
        return ConversionStatus::Corrupted;
      }
      const Message release = message_of(0x90u | midi_channel, note, 0, 2);
      const ConversionStatus status =
          append_message(track, release, delta, settings.running_status, settings.track_capacity,
                         state.saved_status_bytes);
      if (status != ConversionStatus::Ok) return status;
    }
  }
  return ConversionStatus::Ok;
}

}  // namespace brelvane
