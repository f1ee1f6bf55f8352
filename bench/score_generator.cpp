/*
 * Builds a complete MUS song in memory from a seed, and measures MIDI and other byte buffers for
 * the benchmark. Events are appended to a Writer in groups, each closed by a delay, while a Voice
 * per channel remembers which notes are down so that releases match earlier plays. All choices
 * draw from one Random in a fixed order, so adding, removing or moving a single draw changes the
 * bytes that follow. The header is assembled last, because it needs the instrument count and the
 * length of the finished event stream.
 */
#include "score_generator.hpp"

#include <algorithm>
#include <array>

namespace brelvane::bench {

namespace {

// splitmix64: small, fast and the same everywhere.
struct Random {
  std::uint64_t state = 0;
};

std::uint64_t next(Random& random) {
  std::uint64_t z = (random.state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A number from 0 to bound - 1.
int below(Random& random, int bound) {
  return static_cast<int>(next(random) % static_cast<std::uint64_t>(bound));
}

bool chance(Random& random, int percent) {
  return below(random, 100) < percent;
}

constexpr int percussion_channel = 15;
constexpr int max_held_notes = 6;

// MUS event types.
enum : int { release_note = 0, play_note = 1, pitch_wheel = 2, system_event = 3, controller = 4 };
constexpr int score_end = 6;

struct Voice {
  int low_note = 48;  // the channel's register
  int high_note = 72;
  // Only the first held_count entries are meaningful, in no particular order, and the same note
  // may appear twice.
  std::array<std::uint8_t, max_held_notes> held{};
  std::size_t held_count = 0;
  int wheel = 128;  // pitch wheel position, 128 is the centre
};

struct Writer {
  std::vector<std::uint8_t> bytes;
  std::size_t last_event = 0;  // offset of the last event byte, to mark the end of a group
};

void put_event(Writer& out, int type, int channel, std::initializer_list<std::uint8_t> data) {
  out.last_event = out.bytes.size();
  out.bytes.push_back(static_cast<std::uint8_t>((type << 4) | channel));
  out.bytes.insert(out.bytes.end(), data);
}

// Closes the group of events: the last one gets bit 7 and the delay follows it.
void put_delay(Writer& out, std::uint32_t ticks) {
  out.bytes[out.last_event] |= 0x80;
  std::uint8_t groups[5];
  int count = 0;
  do {
    groups[count++] = static_cast<std::uint8_t>(ticks & 0x7F);
    ticks >>= 7;
  } while (ticks != 0);
  while (count > 1) out.bytes.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
  out.bytes.push_back(groups[0]);
}

// Mostly short delays, now and then a held chord or a pause.
std::uint32_t pick_delay(Random& random) {
  const int roll = below(random, 100);
  if (roll < 70) return 1 + static_cast<std::uint32_t>(below(random, 15));
  if (roll < 95) return 16 + static_cast<std::uint32_t>(below(random, 85));
  return 101 + static_cast<std::uint32_t>(below(random, 300));
}

// Needs held_count above zero, or the draw would divide by zero. The last held note fills the gap,
// which keeps the list dense without shifting it.
void release_one(Writer& out, Random& random, Voice& voice, int channel) {
  const auto index = static_cast<std::size_t>(below(random, static_cast<int>(voice.held_count)));
  put_event(out, release_note, channel, {voice.held[index]});
  voice.held[index] = voice.held[--voice.held_count];
}

// Needs a free slot in held, which put_some_event ensures by releasing when the voice is full.
// high_note itself is never drawn: 48 and 72 give notes 48 to 71.
void play_one(Writer& out, Random& random, Voice& voice, int channel) {
  const auto note =
      static_cast<std::uint8_t>(voice.low_note + below(random, voice.high_note - voice.low_note));
  if (chance(random, 40)) {
    const auto velocity = static_cast<std::uint8_t>(40 + below(random, 88));
    // Bit 7 of the note byte announces that a velocity byte follows; here the velocity lies
    // between 40 and 127.
    put_event(out, play_note, channel, {static_cast<std::uint8_t>(note | 0x80), velocity});
  } else {
    put_event(out, play_note, channel, {note});
  }
  voice.held[voice.held_count++] = note;
}

void move_controller(Writer& out, Random& random, int channel) {
  // MUS controllers: 0 instrument, 2 modulation, 3 volume, 4 pan, 5 expression, 6 reverb,
  // 8 sustain pedal.
  static constexpr std::array<std::uint8_t, 8> controllers = {3, 3, 4, 5, 5, 2, 6, 8};
  const int roll = below(random, 20);
  if (roll == 0) {
    put_event(out, controller, channel, {0, static_cast<std::uint8_t>(below(random, 128))});
    return;
  }
  // Roll 0 has already returned, so 1 to 19 wrap around the table: 9 and 17 both land on entry 1.
  // The pedal gets only fully down or fully up.
  const std::uint8_t number = controllers[static_cast<std::size_t>(roll % 8)];
  const auto value =
      static_cast<std::uint8_t>(number == 8 ? (chance(random, 50) ? 127 : 0) : below(random, 128));
  put_event(out, controller, channel, {number, value});
}

void bend(Writer& out, Random& random, Voice& voice, int channel) {
  // Moves the wheel by -16 to 16 from its previous position, so bends drift instead of jumping;
  // the clamp keeps the result within one data byte.
  voice.wheel = std::clamp(voice.wheel + below(random, 33) - 16, 0, 255);
  if (chance(random, 10)) voice.wheel = 128;
  put_event(out, pitch_wheel, channel, {static_cast<std::uint8_t>(voice.wheel)});
}

// One event on `channel`, chosen the way a composer's tracker would spread them.
void put_some_event(Writer& out, Random& random, Voice& voice, int channel) {
  const int roll = below(random, 1000);
  // A full voice must release whatever the roll, and an empty one cannot, so its rolls below 430
  // fall through to a new note. Percussion never bends: its rolls from 900 to 949 become
  // controller changes.
  if (voice.held_count == max_held_notes || (voice.held_count > 0 && roll < 430)) {
    release_one(out, random, voice, channel);
  } else if (roll < 900) {
    play_one(out, random, voice, channel);
  } else if (roll < 950 && channel != percussion_channel) {
    bend(out, random, voice, channel);
  } else if (roll < 998) {
    move_controller(out, random, channel);
  } else {
    // All notes off (MUS system event 11) now and then; the notes are then no longer held.
    put_event(out, system_event, channel, {11});
    voice.held_count = 0;
  }
}

}  // namespace

std::vector<std::uint8_t> generate_score(const ScoreShape& shape) {
  Random random{shape.seed};
  std::vector<int> channels;
  for (int channel = 0; channel < shape.melodic_channels; ++channel) channels.push_back(channel);
  if (shape.percussion) channels.push_back(percussion_channel);

  std::array<Voice, 16> voices;
  std::vector<std::uint16_t> instruments;
  Writer out;
  out.bytes.reserve(shape.event_bytes + 64);

  // The opening: every channel gets its instrument, volume and pan before the first note.
  for (const int channel : channels) {
    Voice& voice = voices[static_cast<std::size_t>(channel)];
    if (channel == percussion_channel) {
      voice.low_note = 35;
      voice.high_note = 60;
      instruments.push_back(static_cast<std::uint16_t>(135 + below(random, 20)));
    } else {
      // Registers span two octaves and climb by four semitones per channel, starting over at
      // channel 10: channel 9 begins at 64, channel 10 at 28 again.
      voice.low_note = 28 + 4 * (channel % 10);
      voice.high_note = voice.low_note + 24;
      const auto program = static_cast<std::uint8_t>(below(random, 128));
      instruments.push_back(program);
      put_event(out, controller, channel, {0, program});
    }
    put_event(out, controller, channel, {3, static_cast<std::uint8_t>(90 + below(random, 38))});
    put_event(out, controller, channel, {4, static_cast<std::uint8_t>(32 + below(random, 64))});
  }
  // The opening events form a single group, closed here. Without channels there is no event byte
  // to mark.
  if (!channels.empty()) put_delay(out, 1);

  // The size is tested between groups, so the stream can pass the target by a few bytes but never
  // stops inside a group. With no channels the loop must not start, since there would be nothing
  // to draw from.
  while (!channels.empty() && out.bytes.size() < shape.event_bytes) {
    const int events = 1 + below(random, 4);
    for (int event = 0; event < events; ++event) {
      const int channel =
          channels[static_cast<std::size_t>(below(random, static_cast<int>(channels.size())))];
      put_some_event(out, random, voices[static_cast<std::size_t>(channel)], channel);
    }
    put_delay(out, pick_delay(random));
  }

  // The last chord dies away, then the score ends.
  for (const int channel : channels) {
    Voice& voice = voices[static_cast<std::size_t>(channel)];
    while (voice.held_count > 0) release_one(out, random, voice, channel);
  }
  put_event(out, score_end, 0, {});

  const auto instrument_bytes = static_cast<std::uint16_t>(2 * instruments.size());
  // The fixed header takes 16 bytes: the 4-byte signature and six 16-bit fields. Nine instruments
  // add 18, so the events start at 34.
  const auto score_start = static_cast<std::uint16_t>(16 + instrument_bytes);
  // Saturates instead of wrapping, so a stream of 16 MB states 0xFFFF rather than an arbitrary low
  // half of its size.
  const auto score_length =
      static_cast<std::uint16_t>(std::min<std::size_t>(out.bytes.size(), 0xFFFF));
  std::vector<std::uint8_t> file = {'M', 'U', 'S', 0x1A};
  auto put16 = [&](std::size_t value) {
    file.push_back(static_cast<std::uint8_t>(value & 0xFF));
    file.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  };
  put16(score_length);
  put16(score_start);
  put16(static_cast<std::size_t>(shape.melodic_channels));  // primary channels
  put16(shape.percussion ? 1 : 0);                          // secondary channels
  put16(instruments.size());
  put16(0);  // reserved
  for (const std::uint16_t instrument : instruments) put16(instrument);
  file.insert(file.end(), out.bytes.begin(), out.bytes.end());
  return file;
}

std::int32_t largest_track_kb(std::span<const std::uint8_t> midi) {
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t{midi[at]} << 24) | (std::uint32_t{midi[at + 1]} << 16) |
           (std::uint32_t{midi[at + 2]} << 8) | std::uint32_t{midi[at + 3]};
  };
  if (midi.size() < 14 || midi[0] != 'M' || midi[1] != 'T' || midi[2] != 'h' || midi[3] != 'd') {
    return 0;
  }
  std::uint64_t largest = 0;
  // The first chunk is skipped by its stated length: a header of 6 data bytes puts the next chunk
  // at 14.
  std::size_t at = 8 + be32(4);
  // Both the 4-byte tag and the 4-byte length must lie inside the data before be32 reads them.
  while (at + 8 <= midi.size()) {
    const std::uint32_t length = be32(at + 4);
    largest = std::max<std::uint64_t>(largest, length);
    at += 8 + std::size_t{length};
  }
  // Rounds up to whole KB: 1024 bytes give 1, 1025 give 2.
  return static_cast<std::int32_t>((largest + 1023) / 1024);
}

std::uint64_t checksum(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  // The xor comes before the multiplication, which is what makes this the 1a variant; empty input
  // returns the starting value.
  for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001B3ull;
  return hash;
}

}  // namespace brelvane::bench
