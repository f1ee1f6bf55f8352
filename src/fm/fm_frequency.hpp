// Pitches to the F-number and block of an OPL channel.
//
// The chip runs its operators at 49,716 Hz (its 14.318 MHz clock divided by 288); a channel
// with F-number F (10 bits) and block B (3 bits) sounds at F * 49716 / 2^(20 - B) Hz.  Pitches
// are equal-tempered with A4 = 440 Hz as note 69, and counted here in 1/64 semitones: the MUS
// pitch wheel moves 2 semitones over 128 of its steps, exactly one such unit a step.
//
// The F-number is the nearest to the exact frequency in the lowest block that holds it, so that
// it keeps 10 significant bits wherever the chip can: from note 19 (G0, 24.5 Hz) up, every
// pitch is within 0.5 / 512 of its frequency, 1.7 cents; down to note 10 within 3 cents.  The
// highest pitch the chip reaches is F-number 1023 in block 7, 6,208 Hz (just below G8, note
// 115); anything higher plays there.
#pragma once

#include <cstdint>

#include "opl/opl3_clock.hpp"

namespace brelvane {

inline constexpr int pitch_steps_per_semitone = 64;
inline constexpr int semitones_per_octave = 12;
inline constexpr int pitch_steps_per_octave = pitch_steps_per_semitone * semitones_per_octave;

// The pitch of a note (0 to 127; 69 is A4) in 1/64 semitones.
constexpr std::int32_t note_pitch(int note) {
  return note * pitch_steps_per_semitone;
}

struct OplFrequency {
  std::uint16_t f_number = 0;  // 0 to 1023
  std::uint8_t block = 0;      // 0 to 7
  bool operator==(const OplFrequency&) const = default;
};

// The F-number and block of a pitch in 1/64 semitones above note 0 (8.18 Hz).  A negative pitch
// plays as note 0.
OplFrequency opl_frequency(std::int32_t pitch);

}  // namespace brelvane
