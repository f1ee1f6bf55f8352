// The chip against the YMF262 reference model (tests/support/chip_reference.hpp): register
// streams composed for each of the chip's features, random streams over every register area, and
// every Freedoom song as a VGM file on each of the engines' three chips (the program's modes),
// each played by the reference and by the chip, which must give every sample the reference
// gives.  The composed and random streams are played both ways (the block chip and the plain
// model), the songs by the block chip, as the program plays them.  Each test prints how many
// streams and samples it compared.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "support/chip_reference.hpp"
#include "support/game_data.hpp"
#include "support/opl_writes.hpp"

namespace brelvane::test {
namespace {

void print_count(const char* what, const ComparedCount& count) {
  std::printf("%s: %zu streams, %llu samples, every one the reference's\n", what, count.streams,
              static_cast<unsigned long long>(count.samples));
}

// --- Composed streams -------------------------------------------------------------------------

// Writes a stream at chip samples: a write meant for sample n lands before n, or before the next
// sample a VGM time reaches.
class Composer : public OplWrites<Composer> {
 public:
  // Moves on to sample `sample` (never back).
  void at(std::uint64_t sample) { time_ = std::max(time_, time_before(sample)); }
  void wait(std::uint64_t samples) { at(sample_at(time_) + samples); }
  std::uint64_t now() const { return sample_at(time_); }

  void write(int address, int value) {
    stream_.writes.push_back(
        {time_, static_cast<std::uint16_t>(address), static_cast<std::uint8_t>(value)});
  }
  void key_off(int channel, int f_number, int block) {
    write(0xB0 + 256 * (channel / 9) + channel % 9, block << 2 | f_number >> 8);
  }
  // A note held for `length` samples, then `after` samples of release.
  void note(int channel, int f_number, int block, std::uint64_t length, std::uint64_t after) {
    key_on(channel, f_number, block);
    wait(length);
    key_off(channel, f_number, block);
    wait(after);
  }
  ChipStream finish(std::uint64_t after = 0) {
    wait(after);
    stream_.end = time_;
    return stream_;
  }

