// The chip's samples against what the YMF262's documented behaviour gives, worked out here
// another way: frequencies from the F-number formula, waveform shapes from the sine, envelope
// times from the data sheet's time tables, levels in dB from the data sheet's steps.
#include "opl/opl3.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <vector>

#include "support/opl_writes.hpp"

namespace brelvane::test {
namespace {

static_assert(sizeof(Opl3Chip) <= 8192);
static_assert(std::is_trivially_copyable_v<Opl3Chip>);
static_assert(opl3_sample_rate == (opl3_clock + 144) / 288);  // 49715.9 Hz, rounded

constexpr double full_scale = 4084.0;    // the largest output of one operator
constexpr double samples_per_ms = 50.0;  // the data sheet's tables: 3.6 MHz / 72

// An operator that never attacks, on the absolute sine: its envelope stays at 511 and its
// output 0 (on a wave with a negative half, the chip's lowest output there is -1).
Op quiet() {
  Op o;
  o.ar = 0;
  o.ws = 2;
  return o;
}

struct Stereo {
  std::vector<int> left;
  std::vector<int> right;
};

struct TestChip : OplWrites<TestChip> {
  Opl3Chip chip;
  explicit TestChip(bool opl3 = true) {
    opl3_reset(chip);
    if (opl3) write(0x105, 1);
  }
  void write(int address, int value) {
    opl3_write(chip, static_cast<std::uint16_t>(address), static_cast<std::uint8_t>(value));
  }
  void key_off(int channel) {
    const int at = 0xB0 + 256 * (channel / 9) + channel % 9;
    write(at, chip.registers[static_cast<std::size_t>(at)] & 0x1F);
  }
  Stereo run(std::size_t frames) {
    std::vector<std::int16_t> samples(2 * frames);
    opl3_generate(chip, samples.data(), frames);
    Stereo s;
    for (std::size_t i = 0; i < frames; ++i) {
      s.left.push_back(samples[2 * i]);
      s.right.push_back(samples[2 * i + 1]);
    }
    return s;
  }
  std::vector<int> left(std::size_t frames) { return run(frames).left; }
};

// Attenuation in dB of an output magnitude against the full scale.
double decibels(double magnitude) {
  return 20.0 * std::log10(full_scale / magnitude);
}

// An output magnitude against the one `db` below the full scale: outputs are whole numbers,
// so within one unit (and the ROMs' rounding, a few tenths of a percent).  The data sheet's
// decibels are the chip's binary steps rounded: its 6 dB is a factor of 2 (6.02 dB), its 0.75
// dB an eighth of that.
void expect_level(int out, double db) {
  const double want = full_scale * std::pow(2.0, -db / 6.0);
  EXPECT_NEAR(std::abs(out), want, 1.0 + 0.004 * want) << db << " dB";
}

int rising_crossings(const std::vector<int>& s, std::size_t from = 0) {
  int count = 0;
  for (std::size_t i = from + 1; i < s.size(); ++i) count += (s[i - 1] < 0 && s[i] >= 0);
  return count;
}

bool all_zero(const std::vector<int>& s) {
  return std::all_of(s.begin(), s.end(), [](int v) { return v == 0; });
}

int peak(const std::vector<int>& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  int m = 0;
  for (std::size_t i = from; i < std::min(to, s.size()); ++i) m = std::max(m, std::abs(s[i]));
  return m;
}

// --- Reset, writes, threads ----------------------------------------------------------------

TEST(Opl3Chip, ResetGivesSilenceAndTheStateOfPowerOn) {
  TestChip t;
  t.set_channel(0, Op{}, Op{}, 0x31);
  t.key_on(0, 0x244, 4);
  ASSERT_FALSE(all_zero(t.left(2000)));
  opl3_reset(t.chip);
  const Opl3Chip fresh{};
  EXPECT_EQ(t.chip.registers, fresh.registers);
  EXPECT_EQ(t.chip.timer, 0u);
  EXPECT_EQ(t.chip.clipped_samples, 0u);
  for (const Opl3Operator& op : t.chip.operators) {
    EXPECT_EQ(op.level, 511);
    EXPECT_EQ(op.state, opl3_release);
    EXPECT_EQ(op.keyed, 0);
  }
  const Stereo s = t.run(50000);
  EXPECT_TRUE(all_zero(s.left));
  EXPECT_TRUE(all_zero(s.right));
}

TEST(Opl3Chip, AWriteTakesEffectAtTheNextSample) {
  TestChip t;
  Op square;
  square.ws = 6;
  t.set_channel(0, quiet(), square);
  t.key_on(0, 0, 0);  // F-number 0: the phase stays at 0, the square's positive half
  t.run(10);
  EXPECT_EQ(t.left(1)[0], 4084);
  t.write(0x43, 8);  // 6 dB
  EXPECT_EQ(t.left(1)[0], 2042);
  t.write(0x43, 0);
  EXPECT_EQ(t.left(1)[0], 4084);
}

TEST(Opl3Chip, AddressesPastTheSecondSetAreIgnored) {
  TestChip t;
  const Opl3Chip before = t.chip;
  t.write(0x200, 0xFF);
  t.write(0xFFFF, 0xFF);
  EXPECT_EQ(t.chip.registers, before.registers);
}

TEST(Opl3Chip, ChipsOnSeveralThreadsGiveTheSameSamples) {
  const auto play = [] {
    TestChip t;
    Op o;
    o.egt = 0;
    o.dr = 4;
    t.set_channel(0, o, o, 0x3E);
    t.key_on(0, 0x2AE, 4);
    return t.left(100000);
  };
  const std::vector<int> alone = play();
  std::vector<std::vector<int>> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&r, &play] { r = play(); });
  for (auto& th : threads) th.join();
  for (const auto& r : results) EXPECT_EQ(r, alone);
}

// --- Phase -----------------------------------------------------------------------------------

