// Reading OPL register writes back in tests, written apart from the player from the chips'
// register maps: which channel is keyed on when, with which F-number, block, levels and
// outputs.  Channel c (0 to 17) is channel c % 9 of register set c / 9; its modulator's
// operator registers lie at slot 8 * (c % 9 / 3) + c % 9 % 3 of its set, its carrier's 3 slots
// further on.
//
//     OplDecoder chip;
//     for (const OplWrite& write : writes) chip.apply(write, tick);
//     chip.key_ons[0].hertz();   // the frequency of the first note keyed on
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "fm/fm_player.hpp"

namespace brelvane::test {

// A channel keyed on (bit 5 of its 0xB0 register going from 0 to 1), with the state of its
// registers then.
struct KeyOn {
  std::uint32_t tick = 0;
  unsigned channel = 0;
  unsigned f_number = 0;
  unsigned block = 0;
  unsigned modulator_level = 0;  // bits 0-5 of the operators' 0x40 registers
  unsigned carrier_level = 0;
  std::uint8_t feedback_connection = 0;       // the 0xC0 register
  std::uint8_t modulator_characteristic = 0;  // the 0x20 registers
  std::uint8_t carrier_characteristic = 0;
  double hertz() const;
};

struct KeyOff {
  std::uint32_t tick = 0;
  unsigned channel = 0;
};

struct OplDecoder {
  std::array<std::uint8_t, 0x200> registers{};
  std::array<bool, 18> keyed{};
  std::vector<KeyOn> key_ons;
  std::vector<KeyOff> key_offs;
  std::size_t writes = 0;
  unsigned most_keyed = 0;  // channels keyed on at once
  std::uint16_t highest_address = 0;

  void apply(const OplWrite& write, std::uint32_t tick);
  void apply_all(std::span<const OplWrite> writes, std::uint32_t tick);
  unsigned keyed_count() const;

  // A channel's registers as written.
  unsigned f_number(unsigned channel) const;
  unsigned block(unsigned channel) const;
  unsigned modulator_level(unsigned channel) const;
  unsigned carrier_level(unsigned channel) const;
  std::uint8_t feedback_connection(unsigned channel) const;
  std::uint8_t modulator_register(unsigned channel, unsigned base) const;
  std::uint8_t carrier_register(unsigned channel, unsigned base) const;
};

// The frequency the chip plays an F-number and block at, by its own phase rule
// (opl/opl3_pitch.hpp): its phase step times 49716 / 2^19 Hz, F * 49716 / 2^(20 - block) but
// for the F-number's lowest bit at block 0.
double opl_hertz(unsigned f_number, unsigned block);

// What the voicing must write for a pitch in semitones (with a fraction for bends and tuning):
// for a whole note from G0 (19) to F#8 (114) the F-number the engines' sound library wrote,
// from its table of one octave from G (../shared/facts/engines-sound-library.md), G0 being the
// first of block 0; for any other pitch the F-number and block whose frequency as the chip plays
// it is nearest in cents to equal temperament (the lowest block of the nearest; at block 0, of
// two F-numbers that sound alike, the one nearer the exact F-number).
struct ExpectedFrequency {
  unsigned f_number = 0;
  unsigned block = 0;
};
ExpectedFrequency expected_frequency(double pitch);
// Equal temperament, A4 = 440 Hz as note 69; `note` may have a fraction.
double note_hertz(double note);
// How far `hertz` is above `expected`, in cents.
double cents_between(double hertz, double expected);

// A score played to its end: the start's status, the writes decoded group by group at their
// ticks, the tick of each group and the player as it ended (its span of the score is not to be
// used again).
struct PlayedScore {
  ConversionStatus start = ConversionStatus::NotRun;
  std::vector<OplWrite> setup;
  OplDecoder chip;
  std::vector<std::uint32_t> group_ticks;
  std::uint32_t end_tick = 0;
  FmPlayer player;
  // The keyed channels after each group, most of them at once.
  unsigned most_keyed_after_group = 0;
};

PlayedScore play_score(std::span<const std::uint8_t> mus, const GenmidiBank& bank, OplMode mode,
                       std::size_t group_limit = 10'000'000);

}  // namespace brelvane::test
