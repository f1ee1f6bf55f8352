#include "convert/translate.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "mus/mus_reader.hpp"

namespace brelvane {

namespace {

// Room the loop wants before it writes an event.  An event appends at most 7 bytes (a 4-byte
// delta, a status byte and two data bytes), but the message is stored as one 4-byte word
// after the delta, whatever part of that word is kept.
constexpr std::uint32_t event_room = 8;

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
                          std::uint8_t midi_channel, ChannelTrack& channel_track,
                          std::uint16_t primary_channels) {
  if (type <= mus_play_note) {
    // Release and play are both a note-on (a release at velocity 0).  They are most of a score
    // and follow each other, with or without a new velocity, in no order a branch predictor
    // could learn; so this part is arithmetic, without branches.
    const unsigned play = type;  // 0 or 1
    const unsigned new_velocity = play & (first >> 7);
    const unsigned take = 0u - new_velocity;  // all ones when the event brings a velocity
    channel_track.last_velocity = static_cast<std::uint8_t>((clamp_data(second) & take) |
                                                            (channel_track.last_velocity & ~take));
    const unsigned velocity = channel_track.last_velocity & (0u - play);
    return message_of(0x90 | midi_channel, first & 0x7F, velocity, 2, 1 + new_velocity);
  }
  switch (type) {
    case mus_pitch_wheel: return message_of(0xE0 | midi_channel, (first & 1) << 6, first >> 1, 2);
    case mus_system_event: {
      if (first > last_mus_controller) return {};  // appends nothing
      const unsigned value = first == 12 ? static_cast<std::uint8_t>(primary_channels + 1) : 0;
      return message_of(0xB0 | midi_channel, controller_map[first], value, 2);
    }
    case mus_change_controller: {
      if (first > last_mus_controller) return {0, 0, 2};  // appends nothing
      const std::uint8_t value = clamp_data(second);
      if (first == 0) return message_of(0xC0 | midi_channel, value, 0, 1, 2);
      return message_of(0xB0 | midi_channel, controller_map[first], value, 2, 2);
    }
    default: return {};
  }
}

// Opens the track of a MUS channel on its first event; returns the channel's MIDI channel.
std::uint8_t assign_channel(unsigned mus_channel, TranslationState& state) {
  std::uint8_t midi_channel = state.channel_map[mus_channel];
  if (midi_channel == unassigned_channel) {
    midi_channel = mus_channel == mus_percussion_channel
                       ? midi_percussion_channel
                       : next_free_midi_channel(state.channel_map);
    state.channel_map[mus_channel] = midi_channel;
    state.track_of_channel[midi_channel] = static_cast<std::uint8_t>(state.track_count++);
  }
  return midi_channel;
}

// Writes the delta time and `message` at `start`, applying running status, and returns the
// byte count.  `start` must have room for `event_room` bytes: the delta's second byte and the
// whole 4-byte message word are stored even when the count leaves part of them out (the next
// event overwrites them), which spares a branch on each.
[[gnu::always_inline]] inline std::uint32_t encode_event(ChannelTrack& out, Message message,
                                                         std::uint32_t delta, bool no_compression,
                                                         std::uint32_t& saved_status_bytes,
                                                         std::uint8_t* const start) {
  std::uint8_t* at = start;
  if (delta < (1u << 14)) {  // one or two bytes: nearly every delta
    // Written as arithmetic rather than branches: one byte and two are equally likely.
    const unsigned two = delta >= 0x80 ? 1 : 0;
    at[0] = static_cast<std::uint8_t>((delta >> (7 * two)) | (two << 7));
    at[1] = static_cast<std::uint8_t>(delta & 0x7F);
    at += 1 + two;
  } else {
    at += encode_vlq(delta, at);
  }
  const auto status = static_cast<std::uint8_t>(message.bytes);
  const unsigned running = (status == out.last_status) & !no_compression;
  out.last_status = status;
  saved_status_bytes += running;
  // The low byte of the word goes first; a status byte left out by running status is shifted
  // away.
  const std::uint32_t word = message.bytes >> (8 * running);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &word, 4);
  } else {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(word >> (8 * i));
  }
  at += message.data_count + 1 - running;
  return static_cast<std::uint32_t>(at - start);
}

// Hands the loop's cursor and figures back to the reader and the state.
ConversionStatus finish_events(ByteReader& in, TranslationState& state, const std::uint8_t* at,
                               std::uint32_t elapsed, std::uint32_t saved,
                               ConversionStatus status) {
  in.cur = at;
  state.elapsed_ticks = elapsed;
  state.saved_status_bytes = saved;
  return status;
}

}  // namespace

