// The GENMIDI lump: the FM instrument bank that the DOS engines' sound library plays General
// MIDI programs with on OPL2 and OPL3 sound cards.  11,908 bytes, every 16-bit field
// little-endian:
//
//      0     8  "#OPL_II#"
//      8  6300  175 instruments of 36 bytes: the 128 melodic programs, then 47 percussion
//               instruments for the percussion notes 35 to 81
//   6308  5600  175 names of 32 bytes, ASCII padded with NULs, in the same order
//
// An instrument:
//   0  2  flags: 0x0001 fixed pitch, 0x0002 delayed vibrato (unused by the engines),
//         0x0004 double voice
//   2  1  fine tuning of the second voice (128: none)
//   3  1  fixed note: the note a fixed-pitch instrument (and every percussion instrument) plays
//   4 16  first voice
//  20 16  second voice (played by double-voice instruments only)
// A voice:
//   0  6  modulator (see below)
//   6  1  feedback and connection: the low bits of register 0xC0
//   7  6  carrier
//  13  1  unused
//  14  2  base note offset: signed semitones added to the note played
// An operator (modulator or carrier), the values of its registers:
//   0  1  0x20: tremolo, vibrato, sustain, key-scale rate, frequency multiplier
//   1  1  0x60: attack rate, decay rate
//   2  1  0x80: sustain level, release rate
//   3  1  0xE0: waveform
//   4  1  key-scale level: bits 6 and 7 of register 0x40
//   5  1  output level: bits 0 to 5 of register 0x40
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "brelvane/brelvane.hpp"

namespace brelvane {

inline constexpr std::array<std::uint8_t, 8> genmidi_signature = {'#', 'O', 'P', 'L',
                                                                  '_', 'I', 'I', '#'};
inline constexpr std::size_t genmidi_instrument_count = 175;
inline constexpr std::size_t genmidi_melodic_count = 128;  // then the percussion instruments
inline constexpr std::size_t genmidi_instrument_size = 36;
inline constexpr std::size_t genmidi_name_size = 32;
inline constexpr std::size_t genmidi_instruments_offset = genmidi_signature.size();
inline constexpr std::size_t genmidi_names_offset =
    genmidi_instruments_offset + genmidi_instrument_count * genmidi_instrument_size;
inline constexpr std::size_t genmidi_size =
    genmidi_names_offset + genmidi_instrument_count * genmidi_name_size;
static_assert(genmidi_size == 11908);

// Offsets within an instrument, a voice and an operator.
inline constexpr std::size_t genmidi_flags_offset = 0;
inline constexpr std::size_t genmidi_fine_tuning_offset = 2;
inline constexpr std::size_t genmidi_fixed_note_offset = 3;
inline constexpr std::size_t genmidi_voices_offset = 4;
inline constexpr std::size_t genmidi_voice_size = 16;
inline constexpr std::size_t genmidi_modulator_offset = 0;
inline constexpr std::size_t genmidi_feedback_offset = 6;
inline constexpr std::size_t genmidi_carrier_offset = 7;
inline constexpr std::size_t genmidi_unused_offset = 13;
inline constexpr std::size_t genmidi_note_offset_offset = 14;
inline constexpr std::size_t genmidi_operator_size = 6;

// Instrument flags.
inline constexpr std::uint16_t genmidi_fixed_pitch = 0x0001;
inline constexpr std::uint16_t genmidi_delayed_vibrato = 0x0002;
inline constexpr std::uint16_t genmidi_double_voice = 0x0004;

// Fine tuning that leaves the second voice at the pitch of the first.
inline constexpr std::uint8_t genmidi_no_fine_tuning = 128;

// The percussion notes that have an instrument: note n plays instrument 128 + n - 35.
inline constexpr std::uint8_t genmidi_first_percussion_note = 35;
inline constexpr std::uint8_t genmidi_last_percussion_note = 81;
static_assert(genmidi_melodic_count + genmidi_last_percussion_note - genmidi_first_percussion_note +
                  1 ==
              genmidi_instrument_count);

// The values of an operator's registers, as stored.
struct GenmidiOperator {
  std::uint8_t characteristic = 0;   // register 0x20
  std::uint8_t attack_decay = 0;     // register 0x60
  std::uint8_t sustain_release = 0;  // register 0x80
  std::uint8_t waveform = 0;         // register 0xE0
  std::uint8_t key_scale = 0;        // bits 6 and 7 of register 0x40
  std::uint8_t level = 0;            // bits 0 to 5 of register 0x40: attenuation, 0.75 dB a step
};

struct GenmidiVoice {
  GenmidiOperator modulator;
  std::uint8_t feedback = 0;  // register 0xC0: bits 1-3 feedback, bit 0 connection (1: additive)
  GenmidiOperator carrier;
  std::uint8_t unused = 0;
  std::int16_t note_offset = 0;  // semitones added to the note played
};

struct GenmidiInstrument {
  std::uint16_t flags = 0;
  std::uint8_t fine_tuning = genmidi_no_fine_tuning;
  std::uint8_t fixed_note = 0;
  std::array<GenmidiVoice, 2> voices{};

  bool fixed_pitch() const { return (flags & genmidi_fixed_pitch) != 0; }
  bool double_voice() const { return (flags & genmidi_double_voice) != 0; }
};

using GenmidiName = std::array<char, genmidi_name_size>;

// A bank as stored: every byte of the lump is kept, so that it writes back the same.
struct GenmidiBank {
  std::array<GenmidiInstrument, genmidi_instrument_count> instruments{};
  std::array<GenmidiName, genmidi_instrument_count> names{};
};

// Why a lump is refused.
enum class GenmidiError {
  none,
  not_genmidi,               // it does not begin with "#OPL_II#"
  cut_short,                 // it ends before the last name
  fixed_note_out_of_range,   // a fixed note played is above 127
  note_offset_out_of_range,  // a base note offset played is outside -128 to 127
};

// The failure code of each error, and its constant text: "the lump is not a GENMIDI bank", ...
ErrorDetail genmidi_detail(GenmidiError error);
const char* genmidi_error_text(GenmidiError error);

struct GenmidiCheck {
  GenmidiError error = GenmidiError::none;
  std::size_t error_offset = 0;  // of the field that is wrong; the input's size when cut short
  bool ok() const { return error == GenmidiError::none; }
};

// Reads a GENMIDI lump into `bank`.  Bytes after the last name are ignored.  `bank` is only
// written when the lump reads fine.
GenmidiCheck read_genmidi(std::span<const std::uint8_t> lump, GenmidiBank& bank);

// The lump of `bank`: the bytes `read_genmidi` read it from (the first `genmidi_size` of them).
void write_genmidi(const GenmidiBank& bank, std::span<std::uint8_t, genmidi_size> lump);

// An instrument's name, up to its first NUL.
std::string_view genmidi_name(const GenmidiBank& bank, std::size_t instrument);

// The instrument of a percussion note, or null for a note without one.
const GenmidiInstrument* percussion_instrument(const GenmidiBank& bank, unsigned note);

}  // namespace brelvane
