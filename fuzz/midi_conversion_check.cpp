/*
 * Judges a MIDI-to-MUS conversion by reading the MUS file it made with a parser of its own. The
 * status is checked first; for a successful one the file is parsed strictly, its header and
 * figures are compared with its events, and it is converted to MIDI and back. Last come a second
 * conversion, which must give the same result, and the song check. The parser has to run before
 * the other score checks: they use channels, notes and programs as array indexes, and it is what
 * bounds them.
 */
#include "midi_conversion_check.hpp"
#include "song_check.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "smf_check.hpp"

namespace brelvane::fuzz {

namespace {

// Independent statements of the figures of the two formats.
constexpr std::uint32_t largest_tick_rate = 1000;
constexpr std::size_t largest_score_length = 65535;
// From this length on, the tempo of a MIDI file at 140 ticks per second (635,714 microseconds
// for 89 ticks) puts an event read back a tick early.
constexpr std::uint64_t exact_round_trip_ticks = 1112500;

// Bytes 1 to 250 give the multiples of 4 up to 1000, the largest rate allowed: 35 gives 140. The
// cases add rates those miss, such as 1 and 70, and two out of range: 1001, just past the limit,
// and the largest 32-bit value.
std::uint32_t tick_rate_of(std::uint8_t byte) {
  switch (byte) {
    case 0: return 0;
    case 251: return 1;
    case 252: return 140;
    case 253: return 70;
    case 254: return 0xFFFFFFFF;
    case 255: return 1001;
    default: return 4 * std::uint32_t{byte};
  }
}

// One event as it stands in the file. A play-note without a velocity keeps `second` at 0, so
// `with_velocity` is what tells it from one with velocity 0.
struct MusEventRead {
  std::uint64_t tick = 0;
  unsigned type = 0;
  unsigned channel = 0;
  unsigned first = 0;   // note, position or controller number
  unsigned second = 0;  // velocity or value
  bool with_velocity = false;
};

// Filled by `read_mus` as it goes; after an error text it holds only what was read up to that
// point.
struct MusRead {
  unsigned score_length = 0;
  unsigned score_start = 0;
  unsigned primary_channels = 0;
  unsigned secondary_channels = 0;
  unsigned reserved = 0;
  std::vector<unsigned> instruments;
  std::vector<MusEventRead> events;
  std::uint64_t length = 0;  // the sum of the delays
};

// The caller makes sure that both bytes exist.
unsigned little_endian16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | unsigned{bytes[at + 1]} << 8;
}

// Reads the events of a MUS file from `at` to its end.
std::string read_mus_events(std::span<const std::uint8_t> bytes, std::size_t at, MusRead& mus) {
  std::uint64_t tick = 0;
  // Reports the end of the input instead of reading past it, so a file cut at any byte ends in an
  // error text.
  auto next = [&](unsigned& value) {
    if (at == bytes.size()) return false;
    value = bytes[at++];
    return true;
  };
  for (;;) {
    unsigned event = 0;
    if (!next(event)) return "the event stream ends without a score-end event";
    MusEventRead read;
    read.tick = tick;
    // Bits 4 to 6 are the type, the low four bits the channel, and bit 7 says that a delay
    // follows: 0x9F is a play-note on channel 15 that closes its group.
    read.type = (event >> 4) & 7;
    read.channel = event & 15;
    if (read.type == 6) {
      // Stricter than a player needs to be: the last event must be exactly 0x60 and the last byte
      // of the file.
      if (event != 0x60) return "a score-end event with a delay or a channel";
      if (at != bytes.size()) return "bytes after the score-end event";
      mus.length = tick;
      return "";
    }
    // Types 5 and 7 stop here, before a data byte is read for them.
    if (read.type > 4) return "an undefined event type";
    if (!next(read.first)) return "an event cut short";
    switch (read.type) {
      case 0:
        if (read.first > 127) return "a release of a note above 127";
        break;
      case 1:
        // Bit 7 of the note byte announces a velocity byte: BC 64 is note 60 at velocity 100,
        // while 3C alone is note 60 with the channel's last velocity.
        read.with_velocity = (read.first & 0x80) != 0;
        read.first &= 0x7F;
        if (read.with_velocity) {
          if (!next(read.second)) return "a play-note cut short";
          if (read.second > 127) return "a velocity above 127";
        }
        break;
      case 3:
        if (read.first < 10 || read.first > 14) return "a system event outside 10 to 14";
        break;
      case 4:
        if (!next(read.second)) return "a change of controller cut short";
        if (read.first > 9) return "a change of controller outside 0 to 9";
        if (read.second > 127) return "a controller value above 127";
        break;
      // Only type 2 gets here, and its position may be any byte from 0 to 255.
      default: break;
    }
    // Stored before the delay is read, so the events of a group share one tick and the delay moves
    // only those after it.
    mus.events.push_back(read);
    if (event & 0x80) {
      std::uint32_t delay = 0;
      // Seven bits a byte, the highest first: 81 48 is 1 * 128 + 72 = 200. Four bytes hold at most
      // 268435455, which fits 32 bits; a fourth byte that still announces another is refused.
      for (int count = 0;; ++count) {
        unsigned byte = 0;
        if (count == 4) return "a delay longer than 4 bytes";
        if (!next(byte)) return "a delay cut short";
        delay = delay << 7 | (byte & 0x7F);
        if ((byte & 0x80) == 0) break;
      }
      // The format could carry such a delay, but here events on the same tick must form one group,
      // so a converter that splits them fails.
      if (delay == 0) return "a delay of 0 closes a group";
      tick += delay;
    }
  }
}

// The order of the tests keeps the reads inside the file: the 16 header bytes first, then the
// instrument list, then the events. The text returned is empty when the whole file holds.
std::string read_mus(std::span<const std::uint8_t> bytes, MusRead& mus) {
  if (bytes.size() < 16) return "a MUS file shorter than its header";
  if (std::memcmp(bytes.data(), "MUS\x1a", 4) != 0) return "no MUS signature";
  mus.score_length = little_endian16(bytes, 4);
  mus.score_start = little_endian16(bytes, 6);
  mus.primary_channels = little_endian16(bytes, 8);
  mus.secondary_channels = little_endian16(bytes, 10);
  const unsigned count = little_endian16(bytes, 12);
  mus.reserved = little_endian16(bytes, 14);
  // The start is a 16-bit field, so this also bounds the count: more than 32759 instruments cannot
  // match it.
  if (mus.score_start != 16 + 2 * count) return "the score does not start after the instruments";
  // Must come before the length test, whose unsigned subtraction would wrap for a file shorter
  // than its score start.
  if (bytes.size() < mus.score_start) return "the instrument list is cut short";
  if (bytes.size() - mus.score_start != mus.score_length) {
    return "the header's score length is not the bytes of the event stream";
  }
  if (mus.secondary_channels != 0 || mus.reserved != 0) return "secondary or reserved field set";
  for (unsigned i = 0; i < count; ++i)
    mus.instruments.push_back(little_endian16(bytes, 16 + 2 * i));
  return read_mus_events(bytes, mus.score_start, mus);
}

// The melodic channels are 0 to primary - 1, each used; velocities are carried exactly when
// the rule says.
std::string check_channels_and_velocities(const MusRead& mus) {
  // Any event marks its channel as used, not only a play-note.
  std::array<bool, 16> used{};
  std::array<int, 16> last_velocity;
  // -1 stands for no velocity yet, since 0 is a velocity a play-note can carry.
  last_velocity.fill(-1);
  for (const MusEventRead& event : mus.events) {
    used[event.channel] = true;
    if (event.type != 1) continue;
    int& last = last_velocity[event.channel];
    if (event.with_velocity) {
      // A play-note without a velocity leaves `last` as it is, so 100, none, 100 fails at the
      // third note: its velocity should have been left out.
      if (last == static_cast<int>(event.second)) return "a play-note repeats its velocity";
      last = static_cast<int>(event.second);
    } else if (last < 0) {
      return "a channel's first play-note has no velocity";
    }
  }
  // Compares in both directions, so neither a gap nor a channel above the count passes: with 3
  // primary channels, 0 to 2 must be used and 3 to 14 not. Channel 15, the percussion, is left out
  // of the count.
  for (unsigned channel = 0; channel < 15; ++channel) {
    if (used[channel] != (channel < mus.primary_channels)) {
      return "the melodic channels used are not 0 to the primary channel count - 1";
    }
  }
  return "";
}

// The instrument list the events call for.
std::vector<unsigned> instruments_called_for(const MusRead& mus) {
  std::array<bool, 16> plays{};
  std::array<bool, 16> changed{};
  // Programs take 0 to 127 and percussion note n takes 100 + n, so the highest number is 227.
  // `read_mus_events` has already refused larger notes and values.
  std::array<bool, 228> used{};
  std::array<std::vector<unsigned>, 16> programs;
  bool default_program[16] = {};
  for (const MusEventRead& event : mus.events) {
    const unsigned channel = event.channel;
    if (event.type == 4 && event.first == 0) {
      changed[channel] = true;
      programs[channel].push_back(event.second);
    } else if (event.type == 1) {
      plays[channel] = true;
      if (channel == 15) used[100 + event.first] = true;
      // A note before the channel's first program change sounds with program 0, which then belongs
      // in the list although no event names it.
      if (!changed[channel]) default_program[channel] = true;
    }
  }
  // A channel that plays no note adds nothing, while one that plays adds every program it was
  // given, even one no note uses. Program changes on channel 15 are ignored. Example: channel 0
  // plays, then changes to program 30, and channel 15 plays note 38; the list is 0, 30, 138.
  for (unsigned channel = 0; channel < 15; ++channel) {
    if (!plays[channel]) continue;
    if (default_program[channel]) used[0] = true;
    for (unsigned program : programs[channel]) used[program] = true;
  }
  std::vector<unsigned> list;
  // Walking the numbers upwards gives an ascending list without duplicates, and the file's list
  // has to match that order too.
  for (unsigned number = 0; number < used.size(); ++number) {
    if (used[number]) list.push_back(number);
  }
  return list;
}

// Checks what can be said of a status without reading the score; success is looked at further in
// `check_score`. A status not named in the switch counts as a failure.
std::string check_status(std::span<const std::uint8_t> midi, const ConversionOptions& options,
                         const ConversionResult& result) {
  const bool rate_valid = options.tick_rate <= largest_tick_rate;
  // Fails in both directions: for a rate above 1000 that is accepted, and for one up to 1000 that
  // is refused. A rate of 0 counts as valid.
  if ((result.status == ConversionStatus::InvalidOptions) != !rate_valid) {
    return "InvalidOptions is not the status exactly when the tick rate is out of range";
  }
  if (result.status != ConversionStatus::Ok && !result.bytes.empty()) {
    return "a failed conversion returned bytes";
  }
  if (result.input_size != midi.size()) return "the input size is not the input's";
  switch (result.status) {
    case ConversionStatus::Ok:
    case ConversionStatus::InvalidOptions:
    case ConversionStatus::UnsupportedMidi: return "";
    case ConversionStatus::Corrupted:
      if (result.error_detail == nullptr || *result.error_detail == '\0') {
        return "Corrupted without a reason";
      }
      // An offset equal to the size passes: it marks the end of the input.
      if (result.error_offset > midi.size()) return "Corrupted at an offset past the input";
      return "";
    case ConversionStatus::ScoreTooLong:
      if (result.error_detail == nullptr || *result.error_detail == '\0') {
        return "ScoreTooLong without a reason";
      }
      // A size of 0 is let through; any other must be above 65535, what the header's 16-bit length
      // can hold.
      if (result.output_size != 0 && result.output_size <= largest_score_length) {
        return "ScoreTooLong for an event stream that fits 16 bits";
      }
      return "";
    default: return std::string("an unexpected status: ") + status_name(result.status);
  }
}

// The MUS file converts back into MIDI whole, one channel message per event (and with `loop`,
// releases at the end of the notes still sounding there).
std::string check_mus_to_midi(const ConversionResult& result, const MusRead& mus) {
  for (bool loop : {false, true}) {
    ConversionOptions options;
    options.loop = loop;
    options.track_buffer_kb =
        1024;  // a 64 KB score on one channel may need more than 64 KB of MIDI
    const ConversionResult midi = convert_mus(result.bytes, options);
    if (midi.status != ConversionStatus::Ok) {
      return std::string("the MUS-to-MIDI conversion gives ") + status_name(midi.status);
    }
    if (midi.truncated) return "the MUS-to-MIDI conversion finds the score cut short";
    if (midi.elapsed_ticks != result.elapsed_ticks) return "the score's length read back differs";
    SmfFile file;
    const std::string malformed = read_smf(midi.bytes, file);
    if (!malformed.empty()) return "the MIDI file read back is malformed: " + malformed;
    std::size_t messages = 0;
    for (const SmfTrack& track : file.tracks) {
      // Meta events have no counterpart among the MUS events, so only the other messages are
      // counted.
      messages +=
          static_cast<std::size_t>(std::count_if(track.events.begin(), track.events.end(),
                                                 [](const SmfEvent& e) { return !e.is_meta(); }));
    }
    // Looping may add releases at the end, so there the MUS event count is only a lower limit;
    // without it the counts must be equal.
    if (loop ? messages < mus.events.size() : messages != mus.events.size()) {
      return "not one MIDI message per MUS event";
    }
  }
  return "";
}

// MUS to MIDI at 140 ticks per second, back to MUS and to MIDI again: the same MIDI file.
std::string check_round_trip(const ConversionResult& result) {
  // At 140 ticks per second the limit is about 7946 seconds, or 2 hours 12 minutes; a longer score
  // skips this check and passes.
  if (result.elapsed_ticks >= exact_round_trip_ticks) return "";
  ConversionOptions options;
  options.tick_rate = 140;
  options.track_buffer_kb = 1024;
  const ConversionResult first = convert_mus(result.bytes, options);
  const ConversionResult back = convert_midi(first.bytes);
  if (back.status != ConversionStatus::Ok) {
    return std::string("the score's MIDI file converts back with ") + status_name(back.status);
  }
  // The two MIDI files are compared with each other; the MUS file in between is not compared with
  // the first one.
  const ConversionResult second = convert_mus(back.bytes, options);
  if (second.status != ConversionStatus::Ok || second.bytes != first.bytes) {
    return "the round trip through MIDI and back gives another MIDI file";
  }
  return "";
}

std::string check_score(std::span<const std::uint8_t> midi, const ConversionResult& result) {
  if (result.output_size != result.bytes.size()) return "the output size is not the bytes'";
  MusRead mus;
  // Everything below relies on this reading having succeeded, above all the helpers that index
  // arrays by what the events hold.
  const std::string malformed = read_mus(result.bytes, mus);
  if (!malformed.empty()) return "the MUS file is malformed: " + malformed;
  if (mus.score_length > largest_score_length) return "the score length exceeds 16 bits";
  if (mus.length != result.elapsed_ticks) return "the delays do not add up to elapsed_ticks";
  if (mus.primary_channels != result.primary_channels) return "primary_channels differs";
  if (mus.instruments.size() != result.instrument_count) return "instrument_count differs";
  // Compares the order as well as the numbers.
  if (mus.instruments != instruments_called_for(mus)) {
    return "the instrument list is not what the events call for";
  }
  const std::string channels = check_channels_and_velocities(mus);
  if (!channels.empty()) return channels;
  if (result.midi_format > 1) return "a format other than 0 or 1 converted";
  // The size test comes first because the header bytes are read directly. They are big-endian,
  // unlike those of a MUS file: 01 E0 is a division of 480.
  if (midi.size() < 14 || result.midi_tracks != (midi[10] << 8 | midi[11]) ||
      result.midi_division != (midi[12] << 8 | midi[13])) {
    return "the MIDI figures are not the header's";
  }
  const std::string back = check_mus_to_midi(result, mus);
  if (!back.empty()) return back;
  return check_round_trip(result);
}

// Compares field by field, with the error details compared as text and not as pointers. A field
// added to the result has to be added here too, or a difference in it between two runs goes
// unnoticed.
bool same_result(const ConversionResult& a, const ConversionResult& b) {
  return a.status == b.status && a.bytes == b.bytes && a.output_size == b.output_size &&
         a.input_size == b.input_size && a.elapsed_ticks == b.elapsed_ticks &&
         a.primary_channels == b.primary_channels && a.midi_format == b.midi_format &&
         a.midi_tracks == b.midi_tracks && a.midi_division == b.midi_division &&
         a.instrument_count == b.instrument_count && a.error_offset == b.error_offset &&
         std::strcmp(a.error_detail, b.error_detail) == 0 &&
         a.dropped.controllers == b.dropped.controllers &&
         a.dropped.key_pressure == b.dropped.key_pressure &&
         a.dropped.channel_pressure == b.dropped.channel_pressure &&
         a.dropped.sysex == b.dropped.sysex && a.dropped.meta == b.dropped.meta &&
         a.bends_scaled == b.bends_scaled && a.bends_clipped == b.bends_clipped &&
         a.loop_marked == b.loop_marked && a.loop_start_tick == b.loop_start_tick;
}

// The figures of the bends and the loop marks hold together: only a bend scaled from a range
// other than the score's can go beyond it, and a loop that starts is marked, within the song
// (unless the score is empty: it has no time at all).
std::string check_bend_and_loop_figures(const ConversionResult& result) {
  if (result.bends_clipped > result.bends_scaled) return "more bends clipped than scaled";
  if (result.loop_start_tick > 0 && !result.loop_marked) return "a loop start without a mark";
  if (result.elapsed_ticks > 0 && result.loop_start_tick > result.elapsed_ticks) {
    return "the loop starts after the song";
  }
  return {};
}

}  // namespace