// f = F-number * 2^block * multiple * 49716 / 2^20, the multiple from the data sheet's table.
TEST(Opl3Phase, NoteFrequencyFollowsFNumberBlockAndMultiple) {
  constexpr double multiple[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
  struct Case {
    int f_number, block, mult;
  };
  const Case cases[] = {{0x244, 4, 1},  {0x200, 2, 0},  {0x155, 5, 2},  {0x3FF, 1, 15},
                        {0x100, 3, 10}, {0x100, 3, 11}, {0x123, 3, 14}, {0x081, 0, 1},
                        {0x2F0, 6, 1},  {0x1C0, 2, 7},  {0x1C0, 2, 12}, {0x1C0, 2, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.f_number << " block " << c.block << " mult " << c.mult);
    TestChip t;
    Op carrier;
    carrier.mult = c.mult;
    t.set_channel(0, quiet(), carrier);
    t.key_on(0, c.f_number, c.block);
    const std::size_t frames = 2 * opl3_sample_rate;
    const double hz =
        c.f_number * std::pow(2.0, c.block) * multiple[c.mult] * opl3_sample_rate / 1048576.0;
    ASSERT_LT(hz, 6000);
    const int crossings = rising_crossings(t.left(frames));
    EXPECT_NEAR(crossings, hz * 2, 1.5);
  }
}

TEST(Opl3Phase, KeyOnRestartsThePhase) {
  TestChip t;
  t.set_channel(0, quiet(), Op{});
  t.key_on(0, 0x200, 1);  // one phase step per sample: a period of 1024 samples
  const std::vector<int> first = t.left(3000);
  t.key_off(0);
  t.run(777);
  t.key_on(0, 0x200, 1);
  const std::vector<int> again = t.left(3000);
  // After the attack (2 samples at most) both play the sine from phase 0.
  EXPECT_EQ(std::vector<int>(first.begin() + 4, first.end()),
            std::vector<int>(again.begin() + 4, again.end()));
}

// --- Waveforms -------------------------------------------------------------------------------

// One period of 1024 samples (phase index = sample), after the attack, against the waveform
// drawn from the sine: 0 where the waveform leaves the sine out.  The waves at twice the rate
// (4 and 5) mirror the phase's low 7 bits before doubling them: they read the sine at the even
// entries of its quarter only.
TEST(Opl3Waveforms, EachOfTheEightHasItsDocumentedShape) {
  constexpr double pi = 3.14159265358979323846;
  const auto expected = [&](int w, int p) -> double {
    const double s = std::sin(2 * pi * (p + 0.5) / 1024);
    const int quarter = 2 * ((p & 0x80) ? 0x7F - (p & 0x7F) : (p & 0x7F));
    const double twice = ((p & 0x100) ? -1 : 1) * std::sin(2 * pi * (quarter + 0.5) / 1024);
    const bool first_half = p < 512;
    switch (w) {
      case 0: return s;
      case 1: return first_half ? s : 0;
      case 2: return std::abs(s);
      case 3: return (p & 256) ? 0 : std::abs(s);
      case 4: return first_half ? twice : 0;
      case 5: return first_half ? std::abs(twice) : 0;
      case 6: return first_half ? 1 : -1;
      default: {
        // Falls by 8 log-sine units (6.02 dB / 32) per step through the first half; the
        // second half is its negative mirror image.
        const int step = first_half ? p : 1023 - p;
        return (first_half ? 1 : -1) * std::pow(2.0, -step / 32.0);
      }
    }
  };
  for (int w = 0; w < 8; ++w) {
    SCOPED_TRACE(w);
    TestChip t;
    Op carrier;
    carrier.ws = w;
    t.set_channel(0, quiet(), carrier);
    t.key_on(0, 0x200, 1);
    const std::vector<int> s = t.left(4 + 2048);
    for (int k = 1028; k < 2052; ++k) {
      const double want = expected(w, k % 1024) * full_scale;
      if (want == 0) {
        ASSERT_EQ(s[static_cast<std::size_t>(k)], 0) << "phase " << k % 1024;
      } else {
        // The ROMs' rounding: within half a percent and a few units.
        ASSERT_NEAR(s[static_cast<std::size_t>(k)], want, 0.005 * std::abs(want) + 3)
            << "phase " << k % 1024;
      }
    }
  }
}

// A waveform register takes its value when it is written: in OPL2 mode its first two bits
// (the first four waveforms), in OPL3 mode all three; a later change of mode leaves the waveform
// as it was taken.  The YM3812's waveform select bit (0x01 bit 5) means nothing to the YMF262.
TEST(Opl3Waveforms, OplTwoModeTakesTheFirstFourWaveformsWhenWritten) {
  const auto play = [](bool opl3_when_written, bool opl3_after, int test_register, int ws) {
    TestChip t(opl3_when_written);
    t.write(0x01, test_register);
    Op carrier;
    carrier.ws = ws;
    t.set_channel(0, quiet(), carrier);
    t.write(0x105, opl3_after ? 1 : 0);
    t.key_on(0, 0x200, 1);
    return t.left(3000);
  };
  EXPECT_EQ(play(false, false, 0x20, 5), play(true, true, 0, 1));  // 5 & 3
  EXPECT_EQ(play(false, false, 0x20, 6), play(true, true, 0, 2));
  EXPECT_EQ(play(false, false, 0x00, 3), play(true, true, 0, 3));  // without the enable bit too
  EXPECT_NE(play(true, true, 0, 5), play(true, true, 0, 1));       // OPL3 mode: all eight
  EXPECT_EQ(play(true, false, 0, 6), play(true, true, 0, 6));      // kept in OPL2 mode
  EXPECT_EQ(play(false, true, 0, 6), play(true, true, 0, 2));      // taken as 2, kept
}

// --- Envelope --------------------------------------------------------------------------------

// A carrier playing the square wave at F-number 0 outputs its attenuation directly: the
// envelope, sample by sample, as a magnitude.
struct EnvelopeProbe {
  TestChip t;
  explicit EnvelopeProbe(Op carrier, int block = 0, int f_number = 0) {
    carrier.ws = 6;
    t.set_channel(0, quiet(), carrier);
    t.key_on(0, f_number, block);
  }
};

// The first sample (from `from`) whose magnitude is at most / at least `threshold`.
std::size_t first_below(const std::vector<int>& s, double threshold, std::size_t from = 0) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (std::abs(s[i]) <= threshold) return i;
  }
  return s.size();
}
std::size_t first_above(const std::vector<int>& s, double threshold, std::size_t from = 0) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (std::abs(s[i]) >= threshold) return i;
  }
  return s.size();
}

