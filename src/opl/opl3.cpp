// The YMF262 run block by block.
//
// A call is cut into blocks of up to block_size samples that stay within one position of the
// vibrato (it moves every 1,024 samples of the timer), so that within a block every operator's
// frequency and every register stay the same; a call that finds an operator's key changed starts
// with a block of one sample, whose clock takes the key, so that no later block has to.  Per
// block, every operator's envelope is clocked through the block first, recording the runs of
// samples over which its attenuation stays the same (most blocks have one or two runs per
// operator); then every operator's outputs are computed for the whole block, in the order its
// modulation needs, run by run: an output is two table reads, the wave's log-attenuation and the
// signed exponential of the run's attenuation.  The feedback operators of all voices run side by
// side.  An operator that cannot change its output through the block (no phase increment, no
// modulation, one run) is computed once.  Each output then adds up, by the operators' weights,
// the outputs of the sample it takes them from.  The samples and the state that result are those
// of the plain model in opl3_reference.cpp, sample for sample.
#include "opl/opl3.hpp"

#include <algorithm>
#include <array>

#include "opl/opl3_rules.hpp"

namespace brelvane {

namespace {

using opl::Voice;
using opl::VoiceKind;

// Long blocks spread the work each operator takes per block (its envelope, its loops' setup, the
// branches between them) over more samples.  A call keeps one block's attenuation runs and
// outputs on the stack, about 60 KB in all.
constexpr int block_size = 256;
static_assert(1024 % block_size == 0, "a block stays within one vibrato position");
constexpr int tremolo_period = 64;  // samples per tremolo step
constexpr int tremolo_parts = block_size / tremolo_period + 2;
// A run ends where the envelope moves (at most every sample) or the tremolo does.
constexpr int max_runs = block_size + tremolo_parts;
constexpr std::size_t operator_count = opl3_operator_count;

// An operator's attenuation through a block (wave_attenuation: in the units of the wave table),
// as runs of samples that share one value.
struct AttenuationRuns {
  int count;
  std::array<std::uint16_t, max_runs + 1> start;  // start[count] is the block's length
  std::array<std::uint16_t, max_runs> attenuation;
};

// How an operator's phase index is made: its own phase, or one of the percussion phases.
enum class PhaseSource : std::uint8_t { own, hihat, snare, cymbal };

// What the registers say about an operator, worked out once per call.
struct OperatorSetup {
  opl::OperatorRegisters registers;
  opl::EnvelopeSetup envelope;
  const std::uint16_t* wave;
  std::uint32_t increment;  // without vibrato
  std::uint16_t fixed;      // total and key-scale level
  bool tremolo;
  bool vibrato;
  bool key;
  PhaseSource source;
  std::int8_t modulator;               // the operator whose output moves its phase, or -1
  std::uint8_t feedback;               // 0, or 1 to 7 for a channel's first operator
  std::array<std::uint8_t, 2> weight;  // how many times outputs A and B hear it
};

struct CallSetup {
  std::array<OperatorSetup, operator_count> ops;
  std::array<std::uint8_t, operator_count> order;  // each operator after its modulator
  bool deep_vibrato;
  bool rhythm;
  bool key_changes;  // an operator's key differs from what its envelope last took
};

// The operators of the voices as the outputs hear them, in the order of the voices.
void take_layout(const Opl3Chip& chip, CallSetup& setup) {
  const opl::VoiceLayout layout = opl::voice_layout(chip);
  std::size_t placed = 0;
  for (int i = 0; i < layout.count; ++i) {
    const Voice& v = layout.voices[static_cast<std::size_t>(i)];
    for (int k = 0; k < v.count; ++k) {
      const auto op = v.ops[static_cast<std::size_t>(k)];
      OperatorSetup& s = setup.ops[op];
      s.modulator = ((v.modulated >> k) & 1)
                        ? static_cast<std::int8_t>(v.ops[static_cast<std::size_t>(k - 1)])
                        : -1;
      s.feedback = k == 0 ? v.feedback : 0;
      s.source = PhaseSource::own;
      if (v.kind == VoiceKind::hihat_snare)
        s.source = k == 0 ? PhaseSource::hihat : PhaseSource::snare;
      if (v.kind == VoiceKind::tom_cymbal && k == 1) s.source = PhaseSource::cymbal;
      for (int output = 0; output < 2; ++output) {
        const auto heard = [&](unsigned bits, unsigned outputs) {
          return ((bits >> k) & 1) && ((outputs >> output) & 1) ? v.scale : 0;
        };
        s.weight[static_cast<std::size_t>(output)] = static_cast<std::uint8_t>(
            heard(v.heard, v.outputs) + heard(v.first_heard, v.first_outputs));
      }
      setup.order[placed++] = op;
    }
  }
}

CallSetup call_setup(const Opl3Chip& chip) {
  CallSetup setup;
  setup.deep_vibrato = opl::deep_vibrato(chip);
  setup.rhythm = opl::rhythm_mode(chip);
  setup.key_changes = false;
  for (int op = 0; op < static_cast<int>(operator_count); ++op) {
    OperatorSetup& s = setup.ops[static_cast<std::size_t>(op)];
    s.registers = opl::operator_registers(chip, op);
    s.envelope = opl::envelope_setup(s.registers);
    s.wave = opl::wave_table[opl::operator_waveform(chip, op)].data();
    s.increment = opl::phase_increment(s.registers, 0, false);
    s.fixed = static_cast<std::uint16_t>(opl::fixed_attenuation(s.registers));
    s.tremolo = opl::operator_tremolo(s.registers);
    s.vibrato = (s.registers.r20 & 0x40) != 0;
    s.key = opl::operator_key(chip, op);
    setup.key_changes =
        setup.key_changes || s.key != (chip.operators[static_cast<std::size_t>(op)].keyed != 0);
  }
  take_layout(chip, setup);
  return setup;
}

// The stretches of a block over which the tremolo's attenuation stays the same, and its value in
// each.
struct TremoloParts {
  int count;
  std::array<int, tremolo_parts + 1> start;  // start[count] is the block's length
  std::array<unsigned, tremolo_parts> value;
  unsigned least;  // the smallest value
};

// An operator's outputs through a block, after the two it starts from: out[i + 2] is sample i's,
// out[0] and out[1] the outputs of the two samples before the block.
using Outputs = std::array<std::int16_t, block_size + 2>;

// What is the same for every operator of one block.
struct Block {
  int length;
  std::uint64_t timer;  // at the block's first sample
  TremoloParts tremolo;
  std::array<std::uint8_t, block_size> hihat_noise;
  std::array<std::uint8_t, block_size> snare_noise;
  std::array<std::uint32_t, operator_count> increment;
  std::array<std::int32_t, block_size> left;   // output A's sums
  std::array<std::int32_t, block_size> right;  // output B's sums, which come out a sample late
};

// The tremolo through the block: the chip works out the value of each sample at the end of the
// one before, the first sample's being the chip's own; after it the value changes where the
// timer reaches a multiple of 64.
TremoloParts tremolo_parts_of(const Opl3Chip& chip, const Block& b) {
  TremoloParts parts;
  parts.count = 0;
  unsigned position = chip.tremolo_position;
  const auto add = [&](int at, unsigned value) {
    if (parts.count > 0 && parts.value[static_cast<std::size_t>(parts.count - 1)] == value) return;
    parts.start[static_cast<std::size_t>(parts.count)] = at;
    parts.value[static_cast<std::size_t>(parts.count)] = value;
    ++parts.count;
  };
  add(0, chip.tremolo);
  for (int at = 1; at < b.length;) {
    // The value for sample `at` is the level of the position the sample before had.
    add(at, opl::tremolo_level(position, chip));
    const auto timer = b.timer + static_cast<std::uint64_t>(at);
    const int next = at + tremolo_period - static_cast<int>(timer % tremolo_period);
    // The position moves on at the end of the sample before a multiple of 64, minus one.
    position = (position + 1) % opl::tremolo_steps;
    at = next;
  }
  parts.start[static_cast<std::size_t>(parts.count)] = b.length;
  parts.least = opl::max_level;
  for (int k = 0; k < parts.count; ++k) {
    parts.least = std::min(parts.least, parts.value[static_cast<std::size_t>(k)]);
  }
  return parts;
}

// Ends the operator's current run at sample `end`, with the attenuation of `level`.
void close_run(AttenuationRuns& runs, int end, unsigned level, unsigned added) {
  const auto k = static_cast<std::size_t>(runs.count);
  if (end == runs.start[k]) return;
  const auto attenuation = static_cast<std::uint16_t>(opl::wave_attenuation(level, added));
  if (k > 0 && runs.attenuation[k - 1] == attenuation) {
    runs.start[k] = static_cast<std::uint16_t>(end);
    return;
  }
  runs.attenuation[k] = attenuation;
  runs.start[k + 1] = static_cast<std::uint16_t>(end);
  ++runs.count;
}

// Clocks an operator's envelope through samples `from` to `to` of the block, over which `added`
// stays the same, and records the runs of its attenuation.  A clock that changes nothing is
// followed by none that can until the rate's next chance to step, so the clocks in between are
// passed over.  (The envelope timer's 0 at the second sample after reset is a chance no rate
// below 48 takes: the patterns' first entry is 0.)
void run_envelope_part(Opl3Operator& op, const OperatorSetup& s, const Block& b, int from, int to,
                       unsigned added, AttenuationRuns& runs) {
  int i = from;
  while (i < to) {
    if (opl::operator_dormant(op) && !s.key) break;
    const std::uint32_t t = opl::envelope_timer(b.timer + static_cast<std::uint64_t>(i));
    const std::uint16_t level = op.level;
    const std::uint8_t state = op.state;
    const std::uint8_t keyed = op.keyed;
    opl::envelope_clock(op, s.envelope, t, s.key);
    // The clock comes after sample i's output: the new level counts from sample i + 1.
    if (op.level != level) close_run(runs, i + 1, level, added);
    if (op.level != level || op.state != state || op.keyed != keyed) {
      ++i;
      continue;
    }
    const std::uint32_t next = opl::next_step_timer(s.envelope.rate[op.state], t);
    if (next == opl::never || next - t >= static_cast<std::uint32_t>(to - i)) break;
    i += static_cast<int>(next - t);
  }
  close_run(runs, to, op.level, added);
}

// Clocks an operator's envelope through the block and records the runs of its attenuation.
void run_envelope(Opl3Operator& op, const OperatorSetup& s, const Block& b, AttenuationRuns& runs) {
  runs.count = 0;
  runs.start[0] = 0;
  if (!s.tremolo) {
    run_envelope_part(op, s, b, 0, b.length, s.fixed, runs);
    return;
  }
  const TremoloParts& parts = b.tremolo;
  for (int k = 0; k < parts.count; ++k) {
    const auto at = static_cast<std::size_t>(k);
    run_envelope_part(op, s, b, parts.start[at], parts.start[at + 1], s.fixed + parts.value[at],
                      runs);
  }
}

// An operator's outputs through the block, its phase index moved by `modulation` when given.
// Within a run the attenuation is the same, so each output is a lookup in the wave and one in
// the part of the output table that attenuation reads.
void operator_block(const OperatorSetup& s, std::uint32_t phase, std::uint32_t increment,
                    const AttenuationRuns& runs, const std::int16_t* modulation,
                    std::int16_t* out) {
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
  std::int16_t* out;  // Outputs: the two before the block first
  std::uint32_t phase;
  std::uint32_t increment;
  int shift;
};

// `n` chains at once, through the stretches where none of them changes its attenuation: only
// each chain's newest output is kept in a register.
template <std::size_t n>
void feedback_group(const FeedbackChain* chains, int length) {
  std::array<std::array<std::uint16_t, block_size>, n> phase_index;
  std::array<const std::uint16_t*, n> wave;
  std::array<const std::int16_t*, n> table;
  std::array<std::int16_t*, n> out;
  std::array<int, n> run{};
  std::array<int, n> shift;
  std::array<int, n> newest;
  for (std::size_t j = 0; j < n; ++j) {
    const FeedbackChain& c = chains[j];
    std::uint32_t phase = c.phase;
    for (std::size_t i = 0; i < static_cast<std::size_t>(length); ++i) {
      phase_index[j][i] = static_cast<std::uint16_t>((phase >> 9) & 0x3FF);
      phase += c.increment;
    }
    out[j] = c.out;
    newest[j] = c.out[1];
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
        const int modulation = (newest[j] + out[j][i]) >> shift[j];
        const unsigned index = (phase_index[j][i] + static_cast<unsigned>(modulation)) & 0x3FF;
        const int o = table[j][wave[j][index]];
        out[j][i + 2] = static_cast<std::int16_t>(o);
        newest[j] = o;
      }
    }
    for (std::size_t j = 0; j < n; ++j) {
      run[j] += chains[j].runs->start[static_cast<std::size_t>(run[j]) + 1] == to ? 1 : 0;
    }
    from = to;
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

void feedback_blocks(const std::array<FeedbackChain, operator_count>& chains, int count,
                     int length) {
  const FeedbackChain* c = chains.data();
  for (int groups = (count + most_chains - 1) / most_chains; groups > 0; --groups) {
    const int size = (count + groups - 1) / groups;
    feedback_group_of<most_chains>(c, size, length);
    c += size;
    count -= size;
  }
}

unsigned phase_at(const Opl3Chip& chip, const Block& b, std::size_t op, int i) {
  return ((chip.operators[op].phase + static_cast<std::uint32_t>(i) * b.increment[op]) >> 9) &
         0x3FF;
}

// The hi-hat, snare drum and top cymbal read phases made from operators 13 and 17 and the noise.
// The hi-hat reads the cymbal's phase of the sample before: the chip's for the block's first.
void percussion_block(const Opl3Chip& chip, const OperatorSetup& s, const Block& b,
                      const AttenuationRuns& runs, std::int16_t* out) {
  constexpr auto hihat = static_cast<std::size_t>(opl::hihat_operator);
  constexpr auto cymbal = static_cast<std::size_t>(opl::cymbal_operator);
  for (int r = 0; r < runs.count; ++r) {
    const auto k = static_cast<std::size_t>(r);
    for (int i = runs.start[k]; i < runs.start[k + 1]; ++i) {
      const auto at = static_cast<std::size_t>(i);
      const unsigned h = phase_at(chip, b, hihat, i);
      unsigned index = 0;
      switch (s.source) {
        case PhaseSource::hihat: {
          const unsigned c = i == 0 ? chip.cymbal_phase : phase_at(chip, b, cymbal, i - 1);
          index = opl::hihat_phase(h, c, b.hihat_noise[at]);
          break;
        }
        case PhaseSource::snare: index = opl::snare_phase(h, b.snare_noise[at]); break;
        default: index = opl::cymbal_phase(h, phase_at(chip, b, cymbal, i)); break;
      }
      out[i] = static_cast<std::int16_t>(opl::operator_output(s.wave, index, runs.attenuation[k]));
    }
  }
}

// The attenuations and outputs of every operator in one block.
struct BlockOutputs {
  std::array<AttenuationRuns, operator_count> runs;
  std::array<Outputs, operator_count> out;
};

// Clocks every operator's envelope through the block and computes its outputs, into
// BlockOutputs::out.
void compute_outputs(Opl3Chip& chip, const CallSetup& setup, Block& b, BlockOutputs& outputs) {
  for (std::size_t op = 0; op < operator_count; ++op) {
    run_envelope(chip.operators[op], setup.ops[op], b, outputs.runs[op]);
  }
  std::array<FeedbackChain, operator_count> chains;
  int chain_count = 0;
  for (std::size_t op = 0; op < operator_count; ++op) {
    Outputs& o = outputs.out[op];
    o[0] = chip.operators[op].last[1];
    o[1] = chip.operators[op].last[0];
    const OperatorSetup& s = setup.ops[op];
    if (s.feedback != 0) {
      chains[static_cast<std::size_t>(chain_count++)] = {s.wave,          &outputs.runs[op],
                                                         o.data(),        chip.operators[op].phase,
                                                         b.increment[op], 9 - s.feedback};
    }
  }
  feedback_blocks(chains, chain_count, b.length);
  for (const std::uint8_t op : setup.order) {
    const OperatorSetup& s = setup.ops[op];
    if (s.feedback != 0) continue;
    std::int16_t* out = outputs.out[op].data() + 2;
    const AttenuationRuns& runs = outputs.runs[op];
    if (s.source != PhaseSource::own) {
      percussion_block(chip, s, b, runs, out);
      continue;
    }
    const std::int16_t* modulation =
        s.modulator >= 0 ? outputs.out[static_cast<std::size_t>(s.modulator)].data() + 2 : nullptr;
    if (b.increment[op] == 0 && modulation == nullptr && runs.count == 1) {
      // Nothing moves it through the block.
      const int value =
          opl::operator_output(s.wave, chip.operators[op].phase >> 9, runs.attenuation[0]);
      std::fill_n(out, b.length, static_cast<std::int16_t>(value));
      continue;
    }
    operator_block(s, chip.operators[op].phase, b.increment[op], runs, modulation, out);
  }
}

// Adds the operators' outputs to the outputs' sums by their weights: output A takes operators
// 15 to 35 a sample late, output B operators 33 to 35 (opl::output_takes_older).
void mix_block(const CallSetup& setup, Block& b, const BlockOutputs& outputs) {
  const auto length = static_cast<std::size_t>(b.length);
  std::fill_n(b.left.begin(), length, 0);
  std::fill_n(b.right.begin(), length, 0);
  for (std::size_t op = 0; op < operator_count; ++op) {
    const OperatorSetup& s = setup.ops[op];
    for (int output = 0; output < 2; ++output) {
      const int weight = s.weight[static_cast<std::size_t>(output)];
      if (weight == 0) continue;
      const std::int16_t* from =
          outputs.out[op].data() + (opl::output_takes_older(static_cast<int>(op), output) ? 1 : 2);
      std::int32_t* sum = output == 0 ? b.left.data() : b.right.data();
      if (weight == 1) {
        for (std::size_t i = 0; i < length; ++i) sum[i] += from[i];
      } else {
        for (std::size_t i = 0; i < length; ++i) sum[i] += weight * from[i];
      }
    }
  }
}

// The noise bits the hi-hat and snare drum read through the block, and the register moved on.
void take_noise(Opl3Chip& chip, const CallSetup& setup, Block& b) {
  if (!setup.rhythm) {
    chip.noise = opl::noise_steps(chip.noise, opl::noise_steps_per_sample * b.length);
    return;
  }
  for (std::size_t i = 0; i < static_cast<std::size_t>(b.length); ++i) {
    b.hihat_noise[i] = static_cast<std::uint8_t>(opl::noise_bit(chip.noise, opl::hihat_operator));
    b.snare_noise[i] = static_cast<std::uint8_t>(opl::noise_bit(chip.noise, opl::snare_operator));
    chip.noise = opl::noise_steps(chip.noise, opl::noise_steps_per_sample);
  }
}

// How many of the samples from `from` to `to` (both included) the timer passes 63 modulo 64 in,
// and so the tremolo moves on after.
constexpr unsigned tremolo_steps_in(std::uint64_t from, std::uint64_t to) {
  return static_cast<unsigned>((to + 1) / tremolo_period - from / tremolo_period);
}

void play_block(Opl3Chip& chip, const CallSetup& setup, Block& b, BlockOutputs& outputs) {
  b.tremolo = tremolo_parts_of(chip, b);
  const unsigned vibrato = opl::vibrato_position(b.timer);
  std::array<bool, operator_count> restarts{};  // keyed on at the block's first clock
  for (std::size_t op = 0; op < operator_count; ++op) {
    const OperatorSetup& s = setup.ops[op];
    b.increment[op] =
        s.vibrato ? opl::phase_increment(s.registers, vibrato, setup.deep_vibrato) : s.increment;
    restarts[op] = s.key && !chip.operators[op].keyed;
  }
  // The outputs read the phases and the last outputs the block starts from, which the envelopes
  // leave as they are.
  compute_outputs(chip, setup, b, outputs);
  mix_block(setup, b, outputs);
  const auto length = static_cast<std::size_t>(b.length);
  if (setup.rhythm) {
    chip.cymbal_phase = static_cast<std::uint16_t>(
        phase_at(chip, b, static_cast<std::size_t>(opl::cymbal_operator), b.length - 1));
  }
  for (std::size_t op = 0; op < operator_count; ++op) {
    Opl3Operator& state = chip.operators[op];
    const std::uint32_t start = restarts[op] ? 0 : state.phase;
    state.phase =
        (start + static_cast<std::uint32_t>(b.length) * b.increment[op]) & opl::phase_mask;
    const Outputs& o = outputs.out[op];
    state.last = {o[length + 1], o[length]};
  }
  // The tremolo for the next sample, from the position during the block's last, and the
  // position moved on.
  const std::uint64_t end = b.timer + length;
  const unsigned last = chip.tremolo_position + tremolo_steps_in(b.timer + 1, end - 1);
  chip.tremolo = static_cast<std::uint8_t>(opl::tremolo_level(last % opl::tremolo_steps, chip));
  chip.tremolo_position = static_cast<std::uint16_t>(
      (chip.tremolo_position + tremolo_steps_in(b.timer + 1, end)) % opl::tremolo_steps);
  chip.timer = end;
}

// Clamps the block's sums into `stereo`: output A at its own sample, output B a sample late (the
// chip's for the block's first).  Counts the values clamped.
void output_block(Opl3Chip& chip, const Block& b, std::int16_t* stereo) {
  const auto length = static_cast<std::size_t>(b.length);
  std::uint64_t clipped = 0;
  for (std::size_t i = 0; i < length; ++i) stereo[2 * i] = opl::clamp_output(b.left[i], clipped);
  stereo[1] = chip.right;
  for (std::size_t i = 1; i < length; ++i) {
    stereo[2 * i + 1] = opl::clamp_output(b.right[i - 1], clipped);
  }
  chip.right = opl::clamp_output(b.right[length - 1], clipped);
  chip.clipped_samples += clipped;
}

}  // namespace

void opl3_reset(Opl3Chip& chip) {
  chip = Opl3Chip{};
}

void opl3_write(Opl3Chip& chip, std::uint16_t address, std::uint8_t value) {
  if (address >= opl3_register_count) return;
  chip.registers[address] = value;
  const unsigned index = address & 0xFF;
  if ((index & 0xE0) == 0xA0 && (index & 0x0F) < opl::channels_per_set) {
    const auto channel = static_cast<int>((address >> 8) * opl::channels_per_set + (index & 0x0F));
    opl::take_frequency_write(chip, channel, (index & 0xF0) == 0xB0, value);
  }
  if ((index & 0xF0) == 0xC0 && (index & 0x0F) < opl::channels_per_set) {
    const auto channel = static_cast<int>((address >> 8) * opl::channels_per_set + (index & 0x0F));
    chip.channel_outputs[static_cast<std::size_t>(channel)] = opl::outputs_taken(chip, value);
    const int bit = opl::four_operator_bit(channel);
    if (bit >= 0) opl::set_up_pair(chip, bit, (index & 0x0F) < 3 ? 0 : 1);
  }
  const unsigned slot = index & 0x1F;
  if ((index & 0xE0) == 0xE0 && slot < 0x16 && (slot & 7) < 6) {
    const auto op = static_cast<std::size_t>((address >> 8) * opl::operators_per_set +
                                             (slot >> 3) * 6 + (slot & 7));
    chip.operators[op].waveform = opl::waveform_taken(chip, value);
  }
  if (address == 0x104) opl::take_pairs_write(chip, value);
}

void opl3_generate(Opl3Chip& chip, std::int16_t* stereo, std::size_t frames) {
  if (frames == 0) return;
  const CallSetup setup = call_setup(chip);
  Block b;
  BlockOutputs outputs;
  bool first = true;
  while (frames > 0) {
    b.timer = chip.timer;
    const auto room = static_cast<std::size_t>(block_size - (b.timer % block_size));
    b.length = static_cast<int>(std::min(frames, (first && setup.key_changes) ? 1 : room));
    first = false;
    take_noise(chip, setup, b);
    play_block(chip, setup, b, outputs);
    output_block(chip, b, stereo);
    stereo += 2 * b.length;
    frames -= static_cast<std::size_t>(b.length);
  }
}

}  // namespace brelvane
