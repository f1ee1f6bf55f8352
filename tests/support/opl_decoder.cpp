/*
 * Replays a list of register writes into a copy of the 512 registers and notes every change of a
 * channel's key bit. `apply` stores the write first and then reads the channel's other registers,
 * so a `KeyOn` is a snapshot of the registers at that moment and later writes do not alter it.
 * `play_score` drives a player group by group and passes each group's writes through the same
 * decoder, setup first at tick 0.
 */
#include "support/opl_decoder.hpp"

#include <algorithm>
#include <cmath>

namespace brelvane::test {

namespace {

// Channels 9 to 17 use the second register set: channel 13 gives 13 / 9 * 0x100 = 0x100.
unsigned set_base(unsigned channel) {
  return channel / 9 * 0x100;
}

// For channel 13, c is 4, so the slot is 8 * 1 + 1 = 9 and the carrier's is 12.
unsigned modulator_slot(unsigned channel) {
  const unsigned c = channel % 9;
  return 8 * (c / 3) + c % 3;
}

}  // namespace

double KeyOn::hertz() const {
  return opl_hertz(f_number, block);
}

// F-number 580 in block 4 gives 580 * 49716 / 65536, about 440 Hz; one block more doubles it.
double opl_hertz(unsigned f_number, unsigned block) {
  return f_number * 49716.0 / std::pow(2.0, 20.0 - block);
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
  // The mask keeps the index inside `registers`, while `highest_address` above keeps the address
  // unmasked for a test to check.
  const unsigned address = write.address & 0x1FF;
  // The old key bit must be read before the store overwrites it, as only a change of the bit is
  // recorded.
  const bool was_on = (registers[address] & 0x20) != 0;
  registers[address] = write.value;
  const unsigned low = address & 0xFF;
  // Only 0xB0 to 0xB8 hold key bits; 0xBD, for one, also has a bit 5 but belongs to no channel.
  if (low < 0xB0 || low > 0xB8) return;
  const unsigned channel = (address >> 8) * 9 + (low - 0xB0);
  const bool on = (write.value & 0x20) != 0;
  if (on && !was_on) {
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

// With 0x44 in the 0xA0 register and 0x32 in the 0xB0 register this gives 0x244 = 580, and `block`
// gives 4.
unsigned OplDecoder::f_number(unsigned channel) const {
  const unsigned base = set_base(channel) + channel % 9;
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
    writes.clear();
    if (!fm_play_group(played.player, tick, writes)) break;
    played.group_ticks.push_back(tick);
    played.chip.apply_all(writes, tick);
    // Counted between groups, unlike `chip.most_keyed`, which also sees channels that overlap only
    // in the middle of a group.
    played.most_keyed_after_group =
        std::max(played.most_keyed_after_group, played.chip.keyed_count());
  }
  played.end_tick = tick;
  return played;
}

}  // namespace brelvane::test