 private:
  ChipStream stream_;
  std::uint32_t time_ = 0;
};

Op quiet() {
  Op o;
  o.ar = 0;
  return o;
}

// The phase: F-numbers with their lowest bit (which block 0 drops), every block and every
// multiple, the vibrato at both depths through two of its periods.
ChipStream phase_stream() {
  Composer c;
  c.write(0x105, 1);
  c.set_channel(0, quiet(), Op{}, 0x31);
  for (const int f_number : {0x001, 0x157, 0x222, 0x2AB, 0x3FF}) {
    for (int block = 0; block < 8; ++block) c.note(0, f_number, block, 600, 20);
  }
  for (int mult = 0; mult < 16; ++mult) {
    Op o;
    o.mult = mult;
    c.set_channel(1, quiet(), o, 0x31);
    c.note(1, 0x1C9, 3, 800, 20);
  }
  for (const int depth : {0x40, 0x00}) {
    c.write(0xBD, depth);
    Op o;
    o.vib = 1;
    c.set_channel(2, quiet(), o, 0x31);
    c.set_channel(3, o, o, 0x30);
    c.key_on(2, 0x3A5, 4);
    c.key_on(3, 0x0F1, 5);
    c.wait(2 * 8192);
    c.key_off(2, 0x3A5, 4);
    c.key_off(3, 0x0F1, 5);
    c.wait(100);
  }
  return c.finish(100);
}

// The log-sine and exponent lookups and the signs of the waves: every waveform at a few levels
// and pitches, alone and modulated.
ChipStream waveform_stream() {
  Composer c;
  c.write(0x105, 1);
  for (int ws = 0; ws < 8; ++ws) {
    for (const int tl : {0, 7, 30, 63}) {
      Op o;
      o.ws = ws;
      o.tl = tl;
      Op mod = o;
      mod.tl = 20;
      c.set_channel(0, quiet(), o, 0x31);
      c.set_channel(9, mod, o, 0x30);
      c.key_on(0, 0x200, 1);
      c.key_on(9, 0x1B3, 4);
      c.wait(1100);
      c.key_off(0, 0x200, 1);
      c.key_off(9, 0x1B3, 4);
      c.wait(40);
    }
  }
  return c.finish(100);
}

// The envelope: every rate from 4 to 63 (a register R and the key-scale offset: 4 R + the key
// code with the key scale rate bit) in attack, decay and release, each long enough for its eight
// chances to step; without the key scale rate bit; sustain levels with and without the sustain
// bit; key-off in the middle of an attack, key-on in the middle of a release, both within one
// sample, and the rates and the sustain level changed as they run.
ChipStream envelope_stream() {
  Composer c;
  c.write(0x105, 1);
  const auto rate_channel = [&](int channel, int rate, Op o) {
    const int code = rate < 60 ? rate % 4 : rate - 60;  // the block and F-number bit 9
    o.ksr = 1;
    o.ws = 6;
    c.set_channel(channel, quiet(), o, 0x31);
    return std::pair{(code & 1) << 9 | 0x040, code >> 1};
  };
  for (const int stage : {0, 1, 2}) {  // decay, attack, release
    for (int first = 4; first < 64; first += 18) {
      std::vector<std::pair<int, int>> notes;
      for (int channel = 0; channel < 18 && first + channel < 64; ++channel) {
        const int rate = first + channel;
        const int r = rate < 60 ? rate / 4 : 15;
        Op o;
        o.ar = stage == 1 ? r : 15;
        o.dr = stage == 0 ? r : 0;
        o.rr = stage == 2 ? r : 0;
        o.sl = stage == 0 ? 15 : 0;
        notes.push_back(rate_channel(channel, rate, o));
        c.key_on(channel, notes.back().first, notes.back().second);
      }
      const std::uint64_t length = first < 8    ? (stage == 1 ? 150000 : 40000)
                                   : first < 40 ? 12000
                                                : 3000;
      if (stage == 2) {
        c.wait(100);
        for (std::size_t channel = 0; channel < notes.size(); ++channel) {
          c.key_off(static_cast<int>(channel), notes[channel].first, notes[channel].second);
        }
      }
      c.wait(length);
      for (std::size_t channel = 0; channel < notes.size(); ++channel) {
        c.key_off(static_cast<int>(channel), notes[channel].first, notes[channel].second);
      }
      c.wait(200);
    }
  }
  // Without key scaling, sustain levels with and without the sustain bit.
  for (int rate = 1; rate < 16; ++rate) {
    for (const int block : {0, 7}) {
      Op o;
      o.ar = 16 - rate;
      o.dr = rate;
      o.rr = rate;
      o.sl = (rate + block) % 16;
      o.egt = rate % 2;
      o.ws = 6;
      c.set_channel(rate % 9, quiet(), o, 0x31);
      c.note(rate % 9, 0x2C1, block, 300 + 97 * static_cast<std::uint64_t>(rate), 0);
    }
  }
  c.wait(20000);
  // Key-off mid-attack, key-on mid-release, both within one sample, and each a sample apart.
  Op slow;
  slow.ar = 6;
  slow.dr = 5;
  slow.rr = 7;
  slow.sl = 3;
  c.set_channel(4, quiet(), slow, 0x31);
  c.note(4, 0x155, 4, 3000, 2000);
  c.key_on(4, 0x155, 4);
  c.wait(500);
  c.key_off(4, 0x155, 4);
  c.key_on(4, 0x155, 4);
  c.wait(1);
  c.key_off(4, 0x155, 4);
  c.wait(1);
  c.key_on(4, 0x155, 4);
  c.wait(2000);
  // The sustain level written lower during the decay, and the rates changed while they run.
  Op decaying = slow;
  decaying.ar = 15;
  decaying.dr = 3;
  decaying.sl = 12;
  c.set_channel(5, quiet(), decaying, 0x31);
  c.key_on(5, 0x155, 4);
  c.wait(3000);
  c.write(0x80 + operator_offset(5, 1), 0x27);
  c.wait(3000);
  c.write(0x60 + operator_offset(5, 1), 0x3C);
  c.wait(3000);
  // A sustain level written below the level the decay has passed: it decays on to the end.
  Op passing;
  passing.dr = 13;
  passing.sl = 15;
  passing.ws = 6;
  c.set_channel(6, quiet(), passing, 0x31);
  c.key_on(6, 0, 0);
  c.wait(200);
  c.write(0x80 + operator_offset(6, 1), 0x2F);
  c.wait(30000);
  // Key-off mid-attack at a rate that steps every sample: the attack takes no step at the clock
  // of the key-off, and the slow release keeps the level it left.
  Op attacking;
  attacking.ar = 13;
  attacking.rr = 1;
  for (int channel = 9; channel < 13; ++channel) {
    c.set_channel(channel, quiet(), attacking, 0x31);
    c.key_on(channel, 0x155, 4);
  }
  for (int channel = 9; channel < 13; ++channel) {
    c.wait(1);
    c.key_off(channel, 0x155, 4);
  }
  c.wait(3000);
  // A release passing 504 goes to 511 at once: keyed on again from there (each channel a little
  // later than the one before), the attack starts from 511.
  Op releasing;
  releasing.rr = 8;
  for (int channel = 0; channel < 18; ++channel) {
    c.set_channel(channel, quiet(), releasing, 0x31);
    c.key_on(channel, 0x155, 0);
  }
  c.wait(10);
  for (int channel = 0; channel < 18; ++channel) {
    c.key_off(channel, 0x155, 0);
    c.write(0x60 + 256 * (channel / 9) + operator_offset(channel % 9, 1), 0x80);
  }
  c.wait(15980);  // rate 32 steps once in 32 samples: 504 steps take 16,128
  for (int channel = 0; channel < 18; ++channel) {
    c.key_on(channel, 0x155, 0);
    c.wait(16);
  }
  return c.finish(4000);
}

// Key-ons at the first samples after reset, where the envelope timer does not yet count, and
// the total and key-scale levels of every setting through the F-numbers and blocks.
ChipStream levels_stream() {
  Composer c;
  c.write(0x105, 1);
  Op fast;
  fast.ar = 11;
  fast.ws = 6;
  for (int channel = 0; channel < 4; ++channel) {
    c.set_channel(channel, quiet(), fast, 0x31);
    c.key_on(channel, 0, static_cast<int>(channel));
    c.wait(1);
  }
  c.wait(2000);
  for (int tl = 0; tl < 64; ++tl) {
    Op o;
    o.tl = tl;
    o.ws = 6;
    c.set_channel(4, quiet(), o, 0x31);
    c.note(4, 0, 0, 40, 4);
  }
  for (int ksl = 0; ksl < 4; ++ksl) {
    for (int block = 0; block < 8; ++block) {
      for (const int top : {0, 5, 11, 15}) {
        Op o;
        o.ksl = ksl;
        o.ws = 6;
        c.set_channel(5, quiet(), o, 0x31);
        c.note(5, top << 6 | 0x15, block, 60, 10);
      }
    }
  }
  return c.finish(100);
}

// The tremolo and vibrato from reset through more than a period of each, their depths changed
// on the way, and operators taking and leaving them.
ChipStream lfo_stream() {
  Composer c;
  c.write(0x105, 1);
  Op am;
  am.am = 1;
  Op both;
  both.am = 1;
  both.vib = 1;
  c.set_channel(0, quiet(), am, 0x31);
  c.set_channel(1, both, both, 0x30);
  c.set_channel(10, quiet(), both, 0x31);
  c.key_on(0, 0x080, 0);
  c.key_on(1, 0x2E1, 4);
  c.key_on(10, 0x3FF, 6);
  for (const int bd : {0xC0, 0x80, 0x40, 0x00, 0xC0}) {
    c.write(0xBD, bd);
    c.wait(9000);
  }
  c.write(0x20 + operator_offset(0, 1), 0x21);
  c.wait(5000);
  c.write(0x20 + operator_offset(0, 1), 0xE1);
  return c.finish(20000);
}

// Feedback at every level on channels that play the first operator alone, with the second, and
// modulating it.
ChipStream feedback_stream() {
  Composer c;
  c.write(0x105, 1);
  for (int fb = 0; fb < 8; ++fb) {
    Op first;
    first.tl = fb * 3;
    c.set_channel(0, first, quiet(), 0x31 | fb << 1);
    c.set_channel(1, first, Op{}, 0x30 | fb << 1);
    c.set_channel(11, first, Op{}, 0x31 | fb << 1);
    c.key_on(0, 0x200, 1);
    c.key_on(1, 0x155, 4);
    c.key_on(11, 0x3C2, 2);
    c.wait(3000);
    c.key_off(0, 0x200, 1);
    c.key_off(1, 0x155, 4);
    c.key_off(11, 0x3C2, 2);
    c.wait(200);
  }
  return c.finish(100);
}

// The connections: two operators in series and side by side, the four algorithms of each pair
// of each set, and pairs made and unmade, with OPL3 mode turned off and on, as notes play.
ChipStream connection_stream() {
  Composer c;
  c.write(0x105, 1);
  for (int algorithm = 0; algorithm < 4; ++algorithm) {
    c.write(0x104, 0x3F);
    for (const int first : {0, 1, 2, 9, 10, 11}) {
      Op ops[4];
      for (int k = 0; k < 4; ++k) {
        ops[k].mult = k + 1;
        ops[k].tl = k == 3 ? 0 : 10 + 2 * k;
      }
      // Feedback bits on both channels: the pair's first operator takes the first's.
      c.set_channel(first, ops[0], ops[1], (algorithm & 1) | 0x04);
      c.set_channel(first + 3, ops[2], ops[3], 0x3C | (algorithm >> 1));
      c.key_on(first, 0x1A0 + 0x20 * first, 3);
    }
    c.wait(2500);
    c.write(0x104, 0x15);  // pairs undone as they play
    c.wait(1500);
    c.write(0x105, 0);
    c.write(0x104, 0x3F);  // in OPL2 mode a set bit makes no pair
    c.wait(1000);
    c.write(0xC0, 0x31);
    c.write(0xC4, 0x30);
    c.write(0x1C5, 0x01);
    c.wait(1000);
    c.write(0x105, 1);
    c.write(0xC1, 0x30);
    c.write(0xA1, 0x77);  // passed on as an F-number alone
    c.wait(1000);
    for (const int first : {0, 1, 2, 9, 10, 11}) c.key_off(first, 0x1A0 + 0x20 * first, 3);
    c.wait(500);
  }
  // The second channel's own frequency, taken in OPL2 mode; then a write to the first channel's
  // F-number passes on the F-number and the key code (of the first channel's block), not the
  // block or the key.
  c.write(0x104, 0x01);
  Op decaying;
  decaying.ksr = 1;
  decaying.dr = 6;
  decaying.sl = 15;
  c.set_channel(0, decaying, decaying, 0x00);
  c.set_channel(3, decaying, decaying, 0x31);
  c.key_on(0, 0x2C0, 6);
  c.wait(2000);
  c.write(0x105, 0);
  c.write(0xB3, 0x29);
  c.wait(2000);
  c.write(0x105, 1);
  c.write(0xA0, 0x55);
  c.wait(6000);
  return c.finish(2000);
}

// The output bits of every channel in both modes, the sums past 16 bits, and the chip's silent
// operators: phases running without a key, and notes that have died away.
ChipStream output_stream() {
  Composer c;
  for (const int mode : {1, 0}) {
    c.write(0x105, mode);
    for (int channel = 0; channel < 18; ++channel) {
      c.set_channel(channel, quiet(), Op{}, (channel % 16) << 4 | 1);
    }
    for (int channel = 0; channel < 18; ++channel) c.key_on(channel, 0x100 + 16 * channel, 3);
    c.wait(5000);
    for (int channel = 0; channel < 18; ++channel) {
      c.write(0xB0 + 256 * (channel / 9) + channel % 9, 0x0C);  // key off, the phases run on
    }
    c.wait(5000);
  }
  return c.finish(1000);
}

// OPL2 mode: the second set still plays; waveforms and outputs written in it; note select
// changed and then taken by a frequency write.
ChipStream opl2_mode_stream() {
  Composer c;
  c.write(0x01, 0x20);
  for (int ws = 0; ws < 8; ++ws) {
    Op o;
    o.ws = ws;
    o.ksr = 1;
    o.dr = 5;
    o.sl = 15;
    o.egt = 0;
    c.set_channel(ws, quiet(), o, 0x10);
    c.set_channel(9 + ws, o, o, 0x20);
    c.key_on(ws, 0x100 + 0x40 * ws, 2);
    c.key_on(9 + ws, 0x2A0, 3);
    c.wait(700);
  }
  c.write(0x08, 0x40);
  c.wait(3000);
  for (int ws = 0; ws < 8; ++ws) c.key_on(ws, 0x100 + 0x40 * ws, 2);
  c.wait(3000);
  c.write(0x105, 1);
  c.wait(2000);
  c.write(0x08, 0x00);
  for (int ws = 0; ws < 8; ++ws) c.key_on(ws, 0x100 + 0x40 * ws, 4);
  return c.finish(8000);
}

// Rhythm mode: each drum, together and apart, the bass drum in both connections, the drums
// keyed by their channels as well, rhythm mode turned off and on, the noise over many seconds.
ChipStream rhythm_stream() {
  Composer c;
  c.write(0x105, 1);
  Op drum;
  drum.egt = 0;
  drum.dr = 5;
  drum.rr = 6;
  for (int slot = 0x10; slot < 0x16; ++slot) c.set_operator(0, slot, drum);
  for (int channel = 6; channel < 9; ++channel) {
    c.write(0xC0 + channel, 0x30 | (channel == 6 ? 0x0A : 0));
    c.write(0xA0 + channel, 0x50 + 0x31 * channel);
    c.write(0xB0 + channel, 0x09);
  }
  for (int beat = 0; beat < 64; ++beat) {
    c.write(0xBD, 0x20);
    c.wait(1);
    c.write(0xBD, 0x20 | (beat % 32));
    if (beat == 20) c.write(0xC6, 0x31);
    if (beat == 40) c.write(0xB7, 0x29);  // the hi-hat and snare drum keyed by their channel
    if (beat == 48) c.write(0xB7, 0x09);
    c.wait(beat % 8 == 7 ? 3 : 1800);
  }
  c.write(0xBD, 0x00);  // melodic again
  c.key_on(7, 0x1B0, 3);
  c.wait(3000);
  c.write(0xBD, 0x3F);
  return c.finish(60000);
}

// Writes that land between samples: bursts at one VGM time, the same register written twice in
// one, and a write at every VGM time for a while.
ChipStream write_timing_stream() {
  Composer c;
  c.write(0x105, 1);
  c.set_channel(0, Op{}, Op{}, 0x32);
  c.set_channel(12, Op{}, Op{}, 0x21);
  c.key_on(0, 0x222, 4);
  c.key_on(12, 0x111, 5);
  for (int i = 0; i < 300; ++i) {
    c.write(0x43, i % 64);
    c.write(0xA0, (0x22 + i) & 0xFF);
    c.write(0x143, (i * 7) % 64);
    c.wait(1);
  }
  for (int i = 0; i < 40; ++i) {
    c.write(0xB0, 0x11);
    c.write(0xB0, 0x31);
    c.write(0x40, i);
    c.write(0x40, 63 - i);
    c.wait(50 + static_cast<std::uint64_t>(i));
  }
  return c.finish(3000);
}

struct NamedStream {
  const char* name;
  ChipStream (*make)();
};

const NamedStream composed_streams[] = {
    {"phase", phase_stream},
    {"waveforms", waveform_stream},
    {"envelope", envelope_stream},
    {"levels", levels_stream},
    {"lfo", lfo_stream},
    {"feedback", feedback_stream},
    {"connections", connection_stream},
    {"outputs", output_stream},
    {"opl2_mode", opl2_mode_stream},
    {"rhythm", rhythm_stream},
    {"write_timing", write_timing_stream},
};

void PrintTo(const NamedStream& stream, std::ostream* out) {
  *out << stream.name;
}

class ComposedStream : public ::testing::TestWithParam<NamedStream> {};

TEST_P(ComposedStream, GivesTheReferencesSamples) {
  if (!chip_reference_found()) GTEST_SKIP() << chip_reference_missing();
  ComparedCount count;
  const std::string difference = compare_with_reference(GetParam().make(), count);
  ASSERT_TRUE(difference.empty()) << difference;
  print_count(GetParam().name, count);
}

INSTANTIATE_TEST_SUITE_P(Opl3ChipReference, ComposedStream, ::testing::ValuesIn(composed_streams),
                         [](const ::testing::TestParamInfo<NamedStream>& param) {
                           return std::string(param.param.name);
                         });

// --- Random streams ---------------------------------------------------------------------------

// A random register stream: instruments with any field, notes starting and stopping, the drums,
// the modes, the pairs, the note select and any register now and then, at random times; some
// writes come at one VGM time, others land on the same chip sample.
class RandomStream {
 public:
  explicit RandomStream(std::uint32_t seed) : random_(seed) {}

