/*
 * Rebuilds a chip's state from a stream of register writes, and works out the pitches such writes
 * should give. Each write lands in a register array that the accessors read; a key bit changing
 * there records a note on or off, a note on with a snapshot of its channel's registers. Writes
 * must therefore be applied in the order they were made. play_score runs the player group by group
 * and feeds its output through this decoder.
 */
#include "support/opl_decoder.hpp"

#include <algorithm>
#include <cmath>

#include "opl/opl3_pitch.hpp"

namespace brelvane::test {

namespace {

unsigned set_base(unsigned channel) {
  return channel / 9 * 0x100;
}

// Channel 13 is channel 4 of set 1: its modulator slot is 8 * 1 + 1 = 9, its carrier's 12.
unsigned modulator_slot(unsigned channel) {
  const unsigned c = channel % 9;
  return 8 * (c / 3) + c % 3;
}

}  // namespace

double KeyOn::hertz() const {
  return opl_hertz(f_number, block);
}

double opl_hertz(unsigned f_number, unsigned block) {
  return opl3_phase_step(f_number, block) * 49716.0 / std::pow(2.0, opl3_phase_bits);
}

ExpectedFrequency expected_frequency(double pitch) {
  constexpr unsigned engine_table[12] = {0x204, 0x223, 0x244, 0x266, 0x28B, 0x2B1,
                                         0x2DA, 0x306, 0x334, 0x365, 0x398, 0x3CF};
  // Note 69 is 50 semitones above G0: entry 50 % 12 = 2 gives 0x244 in block 4, about 440 Hz. Note
  // 114 reaches 95 / 12 = 7, the last block there is.
  if (pitch == std::floor(pitch) && pitch >= 19 && pitch <= 114) {
    const auto from_g0 = static_cast<unsigned>(pitch) - 19;
    return {engine_table[from_g0 % 12], from_g0 / 12};
  }
  const double wanted = note_hertz(std::max(pitch, 0.0));
  ExpectedFrequency best;
  double best_cents = 1e9;
  for (unsigned block = 0; block < 8; ++block) {
    const double exact = wanted * std::pow(2.0, 20.0 - block) / 49716.0;
    // Clamped before the cast, since in low blocks a high pitch asks for more than an F-number's
    // 10 bits. The candidates start at 1 because F-number 0 has no finite distance in cents.
    const int around = static_cast<int>(std::min(exact, 1023.0));
    for (int f = std::max(around - 2, 1); f <= std::min(around + 3, 1023); ++f) {
      const auto f_number = static_cast<unsigned>(f);
      const double cents = std::abs(cents_between(opl_hertz(f_number, block), wanted));
      // 290 in block 5 sounds like 580 in block 4; the margin keeps rounding error from letting
      // the later block win such a tie.
      const bool nearer = cents < best_cents - 1e-9;
      const bool same_sound_nearer_f =
          block == best.block && std::abs(cents - best_cents) < 1e-9 &&
          std::abs(f - exact) < std::abs(static_cast<double>(best.f_number) - exact);
      if (nearer || same_sound_nearer_f) {
        best = {f_number, block};
        best_cents = cents;
      }
    }
  }
  return best;
}

double note_hertz(double note) {
  return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

double cents_between(double hertz, double expected) {
  return 1200.0 * std::log2(hertz / expected);
}

void OplDecoder::apply(const OplWrite& write, std::uint32_t tick) {
  ++writes;
  highest_address = std::max(highest_address, write.address);
  const unsigned address = write.address & 0x1FF;
  // Must be read before the store below, which overwrites the old key bit.
  const bool was_on = (registers[address] & 0x20) != 0;
  registers[address] = write.value;
  const unsigned low = address & 0xFF;
  if (low < 0xB0 || low > 0xB8) return;
  const unsigned channel = (address >> 8) * 9 + (low - 0xB0);
  const bool on = (write.value & 0x20) != 0;
  if (on && !was_on) {
    // The write is already stored, so the F-number and block include the bits it brought.
    // Rewriting the register with the key bit still set adds no note.
    KeyOn key{tick,
              channel,
              f_number(channel),
              block(channel),
              modulator_level(channel),
              carrier_level(channel),
              feedback_connection(channel),
              modulator_register(channel, 0x20),
              carrier_register(channel, 0x20)};
    key_ons.push_back(key);
  } else if (!on && was_on) {
    key_offs.push_back({tick, channel});
  }
  keyed[channel] = on;
  most_keyed = std::max(most_keyed, keyed_count());
}

void OplDecoder::apply_all(std::span<const OplWrite> list, std::uint32_t tick) {
  for (const OplWrite& write : list) apply(write, tick);
}

unsigned OplDecoder::keyed_count() const {
  return static_cast<unsigned>(std::count(keyed.begin(), keyed.end(), true));
}

unsigned OplDecoder::f_number(unsigned channel) const {
  const unsigned base = set_base(channel) + channel % 9;
  // With 0x44 in the 0xA0 register and 0x32 in the 0xB0 one, the F-number is 0x244; block() reads
  // 4 from the same 0x32.
  return registers[0xA0 + base] | (registers[0xB0 + base] & 0x03u) << 8;
}

unsigned OplDecoder::block(unsigned channel) const {
  return (registers[0xB0 + set_base(channel) + channel % 9] >> 2) & 0x07u;
}

std::uint8_t OplDecoder::modulator_register(unsigned channel, unsigned base) const {
  return registers[set_base(channel) + base + modulator_slot(channel)];
}

std::uint8_t OplDecoder::carrier_register(unsigned channel, unsigned base) const {
  return registers[set_base(channel) + base + modulator_slot(channel) + 3];
}

unsigned OplDecoder::modulator_level(unsigned channel) const {
  return modulator_register(channel, 0x40) & 0x3Fu;
}

unsigned OplDecoder::carrier_level(unsigned channel) const {
  return carrier_register(channel, 0x40) & 0x3Fu;
}

std::uint8_t OplDecoder::feedback_connection(unsigned channel) const {
  return registers[0xC0 + set_base(channel) + channel % 9];
}

PlayedScore play_score(std::span<const std::uint8_t> mus, const GenmidiBank& bank, OplMode mode,
                       std::size_t group_limit) {
  PlayedScore played;
  played.start = fm_player_start(played.player, mus, bank, mode, played.setup);
  played.chip.apply_all(played.setup, 0);
  std::vector<OplWrite> writes;
  std::uint32_t tick = 0;
  for (std::size_t group = 0; group < group_limit; ++group) {
    // Emptied for each group, or earlier writes would be applied again at a later tick.
    writes.clear();
    if (!fm_play_group(played.player, tick, writes)) break;
    played.group_ticks.push_back(tick);
    played.chip.apply_all(writes, tick);
    // Sampled only between groups, unlike the chip's own most_keyed, which also counts channels
    // that overlap briefly while a group's writes are applied.
    played.most_keyed_after_group =
        std::max(played.most_keyed_after_group, played.chip.keyed_count());
  }
  played.end_tick = tick;
  return played;
}

}  // namespace brelvane::test
