// The block-by-block chip (opl3_generate) against the plain sample-by-sample model
// (opl3_generate_reference): the same register writes, the same call lengths, and the samples
// and the whole state must be the same after every call, over long random register streams.
#include "opl/opl3_reference.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "opl/opl3.hpp"

namespace brelvane::test {
namespace {

void expect_same_state(const Opl3Chip& fast, const Opl3Chip& plain) {
  ASSERT_EQ(fast.timer, plain.timer);
  ASSERT_EQ(fast.noise, plain.noise);
  ASSERT_EQ(fast.tremolo_position, plain.tremolo_position);
  ASSERT_EQ(fast.tremolo, plain.tremolo);
  ASSERT_EQ(fast.cymbal_phase, plain.cymbal_phase);
  ASSERT_EQ(fast.right, plain.right);
  ASSERT_EQ(fast.clipped_samples, plain.clipped_samples);
  ASSERT_EQ(fast.registers, plain.registers);
  ASSERT_EQ(fast.channel_frequency, plain.channel_frequency);
  ASSERT_EQ(fast.key_codes, plain.key_codes);
  ASSERT_EQ(fast.channel_outputs, plain.channel_outputs);
  ASSERT_EQ(fast.first_in_pair, plain.first_in_pair);
  ASSERT_EQ(fast.second_in_pair, plain.second_in_pair);
  ASSERT_EQ(fast.pair_algorithms, plain.pair_algorithms);
  for (std::size_t op = 0; op < opl3_operator_count; ++op) {
    SCOPED_TRACE(op);
    const Opl3Operator& a = fast.operators[op];
    const Opl3Operator& b = plain.operators[op];
    ASSERT_EQ(a.phase, b.phase);
    ASSERT_EQ(a.level, b.level);
    ASSERT_EQ(a.state, b.state);
    ASSERT_EQ(a.keyed, b.keyed);
    ASSERT_EQ(a.waveform, b.waveform);
    ASSERT_EQ(a.last, b.last);
  }
}

// Drives both chips with the same writes.
struct ChipPair {
  Opl3Chip fast;
  Opl3Chip plain;
  void write(std::uint16_t address, std::uint8_t value) {
    opl3_write(fast, address, value);
    opl3_write(plain, address, value);
  }
  // Runs both for `frames` samples; false (with a failure) at the first difference.
  bool run(std::size_t frames) {
    std::vector<std::int16_t> a(2 * frames);
    std::vector<std::int16_t> b(2 * frames);
    opl3_generate(fast, a.data(), frames);
    opl3_generate_reference(plain, b.data(), frames);
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) {
        ADD_FAILURE() << "sample " << i / 2 << (i % 2 ? " right" : " left") << " of a call of "
                      << frames << ": " << a[i] << " against " << b[i] << ", timer " << plain.timer;
        return false;
      }
    }
    expect_same_state(fast, plain);
    return !::testing::Test::HasFailure();
  }
};

// A register stream shaped like music: channels get random instruments (any field, with a bias
// to the fast and slow envelopes music uses), notes start and stop, the drums, the modes and the
// four-operator pairs change now and then, and now and then any register gets any value.
class RandomStream {
 public:
  explicit RandomStream(std::uint32_t seed) : random_(seed) {}

