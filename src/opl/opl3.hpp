// The Yamaha YMF262 (OPL3) FM synthesizer, sample by sample at its own rate.
//
// The chip has two sets of 256 registers.  Each set drives 18 operators and 9 channels; a
// channel is two operators (or four, paired with another channel); channels 6 to 8 of the first
// set can play five percussion sounds instead.  Per set:
//   0x08        bit 6: note select, the F-number bit that key scaling reads  (first set only)
//   0x20-0x35   per operator: tremolo, vibrato, sustain (envelope type), key scale rate, multiple
//   0x40-0x55   per operator: key-scale level (bits 6-7), total level (bits 0-5, 0.75 dB)
//   0x60-0x75   per operator: attack rate (bits 4-7), decay rate (bits 0-3)
//   0x80-0x95   per operator: sustain level (bits 4-7, 3 dB), release rate (bits 0-3)
//   0xA0-0xA8   per channel: F-number, low 8 bits
//   0xB0-0xB8   per channel: key on (bit 5), block (bits 2-4), F-number high 2 bits
//   0xBD        tremolo depth (7), vibrato depth (6), rhythm mode (5), the five drums (4-0)
//               (first set only)
//   0xC0-0xC8   per channel: outputs D, C, B, A (bits 7-4), feedback (3-1), connection (0)
//   0xE0-0xF5   per operator: waveform (bits 0-2)
//   0x104       four-operator pairs (bits 0-5)       (second set only)
//   0x105       bit 0: OPL3 mode ("NEW")             (second set only)
// Operators are numbered 0 to 35 here: the register offsets 0x00-0x05, 0x08-0x0D and 0x10-0x15
// of the first set are operators 0-17, those of the second set 18-35.  Channel c (0-8) of a set
// has the operators at offsets c % 3 + 8 * (c / 3) and 3 more.
//
// Some registers the chip takes only when they are written, by the mode it is in then: the
// frequency and key (0xA0-0xB8, passed on within a four-operator pair), the waveforms
// (0xE0-0xF5), the output bits (0xC0-0xC8) and the pairs (0x104, 0xC0-0xC8); the state below
// keeps what it took.  The others it reads as they stand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "opl/opl3_clock.hpp"

namespace brelvane {

inline constexpr std::size_t opl3_operator_count = 36;
inline constexpr std::size_t opl3_register_count = 512;

// The four states of an operator's envelope.
enum Opl3EnvelopeState : std::uint8_t {
  opl3_attack = 0,
  opl3_decay = 1,
  opl3_sustain = 2,
  opl3_release = 3,
};

// What an operator carries from one sample to the next.
struct Opl3Operator {
  std::uint32_t phase = 0;    // 19-bit phase accumulator; its upper 10 bits index the wave
  std::uint16_t level = 511;  // envelope attenuation, 0 (loudest) to 511 (silent), 0.1875 dB
  std::uint8_t state = opl3_release;
  std::uint8_t keyed = 0;                 // 1 while the operator is keyed on
  std::uint8_t waveform = 0;              // 0-7, as its register 0xE0 took it
  std::array<std::int16_t, 2> last = {};  // its last two outputs, newest first
};

// All of a chip's state, inline: no pointers, trivially copyable, so that several chips can run
// at once and a chip can be copied or compared as bytes.
struct Opl3Chip {
  std::uint64_t clipped_samples = 0;   // output values (left or right) clamped to 16 bits
  std::uint64_t timer = 0;             // samples since reset: clocks the envelopes and vibrato
  std::uint32_t noise = 1;             // the 23-bit noise shift register, 36 steps a sample
  std::uint16_t tremolo_position = 0;  // 0 to 209, one step every 64 samples
  std::uint8_t tremolo = 0;            // the tremolo's attenuation, worked out at the last clock
  std::uint16_t cymbal_phase = 0;      // the cymbal's phase index the hi-hat reads
  std::int16_t right = 0;              // output B, which comes out a sample after it is taken
  std::array<std::uint8_t, opl3_register_count> registers = {};  // as written
  // Each channel's registers 0xA0 and 0xB0 (F-number, block, key) as its operators read them,
  // 0xB0 in the upper byte: a write to the first channel of a four-operator pair goes to the
  // second channel's as well, and a write to the second channel of a pair is not taken.
  std::array<std::uint16_t, 18> channel_frequency = {};
  std::array<std::uint8_t, 18> key_codes = {};  // see key_code in opl3_rules.hpp
  // Each channel's outputs (bit 0: A, bit 1: B) as its register 0xC0 took them; both after
  // reset, which leaves the chip in OPL2 mode.
  std::array<std::uint8_t, 18> channel_outputs = {3, 3, 3, 3, 3, 3, 3, 3, 3,
                                                  3, 3, 3, 3, 3, 3, 3, 3, 3};
  // Which channels play their part of a four-operator pair (bits 0-5 as in 0x104): the first
  // channel of a pair leaves its operators' outputs to the second, the second plays all four.
  // Each is set up when the chip takes a write to 0x104 or to its register 0xC0 (see
  // set_up_pair in opl3_rules.hpp).
  std::uint8_t first_in_pair = 0;
  std::uint8_t second_in_pair = 0;
  std::array<std::uint8_t, 6> pair_algorithms = {};  // each pair's connection bits, first in bit 0
  std::array<Opl3Operator, opl3_operator_count> operators = {};
};

// The state after power-on or reset: every register 0, silence.
void opl3_reset(Opl3Chip& chip);

// Writes one register: address 0x000-0x0FF is the first set (port 0), 0x100-0x1FF the second
// (port 1); higher addresses are ignored.  A write takes effect before the next sample generated.
void opl3_write(Opl3Chip& chip, std::uint16_t address, std::uint8_t value);

// Runs the chip for `frames` samples at its own rate (opl3_sample_rate) and stores them
// interleaved left, right: the chip's outputs A and B, as a Sound Blaster wires them.
void opl3_generate(Opl3Chip& chip, std::int16_t* stereo, std::size_t frames);

}  // namespace brelvane