std::uint8_t next_free_midi_channel(const std::array<std::uint8_t, channel_count>& channel_map) {
  int highest = -1;
  for (int mus_channel = 0; mus_channel < mus_percussion_channel; ++mus_channel) {
    highest = std::max<int>(highest, static_cast<std::int8_t>(channel_map[mus_channel]));
  }
  if (highest < 0) return 0;
  if (highest == midi_percussion_channel - 1) return midi_percussion_channel + 1;
  return static_cast<std::uint8_t>(highest + 1);
}

ConversionStatus translate_events(ByteReader& in, const TranslationSettings& settings,
                                  TranslationState& state) {
  // The loop keeps its cursor, figures and settings in locals whose address is never taken:
  // the bytes it stores into the tracks could otherwise alias them and force a reload after
  // every store.
  const std::uint8_t* at = in.cur;  // the event byte being translated
  const std::uint8_t* const end = in.end;
  std::uint32_t elapsed = state.elapsed_ticks;
  std::uint32_t saved = state.saved_status_bytes;
  const bool no_compression = settings.no_compression;
  const std::uint32_t capacity = settings.track_capacity;
  const std::uint16_t primary_channels = settings.primary_channels;
  // Per MUS channel: its MIDI channel, its own track (which keeps its velocity) and the track
  // its bytes go to (track 0 in a single-track file).  Null until its first event opens it.
  std::array<std::uint8_t, channel_count> midi_channel_of{};
  std::array<ChannelTrack*, channel_count> own_track_of{};
  std::array<ChannelTrack*, channel_count> out_track_of{};
  ConversionStatus status = ConversionStatus::Ok;
  const std::uint8_t* event_at = at;

  if (at == end) {  // no event at all: an empty score, not a cut one
    in.at_end = true;
    return finish_events(in, state, at, elapsed, saved, status);
  }
  for (;;) {
    event_at = at;
    const std::uint8_t event = *at;
    const unsigned type = (event >> 4) & 7;
    if (type == mus_score_end) return finish_events(in, state, at + 1, elapsed, saved, status);

    const unsigned mus_channel = event & 0x0F;
    if (out_track_of[mus_channel] == nullptr) {
      const std::uint8_t midi_channel = assign_channel(mus_channel, state);
      midi_channel_of[mus_channel] = midi_channel;
      own_track_of[mus_channel] = &state.tracks[state.track_of_channel[midi_channel]];
      out_track_of[mus_channel] =
          settings.single_track ? &state.tracks[0] : own_track_of[mus_channel];
    }
    ChannelTrack& out = *out_track_of[mus_channel];
    const std::uint32_t delta = pending_delta(out, elapsed);

    if (type == mus_undefined_5 || type == mus_undefined_7) {
      // Not defined: the delta is still appended, then the score is refused.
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
    const Message message = translate_message(type, first, second, midi_channel_of[mus_channel],
                                              *own_track_of[mus_channel], primary_channels);
    if (message.data_count != 0) {
      if (delta > max_vlq_value) {
        status = ConversionStatus::Corrupted;
        break;
      }
      if (out.room - out.length >= event_room) {
        out.length +=
            encode_event(out, message, delta, no_compression, saved, out.data.get() + out.length);
      } else if (track_reserve(out, event_room, capacity) == ConversionStatus::Ok) {
        out.length +=
            encode_event(out, message, delta, no_compression, saved, out.data.get() + out.length);
      } else {
        // Near the capacity: the bytes are put together aside, so that the track takes the
        // event whole or not at all.
        std::uint8_t staged[event_room];
        const std::uint32_t count =
            encode_event(out, message, delta, no_compression, saved, staged);
        status = track_put_bytes(out, staged, count, capacity);
        if (status != ConversionStatus::Ok) break;
      }
      out.last_event_tick = elapsed;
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
      ByteReader delay_bytes{in.begin, at, end, false};
      elapsed += read_delay(delay_bytes);
      at = delay_bytes.cur;
    } else {
      elapsed += next & (0u - closes);
      at += closes;
    }
    if (at == end) break;
  }
  if (status != ConversionStatus::Ok) {
    state.error_offset = static_cast<std::size_t>(event_at - in.begin);
    return finish_events(in, state, at, elapsed, saved, status);
  }
  // The input ended before a score-end event.
  in.at_end = true;
  state.truncated = true;
  return finish_events(in, state, at, elapsed, saved, status);
}

}  // namespace brelvane
