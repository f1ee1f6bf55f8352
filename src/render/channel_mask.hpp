// Channels of a score left unheard (a player's mute): the voicing plays every note as before,
// so that the other channels sound exactly as they would, and the chip is given, for each voice
// whose note is of a muted channel, its operators at the most attenuation on a wave whose silence
// is 0, and its key off.  When the channel is heard again its voices get their levels and
// waveforms back and the notes it holds are keyed on again.
#pragma once

#include <array>
#include <cstdint>

#include "fm/fm_voices.hpp"
#include "fm/opl_registers.hpp"
#include "opl/opl3.hpp"

namespace brelvane {

struct ChannelMask {
  std::uint16_t muted = 0;  // bit c: the score's channel c is not heard
  // Every register as the voicing wrote it (the chip holds the masked values).
  std::array<std::uint8_t, opl3_register_count> written{};
};

// Gives `write` to `chip`: as it is, or masked for a voice of a muted channel (`voices` says
// which channel each voice plays).
void masked_write(ChannelMask& mask, Opl3Chip& chip, const FmVoiceTable& voices, OplWrite write);

// Brings the chip's voices to `mask.muted`: those of a muted channel silenced, the others as
// the voicing wrote them.
void apply_mask(ChannelMask& mask, Opl3Chip& chip, const FmVoiceTable& voices);

}  // namespace brelvane
