/*
 * Turns the MUS event stream into MIDI channel messages on tracks held in TranslationState. For an
 * event, translate_events finds the track through assign_channel, read_message consumes the data
 * bytes, and put_event appends the delta time and the message. Time advances only after the event
 * is handled, so a delay separates it from the events that follow. Channel assignments, running
 * status and tick count live in the state and carry over from event to event.
 */
#include "conversion/translate.hpp"

#include <algorithm>

#include "conversion/mus_reader.hpp"

namespace brelvane {

namespace {

// The most bytes one event appends: a 4-byte delta, a status byte and two data bytes.
constexpr std::uint32_t max_event_bytes = 7;

// Highest MUS controller number in `controller_map`.
constexpr std::uint8_t last_mus_controller = controller_map.size() - 1;

// Saturates rather than masks, so a velocity of 200 becomes 127 and not 72. A MIDI data byte must
// keep bit 7 clear.
std::uint8_t clamp_data(std::uint8_t value) { return value > 0x7F ? 0x7F : value; }

// A translated channel message before it is appended.
struct Message {
  std::uint8_t status = 0;
  std::uint8_t data[2] = {};
  std::uint8_t data_count = 0;
  bool skipped = false;  // the event appends nothing
};

// Consumes the event's data bytes even when the message is skipped, which leaves the reader at the
// delay or the next event.
Message read_message(unsigned type, std::uint8_t midi_channel, ChannelTrack& channel_track,
                     ByteReader& in, std::uint16_t primary_channels) {
  Message message;
  switch (type) {
    case mus_release_note:
      // A release is written as a note-on with velocity 0, which MIDI takes as note-off. Sharing
      // the status with played notes lets running status cover both.
      message = {static_cast<std::uint8_t>(0x90 | midi_channel),
                 {static_cast<std::uint8_t>(read_data_byte(in) & 0x7F), 0}, 2};
      break;
    case mus_play_note: {
      const std::uint8_t note = read_data_byte(in);
      // Bit 7 of the note byte announces a velocity byte; without it the channel's last velocity
      // is used again. Bytes 0xBC 0x64 play note 60 at velocity 100, and a later 0x3C repeats
      // both.
      if (note & 0x80) channel_track.last_velocity = read_data_byte(in);
      message = {static_cast<std::uint8_t>(0x90 | midi_channel),
                 {static_cast<std::uint8_t>(note & 0x7F), clamp_data(channel_track.last_velocity)},
                 2};
      break;
    }
    case mus_pitch_wheel: {
      const std::uint8_t position = read_data_byte(in);
      // Spreads the 8-bit position over the 14-bit bend as position * 64: 128 gives data bytes 0
      // and 64, which is 8192, the centre.
      message = {static_cast<std::uint8_t>(0xE0 | midi_channel),
                 {static_cast<std::uint8_t>((position & 1) << 6),
                  static_cast<std::uint8_t>(position >> 1)},
                 2};
      break;
    }
    case mus_system_event: {
      const std::uint8_t controller = read_data_byte(in);
      if (controller > last_mus_controller) {
        message.skipped = true;
        break;
      }
      const std::uint8_t value =
          controller == 12 ? static_cast<std::uint8_t>(primary_channels + 1) : 0;
      message = {static_cast<std::uint8_t>(0xB0 | midi_channel),
                 {controller_map[controller], value},
                 2};
      break;
    }
    case mus_change_controller: {
      const std::uint8_t controller = read_data_byte(in);
      const std::uint8_t value = clamp_data(read_data_byte(in));
      // Tested after both bytes are read, so an unknown controller is dropped whole.
      if (controller > last_mus_controller) {
        message.skipped = true;
      } else if (controller == 0) {
        // A program change has a single data byte; the count of 1 keeps put_event from writing a
        // second.
        message = {static_cast<std::uint8_t>(0xC0 | midi_channel), {value, 0}, 1};
      } else {
        message = {static_cast<std::uint8_t>(0xB0 | midi_channel),
                   {controller_map[controller], value},
                   2};
      }
      break;
    }
    default:
      break;
  }
  return message;
}

// Opens the track of a MUS channel on its first event; returns the channel's MIDI channel.
std::uint8_t assign_channel(unsigned mus_channel, TranslationState& state) {
  std::uint8_t midi_channel = state.channel_map[mus_channel];
  if (midi_channel == unassigned_channel) {
    midi_channel = mus_channel == mus_percussion_channel ? midi_percussion_channel
                                                         : next_free_midi_channel(state.channel_map);
    state.channel_map[mus_channel] = midi_channel;
    // The index is taken before the increment, so the first channel heard owns track 0.
    state.track_of_channel[midi_channel] = static_cast<std::uint8_t>(state.track_count++);
  }
  return midi_channel;
}

// Appends the delta time and `message` to `out`, applying running status.
ConversionStatus put_event(ChannelTrack& out, const Message& message, std::uint32_t delta,
                           const TranslationSettings& settings, TranslationState& state) {
  std::uint8_t staged[max_event_bytes];
  // When the worst case cannot be reserved, the event is built in the staging buffer and offered
  // at its real size. A zero delta with two data bytes under running status needs 3 bytes, not 7.
  const bool direct = out.room - out.length >= max_event_bytes ||
                      track_reserve(out, max_event_bytes, settings.track_capacity) ==
                          ConversionStatus::Ok;
  std::uint8_t* const start = direct ? out.data.get() + out.length : staged;
  std::uint8_t* at = start;

  at += encode_vlq(delta, at);
  // The comparison is with the output track's last status. In a single track the status differs
  // between channels, so a change of channel writes it again.
  if (message.status != out.last_status || settings.no_compression) {
    *at++ = message.status;
    out.last_status = message.status;
  } else {
    ++state.saved_status_bytes;
  }
  *at++ = message.data[0];
  if (message.data_count == 2) *at++ = message.data[1];

  const auto count = static_cast<std::uint32_t>(at - start);
  if (direct) {
    out.length += count;
    return ConversionStatus::Ok;
  }
  return track_put_bytes(out, staged, count, settings.track_capacity);
}

}  // namespace

std::uint8_t next_free_midi_channel(const std::array<std::uint8_t, channel_count>& channel_map) {
  int highest = -1;
  // Percussion is left out: its MIDI channel 9 would otherwise become the highest and push the
  // next melodic channel to 10.
  for (int mus_channel = 0; mus_channel < mus_percussion_channel; ++mus_channel) {
    // The signed cast turns 0xFF, unassigned, into -1, so it never raises the maximum.
    highest = std::max<int>(highest, static_cast<std::int8_t>(channel_map[mus_channel]));
  }
  if (highest < 0) return 0;
  if (highest == midi_percussion_channel - 1) return midi_percussion_channel + 1;
  return static_cast<std::uint8_t>(highest + 1);
}

ConversionStatus translate_events(ByteReader& in, const TranslationSettings& settings,
                                  TranslationState& state) {
  int next = read_byte(in);
  if (next < 0) return ConversionStatus::Ok;  // no event at all: an empty score, not a cut one
  auto event = static_cast<std::uint8_t>(next);
  const std::uint8_t* event_at = in.cur - 1;

  // Reports the offset of the event byte itself, not the place where reading stopped.
  auto fail = [&](ConversionStatus status) {
    state.error_offset = static_cast<std::size_t>(event_at - in.begin);
    return status;
  };

  while (!in.at_end) {
    const unsigned type = (event >> 4) & 7;
    if (type == mus_score_end) break;
    const unsigned mus_channel = event & 0x0F;

    const std::uint8_t midi_channel = assign_channel(mus_channel, state);
    ChannelTrack& channel_track = state.tracks[state.track_of_channel[midi_channel]];
    ChannelTrack& out = settings.single_track ? state.tracks[0] : channel_track;
    const std::uint32_t delta = pending_delta(out, state.elapsed_ticks);

    if (type == mus_undefined_5 || type == mus_undefined_7) {
      // Not defined: the delta is still appended, then the score is refused.
      const ConversionStatus status = track_put_vlq(out, delta, settings.track_capacity);
      return fail(status == ConversionStatus::Ok ? ConversionStatus::Corrupted : status);
    }
    const Message message =
        read_message(type, midi_channel, channel_track, in, settings.primary_channels);
    if (!message.skipped) {
      // Must come before put_event: encode_vlq can write 5 bytes, while max_event_bytes leaves
      // room for a 4-byte delta.
      if (delta > max_vlq_value) return fail(ConversionStatus::Corrupted);
      if (ConversionStatus status = put_event(out, message, delta, settings, state);
          status != ConversionStatus::Ok) {
        return fail(status);
      }
      // Moves only when something was written, so a skipped event's time goes into the next delta.
      // After a skip at tick 10, an event at tick 25 still counts from the last written one.
      out.last_event_tick = state.elapsed_ticks;
    }

    if (event & 0x80) state.elapsed_ticks += read_delay(in);

    next = read_byte(in);
    if (next < 0) {
      state.truncated = true;
    } else {
      event = static_cast<std::uint8_t>(next);
      event_at = in.cur - 1;
    }
  }
  return ConversionStatus::Ok;
}

}  // namespace brelvane