// The data sheet's decay (and release) time from 90 % down to 10 % of the amplitude: 8212.48 ms
// at rate 4, halved for each 4 more, and 4/5, 4/6, 4/7 of it for the rates between.
double table_decay_ms(int rate) {
  const int high = rate / 4;
  const int low = rate % 4;
  return 8212.48 / std::pow(2.0, high - 1) * 4.0 / (4 + low);
}

TEST(Opl3Envelope, DecayTimesFollowTheDataSheetTable) {
  struct Case {
    int dr, ksr, block;  // rate = 4 dr + (ksr ? 2 block : block / 2)
  };
  const Case cases[] = {{1, 0, 0},  {2, 1, 1},  {4, 1, 3},  {6, 0, 7},  {9, 1, 2},
                        {11, 1, 7}, {12, 0, 0}, {13, 1, 3}, {14, 1, 0}, {14, 1, 1}};
  for (const Case& c : cases) {
    const int rate = 4 * c.dr + (c.ksr ? 2 * c.block : c.block / 2);
    SCOPED_TRACE(rate);
    Op carrier;
    carrier.dr = c.dr;
    carrier.ksr = c.ksr;
    carrier.sl = 15;
    EnvelopeProbe p(carrier, c.block);
    const double want = table_decay_ms(rate) * samples_per_ms;
    const std::vector<int> s = p.t.left(static_cast<std::size_t>(want * 1.5) + 8000);
    const std::size_t from = first_below(s, 0.9 * full_scale, first_above(s, full_scale));
    const std::size_t to = first_below(s, 0.1 * full_scale, from);
    ASSERT_LT(to, s.size());
    EXPECT_NEAR(static_cast<double>(to - from), want, 0.04 * want + 2);
  }
}

TEST(Opl3Envelope, ReleaseTimesFollowTheSameTable) {
  for (const int rr : {2, 7, 13}) {
    SCOPED_TRACE(rr);
    Op carrier;
    carrier.rr = rr;
    EnvelopeProbe p(carrier);
    p.t.run(100);
    p.t.key_off(0);
    const double want = table_decay_ms(4 * rr) * samples_per_ms;
    const std::vector<int> s = p.t.left(static_cast<std::size_t>(want * 1.5) + 8000);
    const std::size_t from = first_below(s, 0.9 * full_scale, first_above(s, full_scale));
    const std::size_t to = first_below(s, 0.1 * full_scale, from);
    ASSERT_LT(to, s.size());
    EXPECT_NEAR(static_cast<double>(to - from), want, 0.04 * want + 2);
  }
}

// The data sheet's attack times at rate 4: 2826.24 ms from key-on to the full level and
// 1482.75 ms from 10 % to 90 %; halved for each 4 more.  Within 8 %, the table's own
// rounding of the curve.
TEST(Opl3Envelope, AttackTimesFollowTheDataSheetTable) {
  for (const int ar : {1, 3, 6, 9, 12}) {
    SCOPED_TRACE(ar);
    Op carrier;
    carrier.ar = ar;
    EnvelopeProbe p(carrier);
    const double scale = std::pow(2.0, ar - 1);
    const double whole = 2826.24 / scale * samples_per_ms;
    const double middle = 1482.75 / scale * samples_per_ms;
    const std::vector<int> s = p.t.left(static_cast<std::size_t>(whole * 1.3) + 100);
    const std::size_t full = first_above(s, full_scale);
    ASSERT_LT(full, s.size());
    EXPECT_NEAR(static_cast<double>(full), whole, 0.08 * whole + 2);
    const std::size_t ten = first_above(s, 0.1 * full_scale);
    const std::size_t ninety = first_above(s, 0.9 * full_scale);
    EXPECT_NEAR(static_cast<double>(ninety - ten), middle, 0.08 * middle + 2);
  }
}

// The attack is exponential in the attenuation: the level falls by a fixed fraction per step,
// so halving the attenuation in dB takes about the same time wherever it starts.
TEST(Opl3Envelope, AttackIsExponential) {
  Op carrier;
  carrier.ar = 4;
  EnvelopeProbe p(carrier);
  const std::vector<int> s = p.t.left(200000);
  const auto when_db = [&](double db) {
    return static_cast<double>(first_above(s, full_scale * std::pow(10.0, -db / 20)));
  };
  const double first = when_db(30) - when_db(60);
  const double second = when_db(12) - when_db(24);
  const double third = when_db(3) - when_db(6);
  EXPECT_NEAR(second / first, 1.0, 0.35);
  EXPECT_NEAR(third / first, 1.0, 0.35);
  // A linear ramp in dB would make these 8 and 32 times shorter than the first.
}

// Rates 60 to 63: the attack is immediate, and decay takes the same time at each.
TEST(Opl3Envelope, RatesSixtyToSixtyThree) {
  Op carrier;
  EnvelopeProbe p(carrier);  // attack 15
  const std::vector<int> s = p.t.left(8);
  EXPECT_LE(first_above(s, full_scale), 2u);
  std::vector<std::size_t> times;
  for (const int block : {0, 1, 2, 3, 4, 5, 6, 7}) {  // with KSR: rates 60 to 63 (and 63 again)
    Op decaying;
    decaying.dr = 15;
    decaying.ksr = 1;
    decaying.sl = 15;
    EnvelopeProbe d(decaying, block);
    const std::vector<int> v = d.t.left(2000);
    const std::size_t from = first_below(v, 0.9 * full_scale, first_above(v, full_scale));
    times.push_back(first_below(v, 0.1 * full_scale, from) - from);
  }
  for (const std::size_t t : times) EXPECT_EQ(t, times[0]);
  // The data sheet: 0.51 ms from 90 % to 10 %.
  EXPECT_NEAR(static_cast<double>(times[0]), 0.51 * samples_per_ms, 3);
}

