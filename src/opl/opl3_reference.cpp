// One sample at a time: the outputs of every voice from the current phases, envelopes and
// feedback memories; then every phase advances, every envelope takes its clock on odd timer
// values, and the noise, timer and tremolo move on.
#include "opl/opl3_reference.hpp"

#include <array>

#include "opl/opl3_rules.hpp"

namespace brelvane {

namespace {

using opl::Voice;
using opl::VoiceKind;

// The 10-bit phase index operator k of a voice reads, before modulation.
unsigned voice_phase_index(const Opl3Chip& chip, const Voice& v, int k, unsigned noise) {
  const auto index = [&](int op) {
    return (chip.operators[static_cast<std::size_t>(op)].phase >> 9) & 0x3FF;
  };
  switch (v.kind) {
    case VoiceKind::hihat_snare:
      return k == 0 ? opl::hihat_phase(index(13), index(17), noise)
                    : opl::snare_phase(index(13), noise);
    case VoiceKind::tom_cymbal: return k == 0 ? index(14) : opl::cymbal_phase(index(13), index(17));
    default: return index(v.ops[static_cast<std::size_t>(k)]);
  }
}

// The sum a voice sends to its outputs for the current sample; records the outputs of the
// channels' first operators.
int voice_output(Opl3Chip& chip, const Voice& v, unsigned tremolo, unsigned noise) {
  std::array<int, 4> out{};
  int sum = 0;
  for (int k = 0; k < v.count; ++k) {
    const int op = v.ops[static_cast<std::size_t>(k)];
    const Opl3Operator& state = chip.operators[static_cast<std::size_t>(op)];
    int index = static_cast<int>(voice_phase_index(chip, v, k, noise));
    if (k == 0) index += opl::feedback_modulation(state, v.feedback);
    if ((v.modulated >> k) & 1) index += out[static_cast<std::size_t>(k - 1)];
    const opl::OperatorRegisters r = opl::operator_registers(chip, op);
    const unsigned added = opl::fixed_attenuation(r) + (opl::operator_tremolo(r) ? tremolo : 0);
    const int o = opl::operator_output(opl::wave_table[opl::operator_waveform(chip, op)].data(),
                                       static_cast<unsigned>(index),
                                       opl::wave_attenuation(state.level, added));
    out[static_cast<std::size_t>(k)] = o;
    if ((v.heard >> k) & 1) sum += o;
  }
  for (int k = 0; k < v.count; ++k) {
    const int op = v.ops[static_cast<std::size_t>(k)];
    if (opl::first_of_channel(op)) {
      opl::remember_output(chip.operators[static_cast<std::size_t>(op)],
                           out[static_cast<std::size_t>(k)]);
    }
  }
  return sum * v.scale;
}

}  // namespace

void opl3_generate_reference(Opl3Chip& chip, std::int16_t* stereo, std::size_t frames) {
  const opl::VoiceLayout layout = opl::voice_layout(chip);
  std::array<opl::EnvelopeSetup, opl3_operator_count> envelopes{};
  for (int op = 0; op < static_cast<int>(opl3_operator_count); ++op) {
    envelopes[static_cast<std::size_t>(op)] =
        opl::envelope_setup(opl::operator_registers(chip, op), opl::note_select(chip));
  }
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const unsigned tremolo = opl::tremolo_value(chip);
    const unsigned noise = chip.noise & 1;
    std::int32_t left = 0;
    std::int32_t right = 0;
    for (int i = 0; i < layout.count; ++i) {
      const Voice& v = layout.voices[static_cast<std::size_t>(i)];
      const int sum = voice_output(chip, v, tremolo, noise);
      if (v.outputs & 1) left += sum;
      if (v.outputs & 2) right += sum;
    }
    const unsigned vibrato = opl::vibrato_position(chip.timer);
    for (int op = 0; op < static_cast<int>(opl3_operator_count); ++op) {
      Opl3Operator& state = chip.operators[static_cast<std::size_t>(op)];
      const std::uint32_t increment =
          opl::phase_increment(opl::operator_registers(chip, op), vibrato, opl::deep_vibrato(chip));
      state.phase = (state.phase + increment) & opl::phase_mask;
    }
    if (chip.timer & 1) {
      for (std::size_t op = 0; op < opl3_operator_count; ++op) {
        opl::envelope_clock(chip.operators[op], envelopes[op], chip.timer >> 1);
      }
    }
    opl::advance_clocks(chip);
    stereo[2 * frame] = opl::clamp_output(left, chip.clipped_samples);
    stereo[2 * frame + 1] = opl::clamp_output(right, chip.clipped_samples);
  }
}

}  // namespace brelvane