  unsigned below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }
  std::uint8_t byte() { return static_cast<std::uint8_t>(below(256)); }

  void instrument(ChipPair& chips, int set, int channel) {
    const int base = channel % 3 + 8 * (channel / 3);
    for (const int offset : {base, base + 3}) {
      const auto at = [&](int reg) { return static_cast<std::uint16_t>(set * 256 + reg + offset); };
      chips.write(at(0x20), byte());
      chips.write(at(0x40), below(3) == 0 ? byte() : static_cast<std::uint8_t>(byte() & 0xDF));
      // Attack and decay: often fast, sometimes 0 or 15.
      const unsigned attack = below(4) == 0 ? below(2) * 15 : 8 + below(8);
      chips.write(at(0x60), static_cast<std::uint8_t>(attack << 4 | below(16)));
      const unsigned release = below(3) == 0 ? 15 : 4 + below(12);
      chips.write(at(0x80), static_cast<std::uint8_t>(below(16) << 4 | release));
      chips.write(at(0xE0), byte());
    }
    chips.write(static_cast<std::uint16_t>(set * 256 + 0xC0 + channel), byte());
  }

  void note(ChipPair& chips, int set, int channel, bool on) {
    const auto at = [&](int reg) { return static_cast<std::uint16_t>(set * 256 + reg + channel); };
    if (on) chips.write(at(0xA0), byte());
    chips.write(at(0xB0), static_cast<std::uint8_t>((on ? 0x20 : 0) | below(32)));
  }

  // One burst of writes, as between two calls.
  void burst(ChipPair& chips) {
    const unsigned writes = 1 + below(6);
    for (unsigned w = 0; w < writes; ++w) {
      const int set = static_cast<int>(below(2));
      const int channel = static_cast<int>(below(9));
      const unsigned what = below(100);
      if (what < 40) {
        note(chips, set, channel, below(2) == 0);
      } else if (what < 60) {
        instrument(chips, set, channel);
      } else if (what < 72) {
        chips.write(0xBD, byte());
      } else if (what < 76) {
        chips.write(0x104, byte());
      } else if (what < 79) {
        chips.write(0x105, static_cast<std::uint8_t>(below(4) == 0 ? 0 : 1));
      } else if (what < 81) {
        chips.write(0x01, byte());
      } else if (what < 83) {
        chips.write(0x08, byte());
      } else {
        chips.write(static_cast<std::uint16_t>(below(512)), byte());
      }
    }
  }

  std::size_t call_length() {
    switch (below(6)) {
      case 0: return 1 + below(3);
      case 1: return 1 + below(64);
      case 2: return 64;
      default: return 1 + below(3000);
    }
  }

 private:
  std::mt19937 random_;
};

void run_stream(std::uint32_t seed, std::uint32_t start_timer, std::size_t total_frames) {
  ChipPair chips;
  opl3_reset(chips.fast);
  opl3_reset(chips.plain);
  chips.fast.timer = chips.plain.timer = start_timer;
  chips.write(0x105, 1);
  RandomStream stream(seed);
  for (int set = 0; set < 2; ++set) {
    for (int channel = 0; channel < 9; ++channel) stream.instrument(chips, set, channel);
  }
  for (std::size_t done = 0; done < total_frames;) {
    stream.burst(chips);
    const std::size_t frames = stream.call_length();
    if (!chips.run(frames)) return;
    done += frames;
  }
}

TEST(Opl3Reference, BlocksGiveTheSameSamplesAndStateOnRandomStreams) {
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    run_stream(seed, 0, 600'000);
  }
}

TEST(Opl3Reference, TheSameAcrossTheTimerWrapping) {
  run_stream(11, 0xFFFF0000u, 300'000);
}

// A music-like stream with no stray writes: quiet channels, long releases, held notes.
TEST(Opl3Reference, TheSameOnNotesWithLongSilences) {
  ChipPair chips;
  opl3_reset(chips.fast);
  opl3_reset(chips.plain);
  RandomStream stream(7);
  for (int channel = 0; channel < 9; ++channel) stream.instrument(chips, 0, channel);
  for (int step = 0; step < 600; ++step) {
    const int channel = static_cast<int>(stream.below(9));
    stream.note(chips, 0, channel, stream.below(2) == 0);
    if (step % 50 == 0) chips.write(0xBD, static_cast<std::uint8_t>(stream.byte() | 0x20));
    if (!chips.run(500 + stream.below(4000))) return;
  }
}

}  // namespace
}  // namespace brelvane::test