TEST(Opl3Envelope, DecayStopsAtTheSustainLevel) {
  for (int sl = 0; sl < 15; ++sl) {
    SCOPED_TRACE(sl);
    Op carrier;
    carrier.dr = 12;
    carrier.sl = sl;
    EnvelopeProbe p(carrier);
    const std::vector<int> s = p.t.left(40000);
    const double held = decibels(std::abs(s.back()));
    // 3 dB per step; the decay's last steps may pass it by less than 1.5 dB.
    EXPECT_GE(held, 3.0 * sl - 0.05);
    EXPECT_LE(held, 3.0 * sl + 1.5);
    EXPECT_EQ(s[30000], s.back());  // held
  }
  Op lowest;  // 15: 93 dB, nothing left
  lowest.dr = 12;
  lowest.sl = 15;
  EnvelopeProbe p(lowest);
  EXPECT_EQ(p.t.left(40000).back(), 0);
}

// Without the sustain bit (EGT 0) the level goes on down at the release rate once it has
// reached the sustain level, with the key still on.
TEST(Opl3Envelope, WithoutTheSustainBitTheNoteDecaysOnAtTheReleaseRate) {
  Op carrier;
  carrier.dr = 12;
  carrier.sl = 2;
  carrier.rr = 6;
  carrier.egt = 0;
  EnvelopeProbe p(carrier);
  const std::vector<int> s = p.t.left(200000);
  // 6 dB after about 64 samples, then 19.08 dB (90 % to 10 %) per release time of rate 24.
  const double at_sustain = decibels(std::abs(s[20000]));
  EXPECT_NEAR(at_sustain, 6.0 + 19.08 * (20000 - 64) / (table_decay_ms(24) * samples_per_ms), 2.0);
  EXPECT_GT(decibels(std::abs(s[150000])), 40.0);
}

TEST(Opl3Envelope, KeyScaleRateAndNoteSelect) {
  // Decay 10-90 % time at dr 1 on block 7 with and without KSR: rates 4 + 15 and 4 + 3.
  const auto decay = [](int ksr, int block, int f_number, bool note_select) {
    Op carrier;
    carrier.dr = 1;
    carrier.ksr = ksr;
    carrier.sl = 15;
    carrier.ws = 2;
    TestChip t;
    if (note_select) t.write(0x08, 0x40);
    t.set_channel(0, quiet(), carrier);
    t.key_on(0, f_number, block);
    // The absolute sine: the peak of each 512 samples (at least one period) as the envelope.
    const std::vector<int> s = t.left(1'000'000);
    std::vector<int> env;
    for (std::size_t i = 0; i + 512 <= s.size(); i += 512) env.push_back(peak(s, i, i + 512));
    const std::size_t from = first_below(env, 0.9 * full_scale);
    const std::size_t to = first_below(env, 0.1 * full_scale, from);
    return 512.0 * static_cast<double>(to - from);
  };
  // F-number 0x200 (bit 9 set) on block 7: key code 15; without KSR the offset is 15 / 4 = 3.
  const double fast = decay(1, 7, 0x200, false);
  const double slow = decay(0, 7, 0x200, false);
  EXPECT_NEAR(slow / fast, table_decay_ms(7) / table_decay_ms(19), 0.3);
  EXPECT_NEAR(fast, table_decay_ms(19) * samples_per_ms, 0.05 * table_decay_ms(19) * 50);
  // F-number 0x100 on block 4: bit 9 clear, bit 8 set.  Note select picks bit 8: key code 9
  // instead of 8, rate 13 instead of 12.
  const double bit9 = decay(1, 4, 0x100, false);
  const double bit8 = decay(1, 4, 0x100, true);
  EXPECT_NEAR(bit9 / bit8, 5.0 / 4.0, 0.08);
}

// --- Levels ----------------------------------------------------------------------------------

TEST(Opl3Levels, TotalLevelStepsAreThreeQuartersOfADecibel) {
  for (int tl = 0; tl < 64; ++tl) {
    SCOPED_TRACE(tl);
    Op carrier;
    carrier.tl = tl;
    EnvelopeProbe p(carrier);
    expect_level(p.t.left(10).back(), 0.75 * tl);
  }
}

// The data sheet's key-scale levels for block 7 at 3 dB/octave, by the F-number's upper 4 bits;
// 3 dB less per block below 7 (at least 0), and half or twice as much at 1.5 or 6 dB/octave.
TEST(Opl3Levels, KeyScaleLevelFollowsTheTableAndTheFourSettings) {
  constexpr double table_db[16] = {0,  9,     12,     13.875, 15,     16.125, 16.875, 17.625,
                                   18, 18.75, 19.125, 19.5,   19.875, 20.25,  20.625, 21};
  constexpr double per_octave[4] = {0, 3, 1.5, 6};  // the register's values 0, 1, 2, 3
  for (int ksl = 0; ksl < 4; ++ksl) {
    for (const int block : {7, 5, 2}) {
      for (const int top : {0, 1, 3, 8, 12, 15}) {
        SCOPED_TRACE(::testing::Message() << "ksl " << ksl << " block " << block << " top " << top);
        Op carrier;
        carrier.ksl = ksl;
        carrier.ws = 6;
        TestChip t;
        t.set_channel(0, quiet(), carrier);
        t.key_on(0, top << 6 | 0x20, block);
        const int out = peak(t.left(200), 10);
        const double at_3db = std::max(0.0, table_db[top] - 3.0 * (7 - block));
        const double want = at_3db * per_octave[ksl] / 3.0;
        expect_level(out, want);
      }
    }
  }
}

