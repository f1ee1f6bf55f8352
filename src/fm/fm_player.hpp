// Playing a MUS score on an OPL2 or OPL3 chip with a GENMIDI bank: the score's events become
// the register writes the DOS engines' sound library made for them, as far as its behaviour is
// known (docs/fm-voicing.md says what is modelled, what is chosen and what is left out).
//
//     FmPlayer player;
//     std::vector<OplWrite> writes;
//     if (fm_player_start(player, mus, bank, OplMode::opl3, writes) == ConversionStatus::Ok) {
//       std::uint32_t tick = 0;
//       while (fm_play_group(player, tick, writes)) { ... the writes happen at `tick` ... }
//       fm_player_restart(player, writes);  // releases what still sounds
//     }
//
// The player reads the score's bytes where they are and keeps a pointer to the bank: both must
// outlive it.  It allocates nothing; the writes go to the caller's vector.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "common/limits.hpp"
#include "convert/translate.hpp"
#include "fm/fm_voices.hpp"
#include "fm/genmidi.hpp"
#include "fm/opl_registers.hpp"
#include "mus/mus_reader.hpp"

namespace brelvane {

// What playing has come to; a loop adds to them.
struct FmFigures {
  std::uint32_t notes_played = 0;        // notes started (a silent percussion note is none)
  std::uint32_t most_voices_in_use = 0;  // voices keyed on at once
  // Notes that lost their voice to another note (a double-voice note that loses its second voice
  // is not counted: it goes on sounding).
  std::uint32_t notes_cut = 0;
  // For a compatibility check: the voices the score would hold at once if there were as many
  // as it asks for (a double-voice note counting two); whether, and at which score tick, that
  // first went above the mode's voices, and how many notes were then sounding.
  std::uint32_t most_voices_needed = 0;
  bool voices_exceeded = false;
  std::uint32_t first_excess_tick = 0;
  std::uint32_t notes_at_first_excess = 0;
};

// A channel's controllers before the score sets them: the volume of General MIDI's channels,
// full expression, the pan centred.
inline constexpr std::uint8_t fm_initial_volume = 100;
inline constexpr std::uint8_t fm_full_expression = 127;
inline constexpr std::uint8_t fm_centre_pan = 64;

// A MUS channel as the player sees it.
struct FmChannel {
  std::uint8_t instrument = 0;
  std::uint8_t volume = fm_initial_volume;       // controller 3
  std::uint8_t expression = fm_full_expression;  // controller 5
  std::uint8_t pan = fm_centre_pan;              // controller 4: 0 left, 127 right
  std::uint8_t wheel = mus_wheel_centre;
  std::uint8_t velocity = initial_velocity;  // of its last note that gave one
  // Score tick of its last event that the MIDI conversion writes, for the conversion's check of
  // a delta too long.
  std::uint32_t last_event_tick = 0;
  // The notes it holds as the score says (whether or not they found a voice), and of them those
  // played by a double-voice instrument.
  NoteSet held{};
  NoteSet doubled{};
};

struct FmPlayer {
  const GenmidiBank* bank = nullptr;
  OplMode mode = OplMode::opl2;
  // Ok while the score plays and after it ended well; the header's status when it was refused;
  // Corrupted when damage (an undefined event, a delta the MIDI conversion cannot write) ended
  // playing, with `error_offset` the damaged event's, as in the MIDI conversion.
  ConversionStatus status = ConversionStatus::NotRun;
  std::size_t error_offset = 0;
  ScoreReader events;               // the score's event stream, at the next event
  std::uint32_t elapsed_ticks = 0;  // the sum of the delays read (wrapping at 32 bits)
  bool ended = false;               // by the score-end event, damage or the end of the input
  bool truncated = false;           // the input ended before a score-end event
  std::array<FmChannel, channel_count> channels{};
  FmVoiceTable voices;
  std::uint32_t notes_held = 0;     // notes the channels hold
  std::uint32_t voices_needed = 0;  // the voices they would take
  FmFigures figures;
};

// The player beside a chip of up to 8 KB must stay under 16 KB; it takes about 1.2 KB.
static_assert(sizeof(FmPlayer) <= 4096);

// The chip a render plays on: an OPL2 with `opl2`, an OPL3 in OPL3 mode with `stereo`, else an
// OPL3 used as two OPL2s, as the engines' sound library played on an OPL3 card by default.
constexpr OplMode opl_mode_of(const ConversionOptions& options) {
  if (options.opl2) return OplMode::opl2;
  return options.stereo ? OplMode::opl3 : OplMode::dual_opl2;
}

// Checks the score's header as the MUS-to-MIDI conversion does (NotMus, ReadError for a header
// or instrument list cut short, TooManyChannels; `error_offset` as the conversion's) and, when
// it is sound, sets the player up and appends the chip's setup writes: OPL3 mode enabled (opl3
// mode only: the other two leave the chip as reset left it, out of OPL3 mode), waveform select,
// melodic mode, every channel silent.
ConversionStatus fm_player_start(FmPlayer& player, std::span<const std::uint8_t> mus,
                                 const GenmidiBank& bank, OplMode mode,
                                 std::vector<OplWrite>& writes);

// Plays the next group of events (the events up to and including one that closes its group):
// `tick` is set to the score tick at which they happen (the sum of the delays before them), the
// writes are appended.  False, with nothing appended, when the score has ended (score-end event,
// end of input, or damage: see `status`); `tick` is then the tick at which it ended.
bool fm_play_group(FmPlayer& player, std::uint32_t& tick, std::vector<OplWrite>& writes);

// Every note released (key off) and the score back at its start, every channel as at the
// start, for a loop (and for the end of a song).  The figures are kept.
void fm_player_restart(FmPlayer& player, std::vector<OplWrite>& writes);

}  // namespace brelvane
