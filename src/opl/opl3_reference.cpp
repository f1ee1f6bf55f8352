// One sample at a time: the outputs of every voice from the current phases, envelopes and
// feedback memories; then every operator sees its key (a key-on restarts its phase), its phase
// advances and its envelope takes its clock, and the noise, timer and tremolo move on.
#include "opl/opl3_reference.hpp"

#include <algorithm>
#include <array>

#include "opl/opl3_rules.hpp"

namespace brelvane {

namespace {

using opl::Voice;
using opl::VoiceKind;

// The 10-bit phase index operator k of a voice reads, before modulation.
unsigned voice_phase_index(const Opl3Chip& chip, const Voice& v, int k) {
  const auto index = [&](int op) {
    return (chip.operators[static_cast<std::size_t>(op)].phase >> 9) & 0x3FF;
  };
  switch (v.kind) {
    case VoiceKind::hihat_snare:
      return k == 0 ? opl::hihat_phase(index(opl::hihat_operator), chip.cymbal_phase,
                                       opl::noise_bit(chip.noise, opl::hihat_operator))
                    : opl::snare_phase(index(opl::hihat_operator),
                                       opl::noise_bit(chip.noise, opl::snare_operator));
    case VoiceKind::tom_cymbal: return k == 0 ? index(14) : opl::cymbal_phase(index(13), index(17));
    default: return index(v.ops[static_cast<std::size_t>(k)]);
  }
}

// The outputs of a voice's operators for the current sample, into `out` (by operator).
void voice_outputs(const Opl3Chip& chip, const Voice& v,
                   std::array<int, opl3_operator_count>& out) {
  int previous = 0;
  for (int k = 0; k < v.count; ++k) {
    const int op = v.ops[static_cast<std::size_t>(k)];
    const Opl3Operator& state = chip.operators[static_cast<std::size_t>(op)];
    int index = static_cast<int>(voice_phase_index(chip, v, k));
    if (k == 0) index += opl::feedback_modulation(state, v.feedback);
    if ((v.modulated >> k) & 1) index += previous;
    const opl::OperatorRegisters r = opl::operator_registers(chip, op);
    const unsigned added =
        opl::fixed_attenuation(r) + (opl::operator_tremolo(r) ? chip.tremolo : 0);
    previous = opl::operator_output(opl::wave_table[opl::operator_waveform(chip, op)].data(),
                                    static_cast<unsigned>(index),
                                    opl::wave_attenuation(state.level, added));
    out[static_cast<std::size_t>(op)] = previous;
  }
}

// What the voices send to output A (0) or B (1), from the operators' outputs of this sample or,
// where the output takes them a sample late, of the sample before.
std::int32_t output_sum(const Opl3Chip& chip, const opl::VoiceLayout& layout,
                        const std::array<int, opl3_operator_count>& out, int output) {
  std::int32_t sum = 0;
  for (int i = 0; i < layout.count; ++i) {
    const Voice& v = layout.voices[static_cast<std::size_t>(i)];
    for (const auto& [heard, outputs] :
         {std::pair{v.heard, v.outputs}, std::pair{v.first_heard, v.first_outputs}}) {
      if (!((outputs >> output) & 1)) continue;
      int voice = 0;
      for (int k = 0; k < v.count; ++k) {
        if (!((heard >> k) & 1)) continue;
        const int op = v.ops[static_cast<std::size_t>(k)];
        voice += opl::output_takes_older(op, output)
                     ? chip.operators[static_cast<std::size_t>(op)].last[0]
                     : out[static_cast<std::size_t>(op)];
      }
      sum += voice * v.scale;
    }
  }
  return sum;
}

}  // namespace

void opl3_generate_reference(Opl3Chip& chip, std::int16_t* stereo, std::size_t frames) {
  const opl::VoiceLayout layout = opl::voice_layout(chip);
  std::array<opl::EnvelopeSetup, opl3_operator_count> envelopes{};
  for (int op = 0; op < static_cast<int>(opl3_operator_count); ++op) {
    envelopes[static_cast<std::size_t>(op)] =
        opl::envelope_setup(opl::operator_registers(chip, op));
  }
  for (std::size_t frame = 0; frame < frames; ++frame) {
    std::array<int, opl3_operator_count> out{};
    for (int i = 0; i < layout.count; ++i) {
      voice_outputs(chip, layout.voices[static_cast<std::size_t>(i)], out);
    }
    stereo[2 * frame] = opl::clamp_output(output_sum(chip, layout, out, 0), chip.clipped_samples);
    stereo[2 * frame + 1] = chip.right;
    chip.right = opl::clamp_output(output_sum(chip, layout, out, 1), chip.clipped_samples);
    for (std::size_t op = 0; op < opl3_operator_count; ++op) {
      opl::remember_output(chip.operators[op], out[op]);
    }
    const unsigned vibrato = opl::vibrato_position(chip.timer);
    const std::uint32_t envelope_timer = opl::envelope_timer(chip.timer);
    if (opl::rhythm_mode(chip)) {
      chip.cymbal_phase =
          static_cast<std::uint16_t>((chip.operators[opl::cymbal_operator].phase >> 9) & 0x3FF);
    }
    for (int op = 0; op < static_cast<int>(opl3_operator_count); ++op) {
      Opl3Operator& state = chip.operators[static_cast<std::size_t>(op)];
      const bool key = opl::operator_key(chip, op);
      if (key && !state.keyed) state.phase = 0;
      const std::uint32_t increment =
          opl::phase_increment(opl::operator_registers(chip, op), vibrato, opl::deep_vibrato(chip));
      state.phase = (state.phase + increment) & opl::phase_mask;
      opl::envelope_clock(state, envelopes[static_cast<std::size_t>(op)], envelope_timer, key);
    }
    opl::advance_clocks(chip);
  }
}

}  // namespace brelvane
