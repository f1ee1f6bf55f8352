// The YMF262 run block by block.
//
// A call is cut into blocks of up to block_size samples that stay within one position of the
// vibrato (it moves every 1,024 samples of the timer), so that within a block every operator's
// frequency and every register stay the same.  Per block, each voice first clocks its operators'
// envelopes through the block, recording the runs of samples over which an operator's
// attenuation stays the same (the envelope moves at most every second sample, the tremolo every
// 64, and most blocks have one or two runs), and then computes each operator's outputs for the
// whole block, run by run.  Operators whose outputs are 0 throughout (an envelope past
// silent_level that cannot come back before the next key-on) are not computed, nor are those
// whose outputs nobody hears or keeps; an operator at the bottom of its release costs a test.
// Every phase then moves on by the block's length.  The samples and the state that result are
// those of the plain model in opl3_reference.cpp, sample for sample.
#include "opl/opl3.hpp"

#include <algorithm>
#include <array>

#include "opl/opl3_rules.hpp"

namespace brelvane {

namespace {

using opl::Voice;
using opl::VoiceKind;

// Long blocks spread the work each operator takes per block (its envelope, its loops' setup, the
// branches between them) over more samples: on Freedoom's songs blocks of 256 samples run the
// chip 1.3 times as fast as blocks of 64.  A call keeps one block's attenuations and outputs on
// the stack, about 60 KB in all.
constexpr int block_size = 256;
static_assert(1024 % block_size == 0, "a block stays within one vibrato position");
constexpr int tremolo_period = 64;  // samples per tremolo step
constexpr int tremolo_parts = block_size / tremolo_period + 1;
// A run ends where the envelope moves (at most after every second sample) or the tremolo does.
constexpr int max_runs = block_size / 2 + tremolo_parts + 1;

using Samples = std::array<std::int32_t, block_size>;
using Attenuations = std::array<std::uint16_t, block_size>;

// An operator's attenuation through a block (wave_attenuation: in the units of the wave table),
// as runs of samples that share one value.
struct AttenuationRuns {
  int count;
  std::array<std::uint16_t, max_runs + 1> start;  // start[count] is the block's length
  std::array<std::uint16_t, max_runs> attenuation;
};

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

// The stretches of a block between two steps of the tremolo, and the tremolo's attenuation in
// each.
struct TremoloParts {
  int count;
  std::array<int, tremolo_parts + 1> start;  // start[count] is the block's length
  std::array<unsigned, tremolo_parts> value;
  unsigned least;  // the smallest value
};

// What is the same for every operator of one block.
struct Block {
  int length;
  std::uint32_t timer;  // at the block's first sample
  TremoloParts tremolo;
  std::array<std::uint64_t, block_size / 64> noise;  // bit i % 64 of word i / 64: sample i's
  std::array<std::uint32_t, opl3_operator_count> increment;
  // The voices' sums: those sent to the left output alone, to the right alone, and to both.
  std::array<Samples, 3> mix;
  bool sided;  // a voice went to one output alone
};

// The noise bits of the next `length` samples (at most 64), and the shift register moved past
// them.  Up to 9 shifts are done at once: the 9 bits they bring in are made from bits the same
// shifts have not yet pushed out.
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

// The tremolo through the block: it steps where the timer reaches a multiple of 64.
TremoloParts tremolo_parts_of(const Opl3Chip& chip, const Block& b) {
  TremoloParts parts;
  parts.count = 0;
  parts.least = opl::max_level;
  unsigned position = chip.tremolo_position;
  for (int at = 0; at < b.length;) {
    const auto k = static_cast<std::size_t>(parts.count++);
    const auto timer = b.timer + static_cast<std::uint32_t>(at);
    parts.start[k] = at;
    parts.value[k] = opl::tremolo_level(position, chip);
    parts.least = std::min(parts.least, parts.value[k]);
    at += tremolo_period - static_cast<int>(timer % tremolo_period);
    position = (position + 1) % opl::tremolo_steps;
  }
  parts.start[static_cast<std::size_t>(parts.count)] = b.length;
  return parts;
}

// Ends the operator's current run at sample `end`, with the attenuation of `level`.
void close_run(AttenuationRuns& runs, int end, unsigned level, unsigned added) {
  const auto k = static_cast<std::size_t>(runs.count);
  if (end == runs.start[k]) return;
  runs.attenuation[k] = static_cast<std::uint16_t>(opl::wave_attenuation(level, added));
  runs.start[k + 1] = static_cast<std::uint16_t>(end);
  ++runs.count;
}

// Clocks an operator's envelope through samples `from` to `to` of the block, over which `added`
// stays the same, and records the runs of its attenuation.  A clock that changes nothing is
// followed by none that can until the rate's next chance to step, so the clocks in between are
// passed over.
void run_envelope_part(Opl3Operator& op, const opl::EnvelopeSetup& envelope, const Block& b,
                       int from, int to, unsigned added, AttenuationRuns& runs) {
  // The envelope takes its clock at the end of the samples with an odd timer.
  int i = from + (((b.timer + static_cast<std::uint32_t>(from)) & 1) ? 0 : 1);
  while (i < to && !opl::operator_dormant(op)) {
    const std::uint32_t tick = (b.timer + static_cast<std::uint32_t>(i)) >> 1;
    const std::uint16_t level = op.level;
    const std::uint8_t state = op.state;
    opl::envelope_clock(op, envelope, tick);
    // The clock comes after sample i's output: the new level counts from sample i + 1.
    if (op.level != level) close_run(runs, i + 1, level, added);
    if (op.level != level || op.state != state) {
      i += 2;
      continue;
    }
    const std::uint32_t next = opl::next_step_tick(envelope.rate[op.state], tick);
    if (next == opl::never || next - tick >= static_cast<std::uint32_t>(to - i)) break;
    i += 2 * static_cast<int>(next - tick);
  }
  close_run(runs, to, op.level, added);
}

// Clocks an operator's envelope through the block and records the runs of its attenuation.
// Returns whether the operator is silent for the whole block: past silent_level and not
// attacking, it can only get quieter.
bool run_envelope(Opl3Operator& op, const OperatorSetup& s, const Block& b, AttenuationRuns& runs) {
  const unsigned least_added = s.fixed + (s.tremolo ? b.tremolo.least : 0);
  const bool silent = op.state != opl3_attack && op.level + least_added >= opl::silent_level;
  runs.count = 0;
  runs.start[0] = 0;
  if (!s.tremolo) {
    run_envelope_part(op, s.envelope, b, 0, b.length, s.fixed, runs);
    return silent;
  }
  const TremoloParts& parts = b.tremolo;
  for (int k = 0; k < parts.count; ++k) {
    const auto at = static_cast<std::size_t>(k);
    run_envelope_part(op, s.envelope, b, parts.start[at], parts.start[at + 1],
                      s.fixed + parts.value[at], runs);
  }
  return silent;
}

// The attenuation of each sample of the block, from its runs.
void fill_attenuation(const AttenuationRuns& runs, std::uint16_t* attenuation) {
  for (int r = 0; r < runs.count; ++r) {
    const auto k = static_cast<std::size_t>(r);
    std::fill(attenuation + runs.start[k], attenuation + runs.start[k + 1], runs.attenuation[k]);
  }
}

// An operator's outputs through the block, its phase index moved by `modulation` when given.
// Within a run the attenuation is the same, so each output is a lookup in the wave and one in
// the part of the output table that attenuation reads.  The loops are unrolled four times, which
// leaves less of them to their own counting.
void operator_block(const OperatorSetup& s, std::uint32_t phase, std::uint32_t increment,
                    const AttenuationRuns& runs, const std::int32_t* modulation,
                    std::int32_t* out) {
  const std::uint16_t* wave = s.wave;
  for (int r = 0; r < runs.count; ++r) {
    const auto k = static_cast<std::size_t>(r);
    const std::int16_t* table = opl::output_table.data() + runs.attenuation[k];
    const int end = runs.start[k + 1];
    if (modulation) {
#pragma GCC unroll 4
      for (int i = runs.start[k]; i < end; ++i) {
        const unsigned index = (phase >> 9) + static_cast<unsigned>(modulation[i]);
        out[i] = table[wave[index & 0x3FF]];
        phase += increment;
      }
    } else {
#pragma GCC unroll 4
      for (int i = runs.start[k]; i < end; ++i) {
        out[i] = table[wave[(phase >> 9) & 0x3FF]];
        phase += increment;
      }
    }
  }
}

// The first operators of the voices with feedback: each sample of one depends on the two
// before it, so a loop over one of them waits on its own results.  They are run side by side,
// sample by sample, which lets the processor overlap them.
struct FeedbackChain {
  const std::uint16_t* wave;
  const AttenuationRuns* runs;
  std::int32_t* out;
  Opl3Operator* op;
  std::uint32_t phase;
  std::uint32_t increment;
  int shift;
};

// What the loop reads and writes of one chain, at fixed places from one base: the phase index
// of each sample, and the outputs after the two the block starts from (out[i] is the output two
// samples before sample i's, which feedback adds to the newest).
struct ChainLane {
  std::array<std::uint16_t, block_size> phase_index;
  std::array<std::int32_t, block_size + 2> out;
};

// `n` chains at once, through the stretches where none of them changes its attenuation: only
// each chain's newest output is kept in a register.
template <std::size_t n>
void feedback_group(const FeedbackChain* chains, int length) {
  std::array<ChainLane, n> lanes;
  std::array<const std::uint16_t*, n> wave;
  std::array<const std::int16_t*, n> table;
  std::array<int, n> run{};
  std::array<int, n> shift;
  std::array<int, n> newest;
  for (std::size_t j = 0; j < n; ++j) {
    const FeedbackChain& c = chains[j];
    std::uint32_t phase = c.phase;
    for (std::size_t i = 0; i < static_cast<std::size_t>(length); ++i) {
      lanes[j].phase_index[i] = static_cast<std::uint16_t>((phase >> 9) & 0x3FF);
      phase += c.increment;
    }
    lanes[j].out[0] = c.op->last[1];
    lanes[j].out[1] = c.op->last[0];
    newest[j] = c.op->last[0];
    wave[j] = c.wave;
    shift[j] = c.shift;
  }
  for (int from = 0; from < length;) {
    int to = length;
    for (std::size_t j = 0; j < n; ++j) {
      const AttenuationRuns& runs = *chains[j].runs;
      const auto r = static_cast<std::size_t>(run[j]);
      table[j] = opl::output_table.data() + runs.attenuation[r];
      to = std::min<int>(to, runs.start[r + 1]);
    }
    for (auto i = static_cast<std::size_t>(from); i < static_cast<std::size_t>(to); ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        ChainLane& lane = lanes[j];
        const int modulation = (newest[j] + lane.out[i]) >> shift[j];
        const unsigned index = (lane.phase_index[i] + static_cast<unsigned>(modulation)) & 0x3FF;
        const int o = table[j][wave[j][index]];
        lane.out[i + 2] = o;
        newest[j] = o;
      }
    }
    for (std::size_t j = 0; j < n; ++j) {
      run[j] += chains[j].runs->start[static_cast<std::size_t>(run[j]) + 1] == to ? 1 : 0;
    }
    from = to;
  }
  const auto count = static_cast<std::size_t>(length);
  for (std::size_t j = 0; j < n; ++j) {
    std::copy_n(lanes[j].out.begin() + 2, count, chains[j].out);
    chains[j].op->last = {static_cast<std::int16_t>(lanes[j].out[count + 1]),
                          static_cast<std::int16_t>(lanes[j].out[count])};
  }
}

// The chains of one block in groups of up to eight, as even as possible (ten as five and
// five): alone, a chain waits about 17 cycles for each of its samples; side by side, their
// waits overlap, up to where the loop is bound by its instructions.
constexpr int most_chains = 8;

// A group of `size` chains, `size` at most n.
template <std::size_t n>
void feedback_group_of(const FeedbackChain* chains, int size, int length) {
  if constexpr (n > 1) {
    if (size < static_cast<int>(n)) {
      feedback_group_of<n - 1>(chains, size, length);
      return;
    }
  }
  feedback_group<n>(chains, length);
}

void feedback_blocks(const std::array<FeedbackChain, opl::channel_count>& chains, int count,
                     int length) {
  const FeedbackChain* c = chains.data();
  for (int groups = (count + most_chains - 1) / most_chains; groups > 0; --groups) {
    const int size = (count + groups - 1) / groups;
    feedback_group_of<most_chains>(c, size, length);
    c += size;
    count -= size;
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
                      const AttenuationRuns& runs, std::int32_t* out) {
  Attenuations attenuation;
  fill_attenuation(runs, attenuation.data());
  for (int i = 0; i < b.length; ++i) {
    const unsigned hihat = phase_at(chip, b, 13, i);
    const auto bit = static_cast<unsigned>(i);
    const auto noise = static_cast<unsigned>((b.noise[bit / 64] >> (bit % 64)) & 1);
    unsigned index = 0;
    switch (which) {
      case 13: index = opl::hihat_phase(hihat, phase_at(chip, b, 17, i), noise); break;
      case 16: index = opl::snare_phase(hihat, noise); break;
      default: index = opl::cymbal_phase(hihat, phase_at(chip, b, 17, i)); break;
    }
    out[i] = opl::operator_output(s.wave, index, attenuation[static_cast<std::size_t>(i)]);
  }
}

// The attenuations of every operator in one block, and the outputs: each voice's first
// operator's (those with feedback are computed for all voices before the others) and, for the
// voice being finished, its others'.
struct BlockOutputs {
  std::array<AttenuationRuns, opl3_operator_count> runs;
  std::array<Samples, opl::channel_count> first;        // by voice
  std::array<Samples, 3> rest;                          // operators 1 to 3 of one voice
  std::array<std::uint8_t, opl::channel_count> needed;  // per voice, bit k: operator k computed

  Samples& out(int voice, int k) {
    return k == 0 ? first[static_cast<std::size_t>(voice)] : rest[static_cast<std::size_t>(k - 1)];
  }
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
      if (run_envelope(chip.operators[op], setup.ops[op], b, outputs.runs[op])) silent |= 1u << k;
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
// heard ones to the block's sums.
void finish_voice(Opl3Chip& chip, const CallSetup& setup, int voice, Block& b,
                  BlockOutputs& outputs) {
  const Voice& v = setup.layout.voices[static_cast<std::size_t>(voice)];
  const unsigned needed = outputs.needed[static_cast<std::size_t>(voice)];
  const int count = v.count;
  for (int k = (v.feedback != 0) ? 1 : 0; k < count; ++k) {
    if (!((needed >> k) & 1)) continue;
    const int op = v.ops[static_cast<std::size_t>(k)];
    const auto at = static_cast<std::size_t>(op);
    const OperatorSetup& s = setup.ops[at];
    std::int32_t* o = outputs.out(voice, k).data();
    const bool percussion =
        (v.kind == VoiceKind::hihat_snare) || (v.kind == VoiceKind::tom_cymbal && k == 1);
    if (percussion) {
      percussion_block(chip, s, b, op, outputs.runs[at], o);
    } else {
      const bool modulated = ((v.modulated >> k) & 1) && ((needed >> (k - 1)) & 1);
      const std::int32_t* modulation = modulated ? outputs.out(voice, k - 1).data() : nullptr;
      operator_block(s, chip.operators[at].phase, b.increment[at], outputs.runs[at], modulation, o);
    }
    if (opl::first_of_channel(op)) remember_block(chip.operators[at], o, b.length);
  }
  const unsigned heard = needed & v.heard;
  if (v.outputs == 0 || heard == 0) return;
  const auto length = static_cast<std::size_t>(b.length);
  const int shift = v.scale >> 1;  // 1 or 2: a shift, which vectorises where a product may not
  std::int32_t* mix = b.mix[v.outputs - 1u].data();
  b.sided = b.sided || v.outputs != 3;
  for (int k = 0; k < count; ++k) {
    if (!((heard >> k) & 1)) continue;
    const Samples& o = outputs.out(voice, k);
    for (std::size_t i = 0; i < length; ++i) mix[i] += o[i] << shift;
  }
}

void play_block(Opl3Chip& chip, const CallSetup& setup, Block& b, BlockOutputs& outputs) {
  b.tremolo = tremolo_parts_of(chip, b);
  for (int at = 0; at < b.length; at += 64) {
    b.noise[static_cast<std::size_t>(at / 64)] =
        take_noise(chip.noise, std::min(64, b.length - at));
  }
  const unsigned vibrato = opl::vibrato_position(b.timer);
  for (int op = 0; op < static_cast<int>(opl3_operator_count); ++op) {
    const OperatorSetup& s = setup.ops[static_cast<std::size_t>(op)];
    b.increment[static_cast<std::size_t>(op)] =
        s.vibrato ? opl::phase_increment(s.registers, vibrato, setup.deep_vibrato) : s.increment;
  }
  const auto length = static_cast<std::size_t>(b.length);
  for (Samples& sum : b.mix) std::fill_n(sum.begin(), length, 0);
  b.sided = false;
  std::array<FeedbackChain, opl::channel_count> chains;
  int chain_count = 0;
  for (int i = 0; i < setup.layout.count; ++i) {
    const Voice& v = setup.layout.voices[static_cast<std::size_t>(i)];
    const unsigned needed = prepare_voice(chip, setup, v, b, outputs);
    outputs.needed[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(needed);
    if (v.feedback != 0 && (needed & 1)) {
      const auto op = static_cast<std::size_t>(v.ops[0]);
      chains[static_cast<std::size_t>(chain_count++)] = {
          setup.ops[op].wave,  &outputs.runs[op],        outputs.out(i, 0).data(),
          &chip.operators[op], chip.operators[op].phase, b.increment[op],
          9 - v.feedback};
    }
  }
  feedback_blocks(chains, chain_count, b.length);
  for (int i = 0; i < setup.layout.count; ++i) finish_voice(chip, setup, i, b, outputs);
  for (std::size_t op = 0; op < opl3_operator_count; ++op) {
    Opl3Operator& state = chip.operators[op];
    state.phase =
        (state.phase + static_cast<std::uint32_t>(b.length) * b.increment[op]) & opl::phase_mask;
  }
  // The tremolo steps at every multiple of 64 the timer reaches.
  const auto steps = ((b.timer % tremolo_period) + static_cast<std::uint32_t>(b.length)) /
                     static_cast<std::uint32_t>(tremolo_period);
  chip.tremolo_position =
      static_cast<std::uint16_t>((chip.tremolo_position + steps) % opl::tremolo_steps);
  chip.timer += static_cast<std::uint32_t>(b.length);
}

// Clamps the block's sums into `stereo`; returns how many values were clamped.
std::uint64_t output_block(Block& b, std::int16_t* stereo) {
  const auto length = static_cast<std::size_t>(b.length);
  std::uint64_t clipped = 0;
  const Samples& both = b.mix[2];
  if (!b.sided) {
    for (std::size_t i = 0; i < length; ++i) {
      stereo[2 * i] = stereo[2 * i + 1] = opl::clamp_output(both[i], clipped);
    }
    return 2 * clipped;
  }
  Samples& left = b.mix[0];
  Samples& right = b.mix[1];
  for (std::size_t i = 0; i < length; ++i) {
    left[i] += both[i];
    right[i] += both[i];
  }
  for (std::size_t i = 0; i < length; ++i) {
    stereo[2 * i] = opl::clamp_output(left[i], clipped);
    stereo[2 * i + 1] = opl::clamp_output(right[i], clipped);
  }
  return clipped;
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
    const auto room = static_cast<std::size_t>(block_size - (b.timer % block_size));
    b.length = static_cast<int>(std::min(frames, room));
    play_block(chip, setup, b, outputs);
    chip.clipped_samples += output_block(b, stereo);
    stereo += 2 * b.length;
    frames -= static_cast<std::size_t>(b.length);
  }
}

}  // namespace brelvane
