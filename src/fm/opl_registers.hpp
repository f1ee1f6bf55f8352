// The registers of the OPL2 (YM3812) and OPL3 (YMF262) FM chips that the voicing writes, after
// their data sheets' register maps.  An OPL2 has one set of 256 registers and 9 two-operator
// channels; an OPL3 has two sets (addresses 0x000-0x0FF and 0x100-0x1FF here), 18 channels, and
// behaves as an OPL2 until OPL3 mode is enabled.
//
// Each channel has two operators, the modulator and the carrier, whose registers lie at a
// slot offset: channel c of a set has its modulator at slot (c / 3) * 8 + c % 3 and its carrier
// 3 slots further on.
//   operator registers (base + slot): 0x20 tremolo/vibrato/sustain/KSR/multiplier,
//     0x40 key-scale level (bits 6-7) and output level (bits 0-5, attenuation in 0.75 dB steps),
//     0x60 attack/decay, 0x80 sustain level/release, 0xE0 waveform
//   channel registers (base + channel): 0xA0 F-number bits 0-7,
//     0xB0 key-on (bit 5), block (bits 2-4), F-number bits 8-9,
//     0xC0 outputs (OPL3: bit 4 left, bit 5 right), feedback (bits 1-3), connection (bit 0)
//   chip registers: 0x01 bit 5 waveform select enable, 0x08 note select, 0xBD rhythm mode and
//     depths, 0x104 four-operator connections (OPL3), 0x105 bit 0 OPL3 mode
#pragma once

#include <array>
#include <cstdint>

namespace brelvane {

// The chips the engines' sound library played on (docs/fm-voicing.md):
//   opl2       an OPL2: 9 voices (channels 0-8 of the first set), mono;
//   dual_opl2  an OPL3 used as two OPL2s, the library's default on an OPL3 card: 18 voices
//              (the second set's channels too), OPL3 mode never enabled, so mono and with the
//              OPL2's four waveforms;
//   opl3       an OPL3 in OPL3 mode (the library's -opl3 option): 18 voices, panned left,
//              centre or right, its eight waveforms.
enum class OplMode { opl2, dual_opl2, opl3 };

// One register write: bit 8 of the address selects the second set.
struct OplWrite {
  std::uint16_t address = 0;
  std::uint8_t value = 0;
  bool operator==(const OplWrite&) const = default;
};

inline constexpr unsigned opl_channels_per_set = 9;
inline constexpr unsigned max_opl_voices = 2 * opl_channels_per_set;

constexpr unsigned opl_voice_count(OplMode mode) {
  return mode == OplMode::opl2 ? opl_channels_per_set : max_opl_voices;
}

// Chip registers and their values.
inline constexpr std::uint16_t opl_test_register = 0x01;
inline constexpr std::uint8_t opl_waveform_select_enable = 0x20;
inline constexpr std::uint16_t opl_note_select_register = 0x08;
inline constexpr std::uint16_t opl_rhythm_register = 0xBD;
inline constexpr std::uint16_t opl_second_set = 0x100;
inline constexpr std::uint16_t opl3_four_operator_register = 0x104;
inline constexpr std::uint16_t opl3_mode_register = 0x105;
inline constexpr std::uint8_t opl3_mode_enable = 0x01;

// Operator register bases.
inline constexpr std::uint8_t opl_characteristic = 0x20;
inline constexpr std::uint8_t opl_level = 0x40;
inline constexpr std::uint8_t opl_attack_decay = 0x60;
inline constexpr std::uint8_t opl_sustain_release = 0x80;
inline constexpr std::uint8_t opl_waveform = 0xE0;
// Channel register bases.
inline constexpr std::uint8_t opl_f_number_low = 0xA0;
inline constexpr std::uint8_t opl_key_block = 0xB0;
inline constexpr std::uint8_t opl_feedback_connection = 0xC0;

// Bits of the registers.
inline constexpr std::uint8_t opl_key_on = 0x20;          // 0xB0
inline constexpr std::uint8_t opl_output_left = 0x10;     // 0xC0, OPL3
inline constexpr std::uint8_t opl_output_right = 0x20;    // 0xC0, OPL3
inline constexpr std::uint8_t opl_additive = 0x01;        // 0xC0: both operators sound
inline constexpr std::uint8_t opl_feedback_bits = 0x0F;   // 0xC0: feedback and connection
inline constexpr std::uint8_t opl_key_scale_bits = 0xC0;  // 0x40
inline constexpr std::uint8_t opl_level_bits = 0x3F;      // 0x40
inline constexpr std::uint8_t opl_silent_level = 0x3F;    // the most attenuation, -47.25 dB
inline constexpr std::uint16_t opl_max_f_number = 0x3FF;  // 10 bits
inline constexpr std::uint8_t opl_max_block = 7;

// Slot offset of each channel's modulator within its set; the carrier is 3 slots further on.
inline constexpr std::array<std::uint8_t, opl_channels_per_set> opl_modulator_slot = {
    0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
inline constexpr std::uint8_t opl_carrier_distance = 3;

// The address of an operator register of a voice (0 to 17).
constexpr std::uint16_t opl_operator_register(unsigned voice, std::uint8_t base, bool carrier) {
  const unsigned set = voice / opl_channels_per_set;
  const unsigned slot =
      opl_modulator_slot[voice % opl_channels_per_set] + (carrier ? opl_carrier_distance : 0u);
  return static_cast<std::uint16_t>(set * opl_second_set + base + slot);
}

// The address of a channel register of a voice (0 to 17).
constexpr std::uint16_t opl_channel_register(unsigned voice, std::uint8_t base) {
  const unsigned set = voice / opl_channels_per_set;
  return static_cast<std::uint16_t>(set * opl_second_set + base + voice % opl_channels_per_set);
}

}  // namespace brelvane
