// The rules of the YMF262 that both ways of running it share (opl3.cpp, block by block, and
// opl3_reference.cpp, sample by sample): where an operator's registers are, how its frequency,
// attenuation and envelope rates follow from them, one envelope clock, the LFOs, the
// percussion phases, and how the channels connect their operators.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "opl/opl3.hpp"
#include "opl/opl3_tables.hpp"

namespace brelvane::opl {

inline constexpr int operators_per_set = 18;
inline constexpr int channels_per_set = 9;
inline constexpr int channel_count = 18;
inline constexpr std::uint32_t phase_mask = 0x7FFFF;  // the 19-bit phase accumulator
inline constexpr unsigned max_level = 511;
// An envelope attenuation at or above this gives an output of 0 (see output_table).
inline constexpr unsigned silent_level = 384;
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
// The channel (0 to 17) an operator belongs to, and whether it is the channel's first.
constexpr int operator_channel(int op) {
  const int slot = op % operators_per_set;
  return operator_set(op) * channels_per_set + (slot / 6) * 3 + slot % 3;
}
constexpr bool first_of_channel(int op) {
  return (op % operators_per_set) % 6 < 3;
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
inline bool four_operator_pair(const Opl3Chip& chip, int channel) {
  const int bit = four_operator_bit(channel);
  return bit >= 0 && opl3_mode(chip) && ((chip.registers[0x104] >> bit) & 1) != 0;
}
// The channel whose frequency, key and output bits an operator follows: its own, or for the
// second channel of a four-operator pair, the first.
inline int control_channel(const Opl3Chip& chip, int channel) {
  const int c = channel % channels_per_set;
  if (c >= 3 && c < 6 && four_operator_pair(chip, channel)) return channel - 3;
  return channel;
}
inline int operator_control_channel(const Opl3Chip& chip, int op) {
  return control_channel(chip, operator_channel(op));
}

struct Frequency {
  unsigned f_number;  // 10 bits
  unsigned block;     // 3 bits
};
inline Frequency channel_frequency(const Opl3Chip& chip, int channel) {
  const unsigned high = channel_register(chip, channel, 0xB0);
  return {channel_register(chip, channel, 0xA0) | ((high & 3) << 8), (high >> 2) & 7};
}

// An operator's registers and its controlling channel's frequency, read once.
struct OperatorRegisters {
  Frequency frequency;
  unsigned r20;  // tremolo, vibrato, sustain, key scale rate, multiple
  unsigned r40;  // key-scale level, total level
  unsigned r60;  // attack, decay
  unsigned r80;  // sustain level, release
};
inline OperatorRegisters operator_registers(const Opl3Chip& chip, int op) {
  return {channel_frequency(chip, operator_control_channel(chip, op)),
          operator_register(chip, op, 0x20), operator_register(chip, op, 0x40),
          operator_register(chip, op, 0x60), operator_register(chip, op, 0x80)};
}
inline bool deep_vibrato(const Opl3Chip& chip) {
  return (chip.registers[0xBD] & 0x40) != 0;
}
inline bool note_select(const Opl3Chip& chip) {
  return (chip.registers[0x08] & 0x40) != 0;
}

// Whether an operator is keyed on: by its channel's key bit, or in rhythm mode for the
// operators of channels 6-8 of the first set by their drum's bit of 0xBD.
inline bool operator_key(const Opl3Chip& chip, int op) {
  const bool key = (channel_register(chip, operator_control_channel(chip, op), 0xB0) & 0x20) != 0;
  if (!rhythm_mode(chip) || op < 12 || op >= operators_per_set) return key;
  // 12, 15: bass drum; 13: hi-hat; 14: tom-tom; 16: snare drum; 17: top cymbal.
  constexpr std::array<unsigned, 6> drum_bit = {0x10, 0x01, 0x04, 0x10, 0x08, 0x02};
  return key || (chip.registers[0xBD] & drum_bit[static_cast<std::size_t>(op - 12)]) != 0;
}

// The waveform an operator plays: all 8 in OPL3 mode; in OPL2 mode the first 4, and only while
// waveform select is enabled (0x01 bit 5), else the sine.
inline unsigned operator_waveform(const Opl3Chip& chip, int op) {
  const unsigned w = operator_register(chip, op, 0xE0);
  if (opl3_mode(chip)) return w & 7;
  return (chip.registers[0x01] & 0x20) ? (w & 3) : 0;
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
constexpr unsigned vibrato_position(std::uint32_t timer) {
  return (timer >> 10) & 7;
}

// The phase accumulator's increment per sample: the F-number (moved by the vibrato when the
// operator's vibrato bit is set) shifted by the block, halved, times the multiple.
inline std::uint32_t phase_increment(const OperatorRegisters& r, unsigned vibrato, bool deep) {
  const Frequency f = r.frequency;
  int f_number = static_cast<int>(f.f_number);
  if (r.r20 & 0x40) f_number += vibrato_offset(f.f_number, vibrato, deep);
  const std::uint32_t base = (static_cast<std::uint32_t>(f_number) << f.block) >> 1;
  return (base * multiple_x2[r.r20 & 15]) >> 1;
}

// --- Attenuation ------------------------------------------------------------------------------

// The tremolo: a triangle over 210 positions of 64 samples (3.7 Hz), 0 up to 104 and back,
// shifted down to at most 26 (4.875 dB) with the deep tremolo (0xBD bit 7), or 6 (1.125 dB).
inline unsigned tremolo_level(unsigned position, const Opl3Chip& chip) {
  const unsigned triangle = position < 105 ? position : tremolo_steps - 1 - position;
  return triangle >> ((chip.registers[0xBD] & 0x80) ? 2 : 4);
}
inline unsigned tremolo_value(const Opl3Chip& chip) {
  return tremolo_level(chip.tremolo_position, chip);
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

// The key code: the block and one F-number bit (bit 9, or bit 8 with note select, 0x08 bit 6).
inline unsigned key_code(Frequency f, bool note_select) {
  const unsigned bit = note_select ? 8 : 9;
  return (f.block << 1) | ((f.f_number >> bit) & 1);
}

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

inline EnvelopeSetup envelope_setup(const OperatorRegisters& r, bool note_select) {
  const unsigned code = key_code(r.frequency, note_select);
  const unsigned offset = (r.r20 & 0x10) ? code : code >> 2;
  const std::uint8_t release = effective_rate(r.r80 & 15, offset);
  const unsigned sustain = r.r80 >> 4;
  return {{effective_rate(r.r60 >> 4, offset), effective_rate(r.r60 & 15, offset),
           static_cast<std::uint8_t>((r.r20 & 0x20) ? 0 : release), release},
          static_cast<std::uint8_t>(sustain == 15 ? 31 : sustain)};
}

// The envelope is clocked every second sample (on odd values of the timer); `tick` counts those
// clocks.  A rate below 48 gets a chance to step every 2^(11 - rate / 4) clocks, and the clock
// count above those bits picks the pattern entry; rates 48 to 59 step on every clock; 60 to 63
// step by 8 (and finish an attack at once).
inline unsigned envelope_steps(unsigned rate, std::uint32_t tick) {
  const unsigned high = rate >> 2;
  const unsigned low = rate & 3;
  if (high == 0) return 0;
  if (high < 12) {
    const unsigned shift = 11 - high;
    if (tick & ((1u << shift) - 1)) return 0;
    return slow_rate_steps[low][(tick >> shift) & 7];
  }
  if (high < 15) return static_cast<unsigned>(fast_rate_steps[low][tick & 7]) << (high - 12);
  return 8;
}

// The next clock after `tick` at which a rate can step at all (never for rate 0).
inline constexpr std::uint32_t never = 0xFFFFFFFF;
inline std::uint32_t next_step_tick(unsigned rate, std::uint32_t tick) {
  const unsigned high = rate >> 2;
  if (high == 0) return never;
  if (high >= 11) return tick + 1;
  const std::uint32_t mask = (1u << (11 - high)) - 1;
  return (tick | mask) + 1;
}

// One envelope clock.  Attack moves the level towards 0 by a step of the remaining level
// ((level + 1) * steps / 8, rounded up: an exponential approach) and passes to decay at 0.  Decay
// adds its steps until the level's upper 5 bits reach the sustain level.  Sustain holds the
// level, or without the sustain bit goes on down at the release rate; release adds its steps up
// to 511.
inline void envelope_clock(Opl3Operator& op, const EnvelopeSetup& setup, std::uint32_t tick) {
  switch (op.state) {
    case opl3_attack: {
      if (op.level == 0) {
        op.state = opl3_decay;
        break;
      }
      const unsigned rate = setup.rate[opl3_attack];
      if (rate >= 60) {
        op.level = 0;
        break;
      }
      const unsigned steps = envelope_steps(rate, tick);
      const unsigned fall = ((op.level + 1u) * steps + 7) >> 3;
      op.level = static_cast<std::uint16_t>(op.level > fall ? op.level - fall : 0);
      break;
    }
    case opl3_decay:
      if ((op.level >> 4) >= setup.sustain_level) {
        op.state = opl3_sustain;
        break;
      }
      [[fallthrough]];
    default: {
      const unsigned steps = envelope_steps(setup.rate[op.state], tick);
      op.level = static_cast<std::uint16_t>(std::min(op.level + steps, max_level));
      break;
    }
  }
}

// An operator whose envelope can change nothing until it is keyed on again: it is at 511 and
// not attacking or decaying.  Its output is 0 and stays 0; its phase is restarted at key-on.
inline bool operator_dormant(const Opl3Operator& op) {
  return op.level == max_level && op.state >= opl3_sustain;
}

// --- Noise and percussion ---------------------------------------------------------------------

// The noise generator: a 23-bit shift register moving right once per sample, the new bit 22
// being bit 0 xor bit 14; the noise bit of a sample is bit 0 before the shift.
inline std::uint32_t noise_step(std::uint32_t noise) {
  return (noise >> 1) | (((noise ^ (noise >> 14)) & 1) << 22);
}

// The hi-hat (operator 13), snare drum (16) and top cymbal (17) do not play their own phase but
// one made from bits of the hi-hat's and cymbal's phases and the noise bit.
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
    if (c >= 3 && c < 6 && four_operator_pair(chip, channel)) continue;  // played by channel - 3
    const unsigned c0 = channel_register(chip, channel, 0xC0);
    Voice v{};
    v.channel = static_cast<std::uint8_t>(channel);
    v.count = 2;
    v.feedback = static_cast<std::uint8_t>((c0 >> 1) & 7);
    v.outputs = static_cast<std::uint8_t>(opl3_mode(chip) ? (c0 >> 4) & 3 : 3);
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
    } else if (four_operator_pair(chip, channel)) {
      const unsigned algorithm = (c0 & 1) | ((channel_register(chip, channel + 3, 0xC0) & 1) << 1);
      v.kind = VoiceKind::four_operator;
      v.count = 4;
      v.ops[2] = static_cast<std::uint8_t>(channel_operator(channel + 3, 0));
      v.ops[3] = static_cast<std::uint8_t>(channel_operator(channel + 3, 1));
      v.modulated = four_operator_modulated[algorithm];
      v.heard = four_operator_heard[algorithm];
    } else {
      v.kind = VoiceKind::two_operator;
      v.modulated = connection ? 0 : 0b10;
      v.heard = connection ? 0b11 : 0b10;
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

// Records an output in the feedback memory, which every channel's first operator keeps.
inline void remember_output(Opl3Operator& op, int output) {
  op.last[1] = op.last[0];
  op.last[0] = static_cast<std::int16_t>(output);
}

// The 16-bit output: a sum beyond it is clamped, and counted.
inline std::int16_t clamp_output(std::int32_t sum, std::uint64_t& clipped) {
  const std::int32_t clamped = std::clamp(sum, -32768, 32767);
  clipped += clamped != sum;  // without branches, so that a loop of it vectorises
  return static_cast<std::int16_t>(clamped);
}

// The end of a sample for the chip's own clocks: noise, timer and tremolo.
inline void advance_clocks(Opl3Chip& chip) {
  chip.noise = noise_step(chip.noise);
  ++chip.timer;
  if ((chip.timer & 63) == 0) {
    chip.tremolo_position = static_cast<std::uint16_t>((chip.tremolo_position + 1) % tremolo_steps);
  }
}

}  // namespace brelvane::opl
