// Speed of the OPL3 chip against real time and against the YMF262 reference model, on register
// streams composed here and on a song of freedoom2.wad.
//
//   opl3/<stream>            opl3_generate, the chip as the program runs it
//   opl3_reference/<stream>  opl3_generate_reference, every operator of every sample
//   against_reference/<stream>  opl3_generate and the reference model (the program beside the
//                            source tree, ../shared/chip-reference/ymf262-reference, or the one
//                            BRELVANE_CHIP_REFERENCE names) on the same stream, as a VGM file,
//                            side by side in one run: `times_reference` is how many times as fast
//                            the chip is (the reference's own figure, the seconds its chip model
//                            took, against the chip's best of five plays), `same_samples` 1 when
//                            the two gave the same samples.  Skipped without the reference.
//
// The streams replay like a score: the chip runs up to the next write, the write is made, and
// so on.  `typical`: 9 two-operator voices of the first set playing notes of 40 to 400 ms with
// gaps of 10 to 250 ms, five instruments (piano, organ, bass, strings with vibrato, brass with
// tremolo).  `drums`: 6 such voices and the percussion of rhythm mode.  `busy`: OPL3 mode and
// all 18 channels playing all the time, notes overlapping.  `D_RUNNIN`: freedoom2's song as the
// program renders it into a VGM file (when the WAD is installed).  The `realtime` counter is how
// many seconds of the chip's output one second of computing makes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "audio/vgm_file.hpp"
#include "brelvane/brelvane.hpp"
#include "midi/byte_sink.hpp"
#include "opl/opl3.hpp"
#include "opl/opl3_reference.hpp"
#include "wad/wad_format.hpp"