  ChipStream make(std::uint32_t length) {
    put(0x105, below(4) == 0 ? 0 : 1);
    for (int set = 0; set < 2; ++set) {
      for (int channel = 0; channel < 9; ++channel) instrument(set, channel);
    }
    while (now_ < length) {
      burst();
      now_ += wait();
    }
    stream_.end = now_;
    return stream_;
  }

 private:
  unsigned below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }
  std::uint8_t byte() { return static_cast<std::uint8_t>(below(256)); }
  void put(int address, unsigned value) {
    stream_.writes.push_back(
        {now_, static_cast<std::uint16_t>(address), static_cast<std::uint8_t>(value)});
  }

  void instrument(int set, int channel) {
    const int base = channel % 3 + 8 * (channel / 3);
    for (const int offset : {base, base + 3}) {
      const auto at = [&](int reg) { return set * 256 + reg + offset; };
      put(at(0x20), byte());
      put(at(0x40), below(3) == 0 ? byte() : byte() & 0x9F);
      const unsigned attack = below(4) == 0 ? below(16) : 8 + below(8);
      put(at(0x60), attack << 4 | below(16));
      put(at(0x80), below(16) << 4 | (below(3) == 0 ? 15 : 3 + below(13)));
      put(at(0xE0), byte());
    }
    put(set * 256 + 0xC0 + channel, byte());
  }

