// The YMF262 run block by block.
//
// A call is cut into blocks that end where the tremolo moves (every 64 samples of the timer), so
// that within a block the tremolo, the vibrato position and every register stay the same.  Per
// block, each voice first clocks its operators' envelopes through the block, writing the
// attenuation of each sample, and then computes each operator's outputs for the whole block in
// one loop.  Operators whose outputs are 0 throughout (an envelope past silent_level that cannot
// come back before the next key-on) are not computed, nor are those whose outputs nobody hears
// or keeps; an operator at the bottom of its release costs a test.  Every phase then moves on by
// the block's length.  The samples and the state that result are those of the plain model in
// opl3_reference.cpp, sample for sample.
#include "opl/opl3.hpp"

#include <algorithm>
#include <array>

#include "opl/opl3_rules.hpp"

namespace brelvane {

namespace {

using opl::Voice;
using opl::VoiceKind;

constexpr int block_size = 64;
using Samples = std::array<std::int32_t, block_size>;
using Attenuations = std::array<std::uint16_t, block_size>;

// What the registers say about an operator, worked out once per call.
struct OperatorSetup {
  opl::OperatorRegisters registers;
  opl::EnvelopeSetup envelope;
  const std::uint16_t* wave;
  std::uint32_t increment;  // without vibrato
  std::uint16_t fixed;      // total and key-scale level
  bool tremolo;
  bool vibrato;
};

struct CallSetup {
  opl::VoiceLayout layout;
  std::array<OperatorSetup, opl3_operator_count> ops;
  bool deep_vibrato;
};

CallSetup call_setup(const Opl3Chip& chip) {
  CallSetup setup;
  setup.layout = opl::voice_layout(chip);
  setup.deep_vibrato = opl::deep_vibrato(chip);
  const bool note_select = opl::note_select(chip);
  for (int op = 0; op < static_cast<int>(opl3_operator_count); ++op) {
    OperatorSetup& s = setup.ops[static_cast<std::size_t>(op)];
    s.registers = opl::operator_registers(chip, op);
    s.envelope = opl::envelope_setup(s.registers, note_select);
    s.wave = opl::wave_table[opl::operator_waveform(chip, op)].data();
    s.increment = opl::phase_increment(s.registers, 0, false);
    s.fixed = static_cast<std::uint16_t>(opl::fixed_attenuation(s.registers));
    s.tremolo = opl::operator_tremolo(s.registers);
    s.vibrato = (s.registers.r20 & 0x40) != 0;
  }
  return setup;
}

// What is the same for every operator of one block.
struct Block {
  int length;
  std::uint32_t timer;  // at the block's first sample
  unsigned tremolo;     // the tremolo attenuation
  std::uint64_t noise;  // bit i: the noise bit of sample i
  std::array<std::uint32_t, opl3_operator_count> increment;
  Samples left;
  Samples right;
};

// The noise bits of the next `length` samples, and the shift register moved past them.  Up to 9
// shifts are done at once: the 9 bits they bring in are made from bits the same shifts have not
// yet pushed out.
std::uint64_t take_noise(std::uint32_t& noise, int length) {
  std::uint64_t bits = 0;
  for (int done = 0; done < length;) {
    const int k = std::min(9, length - done);
    const std::uint32_t mask = (1u << k) - 1;
    bits |= static_cast<std::uint64_t>(noise & mask) << done;
    noise = (noise >> k) | (((noise ^ (noise >> 14)) & mask) << (23 - k));
    done += k;
  }
  return bits;
}

// Clocks an operator's envelope through the block and writes the attenuation of each of its
// samples.  A clock that changes nothing is followed by none that can until the rate's next
// chance to step, so the clocks in between are passed over.  Returns whether the operator is
// silent for the whole block: past silent_level and not attacking, it can only get quieter.
bool run_envelope(Opl3Operator& op, const opl::EnvelopeSetup& envelope, const Block& b,
                  unsigned added, std::uint16_t* attenuation) {
  const bool silent = op.state != opl3_attack && op.level + added >= opl::silent_level;
  int filled = 0;
  for (int i = (b.timer & 1) ? 0 : 1; i < b.length && !opl::operator_dormant(op);) {
    const std::uint32_t tick = (b.timer + static_cast<std::uint32_t>(i)) >> 1;
    const std::uint16_t level = op.level;
    const std::uint8_t state = op.state;
    opl::envelope_clock(op, envelope, tick);
    if (op.level != level) {
      std::fill(attenuation + filled, attenuation + i + 1, opl::wave_attenuation(level, added));
      filled = i + 1;
    }
    if (op.level != level || op.state != state) {
      i += 2;
      continue;
    }
    const std::uint32_t next = opl::next_step_tick(envelope.rate[op.state], tick);
    if (next == opl::never || next - tick >= static_cast<std::uint32_t>(b.length)) break;
    i += 2 * static_cast<int>(next - tick);
  }
  std::fill(attenuation + filled, attenuation + b.length, opl::wave_attenuation(op.level, added));
  return silent;
}

// An operator's outputs through the block, its phase index moved by `modulation` when given.
void operator_block(const OperatorSetup& s, std::uint32_t phase, std::uint32_t increment,
                    const std::uint16_t* attenuation, const std::int32_t* modulation,
                    std::int32_t* out, int length) {
  if (modulation) {
    for (int i = 0; i < length; ++i) {
      const unsigned index = (phase >> 9) + static_cast<unsigned>(modulation[i]);
      out[i] = opl::operator_output(s.wave, index, attenuation[i]);
      phase += increment;
    }
  } else {
    for (int i = 0; i < length; ++i) {
      out[i] = opl::operator_output(s.wave, phase >> 9, attenuation[i]);
      phase += increment;
    }
  }
}

// The first operators of the voices with feedback: each sample of one depends on the two
// before it, so a loop over one of them waits on its own results.  They are run side by side,
// sample by sample, which lets the processor overlap them.
struct FeedbackChain {
  const std::uint16_t* wave;
  const std::uint16_t* attenuation;
  std::int32_t* out;
  Opl3Operator* op;
  std::uint32_t phase;
  std::uint32_t increment;
  int newest;
  int older;
  int shift;
};

// `n` chains at once, their state in registers.
template <std::size_t n>
void feedback_group(FeedbackChain* chains, int length) {
  std::array<std::uint32_t, n> phase;
  std::array<int, n> newest;
  std::array<int, n> older;
  for (std::size_t j = 0; j < n; ++j) {
    phase[j] = chains[j].phase;
    newest[j] = chains[j].newest;
    older[j] = chains[j].older;
  }
  for (int i = 0; i < length; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const FeedbackChain& c = chains[j];
      const unsigned index =
          (phase[j] >> 9) + static_cast<unsigned>((newest[j] + older[j]) >> c.shift);
      const int o = opl::operator_output(c.wave, index, c.attenuation[i]);
      older[j] = newest[j];
      newest[j] = o;
      c.out[i] = o;
      phase[j] += c.increment;
    }
  }
  for (std::size_t j = 0; j < n; ++j) {
    chains[j].op->last = {static_cast<std::int16_t>(newest[j]),
                          static_cast<std::int16_t>(older[j])};
  }
}

void feedback_blocks(std::array<FeedbackChain, opl::channel_count>& chains, int count, int length) {
  FeedbackChain* c = chains.data();
  for (; count >= 4; count -= 4, c += 4) feedback_group<4>(c, length);
  switch (count) {
    case 3: feedback_group<3>(c, length); break;
    case 2: feedback_group<2>(c, length); break;
    case 1: feedback_group<1>(c, length); break;
    default: break;
  }
}

// The feedback memory after a block whose outputs were `out` (all 0 when null).
void remember_block(Opl3Operator& op, const std::int32_t* out, int length) {
  if (length == 1) {
    opl::remember_output(op, out ? out[0] : 0);
    return;
  }
  op.last = {static_cast<std::int16_t>(out ? out[length - 1] : 0),
             static_cast<std::int16_t>(out ? out[length - 2] : 0)};
}

std::uint32_t phase_at(const Opl3Chip& chip, const Block& b, int op, int i) {
  const auto k = static_cast<std::size_t>(op);
  return ((chip.operators[k].phase + static_cast<std::uint32_t>(i) * b.increment[k]) >> 9) & 0x3FF;
}

// The hi-hat, snare drum and top cymbal read phases made from operators 13 and 17 and the noise.
void percussion_block(const Opl3Chip& chip, const OperatorSetup& s, const Block& b, int which,
                      const std::uint16_t* attenuation, std::int32_t* out) {
  for (int i = 0; i < b.length; ++i) {
    const unsigned hihat = phase_at(chip, b, 13, i);
    const unsigned noise = static_cast<unsigned>((b.noise >> i) & 1);
    unsigned index = 0;
    switch (which) {
      case 13: index = opl::hihat_phase(hihat, phase_at(chip, b, 17, i), noise); break;
      case 16: index = opl::snare_phase(hihat, noise); break;
      default: index = opl::cymbal_phase(hihat, phase_at(chip, b, 17, i)); break;
    }
    out[i] = opl::operator_output(s.wave, index, attenuation[i]);
  }
}

// The outputs and attenuations of every operator in one block, and which of them are computed.
struct BlockOutputs {
  std::array<Attenuations, opl3_operator_count> attenuation;
  std::array<Samples, opl3_operator_count> out;
  std::array<std::uint8_t, opl::channel_count> needed;  // per voice, bit k: operator k computed
};

// Clocks the envelopes of a voice's operators and decides which of its outputs to compute: an
// output is needed when it is heard, kept in the feedback memory, or modulates a needed one;
// never when it is 0 throughout.  Returns the needed bits.
unsigned prepare_voice(Opl3Chip& chip, const CallSetup& setup, const Voice& v, Block& b,
                       BlockOutputs& outputs) {
  const int count = v.count;
  bool all_dormant = true;
  for (int k = 0; k < count; ++k) {
    all_dormant =
        all_dormant && opl::operator_dormant(chip.operators[v.ops[static_cast<std::size_t>(k)]]);
  }
  unsigned silent = 0;
  if (all_dormant) {
    silent = (1u << count) - 1;
  } else {
    for (int k = 0; k < count; ++k) {
      const auto op = static_cast<std::size_t>(v.ops[static_cast<std::size_t>(k)]);
      const OperatorSetup& s = setup.ops[op];
      const unsigned added = s.fixed + (s.tremolo ? b.tremolo : 0);
      if (run_envelope(chip.operators[op], s.envelope, b, added, outputs.attenuation[op].data())) {
        silent |= 1u << k;
      }
    }
  }
  unsigned needed = 0;
  for (int k = count - 1; k >= 0; --k) {
    const bool heard = ((v.heard >> k) & 1) && v.outputs != 0;
    const bool modulates =
        k + 1 < count && ((v.modulated >> (k + 1)) & 1) && ((needed >> (k + 1)) & 1);
    const int op = v.ops[static_cast<std::size_t>(k)];
    if (!((silent >> k) & 1) && (heard || opl::first_of_channel(op) || modulates))
      needed |= 1u << k;
    // A first operator that is not computed is silent: its memory becomes 0.
    if (!((needed >> k) & 1) && opl::first_of_channel(op)) {
      remember_block(chip.operators[static_cast<std::size_t>(op)], nullptr, b.length);
    }
  }
  return needed;
}

// Computes a voice's operators (the first one already done when it has feedback) and adds the
// heard ones to the block's outputs.
void finish_voice(Opl3Chip& chip, const CallSetup& setup, const Voice& v, Block& b,
                  BlockOutputs& outputs, unsigned needed) {
  const int count = v.count;
  for (int k = (v.feedback != 0) ? 1 : 0; k < count; ++k) {
    if (!((needed >> k) & 1)) continue;
    const int op = v.ops[static_cast<std::size_t>(k)];
    const auto at = static_cast<std::size_t>(op);
    const OperatorSetup& s = setup.ops[at];
    std::int32_t* o = outputs.out[at].data();
    const std::uint16_t* a = outputs.attenuation[at].data();
    const bool percussion =
        (v.kind == VoiceKind::hihat_snare) || (v.kind == VoiceKind::tom_cymbal && k == 1);
    if (percussion) {
      percussion_block(chip, s, b, op, a, o);
    } else {
      const bool modulated = ((v.modulated >> k) & 1) && ((needed >> (k - 1)) & 1);
      const std::int32_t* modulation =
          modulated ? outputs.out[v.ops[static_cast<std::size_t>(k - 1)]].data() : nullptr;
      operator_block(s, chip.operators[at].phase, b.increment[at], a, modulation, o, b.length);
    }
    if (opl::first_of_channel(op)) remember_block(chip.operators[at], o, b.length);
  }
  const unsigned heard = needed & v.heard;
  if (v.outputs == 0 || heard == 0) return;
  const auto length = static_cast<std::size_t>(b.length);
  const int shift = v.scale >> 1;  // 1 or 2: a shift, which vectorises where a product may not
  for (int k = 0; k < count; ++k) {
    if (!((heard >> k) & 1)) continue;
    const Samples& o = outputs.out[v.ops[static_cast<std::size_t>(k)]];
    if (v.outputs & 1) {
      for (std::size_t i = 0; i < length; ++i) b.left[i] += o[i] << shift;
    }
    if (v.outputs & 2) {
      for (std::size_t i = 0; i < length; ++i) b.right[i] += o[i] << shift;
    }
  }
}

void play_block(Opl3Chip& chip, const CallSetup& setup, Block& b, BlockOutputs& outputs) {
  b.tremolo = opl::tremolo_value(chip);
  b.noise = take_noise(chip.noise, b.length);
  const unsigned vibrato = opl::vibrato_position(b.timer);
  for (int op = 0; op < static_cast<int>(opl3_operator_count); ++op) {
    const OperatorSetup& s = setup.ops[static_cast<std::size_t>(op)];
    b.increment[static_cast<std::size_t>(op)] =
        s.vibrato ? opl::phase_increment(s.registers, vibrato, setup.deep_vibrato) : s.increment;
  }
  b.left.fill(0);
  b.right.fill(0);
  std::array<FeedbackChain, opl::channel_count> chains;
  int chain_count = 0;
  for (int i = 0; i < setup.layout.count; ++i) {
    const Voice& v = setup.layout.voices[static_cast<std::size_t>(i)];
    const unsigned needed = prepare_voice(chip, setup, v, b, outputs);
    outputs.needed[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(needed);
    if (v.feedback != 0 && (needed & 1)) {
      const auto op = static_cast<std::size_t>(v.ops[0]);
      Opl3Operator& state = chip.operators[op];
      chains[static_cast<std::size_t>(chain_count++)] = {setup.ops[op].wave,
                                                         outputs.attenuation[op].data(),
                                                         outputs.out[op].data(),
                                                         &state,
                                                         state.phase,
                                                         b.increment[op],
                                                         state.last[0],
                                                         state.last[1],
                                                         9 - v.feedback};
    }
  }
  feedback_blocks(chains, chain_count, b.length);
  for (int i = 0; i < setup.layout.count; ++i) {
    finish_voice(chip, setup, setup.layout.voices[static_cast<std::size_t>(i)], b, outputs,
                 outputs.needed[static_cast<std::size_t>(i)]);
  }
  for (std::size_t op = 0; op < opl3_operator_count; ++op) {
    Opl3Operator& state = chip.operators[op];
    state.phase =
        (state.phase + static_cast<std::uint32_t>(b.length) * b.increment[op]) & opl::phase_mask;
  }
  chip.timer += static_cast<std::uint32_t>(b.length);
  if ((chip.timer & 63) == 0) {
    chip.tremolo_position =
        static_cast<std::uint16_t>((chip.tremolo_position + 1) % opl::tremolo_steps);
  }
}

// Keys operators on or off where the registers now say otherwise: a key-on restarts the phase
// and the attack (from the level the envelope is at); a key-off starts the release.
void update_keys(Opl3Chip& chip) {
  for (int op = 0; op < static_cast<int>(opl3_operator_count); ++op) {
    Opl3Operator& state = chip.operators[static_cast<std::size_t>(op)];
    const bool key = opl::operator_key(chip, op);
    if (key && !state.keyed) {
      state.keyed = 1;
      state.phase = 0;
      state.state = opl3_attack;
    } else if (!key && state.keyed) {
      state.keyed = 0;
      state.state = opl3_release;
    }
  }
}

}  // namespace

void opl3_reset(Opl3Chip& chip) {
  chip = Opl3Chip{};
}

void opl3_write(Opl3Chip& chip, std::uint16_t address, std::uint8_t value) {
  if (address >= opl3_register_count) return;
  chip.registers[address] = value;
  const unsigned index = address & 0xFF;
  if ((index >= 0xB0 && index <= 0xB8) || address == 0xBD || address == 0x104 || address == 0x105) {
    update_keys(chip);
  }
}

void opl3_generate(Opl3Chip& chip, std::int16_t* stereo, std::size_t frames) {
  if (frames == 0) return;
  const CallSetup setup = call_setup(chip);
  Block b;
  BlockOutputs outputs;
  while (frames > 0) {
    b.timer = chip.timer;
    b.length = static_cast<int>(
        std::min<std::size_t>(frames, static_cast<std::size_t>(block_size - (b.timer & 63))));
    play_block(chip, setup, b, outputs);
    std::uint64_t clipped = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(b.length); ++i) {
      stereo[2 * i] = opl::clamp_output(b.left[i], clipped);
      stereo[2 * i + 1] = opl::clamp_output(b.right[i], clipped);
    }
    chip.clipped_samples += clipped;
    stereo += 2 * b.length;
    frames -= static_cast<std::size_t>(b.length);
  }
}

}  // namespace brelvane
