// Pitches to the F-number and block of an OPL channel.
//
// Pitches are counted in 1/64 semitones, note 69 being A4: the MUS pitch wheel moves 2
// semitones over 128 of its steps, exactly one such unit a step.  The chip plays an F-number F
// and block B at opl3_phase_step(F, B) * 49716 / 2^19 Hz (opl/opl3_pitch.hpp): F * 49716 /
// 2^(20 - B), except that at block 0 it loses F's lowest bit.
//
// A whole note from G0 (note 19) to F#8 (note 114) gets the F-number the engines' sound library
// wrote for it, from its own table of one octave (engine_f_numbers) in the block of its octave:
// what the cards played, the lowest notes a little flat where block 0 loses a bit.  Any other
// pitch (a bend, a detuned second voice, a note outside those octaves) gets the F-number and
// block whose pitch, as the chip plays it, is nearest to the equal-tempered pitch (A4 = 440 Hz),
// in the lowest block of the nearest; the highest the chip plays is F-number 1023 in block 7,
// 6,208 Hz (note 114.8).
#pragma once

#include <array>
#include <cstdint>

namespace brelvane {

inline constexpr int pitch_steps_per_semitone = 64;
inline constexpr int semitones_per_octave = 12;
inline constexpr int pitch_steps_per_octave = pitch_steps_per_semitone * semitones_per_octave;

// The pitch of a note (0 to 127; 69 is A4) in 1/64 semitones.
constexpr std::int32_t note_pitch(int note) {
  return note * pitch_steps_per_semitone;
}

// The F-numbers the engines' sound library wrote for the twelve notes of an octave from G up
// (G, G#, A, ... F#), a table of its own rather than the chip documentation's: note 19 (G0) is
// the first of block 0, each octave up is the next block, up to note 114 (F#8) in block 7.
inline constexpr std::array<std::uint16_t, 12> engine_f_numbers = {
    0x204, 0x223, 0x244, 0x266, 0x28B, 0x2B1, 0x2DA, 0x306, 0x334, 0x365, 0x398, 0x3CF};
inline constexpr int engine_lowest_note = 19;
inline constexpr int engine_highest_note = engine_lowest_note + 8 * semitones_per_octave - 1;

struct OplFrequency {
  std::uint16_t f_number = 0;  // 0 to 1023
  std::uint8_t block = 0;      // 0 to 7
  bool operator==(const OplFrequency&) const = default;
};

// The F-number and block of a pitch in 1/64 semitones above note 0 (8.18 Hz).  A negative pitch
// plays as note 0.
OplFrequency opl_frequency(std::int32_t pitch);

}  // namespace brelvane