  void note(int set, int channel, bool on) {
    const int at = set * 256 + channel;
    if (on) put(0xA0 + at, byte());
    put(0xB0 + at, (on ? 0x20 : 0) | below(32));
  }

  void burst() {
    const unsigned writes = 1 + below(4);
    for (unsigned w = 0; w < writes; ++w) {
      const int set = static_cast<int>(below(2));
      const int channel = static_cast<int>(below(9));
      const unsigned what = below(100);
      if (what < 50) {
        note(set, channel, below(2) == 0);
      } else if (what < 70) {
        instrument(set, channel);
      } else if (what < 80) {
        put(0xBD, byte());
      } else if (what < 85) {
        put(0x104, byte());
      } else if (what < 88) {
        put(0x105, below(2));
      } else if (what < 90) {
        put(0x01, byte());
      } else if (what < 92) {
        put(0x08, byte());
      } else {
        put(static_cast<int>(below(512)), byte());
      }
    }
  }

  std::uint32_t wait() {
    switch (below(5)) {
      case 0: return 0;
      case 1: return 1;
      case 2: return below(64);
      default: return below(3000);
    }
  }

  std::mt19937 random_;
  ChipStream stream_;
  std::uint32_t now_ = 0;
};

TEST(Opl3ChipReference, RandomStreamsOverEveryRegisterArea) {
  if (!chip_reference_found()) GTEST_SKIP() << chip_reference_missing();
  ComparedCount count;
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    // Most of a few seconds, some of a minute.
    const ChipStream stream = RandomStream(seed).make((seed % 6 == 0 ? 60 : 3) * 44100);
    const std::string difference = compare_with_reference(stream, count);
    ASSERT_TRUE(difference.empty()) << difference;
  }
  print_count("random streams", count);
}

