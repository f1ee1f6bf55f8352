// The rules of the YMF262 that both ways of running it share (opl3.cpp, block by block, and
// opl3_reference.cpp, sample by sample): where an operator's registers are, how its frequency,
// attenuation and envelope rates follow from them, one envelope clock, the LFOs, the
// percussion phases, and how the channels connect their operators.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "opl/opl3.hpp"
#include "opl/opl3_pitch.hpp"
#include "opl/opl3_tables.hpp"

namespace brelvane::opl {

inline constexpr int operators_per_set = 18;
inline constexpr int channels_per_set = 9;
inline constexpr int channel_count = 18;
inline constexpr std::uint32_t phase_mask = 0x7FFFF;  // the 19-bit phase accumulator
inline constexpr unsigned max_level = 511;
inline constexpr std::uint32_t tremolo_steps = 210;

// --- Where things are in the register sets ---------------------------------------------------

constexpr int operator_set(int op) {
  return op / operators_per_set;
}
// The register offset of an operator within its set: 0x00-0x05, 0x08-0x0D, 0x10-0x15.
constexpr int operator_offset(int op) {
  const int slot = op % operators_per_set;
  return slot + 2 * (slot / 6);
}
// The channel (0 to 17) an operator belongs to.
constexpr int operator_channel(int op) {
  const int slot = op % operators_per_set;
  return operator_set(op) * channels_per_set + (slot / 6) * 3 + slot % 3;
}
// A channel's first (0) or second (1) operator.
constexpr int channel_operator(int channel, int which) {
  const int c = channel % channels_per_set;
  return (channel / channels_per_set) * operators_per_set + (c / 3) * 6 + c % 3 + 3 * which;
}

inline unsigned set_register(const Opl3Chip& chip, int set, int index) {
  return chip.registers[static_cast<std::size_t>(set * 256 + index)];
}
inline unsigned operator_register(const Opl3Chip& chip, int op, int base) {
  return set_register(chip, operator_set(op), base + operator_offset(op));
}
inline unsigned channel_register(const Opl3Chip& chip, int channel, int base) {
  return set_register(chip, channel / channels_per_set, base + channel % channels_per_set);
}

inline bool opl3_mode(const Opl3Chip& chip) {
  return (chip.registers[0x105] & 1) != 0;
}
inline bool rhythm_mode(const Opl3Chip& chip) {
  return (chip.registers[0xBD] & 0x20) != 0;
}

// The bit of 0x104 that pairs a channel with another (channels 0-2 with 3-5 of each set), or
// -1 for channels 6-8.
constexpr int four_operator_bit(int channel) {
  const int c = channel % channels_per_set;
  if (c >= 6) return -1;
  return (channel / channels_per_set) * 3 + c % 3;
}
// Whether a channel plays its part of a four-operator pair (see Opl3Chip::first_in_pair).
inline bool four_operator_part(const Opl3Chip& chip, int channel) {
  const int bit = four_operator_bit(channel);
  if (bit < 0) return false;
  const bool first = channel % channels_per_set < 3;
  return (((first ? chip.first_in_pair : chip.second_in_pair) >> bit) & 1) != 0;
}

// Sets up a pair's channel (0: the first, 1: the second) for the pair bit of 0x104 as it now
// stands: in OPL3 mode with the bit set, both channels become parts of the pair, which takes
// its algorithm from their connection bits now; otherwise the channel alone plays as a channel
// of two operators again.
inline void set_up_pair(Opl3Chip& chip, int bit, int which) {
  const auto mask = static_cast<std::uint8_t>(1u << bit);
  if (opl3_mode(chip) && (chip.registers[0x104] & mask)) {
    chip.first_in_pair |= mask;
    chip.second_in_pair |= mask;
    const int first = (bit / 3) * channels_per_set + bit % 3;
    chip.pair_algorithms[static_cast<std::size_t>(bit)] =
        static_cast<std::uint8_t>((channel_register(chip, first, 0xC0) & 1) |
                                  (channel_register(chip, first + 3, 0xC0) & 1) << 1);
  } else {
    std::uint8_t& part = which == 0 ? chip.first_in_pair : chip.second_in_pair;
    part = static_cast<std::uint8_t>(part & ~mask);
  }
}

// What a write to 0x104 sets up: each pair's first channel, and its second where the pair's bit
// is clear.  (So in OPL2 mode a set bit leaves a pair's second channel as it was.)
inline void take_pairs_write(Opl3Chip& chip, unsigned value) {
  for (int bit = 0; bit < 6; ++bit) {
    set_up_pair(chip, bit, 0);
    if (!((value >> bit) & 1)) set_up_pair(chip, bit, 1);
  }
}

// Whether a channel's frequency and key writes follow the pairs: in OPL3 mode, by the bits of
// 0x104 as they stand, whatever the channels were set up to play.
inline bool frequency_pair(const Opl3Chip& chip, int channel) {
  const int bit = four_operator_bit(channel);
  return bit >= 0 && opl3_mode(chip) && ((chip.registers[0x104] >> bit) & 1) != 0;
}

struct Frequency {
  unsigned f_number;  // 10 bits
  unsigned block;     // 3 bits
};
inline Frequency channel_frequency(const Opl3Chip& chip, int channel) {
  const unsigned registers = chip.channel_frequency[static_cast<std::size_t>(channel)];
  return {registers & 0x3FF, (registers >> 10) & 7};
}
inline bool channel_key(const Opl3Chip& chip, int channel) {
  return (chip.channel_frequency[static_cast<std::size_t>(channel)] & 0x2000) != 0;
}

inline bool note_select(const Opl3Chip& chip) {
  return (chip.registers[0x08] & 0x40) != 0;
}

// The key code, which the envelope rates scale with: the block and one F-number bit (bit 9, or
// bit 8 with note select, 0x08 bit 6).  The chip works it out when it takes a frequency write,
// by the note select bit then (Opl3Chip::key_codes).
inline unsigned key_code(Frequency f, bool note_select) {
  const unsigned bit = note_select ? 8 : 9;
  return (f.block << 1) | ((f.f_number >> bit) & 1);
}

// A write to a channel's register 0xA0 (`high` false) or 0xB0 (`high` true), as its operators
// take it: the first channel of a four-operator pair passes on to the second, with a write to
// 0xA0 its whole F-number, with a write to 0xB0 its F-number, block and key, and with either its
// key code (see key_code); the second's own
// writes are not taken while the pair lasts.  What the operators took stays when the pairs
// change.
inline void take_frequency_write(Opl3Chip& chip, int channel, bool high, unsigned value) {
  const int c = channel % channels_per_set;
  const bool paired = frequency_pair(chip, channel);
  if (paired && c >= 3) return;
  const auto at = static_cast<std::size_t>(channel);
  std::uint16_t& registers = chip.channel_frequency[at];
  registers = static_cast<std::uint16_t>(high ? (registers & 0x00FF) | value << 8
                                              : (registers & 0xFF00) | value);
  chip.key_codes[at] =
      static_cast<std::uint8_t>(key_code(channel_frequency(chip, channel), note_select(chip)));
  if (!paired) return;
  std::uint16_t& second = chip.channel_frequency[at + 3];
  second = high ? registers : static_cast<std::uint16_t>((second & ~0x3FF) | (registers & 0x3FF));
  chip.key_codes[at + 3] = chip.key_codes[at];
}

// An operator's registers and its channel's frequency, read once.
struct OperatorRegisters {
  Frequency frequency;
  unsigned key_code;
  unsigned r20;  // tremolo, vibrato, sustain, key scale rate, multiple
  unsigned r40;  // key-scale level, total level
  unsigned r60;  // attack, decay
  unsigned r80;  // sustain level, release
};
inline OperatorRegisters operator_registers(const Opl3Chip& chip, int op) {
  return {channel_frequency(chip, operator_channel(op)),
          chip.key_codes[static_cast<std::size_t>(operator_channel(op))],
          operator_register(chip, op, 0x20),
          operator_register(chip, op, 0x40),
          operator_register(chip, op, 0x60),
          operator_register(chip, op, 0x80)};
}
inline bool deep_vibrato(const Opl3Chip& chip) {
  return (chip.registers[0xBD] & 0x40) != 0;
}

// Whether an operator is keyed on: by its channel's key bit, or in rhythm mode for the
// operators of channels 6-8 of the first set by their drum's bit of 0xBD.
inline bool operator_key(const Opl3Chip& chip, int op) {
  const bool key = channel_key(chip, operator_channel(op));
  if (!rhythm_mode(chip) || op < 12 || op >= operators_per_set) return key;
  // 12, 15: bass drum; 13: hi-hat; 14: tom-tom; 16: snare drum; 17: top cymbal.
  constexpr std::array<unsigned, 6> drum_bit = {0x10, 0x01, 0x04, 0x10, 0x08, 0x02};
  return key || (chip.registers[0xBD] & drum_bit[static_cast<std::size_t>(op - 12)]) != 0;
}

// The waveform an operator plays: what its register 0xE0 took when it was written, all 8 in OPL3
// mode, the first 4 in OPL2 mode (the bit 2 of the value dropped).  A change of mode leaves it;
// the waveform select bit of the YM3812 (0x01 bit 5) means nothing here.
inline unsigned operator_waveform(const Opl3Chip& chip, int op) {
  return chip.operators[static_cast<std::size_t>(op)].waveform;
}
inline std::uint8_t waveform_taken(const Opl3Chip& chip, unsigned value) {
  return static_cast<std::uint8_t>(value & (opl3_mode(chip) ? 7 : 3));
}

// The outputs a channel's sum goes to (bit 0: A, bit 1: B): what its register 0xC0 took when it
// was written, its bits 4 and 5 in OPL3 mode, both in OPL2 mode.  A change of mode leaves them.
inline std::uint8_t outputs_taken(const Opl3Chip& chip, unsigned value) {
  return static_cast<std::uint8_t>(opl3_mode(chip) ? (value >> 4) & 3 : 3);
}

// --- Phase ------------------------------------------------------------------------------------

// The F-number's change at each of the vibrato's 8 positions: a triangle whose peak is the
// F-number's upper 3 bits (about 14 cents) with the deep vibrato (0xBD bit 6), half of that
// (7 cents) without.
inline int vibrato_offset(unsigned f_number, unsigned position, bool deep) {
  const int peak = static_cast<int>((f_number >> 7) >> (deep ? 0 : 1));
  const int size = (position & 3) == 0 ? 0 : (position & 3) == 2 ? peak : peak >> 1;
  return (position & 4) ? -size : size;
}
// The vibrato position of a sample: the timer's bits 10-12 (a period of 8192 samples, 6.07 Hz).
constexpr unsigned vibrato_position(std::uint64_t timer) {
  return static_cast<unsigned>(timer >> 10) & 7;
}

// The phase accumulator's increment per sample: the F-number (moved by the vibrato when the
// operator's vibrato bit is set) shifted by the block, halved (opl3_pitch.hpp), times the
// multiple.
inline std::uint32_t phase_increment(const OperatorRegisters& r, unsigned vibrato, bool deep) {
  const Frequency f = r.frequency;
  int f_number = static_cast<int>(f.f_number);
  if (r.r20 & 0x40) f_number += vibrato_offset(f.f_number, vibrato, deep);
  const std::uint32_t base = opl3_phase_step(static_cast<std::uint32_t>(f_number), f.block);
  return (base * multiple_x2[r.r20 & 15]) >> 1;
}

// --- Attenuation ------------------------------------------------------------------------------

// The tremolo: a triangle over 210 positions of 64 samples (3.7 Hz), 0 up to 105 and back down
// to 1, shifted down to at most 26 (4.875 dB) with the deep tremolo (0xBD bit 7), or 6
// (1.125 dB).  The chip works it out at the end of each sample for the next: the output follows a
// change of depth a sample late, a change of an operator's tremolo bit at once.
inline unsigned tremolo_level(unsigned position, const Opl3Chip& chip) {
  const unsigned triangle = position <= tremolo_steps / 2 ? position : tremolo_steps - position;
  return triangle >> ((chip.registers[0xBD] & 0x80) ? 2 : 4);
}

// The key-scale level in envelope units (0.1875 dB): the ROM's entry for the F-number's upper 4
// bits less 3 dB per block below 7, scaled by the operator's setting (bits 6-7 of 0x40: none,
// 3, 1.5 or 6 dB per octave).
inline unsigned key_scale_attenuation(const OperatorRegisters& r) {
  const unsigned setting = r.r40 >> 6;
  if (setting == 0) return 0;
  const Frequency f = r.frequency;
  const int level = key_scale_rom[f.f_number >> 6] - 8 * (7 - static_cast<int>(f.block));
  if (level <= 0) return 0;
  constexpr std::array<unsigned, 4> shift = {0, 1, 0, 2};
  return static_cast<unsigned>(level) << shift[setting];
}

// What an operator adds to its envelope level, the tremolo aside: total level (0.75 dB steps)
// and key-scale level.
inline unsigned fixed_attenuation(const OperatorRegisters& r) {
  return ((r.r40 & 0x3F) << 2) + key_scale_attenuation(r);
}
inline bool operator_tremolo(const OperatorRegisters& r) {
  return (r.r20 & 0x80) != 0;
}
// The attenuation the wave's entry is added to, in log-sine units: the envelope level plus the
// fixed and tremolo attenuation, at most 511, times 8.
constexpr unsigned wave_attenuation(unsigned level, unsigned added) {
  return std::min(level + added, max_level) << 3;
}

// One operator output for a 10-bit phase index (any higher bits are dropped).
inline int operator_output(const std::uint16_t* wave, unsigned phase_index, unsigned attenuation) {
  return output_table[wave[phase_index & 0x3FF] + attenuation];
}

// --- Envelope ---------------------------------------------------------------------------------

// The rates and the sustain level of an operator's envelope, per state.
struct EnvelopeSetup {
  std::array<std::uint8_t, 4> rate;  // attack, decay, sustain (0: held), release; 0 to 63
  std::uint8_t sustain_level;        // 0 to 31, compared with the level's upper 5 bits
};

// A rate register R (0-15) becomes the rate 4 R + the key-scale offset (the key code, or its
// upper 2 bits without the key scale rate bit), at most 63; R = 0 stays 0.
constexpr std::uint8_t effective_rate(unsigned r, unsigned offset) {
  return r == 0 ? 0 : static_cast<std::uint8_t>(std::min(4 * r + offset, 63u));
}

inline EnvelopeSetup envelope_setup(const OperatorRegisters& r) {
  const unsigned code = r.key_code;
  const unsigned offset = (r.r20 & 0x10) ? code : code >> 2;
  const std::uint8_t release = effective_rate(r.r80 & 15, offset);
  const unsigned sustain = r.r80 >> 4;
  return {{effective_rate(r.r60 >> 4, offset), effective_rate(r.r60 & 15, offset),
           static_cast<std::uint8_t>((r.r20 & 0x20) ? 0 : release), release},
          static_cast<std::uint8_t>(sustain == 15 ? 31 : sustain)};
}

// The envelope timer: the chip's count of samples, which picks the steps of each rate.  It
// stands 3 behind the samples counted since reset, except at the second sample after reset,
// where it reads 0.
constexpr std::uint32_t envelope_timer(std::uint64_t timer) {
  return timer == 1 ? 0 : static_cast<std::uint32_t>(timer - 3);
}

// The steps a rate takes at one clock of the envelope timer `t`.  Below 48 a rate has a chance
// every 2^(12 - rate / 4) samples, and the timer's next 3 bits pick whether it takes it; 48 to
// 59 step on (almost) every sample; 60 to 63 by 4.
inline unsigned envelope_steps(unsigned rate, std::uint32_t t) {
  const unsigned high = rate >> 2;
  const unsigned low = rate & 3;
  if (high == 0) return 0;
  if (high < 12) {
    const unsigned shift = 12 - high;
    if (t & ((1u << shift) - 1)) return 0;
    return slow_rate_steps[low][(t >> shift) & 7];
  }
  if (high == 12) return rate_48_steps[low][t & 7];
  if (high < 15) return static_cast<unsigned>(fast_rate_steps[low][t & 7]) << (high - 13);
  return 4;
}

// The next timer value after `t` at which a rate can step at all (never for rates 0 to 3).
inline constexpr std::uint32_t never = 0xFFFFFFFF;
inline std::uint32_t next_step_timer(unsigned rate, std::uint32_t t) {
  const unsigned high = rate >> 2;
  if (high == 0) return never;
  if (high >= 12) return t + 1;
  const std::uint32_t mask = (1u << (12 - high)) - 1;
  return (t | mask) + 1;
}

// An envelope at or past this level, out of its attack, goes to 511 at its next clock.
inline constexpr unsigned envelope_off_level = 504;

// One clock of an operator's envelope, at the end of a sample; `key`: whether its registers
// key it on now.  A key-on (the key found on where it was off) starts the attack, at once at
// level 0 for rates 60 to 63, and moves nothing else at that clock.  Otherwise the envelope
// takes its step in the state it is in, and a key-off then starts the release.  Attack moves the
// level towards 0 by a step of the remaining level (its complement times the steps, over 8: an
// exponential approach), except at the clock of a key-off, and passes to decay at 0.  Decay adds
// its steps until the level's upper 5 bits reach the sustain level.  Sustain holds the level, or
// without the sustain bit goes on down at the release rate; release adds its steps.  Out of the
// attack, a level of 504 or more becomes 511.
inline void envelope_clock(Opl3Operator& op, const EnvelopeSetup& setup, std::uint32_t t,
                           bool key) {
  if (key && !op.keyed) {
    op.keyed = 1;
    op.state = opl3_attack;
    if (setup.rate[opl3_attack] >= 60) op.level = 0;
    return;
  }
  const bool key_off = !key && op.keyed;
  if (op.state == opl3_attack) {
    if (op.level == 0) {
      op.state = opl3_decay;
    } else if (!key_off && setup.rate[opl3_attack] < 60) {
      const unsigned steps = envelope_steps(setup.rate[opl3_attack], t);
      const int level = op.level;
      op.level = static_cast<std::uint16_t>(level + ((~level * static_cast<int>(steps)) >> 3));
    }
  } else if (op.level >= envelope_off_level) {
    op.level = max_level;
    if (op.state == opl3_decay && (op.level >> 4) == setup.sustain_level) op.state = opl3_sustain;
  } else if (op.state == opl3_decay && (op.level >> 4) == setup.sustain_level) {
    op.state = opl3_sustain;
  } else {
    const unsigned steps = envelope_steps(setup.rate[op.state], t);
    op.level = static_cast<std::uint16_t>(std::min(op.level + steps, max_level));
  }
  if (key_off) {
    op.keyed = 0;
    op.state = opl3_release;
  }
}

// An operator whose envelope can change nothing until it is keyed on again: at 511, keyed off
// and not attacking.  Its output stays that of the highest attenuation.
inline bool operator_dormant(const Opl3Operator& op) {
  return op.level == max_level && op.state == opl3_release && !op.keyed;
}

// --- Noise and percussion ---------------------------------------------------------------------

// The noise generator: a 23-bit shift register moving right once for each of the 36 operators
// a sample, the new bit 22 being bit 0 xor bit 14.  An operator reads bit 0 as its turn comes:
// the hi-hat (operator 13) bit 13 of the register as the sample begins, the snare drum (16)
// bit 16.
inline std::uint32_t noise_steps(std::uint32_t noise, int count) {
  for (int done = 0; done < count;) {  // up to 9 at once: the bits they bring in are made from
    const int k = std::min(9, count - done);  // bits the same shifts have not pushed out yet
    const std::uint32_t mask = (1u << k) - 1;
    noise = (noise >> k) | (((noise ^ (noise >> 14)) & mask) << (23 - k));
    done += k;
  }
  return noise;
}
inline constexpr int noise_steps_per_sample = 36;
constexpr unsigned noise_bit(std::uint32_t noise, int op) {
  return (noise >> op) & 1;
}

// The hi-hat (operator 13), snare drum (16) and top cymbal (17) do not play their own phase but
// one made from bits of the hi-hat's and cymbal's phases and the noise bit.  The hi-hat reads
// the cymbal's phase as the cymbal left it the sample before, and the cymbal leaves it only in
// rhythm mode (Opl3Chip::cymbal_phase).
inline constexpr int hihat_operator = 13;
inline constexpr int snare_operator = 16;
inline constexpr int cymbal_operator = 17;
inline unsigned percussion_bits(unsigned hihat, unsigned cymbal) {
  return (((hihat >> 2) ^ (hihat >> 7)) | ((hihat >> 3) ^ (cymbal >> 5)) |
          ((cymbal >> 3) ^ (cymbal >> 5))) &
         1;
}
inline unsigned hihat_phase(unsigned hihat, unsigned cymbal, unsigned noise) {
  const unsigned bits = percussion_bits(hihat, cymbal);
  return (bits << 9) | ((bits ^ noise) ? 0xD0 : 0x34);
}
inline unsigned snare_phase(unsigned hihat, unsigned noise) {
  const unsigned bit8 = (hihat >> 8) & 1;
  return (bit8 << 9) | ((bit8 ^ noise) << 8);
}
inline unsigned cymbal_phase(unsigned hihat, unsigned cymbal) {
  return (percussion_bits(hihat, cymbal) << 9) | 0x80;
}

// --- How channels connect their operators -----------------------------------------------------

enum class VoiceKind : std::uint8_t {
  two_operator,   // a channel's two operators
  four_operator,  // a pair's four operators
  bass_drum,      // channel 6 in rhythm mode (operators 12, 15)
  hihat_snare,    // channel 7 in rhythm mode (operators 13, 16)
  tom_cymbal,     // channel 8 in rhythm mode (operators 14, 17)
};

// One sound source: its operators in order, which take the previous one's output as their
// phase modulation, which are heard, and where the sum goes.
struct Voice {
  VoiceKind kind;
  std::uint8_t channel;    // the channel whose registers control it
  std::uint8_t count;      // 2 or 4 operators
  std::uint8_t modulated;  // bit k: operator k is modulated by operator k - 1
  std::uint8_t heard;      // bit k: operator k's output goes to the channel's output
  std::uint8_t feedback;   // 0 to 7, for operator 0
  std::uint8_t outputs;    // bit 0: output A (left), bit 1: output B (right)
  std::uint8_t scale;      // 1, or 2 for the percussion sounds
  // A pair whose first channel plays on its own as well (see Opl3Chip::first_in_pair): the
  // operators that channel hears, and its outputs.
  std::uint8_t first_heard;
  std::uint8_t first_outputs;
  std::array<std::uint8_t, 4> ops;
};

struct VoiceLayout {
  std::array<Voice, channel_count> voices;
  int count;
};

// The connections of the four-operator algorithms, by the connection bits of the pair's first
// and second channel: 0,0: 1-2-3-4;  1,0: 1 + 2-3-4;  0,1: 1-2 + 3-4;  1,1: 1 + 2-3 + 4.
inline constexpr std::array<std::uint8_t, 4> four_operator_modulated = {0b1110, 0b1100, 0b1010,
                                                                        0b0100};
inline constexpr std::array<std::uint8_t, 4> four_operator_heard = {0b1000, 0b1001, 0b1010, 0b1101};

inline VoiceLayout voice_layout(const Opl3Chip& chip) {
  VoiceLayout layout{};
  const bool rhythm = rhythm_mode(chip);
  for (int channel = 0; channel < channel_count; ++channel) {
    const int c = channel % channels_per_set;
    const unsigned c0 = channel_register(chip, channel, 0xC0);
    Voice v{};
    v.channel = static_cast<std::uint8_t>(channel);
    v.count = 2;
    v.feedback = static_cast<std::uint8_t>((c0 >> 1) & 7);
    v.outputs = chip.channel_outputs[static_cast<std::size_t>(channel)];
    v.scale = 1;
    v.ops = {static_cast<std::uint8_t>(channel_operator(channel, 0)),
             static_cast<std::uint8_t>(channel_operator(channel, 1)), 0, 0};
    const bool connection = (c0 & 1) != 0;
    if (rhythm && channel >= 6 && channel < 9) {
      v.scale = 2;
      if (channel == 6) {
        // The bass drum: with the connection bit set its first operator is not heard at all.
        v.kind = VoiceKind::bass_drum;
        v.modulated = connection ? 0 : 0b10;
        v.heard = 0b10;
      } else {
        v.kind = channel == 7 ? VoiceKind::hihat_snare : VoiceKind::tom_cymbal;
        v.feedback = 0;
        v.modulated = 0;
        v.heard = 0b11;
      }
    } else if (c < 6 && four_operator_part(chip, c < 3 ? channel + 3 : channel)) {
      // The second channel of a pair plays all four operators, the first channel's too, by the
      // algorithm the pair took when it was set up.
      if (c < 3) continue;
      const unsigned first_c0 = channel_register(chip, channel - 3, 0xC0);
      const unsigned algorithm =
          chip.pair_algorithms[static_cast<std::size_t>(four_operator_bit(channel))];
      v.kind = VoiceKind::four_operator;
      v.count = 4;
      v.feedback = static_cast<std::uint8_t>((first_c0 >> 1) & 7);
      v.ops = {static_cast<std::uint8_t>(channel_operator(channel - 3, 0)),
               static_cast<std::uint8_t>(channel_operator(channel - 3, 1)), v.ops[0], v.ops[1]};
      v.modulated = static_cast<std::uint8_t>(((first_c0 & 1) ? 0 : 0b0010) |
                                              (four_operator_modulated[algorithm] & 0b1100));
      v.heard = four_operator_heard[algorithm];
      if (!four_operator_part(chip, channel - 3)) {
        v.first_heard = (first_c0 & 1) ? 0b11 : 0b10;
        v.first_outputs = chip.channel_outputs[static_cast<std::size_t>(channel - 3)];
      }
    } else {
      v.kind = VoiceKind::two_operator;
      v.modulated = connection ? 0 : 0b10;
      // The first channel of a pair computes its operators but leaves their outputs to the
      // second.
      v.heard = (c < 3 && four_operator_part(chip, channel)) ? 0 : connection ? 0b11 : 0b10;
    }
    layout.voices[static_cast<std::size_t>(layout.count++)] = v;
  }
  return layout;
}

// The phase modulation feedback gives operator 0: the sum of its last two outputs shifted right
// by 9 - feedback (feedback 7: their mean over 2, a swing of 4 pi).
inline int feedback_modulation(const Opl3Operator& op, unsigned feedback) {
  if (feedback == 0) return 0;
  return (op.last[0] + op.last[1]) >> (9 - feedback);
}

// Records an operator's output in its memory of the last two: feedback reads both, the outputs
// the newest of those operators they take a sample late.
inline void remember_output(Opl3Operator& op, int output) {
  op.last[1] = op.last[0];
  op.last[0] = static_cast<std::int16_t>(output);
}

// Whether output A (0) or B (1) takes an operator's output of the sample before rather than of
// its own.  The chip computes its operators one after the other through a sample's time and
// takes each output part way through: output A after operator 14 (register offset 0x12) of the
// first set, output B after operator 32 (offset 0x12 of the second set); B then comes out a
// sample late.  Which operators a voice has heard, and on which outputs, is decided when the
// output is taken, by the registers then.
constexpr bool output_takes_older(int op, int output) {
  return op >= (output == 0 ? 15 : 33);
}

// The 16-bit output: a sum beyond it is clamped, and counted.
inline std::int16_t clamp_output(std::int32_t sum, std::uint64_t& clipped) {
  const std::int32_t clamped = std::clamp(sum, -32768, 32767);
  clipped += clamped != sum;  // without branches, so that a loop of it vectorises
  return static_cast<std::int16_t>(clamped);
}

// The end of a sample for the chip's own clocks: noise, tremolo and timer.  The tremolo moves on
// as the timer passes 63 modulo 64.
inline void advance_clocks(Opl3Chip& chip) {
  chip.noise = noise_steps(chip.noise, noise_steps_per_sample);
  chip.tremolo = static_cast<std::uint8_t>(tremolo_level(chip.tremolo_position, chip));
  ++chip.timer;
  if ((chip.timer & 63) == 63) {
    chip.tremolo_position = static_cast<std::uint16_t>((chip.tremolo_position + 1) % tremolo_steps);
  }
}

}  // namespace brelvane::opl
