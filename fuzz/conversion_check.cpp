#include "conversion_check.hpp"
#include "song_check.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "mus/mus_reader.hpp"
#include "run/score_report.hpp"
#include "smf_check.hpp"

namespace brelvane::fuzz {

namespace {

// Independent statements of the figures the converter works with.
constexpr std::uint32_t fixed_tempo = 631578;
constexpr std::uint64_t largest_capacity = 4194303ull * 1024;
constexpr std::uint32_t largest_delta = (1u << 28) - 1;

std::uint64_t tempo_asked(const ConversionOptions& options) {
  if (options.tick_rate == 0) return fixed_tempo;
  const std::uint64_t rate = options.tick_rate;
  return (std::uint64_t{options.ticks_per_quarter} * 1000000 + rate / 2) / rate;
}

bool options_valid(const ConversionOptions& options) {
  return options.track_buffer_kb >= 1 && options.track_buffer_kb <= 4194303 &&
         options.ticks_per_quarter >= 1 && options.ticks_per_quarter <= 32767 &&
         options.tick_rate <= 1000 && tempo_asked(options) <= 0xFFFFFF;
}

std::uint16_t little_endian16(std::span<const std::uint8_t> mus, std::size_t at) {
  return static_cast<std::uint16_t>(mus[at] | mus[at + 1] << 8);
}

// The status the header alone decides, or Ok when the events decide it.
ConversionStatus status_from_header(std::span<const std::uint8_t> mus,
                                    const ConversionOptions& options) {
  if (!options_valid(options)) return ConversionStatus::InvalidOptions;
  if (mus.size() < 4) return ConversionStatus::ReadError;
  if (mus[0] != 'M' || mus[1] != 'U' || mus[2] != 'S' || mus[3] != 0x1A) {
    return ConversionStatus::NotMus;
  }
  if (mus.size() < 16) return ConversionStatus::ReadError;
  if (mus.size() - 16 < std::size_t{2} * little_endian16(mus, 12)) {
    return ConversionStatus::ReadError;
  }
  if (little_endian16(mus, 8) >= 16) return ConversionStatus::TooManyChannels;
  return ConversionStatus::Ok;
}

// One channel message as the MUS event it comes from must become, with its score time.
struct ExpectedMessage {
  std::uint64_t tick = 0;  // the delays before it, added up without a bound
  std::uint8_t status = 0;
  std::uint8_t data[2] = {};
};

// A track of the file as the walk fills it: its byte count, the score time of its last event
// (32 bits, as the format's delays are read) and its last status byte.
struct WalkTrack {
  std::uint64_t length = 0;
  std::uint32_t last_tick = 0;
  std::uint8_t last_status = 0;
};

// One event of the stream as the walk reads it, byte by byte, apart from the library's reader:
// every byte the input no longer has reads as 0.
struct WalkEvent {
  std::size_t offset = 0;  // of the event byte
  unsigned type = 0;
  unsigned channel = 0;
  unsigned first = 0;   // the byte after the event byte, as it stands (velocity flag and all)
  unsigned second = 0;  // the velocity of a play note that has the flag, a controller's value
  bool last = false;    // the event byte's bit 7: a delay follows
  std::uint32_t delay = 0;
};

// The event stream read plainly: its events up to the score-end event, an undefined event
// (type 5 or 7, the last of `events`) or the end of the input; the delays as the format's reader
// reads them (32 bits); the stream cut short when the input ends before a score-end event, after
// at least one of its bytes.
struct WalkStream {
  std::size_t start = 0;  // the header's offset of the stream
  std::vector<WalkEvent> events;
  std::size_t end = 0;  // the offset after the last byte read (the score-end event's included)
  bool score_end = false;
  bool undefined = false;
  bool truncated = false;
};

WalkStream read_stream(std::span<const std::uint8_t> mus) {
  WalkStream stream;
  stream.start = little_endian16(mus, 6);
  std::size_t at = stream.start;
  bool ended = false;  // a read found no byte
  auto next = [&]() -> int {
    if (at >= mus.size()) {
      ended = true;
      return -1;
    }
    return mus[at++];
  };
  auto data_byte = [&]() -> unsigned {
    const int byte = next();
    return byte < 0 ? 0u : static_cast<unsigned>(byte);
  };
  std::size_t event_at = at;
  int byte = next();
  while (byte >= 0 && !ended) {
    WalkEvent event;
    event.offset = event_at;
    event.type = static_cast<unsigned>(byte >> 4 & 7);
    event.channel = static_cast<unsigned>(byte & 0x0F);
    if (event.type == 6) {
      stream.score_end = true;
      break;
    }
    if (event.type == 5 || event.type == 7) {
      stream.undefined = true;
      stream.events.push_back(event);
      break;
    }
    event.first = data_byte();
    if ((event.type == 1 && (event.first & 0x80)) || event.type == 4) event.second = data_byte();
    event.last = (byte & 0x80) != 0;
    if (event.last) {
      for (int delay = next(); delay >= 0; delay = next()) {
        event.delay = event.delay << 7 | (static_cast<std::uint32_t>(delay) & 0x7F);
        if ((delay & 0x80) == 0) break;
      }
    }
    stream.events.push_back(event);
    event_at = at;
    byte = next();
    if (byte < 0) stream.truncated = true;
  }
  stream.end = at;
  return stream;
}

// The score read a second time, apart from the converter, by the rules of the MUS format and of
// the conversion: MUS channels get MIDI channels in order of first appearance (15 gets 9; the
// others 0 to 8, then 10 to 15); a release is a note-on at velocity 0; a play note without a
// velocity repeats the channel's last one (64 at first); velocities and controller values above
// 127 become 127; controllers above 14 append nothing; a data byte missing at the end reads as 0
// and ends the score; a delay cut short counts what was read.  With `setup_channels` each
// channel's music is preceded at tick 0 by its seven setup controller changes (in format 0, all
// of them at the start, in the order the channels first play); with `loop` every note still
// sounding at the end is released there, channel by channel, note by note.  The walk also sizes
// every track it fills, so that it knows when one outgrows its capacity, and where a delta time is
// too long for a MIDI file: the status it ends with is the conversion's.
struct ScoreWalk {
  ConversionStatus status = ConversionStatus::Ok;
  std::size_t error_offset = 0;          // for a failure: the offset of its event
  std::uint64_t total_ticks = 0;         // the delays added up without a bound
  bool truncated = false;                // the input ended before a score-end event
  std::uint32_t saved_status_bytes = 0;  // status bytes running status leaves out
  std::uint32_t setup_events = 0;        // with `setup_channels`
  std::uint32_t setup_saved_status_bytes = 0;
  std::vector<std::uint8_t> track_channels;               // MIDI channel of each channel, in order
  std::array<std::vector<ExpectedMessage>, 16> messages;  // by MIDI channel
  WalkStream stream;                                      // the events it read
};

// MUS controller numbers 0 to 14 as MIDI controllers (0 is the program change).
constexpr std::uint8_t midi_controller[15] = {0,  0,  1,   7,   10,  11,  91, 93,
                                              64, 67, 120, 123, 126, 127, 121};

std::uint32_t vlq_length(std::uint32_t value) {
  return value < (1u << 7) ? 1 : value < (1u << 14) ? 2 : value < (1u << 21) ? 3 : 4;
}

// The setup controller changes, as (controller, value).
constexpr std::uint8_t setup_controllers[7][2] = {{121, 0}, {101, 0},   {100, 0},  {6, 2},
                                                  {38, 0},  {101, 127}, {100, 127}};

ScoreWalk walk_score(std::span<const std::uint8_t> mus, const ConversionOptions& options,
                     bool set_up_in_advance = true) {
  ScoreWalk walk;
  const unsigned primary_channels = little_endian16(mus, 8);
  const std::uint64_t capacity =
      options.format0
          ? std::min(std::uint64_t{options.track_buffer_kb} * 1024 * 16, largest_capacity)
          : std::uint64_t{options.track_buffer_kb} * 1024;
  walk.stream = read_stream(mus);
  auto fail = [&](ConversionStatus status, std::size_t offset) {
    walk.status = status;
    walk.error_offset = offset;
    return walk;
  };
  // Sizes one message on a track at the score's current time; false when it does not fit.
  std::vector<WalkTrack> tracks(options.format0 ? 1 : 0);
  auto append = [&](WalkTrack& track, const ExpectedMessage& message, std::uint32_t& saved) {
    const std::uint32_t delta = static_cast<std::uint32_t>(message.tick) - track.last_tick;
    const bool status_left_out = options.running_status && message.status == track.last_status;
    track.last_status = message.status;
    const std::uint32_t data_count = (message.status & 0xF0) == 0xC0 ? 1 : 2;
    const std::uint64_t bytes = vlq_length(delta) + (status_left_out ? 0 : 1) + data_count;
    if (track.length + bytes > capacity) return false;
    track.length += bytes;
    track.last_tick = static_cast<std::uint32_t>(message.tick);
    if (status_left_out) ++saved;
    return true;
  };
  auto set_up = [&](WalkTrack& track, unsigned channel) {
    for (const auto& [controller, value] : setup_controllers) {
      const ExpectedMessage message = {
          0, static_cast<std::uint8_t>(0xB0 | channel), {controller, value}};
      if (!append(track, message, walk.setup_saved_status_bytes)) return false;
      ++walk.setup_events;
      walk.messages[channel].push_back(message);
    }
    return true;
  };
  const std::size_t events_start = std::min<std::size_t>(walk.stream.start, mus.size());
  if (options.setup_channels && options.format0 && set_up_in_advance) {
    // Every channel's setup first, in the order a first reading finds them play.
    ConversionOptions plain = options;
    plain.setup_channels = false;
    plain.loop = false;
    const ScoreWalk first = walk_score(mus, plain, false);
    if (first.status == ConversionStatus::Ok) {
      for (const std::uint8_t channel : first.track_channels) {
        if (!set_up(tracks[0], channel))
          return fail(ConversionStatus::TrackBufferFull, events_start);
      }
    }
  }
  int midi_channel_of[16];
  std::fill(std::begin(midi_channel_of), std::end(midi_channel_of), -1);
  int track_of[16];
  unsigned velocity[16];
  std::fill(std::begin(velocity), std::end(velocity), 64u);
  std::array<std::array<bool, 128>, 16> sounding{};  // by MIDI channel
  int next_melodic = 0;

  for (const WalkEvent& event : walk.stream.events) {
    const std::size_t event_at = event.offset;
    const auto type = static_cast<int>(event.type);
    const auto mus_channel = static_cast<int>(event.channel);
    if (midi_channel_of[mus_channel] < 0) {
      int channel = 9;
      if (mus_channel != 15) {
        channel = next_melodic++;
        if (channel >= 9) ++channel;
      }
      midi_channel_of[mus_channel] = channel;
      walk.track_channels.push_back(static_cast<std::uint8_t>(channel));
      if (!options.format0) tracks.emplace_back();
      track_of[mus_channel] = options.format0 ? 0 : static_cast<int>(tracks.size()) - 1;
      if (options.setup_channels && !options.format0 &&
          !set_up(tracks.back(), static_cast<unsigned>(channel))) {
        return fail(ConversionStatus::TrackBufferFull, event_at);
      }
    }
    WalkTrack& track = tracks[static_cast<std::size_t>(track_of[mus_channel])];
    const std::uint32_t delta = static_cast<std::uint32_t>(walk.total_ticks) - track.last_tick;
    if (type == 5 || type == 7) {
      // Its delta is written before the score is refused: a track it fills says so first.
      if (delta <= largest_delta && track.length + vlq_length(delta) > capacity) {
        return fail(ConversionStatus::TrackBufferFull, event_at);
      }
      return fail(ConversionStatus::Corrupted, event_at);
    }
    const unsigned channel = static_cast<unsigned>(midi_channel_of[mus_channel]);
    ExpectedMessage message;
    message.tick = walk.total_ticks;
    bool appends = true;
    const unsigned first = event.first;
    switch (type) {
      case 0:
        message = {walk.total_ticks,
                   static_cast<std::uint8_t>(0x90 | channel),
                   {static_cast<std::uint8_t>(first & 0x7F), 0}};
        break;
      case 1:
        if (first & 0x80) velocity[channel] = event.second;
        message = {walk.total_ticks,
                   static_cast<std::uint8_t>(0x90 | channel),
                   {static_cast<std::uint8_t>(first & 0x7F),
                    static_cast<std::uint8_t>(std::min(velocity[channel], 127u))}};
        break;
      case 2:
        message = {
            walk.total_ticks,
            static_cast<std::uint8_t>(0xE0 | channel),
            {static_cast<std::uint8_t>((first & 1) << 6), static_cast<std::uint8_t>(first >> 1)}};
        break;
      case 3:
        appends = first <= 14;
        if (appends) {
          const unsigned value = first == 12 ? primary_channels + 1 : 0;
          message = {walk.total_ticks,
                     static_cast<std::uint8_t>(0xB0 | channel),
                     {midi_controller[first], static_cast<std::uint8_t>(value)}};
        }
        break;
      case 4: {
        const unsigned value = std::min(event.second, 127u);
        appends = first <= 14;
        if (appends && first == 0) {
          message = {walk.total_ticks,
                     static_cast<std::uint8_t>(0xC0 | channel),
                     {static_cast<std::uint8_t>(value), 0}};
        } else if (appends) {
          message = {walk.total_ticks,
                     static_cast<std::uint8_t>(0xB0 | channel),
                     {midi_controller[first], static_cast<std::uint8_t>(value)}};
        }
        break;
      }
    }
    if (appends) {
      if (delta > largest_delta) return fail(ConversionStatus::Corrupted, event_at);
      if (!append(track, message, walk.saved_status_bytes)) {
        return fail(ConversionStatus::TrackBufferFull, event_at);
      }
      walk.messages[channel].push_back(message);
      if (type <= 1) sounding[channel][message.data[0]] = type == 1 && message.data[1] > 0;
    }
    walk.total_ticks += event.delay;
  }
  walk.truncated = walk.stream.truncated;
  const std::size_t at = walk.stream.end;
  // With `loop` every note still sounding is released at the score's end, and every track ends
  // there: deltas a file must be able to hold.
  if (options.loop && set_up_in_advance) {
    for (std::size_t index = 0; index < walk.track_channels.size(); ++index) {
      const unsigned channel = walk.track_channels[index];
      WalkTrack& track = tracks[options.format0 ? 0 : index];
      for (unsigned note = 0; note < 128; ++note) {
        if (!sounding[channel][note]) continue;
        if (static_cast<std::uint32_t>(walk.total_ticks) - track.last_tick > largest_delta) {
          return fail(ConversionStatus::Corrupted, at);
        }
        const ExpectedMessage release = {walk.total_ticks,
                                         static_cast<std::uint8_t>(0x90 | channel),
                                         {static_cast<std::uint8_t>(note), 0}};
        if (!append(track, release, walk.saved_status_bytes)) {
          return fail(ConversionStatus::TrackBufferFull, at);
        }
        walk.messages[channel].push_back(release);
      }
    }
    for (const WalkTrack& track : tracks) {
      if (static_cast<std::uint32_t>(walk.total_ticks) - track.last_tick > largest_delta) {
        return fail(ConversionStatus::Corrupted, at);
      }
    }
    // The title track of a format-1 file holds the "loopEnd" marker at the score's end, the
    // whole score's time after its events at tick 0.
    if (!options.format0 && static_cast<std::uint32_t>(walk.total_ticks) > largest_delta) {
      return fail(ConversionStatus::Corrupted, at);
    }
  }
  return walk;
}

// The channel messages of a file, by channel and in file order, against those of the score.
// Times are compared modulo 2^32: a score whose time passes 2^32 ticks keeps its times modulo
// 2^32 only (32-bit delays and deltas).
std::string check_messages(const SmfFile& file, const ScoreWalk& walk) {
  std::array<std::size_t, 16> seen{};
  for (std::size_t t = 0; t < file.tracks.size(); ++t) {
    for (const SmfEvent& event : file.tracks[t].events) {
      if (event.is_meta()) continue;
      const unsigned channel = event.status & 0x0F;
      const std::vector<ExpectedMessage>& expected = walk.messages[channel];
      const std::size_t index = seen[channel]++;
      auto where = [&] {
        return "track " + std::to_string(t) + ", channel " + std::to_string(channel) +
               ", message " + std::to_string(index);
      };
      if (index >= expected.size()) return where() + ": one more than the score has";
      const ExpectedMessage& want = expected[index];
      const bool one_byte = (event.status & 0xF0) == 0xC0;
      if (event.status != want.status || event.data[0] != want.data[0] ||
          (!one_byte && event.data[1] != want.data[1])) {
        return where() + ": bytes " + std::to_string(event.status) + " " +
               std::to_string(event.data[0]) + " " + std::to_string(event.data[1]) +
               ", the score asks for " + std::to_string(want.status) + " " +
               std::to_string(want.data[0]) + " " + std::to_string(want.data[1]);
      }
      if ((event.tick & 0xFFFFFFFFu) != (want.tick & 0xFFFFFFFFu)) {
        return where() + ": at tick " + std::to_string(event.tick) + ", the score has it at " +
               std::to_string(want.tick);
      }
    }
  }
  for (unsigned channel = 0; channel < 16; ++channel) {
    if (seen[channel] != walk.messages[channel].size()) {
      return "channel " + std::to_string(channel) + ": " + std::to_string(seen[channel]) +
             " messages, the score has " + std::to_string(walk.messages[channel].size());
    }
  }
  return {};
}

bool same_result(const ConversionResult& a, const ConversionResult& b) {
  return a.status == b.status && a.bytes == b.bytes && a.output_size == b.output_size &&
         a.input_size == b.input_size && a.elapsed_ticks == b.elapsed_ticks &&
         a.saved_status_bytes == b.saved_status_bytes && a.track_count == b.track_count &&
         a.primary_channels == b.primary_channels && a.ticks_per_quarter == b.ticks_per_quarter &&
         a.tempo == b.tempo && a.truncated == b.truncated && a.error_offset == b.error_offset;
}

// Checks the title events at the start of `track` (format 1: the whole title track).
std::string check_title_events(const SmfTrack& track, std::uint32_t tempo, bool whole_track) {
  const std::uint8_t tempo_bytes[] = {static_cast<std::uint8_t>(tempo >> 16),
                                      static_cast<std::uint8_t>(tempo >> 8),
                                      static_cast<std::uint8_t>(tempo)};
  if (track.events.size() < 3) return "the title events are missing";
  const SmfEvent& notice = track.events[0];
  if (!notice.is_meta(0x02, 22) || notice.tick != 0) {
    return "the first event is not the 22-byte copyright notice at tick 0";
  }
  const SmfEvent& key = track.events[1];
  if (!key.is_meta(0x59, 2) || key.meta_bytes[0] != 0 || key.meta_bytes[1] != 0 || key.tick != 0) {
    return "the second event is not the key signature at tick 0";
  }
  const SmfEvent& set_tempo = track.events[2];
  if (!set_tempo.is_meta(0x51, 3) || !std::ranges::equal(set_tempo.meta_bytes, tempo_bytes) ||
      set_tempo.tick != 0) {
    return "the third event is not the tempo " + std::to_string(tempo) + " at tick 0";
  }
  if (whole_track && (track.events.size() != 4 || track.events[3].tick != 0)) {
    return "the title track holds more than its title events";
  }
  return {};
}

bool is_marker(const SmfEvent& event, std::string_view text) {
  return event.is_meta(0x06, text.size()) &&
         std::ranges::equal(event.meta_bytes, text, {}, {},
                            [](char c) { return static_cast<std::uint8_t>(c); });
}

// With `loop`, the loop marks of the title track (format 1) or the one track (format 0): a
// "loopStart" marker at tick 0 at `start` (after the title events, and in format 0 the track
// name), and the "loopEnd" marker at the score's end just before the end of track.
std::string check_loop_marks(const SmfTrack& track, std::size_t start,
                             std::uint32_t elapsed_ticks) {
  const std::size_t count = track.events.size();
  if (count < start + 3) return "the loop marks are missing";
  if (!is_marker(track.events[start], "loopStart") || track.events[start].tick != 0) {
    return "no loopStart marker at tick 0 after the title events";
  }
  const SmfEvent& end = track.events[count - 2];
  if (!is_marker(end, "loopEnd") || static_cast<std::uint32_t>(end.tick) != elapsed_ticks ||
      track.events[count - 1].tick != end.tick) {
    return "no loopEnd marker at the score's end before the end of track";
  }
  for (std::size_t index = 0; index < count; ++index) {
    const SmfEvent& event = track.events[index];
    if (index != start && index != count - 2 && event.is_meta() && event.meta_type == 0x06) {
      return "a marker other than the loop marks";
    }
  }
  return {};
}

bool is_track_name(const SmfEvent& event) {
  return event.is_meta(0x03, 29) && event.tick == 0;
}

// Where the end-of-track event of a track must stand.
std::string check_track_end(const SmfTrack& track, std::size_t index, bool loop,
                            std::uint32_t elapsed_ticks) {
  const std::uint64_t end = track.events.back().tick;
  if (loop) {
    if (static_cast<std::uint32_t>(end) != elapsed_ticks) {
      return "track " + std::to_string(index) + " ends at tick " + std::to_string(end) +
             ", not at the score's end " + std::to_string(elapsed_ticks);
    }
  } else {
    const std::uint64_t last =
        track.events.size() > 1 ? track.events[track.events.size() - 2].tick : 0;
    if (end != last) return "track " + std::to_string(index) + " ends after its last event";
  }
  return {};
}

std::string check_file(const ConversionResult& result, const ConversionOptions& options,
                       const ScoreWalk& walk, SmfFile& file) {
  if (std::string error = read_smf(result.bytes, file); !error.empty()) {
    return "not a well-formed MIDI file: " + error;
  }
  if (result.output_size != result.bytes.size()) return "output_size is not the file's size";
  const int format = options.format0 ? 0 : 1;
  if (file.format != format) return "format " + std::to_string(file.format);
  const std::size_t tracks = options.format0 ? 1 : std::size_t{result.track_count} + 1;
  if (file.tracks.size() != tracks) return "track count does not match track_count";
  if (result.track_count > 16) return "more than 16 channel tracks";
  if (file.division != options.ticks_per_quarter || result.ticks_per_quarter != file.division) {
    return "division " + std::to_string(file.division);
  }
  if (result.tempo != tempo_asked(options)) return "tempo " + std::to_string(result.tempo);
  // With `loop` the title track holds its title events, then the loop marks.
  if (std::string error =
          check_title_events(file.tracks[0], result.tempo, format == 1 && !options.loop);
      !error.empty()) {
    return error;
  }
  if (options.loop) {
    const std::size_t marks_at = format == 0 && result.track_count > 0 ? 4 : 3;
    if (std::string error = check_loop_marks(file.tracks[0], marks_at, result.elapsed_ticks);
        !error.empty()) {
      return error;
    }
    if (format == 1 && file.tracks[0].events.size() != 6) {
      return "the title track holds more than its title events and loop marks";
    }
  }

  if (std::string error = check_messages(file, walk); !error.empty()) return error;

  if (format == 0) {
    const SmfTrack& track = file.tracks[0];
    if (result.track_count > 0 && !is_track_name(track.events[3])) {
      return "format 0: no track name after the title events";
    }
    return check_track_end(track, 0, options.loop, result.elapsed_ticks);
  }
  if (std::string error = check_track_end(file.tracks[0], 0, options.loop, result.elapsed_ticks);
      !error.empty()) {
    return error;
  }
  std::uint32_t channels_seen = 0;
  for (std::size_t index = 1; index < file.tracks.size(); ++index) {
    const SmfTrack& track = file.tracks[index];
    if (index == 1 && !is_track_name(track.events[0])) {
      return "the first channel track does not open with the track name";
    }
    int channel = -1;
    for (std::size_t e = 0; e < track.events.size(); ++e) {
      const SmfEvent& event = track.events[e];
      if (event.is_meta()) {
        const bool allowed = (e + 1 == track.events.size()) || (index == 1 && e == 0);
        if (!allowed) return "track " + std::to_string(index) + ": a meta event among the notes";
        continue;
      }
      if (channel < 0) channel = event.status & 0x0F;
      if ((event.status & 0x0F) != channel) {
        return "track " + std::to_string(index) + " holds messages of two channels";
      }
    }
    if (channel >= 0 && channel != walk.track_channels[index - 1]) {
      return "track " + std::to_string(index) + " holds channel " + std::to_string(channel) +
             ", not the channel that played " + std::to_string(index) + "th";
    }
    if (channel >= 0) {
      if (channels_seen & (1u << channel)) {
        return "channel " + std::to_string(channel) + " on two tracks";
      }
      channels_seen |= 1u << channel;
    }
    if (std::string error = check_track_end(track, index, options.loop, result.elapsed_ticks);
        !error.empty()) {
      return error;
    }
  }
  return {};
}

// The report of the conversion, said with every line it can have whatever figures the
// conversion gives: it must end with the size of the file written.
std::string check_report(const ConversionResult& result, const ConversionOptions& options) {
  RunSettings settings;
  settings.options = options;
  settings.values_set = option_bit(OptionId::size) | option_bit(OptionId::ticks);
  Report report;
  const RunLabels labels{"score.mus", "score.mid"};
  report_score_conversion(report, labels, result, settings);
  report_score_put(report, labels, result, PutOutcome::written, settings);
  const std::string size = " : " + std::to_string(result.output_size) + " bytes.";
  if (report.failed || report.lines.empty() || !report.lines.back().text.ends_with(size)) {
    return "the report does not end with the size of the file written";
  }
  return {};
}

// The status a conversion with `options` must give, and for a failure of the events where.
struct Expected {
  ConversionStatus status = ConversionStatus::Ok;
  bool walked = false;  // the header lets the events decide
  ScoreWalk walk;
};

Expected expect(std::span<const std::uint8_t> mus, const ConversionOptions& options) {
  Expected expected;
  expected.status = status_from_header(mus, options);
  if (expected.status == ConversionStatus::Ok) {
    expected.walked = true;
    expected.walk = walk_score(mus, options);
    expected.status = expected.walk.status;
  }
  return expected;
}

// The library's reader of the event stream, with which the conversion, the voicing and the check
// read the events: it must read every event as the walk reads it (offset, type, channel, data
// bytes, the last-event bit, the delay) and end where and as the walk ends.
std::string check_score_reader(std::span<const std::uint8_t> mus, const WalkStream& stream) {
  ByteReader in = make_reader(mus);
  reader_seek(in, stream.start);
  ScoreReader reader = score_reader(in);
  ScoreEvent event;
  const std::size_t defined = stream.events.size() - (stream.undefined ? 1 : 0);
  for (std::size_t index = 0;; ++index) {
    const bool read = read_score_event(reader, event);
    if (!read && index == defined) break;
    const std::string where = "event " + std::to_string(index) + " of the reader: ";
    if (!read) return where + "the stream ends, the walk reads " + std::to_string(defined);
    if (index == defined) return where + "past the walk's " + std::to_string(defined);
    const WalkEvent& want = stream.events[index];
    if (event.offset != want.offset || event.type != want.type || event.channel != want.channel) {
      return where + "type " + std::to_string(event.type) + " on channel " +
             std::to_string(event.channel) + " at " + std::to_string(event.offset) +
             ", the walk reads type " + std::to_string(want.type) + " on channel " +
             std::to_string(want.channel) + " at " + std::to_string(want.offset);
    }
    if (event.first != want.first || event.second != want.second) {
      return where + "data " + std::to_string(event.first) + " " + std::to_string(event.second) +
             ", the walk reads " + std::to_string(want.first) + " " + std::to_string(want.second);
    }
    if (event.last != want.last || event.delay != want.delay) {
      return where + "a delay of " + std::to_string(event.delay) + ", the walk reads " +
             std::to_string(want.delay);
    }
  }
  const ScoreEnd end = stream.undefined   ? ScoreEnd::undefined
                       : stream.score_end ? ScoreEnd::score_end
                       : stream.truncated ? ScoreEnd::cut_short
                                          : ScoreEnd::empty;
  if (reader.end != end) return "the reader ends the stream otherwise than the walk";
  if (end == ScoreEnd::undefined) {
    const WalkEvent& want = stream.events.back();
    if (event.offset != want.offset || event.type != want.type || event.channel != want.channel ||
        reader_offset(reader.in) != want.offset + 1) {
      return "the reader stops at another undefined event than the walk";
    }
  } else if (reader_offset(reader.in) != std::min(stream.end, mus.size())) {
    return "the reader ends at " + std::to_string(reader_offset(reader.in)) + ", the walk at " +
           std::to_string(stream.end);
  }
  if (read_score_event(reader, event)) return "the reader reads on after the stream's end";
  return {};
}

// Checks a conversion's status against the one expected, and a failure's leftovers.
std::string check_status(const ConversionResult& result, const Expected& expected,
                         std::span<const std::uint8_t> mus) {
  const std::string status = status_name(result.status);
  if (result.status != expected.status) {
    return "status " + status + ", expected " + status_name(expected.status);
  }
  if (result.input_size != mus.size()) return "input_size is not the input's size";
  if (result.status == ConversionStatus::Ok) return {};
  if (!result.bytes.empty() || result.output_size != 0) return "bytes returned with " + status;
  if (result.error_offset > mus.size()) return "error_offset past the end of the input";
  const bool from_events = result.status == ConversionStatus::Corrupted ||
                           result.status == ConversionStatus::TrackBufferFull;
  if (from_events && result.error_offset != expected.walk.error_offset) {
    return "error_offset " + std::to_string(result.error_offset) + ", the failing event is at " +
           std::to_string(expected.walk.error_offset);
  }
  return {};
}

}  // namespace

std::string check_conversion(std::span<const std::uint8_t> mus, const ConversionOptions& options,
                             ConversionResult& result) {
  result = convert_mus(mus, options);

  const ConversionResult again = convert_mus(mus, options);
  if (!same_result(result, again)) return "the same input converted twice gave two results";

  const Expected expected = expect(mus, options);
  if (expected.walked) {
    if (std::string error = check_score_reader(mus, expected.walk.stream); !error.empty()) {
      return error;
    }
  }
  if (std::string error = check_status(result, expected, mus); !error.empty()) return error;
  if (std::string error = check_song_check(mus, options); !error.empty()) return error;
  if (result.status != ConversionStatus::Ok) return {};

  const ScoreWalk& walk = expected.walk;
  if (result.elapsed_ticks != static_cast<std::uint32_t>(walk.total_ticks)) {
    return "elapsed_ticks " + std::to_string(result.elapsed_ticks) + ", the delays add up to " +
           std::to_string(walk.total_ticks);
  }
  if (result.truncated != walk.truncated) return "truncated is wrong";
  if (result.track_count != walk.track_channels.size()) {
    return "track_count is not the number of channels used";
  }
  if (result.saved_status_bytes != walk.saved_status_bytes) {
    return "saved_status_bytes " + std::to_string(result.saved_status_bytes) + ", expected " +
           std::to_string(walk.saved_status_bytes);
  }
  if (result.setup_events != walk.setup_events ||
      result.setup_saved_status_bytes != walk.setup_saved_status_bytes) {
    return "the setup events are not counted as written";
  }

  SmfFile file;
  if (std::string error = check_file(result, options, walk, file); !error.empty()) return error;
  if (std::string error = check_report(result, options); !error.empty()) return error;

  if (options.running_status) {
    ConversionOptions plain = options;
    plain.running_status = false;
    const ConversionResult uncompressed = convert_mus(mus, plain);
    const Expected plain_expected = expect(mus, plain);
    if (std::string error = check_status(uncompressed, plain_expected, mus); !error.empty()) {
      return "without running status: " + error;
    }
    if (uncompressed.status == ConversionStatus::Ok) {
      SmfFile plain_file;
      if (std::string error = check_file(uncompressed, plain, walk, plain_file); !error.empty()) {
        return "without running status: " + error;
      }
      if (uncompressed.saved_status_bytes != 0) return "status bytes saved without running status";
      if (uncompressed.bytes.size() !=
          result.bytes.size() + result.saved_status_bytes + result.setup_saved_status_bytes) {
        return "running status saved " + std::to_string(result.saved_status_bytes) +
               " bytes but the file is " +
               std::to_string(uncompressed.bytes.size() - result.bytes.size()) + " bytes shorter";
      }
      for (std::size_t t = 0; t < file.tracks.size(); ++t) {
        const std::vector<SmfEvent>& a = file.tracks[t].events;
        const std::vector<SmfEvent>& b = plain_file.tracks[t].events;
        if (a != b) return "track " + std::to_string(t) + " differs without running status";
      }
    }
  }

  if (!options.format0) {
    ConversionOptions single = options;
    single.format0 = true;
    const ConversionResult format0 = convert_mus(mus, single);
    if (std::string error = check_status(format0, expect(mus, single), mus); !error.empty()) {
      return "format 0: " + error;
    }
    if (format0.status == ConversionStatus::Ok) {
      SmfFile single_file;
      if (std::string error = check_file(format0, single, walk, single_file); !error.empty()) {
        return "format 0: " + error;
      }
      if (format0.track_count != result.track_count ||
          format0.elapsed_ticks != result.elapsed_ticks || format0.truncated != result.truncated) {
        return "format 0 and format 1 give different figures";
      }
    }
  }
  return {};
}

}  // namespace brelvane::fuzz