// Tremolo: 4.8 dB deep with 0xBD bit 7, 1 dB without (the chip's steps give 4.875 and 1.125),
// at 3.7 Hz.
TEST(Opl3Levels, TremoloDepthAndRate) {
  for (const bool deep : {true, false}) {
    SCOPED_TRACE(deep);
    Op carrier;
    carrier.am = 1;
    EnvelopeProbe p(carrier);
    p.t.write(0xBD, deep ? 0x80 : 0);
    const std::vector<int> s = p.t.left(4 * 13440 + 100);
    int lowest = 4084;
    int highest = 0;
    for (std::size_t i = 100; i < s.size(); ++i) {
      lowest = std::min(lowest, s[i]);
      highest = std::max(highest, s[i]);
    }
    EXPECT_NEAR(decibels(lowest) - decibels(highest), deep ? 4.8 : 1.0, 0.15);
    // The quietest moments come once per period of 49716 / 3.7 samples.
    std::vector<std::size_t> troughs;
    for (std::size_t i = 100; i < s.size(); ++i) {
      if (s[i] == lowest && (troughs.empty() || i - troughs.back() > 2000)) troughs.push_back(i);
    }
    ASSERT_GE(troughs.size(), 3u);
    const double period = static_cast<double>(troughs.back() - troughs.front()) /
                          static_cast<double>(troughs.size() - 1);
    EXPECT_NEAR(opl3_sample_rate / period, 3.7, 0.05);
  }
  // Without the operator's AM bit nothing moves.
  EnvelopeProbe still(Op{});
  still.t.write(0xBD, 0x80);
  const std::vector<int> s = still.t.left(20000);
  EXPECT_EQ(peak(s, 10), std::abs(s[15000]));
  EXPECT_EQ(*std::min_element(s.begin() + 10, s.end()), s[15000]);
}

// Vibrato: 14 cents with 0xBD bit 6, 7 without, at 6.1 Hz: the pitch in each eighth of the
// vibrato's period (8192 samples, 6.07 Hz), from the interpolated times of its zero crossings.
TEST(Opl3Levels, VibratoDepthAndRate) {
  const auto pitch = [](const std::vector<int>& s, std::size_t from, std::size_t to) {
    double first = -1;
    double last = 0;
    int periods = -1;
    for (std::size_t i = from + 1; i < to; ++i) {
      if (s[i - 1] < 0 && s[i] >= 0) {
        last = static_cast<double>(i - 1) + s[i - 1] / double(s[i - 1] - s[i]);
        if (first < 0) first = last;
        ++periods;
      }
    }
    return periods / (last - first);
  };
  for (const bool deep : {true, false}) {
    SCOPED_TRACE(deep);
    TestChip t;
    t.write(0xBD, deep ? 0x40 : 0);
    Op carrier;
    carrier.vib = 1;
    t.set_channel(0, quiet(), carrier);
    t.key_on(0, 0x380, 4);  // 680 Hz
    const std::vector<int> s = t.left(2 * 8192);
    std::vector<double> cents;
    const double centre = pitch(s, 8192, 8192 + 1024);
    for (std::size_t e = 0; e < 8; ++e) {
      cents.push_back(1200 * std::log2(pitch(s, 8192 + 1024 * e, 8192 + 1024 * (e + 1)) / centre));
    }
    EXPECT_NEAR(cents[2], deep ? 14 : 7, 1.5);
    EXPECT_NEAR(cents[6], deep ? -14 : -7, 1.5);
    EXPECT_NEAR(cents[4], 0, 0.2);
    EXPECT_GT(cents[1], 0.5);
    EXPECT_LT(cents[1], cents[2] - 0.5);
    EXPECT_LT(cents[7], -0.5);
    // The next period repeats it.
    EXPECT_NEAR(1200 * std::log2(pitch(s, 2 * 1024, 3 * 1024) / centre), cents[2], 0.2);
  }
}

// --- Connections -----------------------------------------------------------------------------

// The harmonics beyond the fundamental, against it, over one period of 1024 samples.
double harmonic_ratio(const std::vector<int>& s, std::size_t from) {
  constexpr double pi = 3.14159265358979323846;
  double fundamental = 0;
  double others = 0;
  for (int h = 1; h < 64; ++h) {
    std::complex<double> sum = 0;
    for (std::size_t k = 0; k < 1024; ++k) {
      sum += static_cast<double>(s[from + k]) * std::polar(1.0, -2 * pi * h * double(k) / 1024);
    }
    (h == 1 ? fundamental : others) += std::norm(sum);
  }
  return others / fundamental;
}

TEST(Opl3Connections, FeedbackGrowsTheHarmonics) {
  double previous = -1;
  for (int fb = 0; fb < 8; ++fb) {
    SCOPED_TRACE(fb);
    TestChip t;
    t.set_channel(0, Op{}, quiet(), 0x31 | fb << 1);  // the first operator alone
    t.key_on(0, 0x200, 1);
    const double ratio = harmonic_ratio(t.left(3 * 1024), 2048);
    if (fb == 0) {
      EXPECT_LT(ratio, 1e-4);
    }
    EXPECT_GT(ratio, previous);
    previous = ratio;
  }
}

// The data sheet's feedback modulation: the phase moved by the mean of the last two outputs
// times pi/16 for FB 1, twice as much for each step up to 4 pi for FB 7.  The same equation
// solved here in floating point, for the indices up to pi/4 (beyond, the two drift apart by
// more than the chip's whole steps of phase).
TEST(Opl3Connections, FeedbackIndexDoublesPerStep) {
  constexpr double pi = 3.14159265358979323846;
  for (int fb = 1; fb <= 3; ++fb) {
    SCOPED_TRACE(fb);
    TestChip t;
    t.set_channel(0, Op{}, quiet(), 0x31 | fb << 1);
    t.key_on(0, 0x200, 1);  // phase index = sample number
    const std::vector<int> s = t.left(4096);
    const double index = pi / 16 * std::pow(2.0, fb - 1);
    std::vector<double> y(s.size(), 0.0);
    std::vector<double> phase(s.size(), 0.0);
    for (std::size_t k = 2; k < y.size(); ++k) {  // the attack ends after sample 1
      phase[k] = 2 * pi * (static_cast<double>(k) + 0.5) / 1024 + index * (y[k - 1] + y[k - 2]) / 2;
      y[k] = std::sin(phase[k]);
    }
    // After the first period (the start of the note, small and steep, magnifies the chip's
    // whole steps of phase), each sample is the sine within 2/1024 of a cycle of the phase
    // solved here, give or take 1 %.
    for (std::size_t k = 1024; k < y.size(); ++k) {
      double low = 1;
      double high = -1;
      for (int d = -20; d <= 20; ++d) {
        const double v = std::sin(phase[k] + 2 * pi * (d / 10.0) / 1024);
        low = std::min(low, v);
        high = std::max(high, v);
      }
      ASSERT_GE(s[k], full_scale * (low - 0.01)) << k;
      ASSERT_LE(s[k], full_scale * (high + 0.01)) << k;
    }
  }
}