namespace {

struct Write {
  std::uint32_t frame;  // when, in samples from the start
  std::uint16_t address;
  std::uint8_t value;
};

struct Stream {
  std::vector<Write> writes;
  std::uint32_t frames;
};

// An instrument's registers: the two operators' 0x20, 0x40, 0x60, 0x80, 0xE0 and the channel's
// 0xC0 (without output bits).
struct Instrument {
  std::uint8_t modulator[5];
  std::uint8_t carrier[5];
  std::uint8_t connection;
};

constexpr Instrument instruments[] = {
    // piano: both operators percussive, quick attack, decaying
    {{0x01, 0x4F, 0xF3, 0x45, 0x00}, {0x11, 0x00, 0xF2, 0x66, 0x00}, 0x0A},
    // organ: sustained, both operators heard
    {{0x21, 0x12, 0xE0, 0x08, 0x00}, {0x21, 0x03, 0xE0, 0x08, 0x00}, 0x01},
    // bass: strong feedback, quick decay
    {{0x00, 0x16, 0xF5, 0x25, 0x00}, {0x01, 0x00, 0xF4, 0x47, 0x00}, 0x0C},
    // strings: slow attack, sustained, vibrato on the carrier
    {{0x61, 0x1C, 0x71, 0x14, 0x00}, {0x61, 0x00, 0x62, 0x15, 0x00}, 0x06},
    // brass: tremolo on both, medium attack
    {{0xA1, 0x18, 0xA4, 0x23, 0x00}, {0xA1, 0x00, 0x93, 0x25, 0x02}, 0x08},
};

constexpr int operator_offsets[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

struct Composer {
  std::mt19937 random{20240611};
  Stream stream{};

  double uniform(double lo, double hi) { return std::uniform_real_distribution<>(lo, hi)(random); }
  int pick(int n) { return std::uniform_int_distribution<>(0, n - 1)(random); }
  static std::uint32_t ms(double milliseconds) {
    return static_cast<std::uint32_t>(milliseconds * brelvane::opl3_sample_rate / 1000.0);
  }
  void write(std::uint32_t frame, int address, int value) {
    stream.writes.push_back(
        {frame, static_cast<std::uint16_t>(address), static_cast<std::uint8_t>(value)});
  }

  void set_instrument(std::uint32_t frame, int channel, const Instrument& in) {
    const int set = channel / 9;
    const int offset = operator_offsets[channel % 9] + 256 * set;
    const int bases[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};
    for (int i = 0; i < 5; ++i) {
      write(frame, bases[i] + offset, in.modulator[i]);
      write(frame, bases[i] + offset + 3, in.carrier[i]);
    }
    write(frame, 0xC0 + channel % 9 + 256 * set, in.connection | 0x30);
  }

  // F-number and block for a MIDI note number, the block as low as the F-number allows.
  static void note_registers(int note, int& f_number, int& block) {
    const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    for (block = 0; block < 7; ++block) {
      if (hz * 1048576.0 / brelvane::opl3_sample_rate / std::pow(2.0, block) < 1024) break;
    }
    f_number = static_cast<int>(hz * 1048576.0 / brelvane::opl3_sample_rate / std::pow(2.0, block));
  }

  void note_on(std::uint32_t frame, int channel, int note) {
    int f_number = 0;
    int block = 0;
    note_registers(note, f_number, block);
    const int set = 256 * (channel / 9);
    write(frame, 0xA0 + channel % 9 + set, f_number & 0xFF);
    write(frame, 0xB0 + channel % 9 + set, 0x20 | (block << 2) | (f_number >> 8));
  }
  void note_off(std::uint32_t frame, int channel, int note) {
    int f_number = 0;
    int block = 0;
    note_registers(note, f_number, block);
    write(frame, 0xB0 + channel % 9 + 256 * (channel / 9), (block << 2) | (f_number >> 8));
  }

  // One channel's line: notes of `min_ms` to `max_ms` with gaps of `gap_min` to `gap_max` ms,
  // a new instrument now and then.
  void line(int channel, int low_note, double min_ms, double max_ms, double gap_min,
            double gap_max) {
    std::uint32_t t = ms(uniform(0, 100));
    set_instrument(0, channel, instruments[pick(5)]);
    while (t < stream.frames) {
      if (pick(12) == 0) set_instrument(t, channel, instruments[pick(5)]);
      const int note = low_note + pick(24);
      note_on(t, channel, note);
      t += ms(uniform(min_ms, max_ms));
      note_off(t, channel, note);
      t += ms(uniform(gap_min, gap_max));
    }
  }

  void drums() {
    write(0, 0xBD, 0x20);
    // The drums' operators (bass drum 0x10 and 0x13, hi-hat 0x11, tom 0x12, snare 0x14,
    // cymbal 0x15): quick attacks, decays of a few hundred ms; then their pitches.
    const int offsets[6] = {0x10, 0x13, 0x11, 0x14, 0x12, 0x15};
    for (int i = 0; i < 6; ++i) {
      write(0, 0x20 + offsets[i], 0x01);
      write(0, 0x40 + offsets[i], i == 0 ? 0x0B : 0x02);
      write(0, 0x60 + offsets[i], 0xF8 - (i & 1));
      write(0, 0x80 + offsets[i], 0x47 + (i & 1));
    }
    write(0, 0xC6, 0x3C);
    write(0, 0xC7, 0x30);
    write(0, 0xC8, 0x30);
    const int pitches[3][2] = {{0x58, 0x09}, {0x57, 0x09}, {0xE5, 0x0A}};
    for (int c = 0; c < 3; ++c) {
      write(0, 0xA6 + c, pitches[c][0]);
      write(0, 0xB6 + c, pitches[c][1]);
    }
    // A beat of 16th notes at 125 ms: bass drum on 1 and 3, snare on 2 and 4, hi-hat on every
    // eighth, toms and cymbal now and then.
    for (std::uint32_t step = 0; ms(125.0 * step) < stream.frames; ++step) {
      const std::uint32_t t = ms(125.0 * step);
      int bits = 0x20;
      if (step % 8 == 0) bits |= 0x10;
      if (step % 8 == 4) bits |= 0x08;
      if (step % 2 == 0) bits |= 0x01;
      if (pick(10) == 0) bits |= 0x04;
      if (step % 32 == 0) bits |= 0x02;
      write(t, 0xBD, 0x20);
      write(t, 0xBD, bits);
    }
  }

  Stream finish() {
    std::erase_if(stream.writes, [&](const Write& w) { return w.frame >= stream.frames; });
    std::stable_sort(stream.writes.begin(), stream.writes.end(),
                     [](const Write& a, const Write& b) { return a.frame < b.frame; });
    return stream;
  }
};

Stream compose(const std::string& name) {
  Composer c;
  c.stream.frames = 60 * brelvane::opl3_sample_rate;  // one minute
  if (name == "busy") {
    c.write(0, 0x105, 1);
    for (int channel = 0; channel < 18; ++channel) {
      c.line(channel, 36 + 2 * (channel % 9), 200, 600, 0, 5);
    }
  } else {
    const int melodic = name == "drums" ? 6 : 9;
    for (int channel = 0; channel < melodic; ++channel) {
      c.line(channel, 36 + 4 * channel, 40, 400, 10, 250);
    }
    if (name == "drums") c.drums();
  }
  return c.finish();
}

using Bytes = std::vector<std::uint8_t>;

Bytes read_whole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A VGM file's writes at the chip samples they land before (a write at VGM time T before
// sample floor(T * 49716 / 44100)), as the renders and the reference model take them.
constexpr std::uint32_t chip_sample(std::uint64_t time) {
  return static_cast<std::uint32_t>(time * brelvane::opl3_sample_rate / brelvane::vgm_sample_rate);
}

Stream stream_of_vgm(const Bytes& vgm) {
  Stream stream{};
  std::uint64_t time = 0;
  const auto le16 = [&](std::size_t at) {
    return static_cast<unsigned>(vgm[at] | vgm[at + 1] << 8);
  };
  std::size_t at = 0x34 + (le16(0x34) | static_cast<std::size_t>(le16(0x36)) << 16);
  while (at < vgm.size() && vgm[at] != 0x66) {
    const unsigned code = vgm[at];
    if (code == 0x5E || code == 0x5F) {
      stream.writes.push_back({chip_sample(time),
                               static_cast<std::uint16_t>((code - 0x5E) << 8 | vgm[at + 1]),
                               vgm[at + 2]});
      at += 3;
    } else if (code == 0x61) {
      time += le16(at + 1);
      at += 3;
    } else {
      time += code == 0x62 ? 735 : code == 0x63 ? 882 : (code & 15) + 1;
      at += 1;
    }
  }
  stream.frames = chip_sample(time);
  return stream;
}

// freedoom2's D_RUNNIN as the program renders it into a VGM file, or no writes at all.
Stream runnin_stream() {
  const Bytes wad = read_whole("/usr/share/games/doom/freedoom2.wad");
  brelvane::WadDirectory directory;
  if (wad.empty() || !brelvane::read_wad_directory(wad, directory).ok()) return {};
  for (const brelvane::WadEntry& entry : directory.entries) {
    if (brelvane::lump_name(entry.name) != "D_RUNNIN") continue;
    const brelvane::ConversionResult vgm = brelvane::render_song(
        brelvane::lump_data(wad, entry), wad, {}, brelvane::AudioFormat::vgm, "D_RUNNIN");
    if (vgm.ok()) return stream_of_vgm(vgm.bytes);
  }
  return {};
}

const Stream& stream_named(const std::string& name) {
  static const Stream typical = compose("typical");
  static const Stream drums = compose("drums");
  static const Stream busy = compose("busy");
  static const Stream runnin = runnin_stream();
  return name == "typical" ? typical : name == "drums" ? drums : name == "busy" ? busy : runnin;
}

// The stream as a VGM file: each write at the first VGM time that lands it on its sample or the
// next one.
Bytes vgm_of(const Stream& stream) {
  brelvane::VgmWriter writer;
  std::uint64_t now = 0;
  for (const Write& w : stream.writes) {
    const std::uint64_t time =
        (std::uint64_t{w.frame} * brelvane::vgm_sample_rate + brelvane::opl3_sample_rate - 1) /
        brelvane::opl3_sample_rate;
    brelvane::vgm_wait(writer, time - now);
    now = time;
    brelvane::vgm_write(writer, w.address, w.value);
  }
  const std::uint64_t end =
      std::uint64_t{stream.frames} * brelvane::vgm_sample_rate / brelvane::opl3_sample_rate;
  brelvane::vgm_wait(writer, end - std::min(now, end));
  brelvane::ByteSink sink;
  brelvane::vgm_finish(writer, brelvane::VgmTags{}, false, sink);
  return sink.bytes;
}

// Plays a stream through the chip into `samples`, as a render runs it.
template <void (*generate)(brelvane::Opl3Chip&, std::int16_t*, std::size_t)>
void play_once(const Stream& stream, std::vector<std::int16_t>& samples) {
  samples.resize(2 * static_cast<std::size_t>(stream.frames));
  brelvane::Opl3Chip chip;
  brelvane::opl3_reset(chip);
  std::uint32_t done = 0;
  for (const Write& w : stream.writes) {
    if (w.frame > done) {
      generate(chip, samples.data() + 2 * done, w.frame - done);
      done = w.frame;
    }
    brelvane::opl3_write(chip, w.address, w.value);
  }
  generate(chip, samples.data() + 2 * done, stream.frames - done);
}

template <void (*generate)(brelvane::Opl3Chip&, std::int16_t*, std::size_t)>
void play(benchmark::State& state, const std::string& name) {
  const Stream& stream = stream_named(name);
  std::vector<std::int16_t> samples;
  std::uint64_t checksum = 0;
  for (auto _ : state) {
    play_once<generate>(stream, samples);
    benchmark::DoNotOptimize(samples.data());
    checksum = 0;
    for (const std::int16_t s : samples) checksum = checksum * 31 + static_cast<std::uint16_t>(s);
  }
  const double seconds = static_cast<double>(stream.frames) / brelvane::opl3_sample_rate;
  state.counters["realtime"] =
      benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["writes"] = static_cast<double>(stream.writes.size());
  state.counters["checksum"] = static_cast<double>(checksum % 1000000);
}

std::string reference_program() {
  const char* given = std::getenv("BRELVANE_CHIP_REFERENCE");
  return given != nullptr && *given != '\0' ? given : BRELVANE_CHIP_REFERENCE;
}

// Runs the reference model on a VGM file: its samples and the seconds its chip model took (its
// own figure, "samples N writes W seconds S"), or a negative time when it could not run.
double run_reference(const Bytes& vgm, std::vector<std::int16_t>& samples) {
  char folder[] = "/tmp/brelvane-opl-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) return -1;
  const std::string in = std::string(folder) + "/in.vgm";
  const std::string out = std::string(folder) + "/out.raw";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(vgm.data()), static_cast<std::streamsize>(vgm.size()));
  double seconds = -1;
  std::string command = "'";
  command.append(reference_program()).append("' ").append(in).append(" ").append(out);
  if (FILE* pipe = popen(command.c_str(), "r")) {
    unsigned long long frames = 0;
    unsigned long long writes = 0;
    if (std::fscanf(pipe, "samples %llu writes %llu seconds %lf", &frames, &writes, &seconds) !=
        3) {
      seconds = -1;
    }
    if (pclose(pipe) != 0) seconds = -1;
  }
  const Bytes raw = read_whole(out);
  samples.resize(raw.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(folder);
  return seconds;
}

// The chip and the reference on the same stream, in one run.
void against_reference(benchmark::State& state, const std::string& name) {
  const Stream& stream = stream_named(name);
  if (stream.frames == 0) {
    state.SkipWithError("the song is not installed");
    return;
  }
  // The stream as the VGM file gives it to both: each write at the sample it lands on.
  const Bytes vgm = vgm_of(stream);
  const Stream landed = stream_of_vgm(vgm);
  std::vector<std::int16_t> theirs;
  const double reference_seconds = run_reference(vgm, theirs);
  if (reference_seconds < 0) {
    state.SkipWithError(("no reference model at " + reference_program()).c_str());
    return;
  }
  std::vector<std::int16_t> ours;
  double best = 1e30;
  for (auto _ : state) {
    for (int play = 0; play < 5; ++play) {
      const auto start = std::chrono::steady_clock::now();
      play_once<brelvane::opl3_generate>(landed, ours);
      benchmark::DoNotOptimize(ours.data());
      best = std::min(
          best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  const double seconds = static_cast<double>(landed.frames) / brelvane::opl3_sample_rate;
  state.counters["realtime"] = seconds / best;
  state.counters["reference_realtime"] = seconds / reference_seconds;
  state.counters["times_reference"] = reference_seconds / best;
  state.counters["same_samples"] = ours == theirs ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (const std::string name : {"typical", "drums", "busy", "D_RUNNIN"}) {
    benchmark::RegisterBenchmark(("against_reference/" + name).c_str(), against_reference, name)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
  }
  for (const std::string name : {"typical", "drums", "busy"}) {
    benchmark::RegisterBenchmark(("opl3/" + name).c_str(), play<brelvane::opl3_generate>, name)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("opl3_reference/" + name).c_str(),
                                 play<brelvane::opl3_generate_reference>, name)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
