// The voices of the chip (its two-operator channels) and which note holds each: a list by most
// recent use, the choice of a free voice, and of a voice to take from another note when none is
// free.
//
// A new note takes the free voice (one no note holds) that was used longest ago (keyed on or
// released).  When every voice is held it takes one from another note, as the engines' sound
// library did (docs/fm-voicing.md gives the facts): searching the voices from the one taken for
// a note most recently back (with every voice held, the order of most recent use),
// 1. the first that plays an instrument of lower priority than the new note's, a lower priority
//    being a higher instrument number (the percussion instruments, 128 on, lowest);
// 2. failing that, the first of the new note's own MUS channel;
// 3. failing that, the voice taken for a note longest ago, whatever it plays.
// So a note always finds a voice.
#pragma once

#include <array>
#include <cstdint>

#include "fm/opl_registers.hpp"

namespace brelvane {

inline constexpr std::uint8_t no_voice = 0xFF;
// A register whose value the player does not know (it writes it the next time it matters): a
// value no register (8 bits) and no instrument voice a voice loads (instrument * 2 + voice, 0
// to 349) can take.
inline constexpr std::uint16_t unknown_register = 0xFFFF;

struct FmVoice {
  bool keyed = false;               // a note holds it and it is keyed on
  bool second = false;              // the second voice of a double-voice note
  std::uint8_t channel = 0;         // the MUS channel of its last note
  std::uint8_t note = 0;            // the note the score named (what a release names)
  std::uint8_t instrument = 0;      // the bank's instrument the note plays
  std::uint8_t velocity = 0;        // of the note
  std::uint8_t partner = no_voice;  // the other voice of a double-voice note
  // What the chip holds, so that a register is written only when its value changes:
  // the instrument voice whose operator registers are loaded (instrument * 2 + voice), and the
  // values of the two level registers, the 0xC0 register and the frequency registers.
  std::uint16_t loaded = unknown_register;
  std::uint16_t modulator_level = unknown_register;
  std::uint16_t carrier_level = unknown_register;
  std::uint16_t feedback_connection = unknown_register;
  std::uint16_t f_number_low = unknown_register;
  std::uint16_t key_block = unknown_register;
};

struct FmVoiceTable {
  std::array<FmVoice, max_opl_voices> voices{};
  // The first `count` voices by most recent use, the least recent first.
  std::array<std::uint8_t, max_opl_voices> order{};
  std::uint8_t count = 0;
};

// `count` voices (9 or 18), none held, in the order 0, 1, ... as if released in that order.
void reset_voice_table(FmVoiceTable& table, unsigned count);

// Moves `voice` to the end of the order: it is the most recently used (keyed on or released).
void mark_used(FmVoiceTable& table, unsigned voice);

// The free voice released longest ago, or `no_voice`.
unsigned free_voice(const FmVoiceTable& table);

// The voice a note of the bank's instrument `instrument` on MUS channel `channel` takes when none
// is free (see above): every voice is held.
unsigned voice_to_take(const FmVoiceTable& table, unsigned instrument, unsigned channel);

// Voices keyed on.
unsigned keyed_voices(const FmVoiceTable& table);

}  // namespace brelvane