TEST(Opl3Connections, FrequencyModulationAgainstAdditiveConnection) {
  const auto play = [](const Op& first, const Op& second, int c0) {
    TestChip t;
    t.set_channel(0, first, second, c0);
    t.key_on(0, 0x200, 1);
    return t.left(4096);
  };
  Op mod;
  mod.tl = 10;
  // AM (bit 0 set): the two outputs added, as each alone gives them.
  const std::vector<int> both = play(mod, Op{}, 0x31);
  const std::vector<int> first = play(mod, quiet(), 0x31);
  const std::vector<int> second = play(quiet(), Op{}, 0x31);
  for (std::size_t i = 0; i < both.size(); ++i) ASSERT_EQ(both[i], first[i] + second[i]) << i;
  // FM: only the second operator is heard, its phase moved by the first.
  EXPECT_TRUE(all_zero(play(mod, quiet(), 0x30)));
  EXPECT_EQ(play(quiet(), Op{}, 0x30), second);
  const std::vector<int> fm = play(mod, Op{}, 0x30);
  EXPECT_NE(fm, second);
  EXPECT_GT(harmonic_ratio(fm, 2048), 0.05);
  EXPECT_LT(harmonic_ratio(second, 2048), 1e-4);
}

// The four algorithms of a pair, by the connection bits of its first and second channel: each
// output is the sum of its parallel branches, each played alone; silencing a branch's last
// operator silences that branch.
TEST(Opl3Connections, FourOperatorAlgorithms) {
  struct Case {
    int first_bit, second_bit;
    std::vector<std::vector<int>> branches;  // operators 0-3 of the pair
  };
  const Case cases[] = {
      {0, 0, {{0, 1, 2, 3}}},
      {1, 0, {{0}, {1, 2, 3}}},
      {0, 1, {{0, 1}, {2, 3}}},
      {1, 1, {{0}, {1, 2}, {3}}},
  };
  for (const int pair : {0, 2, 3, 5}) {  // channels 0/3, 2/5, 9/12, 11/14
    const int first = pair < 3 ? pair : pair - 3 + 9;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << "pair " << pair << " algorithm " << c.first_bit << c.second_bit);
      const auto play = [&](std::vector<int> playing) {
        TestChip t;
        t.write(0x104, 1 << pair);
        Op ops[4];
        for (int k = 0; k < 4; ++k) {
          ops[k].mult = k + 1;
          ops[k].tl = k == 3 ? 0 : 12;
          if (std::find(playing.begin(), playing.end(), k) == playing.end()) ops[k] = quiet();
        }
        // The pair's sum goes out by the second channel's output bits, not the first's.
        t.set_channel(first, ops[0], ops[1], c.first_bit | 0x0A);
        t.set_channel(first + 3, ops[2], ops[3], 0x30 | c.second_bit);
        t.key_on(first, 0x200, 1);
        return t.left(3000);
      };
      const std::vector<int> whole = play({0, 1, 2, 3});
      std::vector<int> sum(whole.size(), 0);
      for (const auto& branch : c.branches) {
        const std::vector<int> alone = play(branch);
        EXPECT_FALSE(all_zero(alone));
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += alone[i];
        std::vector<int> cut(branch.begin(), branch.end() - 1);
        EXPECT_TRUE(all_zero(play(cut))) << "branch without its last operator";
      }
      EXPECT_EQ(whole, sum);
    }
  }
}

// A write to the first channel's frequency and key is passed on to the second channel's
// operators; the second channel's own writes are not taken while the pair lasts.  In OPL2 mode
// the writes are not passed on, and each channel takes its own; but the pair, set up in OPL3
// mode, still plays as four operators.
TEST(Opl3Connections, AFourOperatorPairIsKeyedAndTunedByItsFirstChannel) {
  TestChip t;
  t.write(0x104, 0x01);
  t.set_channel(0, quiet(), quiet(), 0x01);
  t.set_channel(3, quiet(), Op{}, 0x31);  // 1 + 2-3 + 4: only operator 4 plays
  t.key_on(3, 0x200, 1);                  // the second channel's key does nothing
  EXPECT_TRUE(all_zero(t.left(2000)));
  t.key_on(0, 0x100, 2);  // the pitch of channel 0: 0x100 << 2 is 0x200 << 1
  EXPECT_NEAR(rising_crossings(t.left(8192)), 8, 1);
  t.write(0x105, 0);
  t.key_off(0);  // not passed on: operator 4 plays on
  EXPECT_NEAR(rising_crossings(t.left(8192), 100), 8, 1);
  t.key_on(3, 0x200, 2);  // twice the pitch, from channel 3's own registers
  EXPECT_NEAR(rising_crossings(t.left(8192), 100), 16, 1);
  t.key_off(3);
  t.run(1000);
  EXPECT_LE(peak(t.left(1000)), 1);
}

TEST(Opl3Connections, OutputBitsSendChannelsLeftAndRight) {
  for (const int bits : {0x00, 0x10, 0x20, 0x30, 0xC0, 0xF0}) {
    for (const bool opl3 : {true, false}) {
      SCOPED_TRACE(::testing::Message() << bits << (opl3 ? " OPL3" : " OPL2"));
      TestChip t(opl3);
      t.set_channel(4, quiet(), Op{}, bits);
      t.key_on(4, 0x200, 1);
      const Stereo s = t.run(2000);
      // In OPL2 mode every channel goes to both.
      EXPECT_EQ(all_zero(s.left), opl3 && !(bits & 0x10));
      EXPECT_EQ(all_zero(s.right), opl3 && !(bits & 0x20));
    }
  }
  // Channels of the second set as well.
  TestChip t;
  t.set_channel(16, quiet(), Op{}, 0x20);
  t.key_on(16, 0x200, 1);
  const Stereo s = t.run(2000);
  EXPECT_TRUE(all_zero(s.left));
  EXPECT_FALSE(all_zero(s.right));
}

