#include "render/channel_mask.hpp"

namespace brelvane {

namespace {

// What a register is to the mask: one of a voice's two level registers or two waveform
// registers, its key register, or nothing the mask changes.
enum class Role : std::uint8_t { none, level, wave, key };

// The waveform of a muted voice's operators: the half sine, whose silent output is 0 on both
// halves (on a wave with a negative half the chip's lowest output there is -1, which a voice
// at the most attenuation would go on giving as its phase runs).
constexpr std::uint8_t silent_waveform = 1;

struct RegisterRole {
  Role role = Role::none;
  std::uint8_t voice = 0;
};

constexpr std::array<RegisterRole, opl3_register_count> register_roles() {
  std::array<RegisterRole, opl3_register_count> roles{};
  for (unsigned voice = 0; voice < max_opl_voices; ++voice) {
    const auto v = static_cast<std::uint8_t>(voice);
    roles[opl_operator_register(voice, opl_level, false)] = {Role::level, v};
    roles[opl_operator_register(voice, opl_level, true)] = {Role::level, v};
    roles[opl_operator_register(voice, opl_waveform, false)] = {Role::wave, v};
    roles[opl_operator_register(voice, opl_waveform, true)] = {Role::wave, v};
    roles[opl_channel_register(voice, opl_key_block)] = {Role::key, v};
  }
  return roles;
}

constexpr std::array<RegisterRole, opl3_register_count> roles = register_roles();

bool voice_muted(const ChannelMask& mask, const FmVoiceTable& voices, unsigned voice) {
  return voice < voices.count && ((mask.muted >> voices.voices[voice].channel) & 1) != 0;
}

// The value the chip gets for a register the voicing wrote `value` into.
std::uint8_t heard_value(const ChannelMask& mask, const FmVoiceTable& voices, std::uint16_t address,
                         std::uint8_t value) {
  const RegisterRole role = roles[address];
  if (role.role == Role::none || !voice_muted(mask, voices, role.voice)) return value;
  if (role.role == Role::level) return static_cast<std::uint8_t>(value | opl_silent_level);
  if (role.role == Role::wave) return silent_waveform;
  return static_cast<std::uint8_t>(value & ~opl_key_on);
}

}  // namespace

void masked_write(ChannelMask& mask, Opl3Chip& chip, const FmVoiceTable& voices, OplWrite write) {
  if (write.address >= opl3_register_count) return;
  mask.written[write.address] = write.value;
  opl3_write(chip, write.address,
             mask.muted == 0 ? write.value : heard_value(mask, voices, write.address, write.value));
}

void apply_mask(ChannelMask& mask, Opl3Chip& chip, const FmVoiceTable& voices) {
  for (std::uint16_t address = 0; address < opl3_register_count; ++address) {
    if (roles[address].role == Role::none) continue;
    const std::uint8_t value = heard_value(mask, voices, address, mask.written[address]);
    if (chip.registers[address] != value) opl3_write(chip, address, value);
  }
}

}  // namespace brelvane