// --- The songs of the game data -------------------------------------------------------------

// A WAD's songs on one of the engines' three chips.
struct SongSet {
  const char* wad;
  bool opl2;
  bool stereo;
  const char* chip;  // for the test's name
};

void PrintTo(const SongSet& set, std::ostream* out) {
  *out << set.wad << ", " << set.chip;
}

class GameSongs : public ::testing::TestWithParam<SongSet> {};

// A build with a sanitizer, where the chip runs ten times slower or more, compares each song's
// first BRELVANE_SONG_SECONDS seconds (tests/CMakeLists.txt); the other builds compare them whole.
#ifndef BRELVANE_SONG_SECONDS
#define BRELVANE_SONG_SECONDS 0
#endif
constexpr std::uint32_t song_seconds = BRELVANE_SONG_SECONDS;

// A stream's first `seconds` seconds (all of it when 0): the writes before then, its end there.
ChipStream first_seconds(ChipStream stream, std::uint32_t seconds) {
  const std::uint32_t end = seconds * 44100;
  if (seconds == 0 || stream.end <= end) return stream;
  std::erase_if(stream.writes, [&](const TimedWrite& write) { return write.time >= end; });
  stream.end = end;
  return stream;
}

// Every song of a WAD as the program renders it into a VGM file, played whole (see above) by the
// reference and by the block chip.
TEST_P(GameSongs, EverySongGivesTheReferencesSamples) {
  if (!chip_reference_found()) GTEST_SKIP() << chip_reference_missing();
  const std::vector<std::uint8_t> wad = load_game_wad(GetParam().wad);
  if (wad.empty()) GTEST_SKIP() << GetParam().wad << " is not installed";
  const WadListing listing = list_wad_music(wad);
  ASSERT_TRUE(listing.ok());
  ComparedCount count;
  for (const WadMusic& music : listing.music) {
    SCOPED_TRACE(music.name);
    ConversionOptions options;
    options.opl2 = GetParam().opl2;
    options.stereo = GetParam().stereo;
    const std::span<const std::uint8_t> song =
        std::span<const std::uint8_t>(wad).subspan(music.offset, music.size);
    const ConversionResult vgm = render_song(song, wad, options, AudioFormat::vgm, music.name);
    ASSERT_EQ(vgm.status, ConversionStatus::Ok);
    const ChipStream stream = first_seconds(vgm_stream(vgm.bytes), song_seconds);
    const ReferenceRun reference =
        run_chip_reference(song_seconds == 0 ? vgm.bytes : stream_vgm(stream));
    ASSERT_TRUE(reference.ok);
    const std::string difference =
        describe_difference(stream, reference.samples, play_stream(stream, ChipWay::blocks));
    ASSERT_TRUE(difference.empty()) << difference;
    ++count.streams;
    count.samples += reference.samples.size() / 2;
  }
  const std::string part =
      song_seconds == 0 ? "" : ", the first " + std::to_string(song_seconds) + " s of each song";
  print_count((std::string(GetParam().wad) + ", " + GetParam().chip + part).c_str(), count);
}

// OPL3 mode (the stereo), the OPL3 out of it with both register sets (the default), the OPL2.
const SongSet song_sets[] = {
    {"freedoom1.wad", false, true, "opl3"},       {"freedoom1.wad", false, false, "dual_opl2"},
    {"freedoom1.wad", true, false, "opl2"},       {"freedoom2.wad", false, true, "opl3"},
    {"freedoom2.wad", false, false, "dual_opl2"}, {"freedoom2.wad", true, false, "opl2"},
    {"freedm.wad", false, true, "opl3"},          {"freedm.wad", false, false, "dual_opl2"},
    {"freedm.wad", true, false, "opl2"},
};

INSTANTIATE_TEST_SUITE_P(Opl3ChipReference, GameSongs, ::testing::ValuesIn(song_sets),
                         [](const ::testing::TestParamInfo<SongSet>& param) {
                           const std::string wad = param.param.wad;
                           return wad.substr(0, wad.find('.')) + "_" + param.param.chip;
                         });

}  // namespace
}  // namespace brelvane::test