// --- Rhythm mode -----------------------------------------------------------------------------

struct Drums {
  TestChip t;
  explicit Drums(int silenced_operator = -1) {
    // Operators 12-17 are at offsets 0x10-0x15.
    for (int op = 12; op < 18; ++op) {
      Op o;
      o.egt = 0;
      o.dr = 4;
      o.rr = 6;
      o.ws = 2;  // the drums not hit stay at 0 (see quiet)
      if (op == silenced_operator) o = quiet();
      t.set_operator(0, 0x10 + op - 12, o);
    }
    t.write(0xC6, 0x30);
    t.write(0xC7, 0x30);
    t.write(0xC8, 0x30);
    for (int c = 6; c < 9; ++c) {
      t.write(0xA0 + c, 0x40 + 16 * c);
      t.write(0xB0 + c, 0x08);  // block 2, no key
    }
  }
  std::vector<int> hit(int bits) {
    t.write(0xBD, 0x20 | bits);
    return t.left(6000);
  }
};

TEST(Opl3Rhythm, EachDrumBitPlaysItsOwnOperators) {
  struct Case {
    const char* name;
    int bit;
    std::vector<int> operators;
  };
  const Case cases[] = {{"bass drum", 0x10, {15}},  // its operator 12 modulates 15
                        {"snare drum", 0x08, {16}},
                        {"tom-tom", 0x04, {14}},
                        {"top cymbal", 0x02, {17}},
                        {"hi-hat", 0x01, {13}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(all_zero(Drums().hit(c.bit)));
    for (int op = 12; op < 18; ++op) {
      const bool own = std::find(c.operators.begin(), c.operators.end(), op) != c.operators.end();
      EXPECT_EQ(all_zero(Drums(op).hit(c.bit)), own) << "operator " << op << " silenced";
    }
    // Without rhythm mode the bits play nothing.
    Drums off;
    off.t.write(0xBD, c.bit);
    EXPECT_TRUE(all_zero(off.t.left(3000)));
  }
}

TEST(Opl3Rhythm, TheBassDrumIsChannelSixAtTwiceTheLevel) {
  for (const int connection : {0, 1}) {
    SCOPED_TRACE(connection);
    Drums drum;
    drum.t.write(0xC6, 0x30 | 0x06 | connection);
    const std::vector<int> beat = drum.hit(0x10);
    TestChip melodic;
    Op o;
    o.egt = 0;
    o.dr = 4;
    o.rr = 6;
    o.ws = 2;
    // With the connection bit set the drum's first operator is not heard at all, nor does it
    // modulate the second.
    melodic.set_channel(6, connection ? quiet() : o, o, 0x30 | 0x06);
    melodic.key_on(6, 0x40 + 16 * 6, 2);
    const std::vector<int> note = melodic.left(6000);
    for (std::size_t i = 0; i < note.size(); ++i) ASSERT_EQ(beat[i], 2 * note[i]) << i;
  }
}

// The hi-hat and snare drum carry the noise: unlike the tom-tom, they do not repeat.
TEST(Opl3Rhythm, HiHatAndSnareAreNoisyTheTomIsATone) {
  const auto repeats = [](const std::vector<int>& s, std::size_t period) {
    std::size_t same = 0;
    for (std::size_t i = 2000; i < 5000; ++i) same += (s[i] == s[i + period]) ? 1u : 0u;
    return same;
  };
  // The tom-tom: channel 8's F-number 0xC0 on block 2: a period of 4096 / 3 samples.
  Drums tom;
  tom.t.write(0xA8, 0x00);
  tom.t.write(0xB8, 0x0A);  // F-number 0x200, block 2: 512 samples
  Op steady;
  tom.t.set_operator(0, 0x12, steady);
  const std::vector<int> t = tom.hit(0x04);
  EXPECT_GT(repeats(t, 512), 2900u);
  for (const int bit : {0x01, 0x08}) {
    SCOPED_TRACE(bit);
    Drums d;
    d.t.set_operator(0, bit == 0x01 ? 0x11 : 0x14, steady);
    d.t.write(0xA7, 0x00);
    d.t.write(0xB7, 0x0A);
    const std::vector<int> s = d.hit(bit);
    EXPECT_LT(repeats(s, 512), 2600u);
  }
}

// The hi-hat, snare drum and top cymbal play fixed phases chosen by bits of the hi-hat's and
// cymbal's phase generators and by the noise: the hi-hat 0x034, 0x0D0, 0x234 or 0x2D0, the
// snare 0x000, 0x100, 0x200 or 0x300, the cymbal 0x080 or 0x280 (of a period of 0x400).  With a
// steady level every output is the sine at one of them, and each of them is heard.
TEST(Opl3Rhythm, NoisyDrumsPlayTheirFixedPhases) {
  constexpr double pi = 3.14159265358979323846;
  struct Case {
    const char* name;
    int bit, offset;
    std::vector<int> phases;
  };
  const Case cases[] = {{"hi-hat", 0x01, 0x11, {0x034, 0x0D0, 0x234, 0x2D0}},
                        {"snare drum", 0x08, 0x14, {0x000, 0x100, 0x200, 0x300}},
                        {"top cymbal", 0x02, 0x15, {0x080, 0x280}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drums d;
    d.t.set_operator(0, c.offset, Op{});
    const std::vector<int> s = d.hit(c.bit);
    std::vector<int> heard(c.phases.size(), 0);
    for (std::size_t i = 10; i < s.size(); ++i) {
      bool matched = false;
      for (std::size_t p = 0; p < c.phases.size(); ++p) {
        // Twice the level of one operator: the drums count double.
        const double want = 2 * full_scale * std::sin(2 * pi * (c.phases[p] + 0.5) / 1024);
        if (std::abs(s[i] - want) <= 0.005 * std::abs(want) + 6) {
          matched = true;
          ++heard[p];
        }
      }
      ASSERT_TRUE(matched) << "sample " << i << ": " << s[i];
    }
    for (const int h : heard) EXPECT_GT(h, 100);
  }
}

// Which half the cymbal's phase is in follows the published relation of the hi-hat's phase bits
// 2, 3 and 7 and the cymbal's bits 3 and 5: (h2 xor h7) or (h3 xor c5) or (c3 xor c5).  Both
// phase generators start at 0 here (reset, and key-on), and run at F-number, block and
// multiple as any operator.  Output A takes the cymbal (operator 17) a sample late.
TEST(Opl3Rhythm, TheCymbalsHalfFollowsTheHiHatAndCymbalPhaseBits) {
  Drums d;
  d.t.set_operator(0, 0x15, Op{});
  const std::vector<int> s = d.hit(0x02);
  const auto phase = [](int f_number, int block, std::size_t n) {
    const std::uint64_t increment = static_cast<std::uint64_t>(f_number) << block >> 1;
    return static_cast<unsigned>((n * increment >> 9) & 0x3FF);
  };
  for (std::size_t n = 10; n < s.size(); ++n) {
    const unsigned h = phase(0x40 + 16 * 7, 2, n - 1);
    const unsigned c = phase(0x40 + 16 * 8, 2, n - 1);
    const auto bit = [](unsigned v, int b) { return (v >> b) & 1; };
    const unsigned upper =
        (bit(h, 2) ^ bit(h, 7)) | (bit(h, 3) ^ bit(c, 5)) | (bit(c, 3) ^ bit(c, 5));
    ASSERT_EQ(s[n] < 0, upper == 1) << n;
  }
}

// --- Output ----------------------------------------------------------------------------------

// All 18 channels playing the same note at the full level add up past 16 bits: each sample of
// the sum that does not fit is clamped, and counted.  Channel 0 alone gives the note; output A
// takes channels 6 to 17 a sample late (their carriers are operators 15 to 35), output B,
// itself a sample late, channels 15 to 17 one more.
TEST(Opl3Output, ClampedValuesAreCounted) {
  constexpr std::size_t frames = 5000;
  const auto play = [](int channels, std::size_t length) {
    TestChip t;
    for (int c = 0; c < channels; ++c) t.set_channel(c, quiet(), Op{}, 0x30);
    for (int c = 0; c < channels; ++c) t.key_on(c, 0x200, 1);
    const Stereo s = t.run(length);
    return std::make_pair(s, t.chip.clipped_samples);
  };
  const auto [one, none] = play(1, frames + 1);
  EXPECT_EQ(none, 0u);
  const auto [all, clipped] = play(18, frames);
  std::uint64_t expected = 0;
  const auto clamp = [&](int sum) {
    const int clamped = std::clamp(sum, -32768, 32767);
    expected += sum != clamped;
    return clamped;
  };
  for (std::size_t i = 1; i < frames; ++i) {
    ASSERT_EQ(all.left[i], clamp(6 * one.left[i] + 12 * one.left[i - 1])) << i;
    // Output B's value for sample i + 1, which the chip works out at sample i.
    const int right = clamp(15 * one.right[i + 1] + 3 * one.right[i]);
    if (i + 1 < frames) {
      ASSERT_EQ(all.right[i + 1], right) << i;
    }
  }
  EXPECT_GT(expected, 1000u);
  EXPECT_EQ(clipped, expected);
}

// At the bound itself: a sum of exactly 32767 passes, 32768 is clamped and counted.  Each
// operator's level alone is measured first (square wave at F-number 0: a constant output), then
// eight at the full level and two or three quieter ones make up the sums.
TEST(Opl3Output, TheBoundItselfIsNotClamped) {
  const auto constant = [](const std::vector<int>& levels) {
    TestChip t;
    for (std::size_t c = 0; c < (levels.size() + 1) / 2; ++c) {
      Op ops[2] = {quiet(), quiet()};
      for (std::size_t k = 0; k < 2 && 2 * c + k < levels.size(); ++k) {
        ops[k] = Op{};
        ops[k].ws = 6;
        ops[k].tl = levels[2 * c + k];
      }
      t.set_channel(static_cast<int>(c), ops[0], ops[1], 0x31);
      t.key_on(static_cast<int>(c), 0, 0);
    }
    const Stereo s = t.run(100);
    return std::make_pair(s.left, t.chip.clipped_samples);
  };
  std::vector<int> alone(64);
  for (int tl = 0; tl < 64; ++tl) alone[static_cast<std::size_t>(tl)] = constant({tl}).first.back();
  for (const int target : {32767, 32768}) {
    SCOPED_TRACE(target);
    std::vector<int> levels(8, 0);
    const int rest = target - 8 * alone[0];
    bool found = false;
    for (int a = 1; a < 64 && !found; ++a) {
      for (int b = a; b < 64 && !found; ++b) {
        for (int c = b; c < 65 && !found; ++c) {  // 64: no third operator
          const int sum = alone[static_cast<std::size_t>(a)] + alone[static_cast<std::size_t>(b)] +
                          (c < 64 ? alone[static_cast<std::size_t>(c)] : 0);
          if (sum != rest) continue;
          found = true;
          levels.insert(levels.end(), {a, b});
          if (c < 64) levels.push_back(c);
        }
      }
    }
    ASSERT_TRUE(found);
    const auto [out, clipped] = constant(levels);
    EXPECT_EQ(out.back(), 32767);
    const auto at_bound = static_cast<std::uint64_t>(std::count(out.begin(), out.end(), 32767));
    EXPECT_GT(at_bound, 90u);  // from the attack's first clock on
    EXPECT_EQ(clipped, target == 32767 ? 0u : 2 * at_bound);
  }
}

}  // namespace
}  // namespace brelvane::test