// The first byte chooses the tick rate and the rest is the MIDI file. An empty input keeps the
// default options and an empty file; a single byte sets the rate and leaves the file empty. `midi`
// is a view into `data`, which must outlive it.
MidiFuzzInput decode_midi_fuzz_input(std::span<const std::uint8_t> data) {
  MidiFuzzInput input;
  if (data.empty()) return input;
  input.options.tick_rate = tick_rate_of(data[0]);
  input.midi = data.subspan(1);
  return input;
}

// Each step runs only while no failure is set, so the text returned is that of the first check
// that failed. `result` keeps the first conversion, whatever its status.
std::string check_midi_conversion(std::span<const std::uint8_t> midi,
                                  const ConversionOptions& options, ConversionResult& result) {
  result = convert_midi(midi, options);
  std::string failure = check_status(midi, options, result);
  if (failure.empty() && result.status == ConversionStatus::Ok) failure = check_score(midi, result);
  if (failure.empty() && result.status == ConversionStatus::Ok) {
    failure = check_bend_and_loop_figures(result);
  }
  // Runs for refused inputs too, so the status, the error offset and its text must also repeat.
  if (failure.empty() && !same_result(result, convert_midi(midi, options))) {
    failure = "the same input converts differently a second time";
  }
  if (failure.empty()) failure = check_song_check(midi, options);
  return failure;
}

}  // namespace brelvane::fuzz
