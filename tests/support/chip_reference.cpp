/*
 * Plays a stream of timed register writes through the chip in two ways and through an external
 * reference program, then describes the first sample where they part. A stream counts time in VGM
 * samples, while the chip runs at its own rate, and sample_at converts between them.
 * compare_with_reference ties it together: stream_vgm encodes the stream, run_chip_reference runs
 * the program on it, play_stream produces the chip's samples and describe_difference compares
 * them. An empty string means agreement throughout, and writes must be in time order.
 */
#include "support/chip_reference.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "audio/vgm_file.hpp"
#include "midi/byte_sink.hpp"
#include "opl/opl3_clock.hpp"
#include "opl/opl3_reference.hpp"
#include "support/test_files.hpp"
#include "support/vgm_reader.hpp"

namespace brelvane::test {

namespace {

std::filesystem::path reference_path() {
  // A variable that is set but empty counts as unset, so the path compiled in is used.
  const char* given = std::getenv("BRELVANE_CHIP_REFERENCE");
  return given != nullptr && *given != '\0' ? std::filesystem::path(given)
                                            : std::filesystem::path(BRELVANE_CHIP_REFERENCE);
}

// Presence alone decides: even an empty value makes the reference required.
bool reference_required() {
  return std::getenv("BRELVANE_REQUIRE_CHIP_REFERENCE") != nullptr;
}

// Runs the chip from `done` up to sample `to`.
void run_to(Opl3Chip& chip, ChipWay way, std::uint64_t& done, std::uint64_t to,
            std::vector<std::int16_t>& samples) {
  // Writes that fall on the same chip sample end here, so they reach the chip with no sample
  // generated between them.
  if (to <= done) return;
  const std::size_t at = samples.size();
  const auto frames = static_cast<std::size_t>(to - done);
  // Two values per frame, left then right. The pointer is taken after the resize, which may move
  // the buffer.
  samples.resize(at + 2 * frames);
  if (way == ChipWay::blocks) {
    opl3_generate(chip, samples.data() + at, frames);
  } else {
    opl3_generate_reference(chip, samples.data() + at, frames);
  }
  done = to;
}

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

}  // namespace

bool chip_reference_found() {
  const bool found = std::filesystem::exists(reference_path());
  // The failure is recorded without ending the test, and the caller still gets false.
  if (!found && reference_required()) {
    ADD_FAILURE() << reference_path() << " is missing, and BRELVANE_REQUIRE_CHIP_REFERENCE is set";
  }
  return found;
}

std::string chip_reference_missing() {
  return "the YMF262 reference model " + reference_path().string() +
         " is missing: the chip is not compared with it";
}

// Rounds down: at rates of 49716 and 44100, time 100 gives 112.7, so a write at that time acts
// before sample 112 is computed.
std::uint64_t sample_at(std::uint64_t time) {
  return time * opl3_sample_rate / vgm_sample_rate;
}

// Rounds up, giving the earliest time whose sample_at is not below `sample`. With the chip's rate
// the higher, some samples are never hit exactly: at 49716 and 44100, sample 8 gives time 8, which
// sample_at maps to 9.
std::uint32_t time_before(std::uint64_t sample) {
  return static_cast<std::uint32_t>((sample * vgm_sample_rate + opl3_sample_rate - 1) /
                                    opl3_sample_rate);
}

std::vector<std::uint8_t> stream_vgm(const ChipStream& stream) {
  VgmWriter writer;
  std::uint32_t now = 0;
  for (const TimedWrite& write : stream.writes) {
    // VGM waits are relative, so each is the gap since the last write; a time lower than `now`
    // would wrap round.
    vgm_wait(writer, write.time - now);
    now = write.time;
    vgm_write(writer, write.address, write.value);
  }
  // Keeps the sound that follows the last write, up to the stream's end.
  vgm_wait(writer, stream.end - now);
  ByteSink sink;
  EXPECT_EQ(vgm_finish(writer, VgmTags{}, false, sink), VgmStatus::ok);
  return sink.bytes;
}

ChipStream vgm_stream(const std::vector<std::uint8_t>& vgm) {
  const ParsedVgm parsed = parse(vgm);
  EXPECT_EQ(parsed.error, "");
  ChipStream stream;
  std::uint32_t now = 0;
  for (const Command& command : parsed.commands) {
    if (command.is_wait) {
      now += command.samples;
    } else {
      // The port becomes bit 8 of the address: port 1, register 0xB0 gives 0x1B0.
      stream.writes.push_back(
          {now, static_cast<std::uint16_t>(command.port << 8 | command.reg), command.value});
    }
  }
  stream.end = now;
  return stream;
}

ReferenceRun run_chip_reference(const std::vector<std::uint8_t>& vgm) {
  ReferenceRun run;
  const TempDir dir;
  write_file(dir / "in.vgm", vgm);
  RunLimits limits;
  // Named so that the pointer kept in `limits` stays valid during the run.
  const std::string program = reference_path().string();
  limits.program = program.c_str();
  const RunResult result =
      run_brelvane({(dir / "in.vgm").string(), (dir / "out.raw").string()}, limits);
  if (result.exit_code != 0) {
    ADD_FAILURE() << "the reference model failed (" << result.exit_code << "): " << result.err
                  << result.out;
    return run;
  }
  const std::vector<std::uint8_t> raw = read_file(dir / "out.raw");
  run.samples.resize(raw.size() / 2);
  for (std::size_t i = 0; i < run.samples.size(); ++i) {
    // Low byte first; the cast restores the sign, so FF FF becomes -1.
    run.samples[i] = static_cast<std::int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
  }
  run.ok = true;
  return run;
}

std::vector<std::int16_t> play_stream(const ChipStream& stream, ChipWay way) {
  Opl3Chip chip;
  opl3_reset(chip);
  std::vector<std::int16_t> samples;
  std::uint64_t done = 0;
  for (const TimedWrite& write : stream.writes) {
    run_to(chip, way, done, sample_at(write.time), samples);
    opl3_write(chip, write.address, write.value);
  }
  run_to(chip, way, done, sample_at(stream.end), samples);
  return samples;
}

std::string describe_difference(const ChipStream& stream, const std::vector<std::int16_t>& want,
                                const std::vector<std::int16_t>& got) {
  std::ostringstream text;
  if (want.size() != got.size()) {
    text << got.size() / 2 << " samples where the reference has " << want.size() / 2 << "\n";
  }
  const std::size_t common = std::min(want.size(), got.size());
  std::size_t at = 0;
  while (at < common && want[at] == got[at]) ++at;
  // Streams that agree as far as both go yield just the line on length, or nothing.
  if (at == common) return text.str();
  // Values are interleaved: index 13 is sample 6, right channel.
  const std::size_t sample = at / 2;
  text << "first difference at sample " << sample << " (" << (at % 2 ? "right" : "left")
       << "): " << got[at] << " where the reference has " << want[at] << "\n";
  const std::size_t from = sample >= 6 ? sample - 6 : 0;
  const std::size_t to = std::min(common / 2, sample + 7);
  for (const auto& [name, samples] : {std::pair{"reference", &want}, std::pair{"chip", &got}}) {
    text << "  " << name << " from sample " << from << ":";
    for (std::size_t i = from; i < to; ++i) {
      text << " " << (*samples)[2 * i] << "/" << (*samples)[2 * i + 1];
    }
    text << "\n";
  }
  // The writes before it, and the chip's state when it computes that sample.
  Opl3Chip chip;
  opl3_reset(chip);
  std::vector<std::int16_t> ignored;
  std::uint64_t done = 0;
  std::vector<const TimedWrite*> recent;
  for (const TimedWrite& write : stream.writes) {
    // A write due on the differing sample itself is still applied, since play_stream also writes
    // before computing that sample.
    if (sample_at(write.time) > sample) break;
    run_to(chip, ChipWay::plain, done, sample_at(write.time), ignored);
    opl3_write(chip, write.address, write.value);
    recent.push_back(&write);
  }
  // Stops just short of the differing sample, so the state printed is the one it is computed from.
  run_to(chip, ChipWay::plain, done, sample, ignored);
  text << "  the last writes (sample: register=value):";
  for (std::size_t i = recent.size() > 16 ? recent.size() - 16 : 0; i < recent.size(); ++i) {
    text << " " << sample_at(recent[i]->time) << ":" << hex(recent[i]->address, 3) << "="
         << hex(recent[i]->value, 2);
  }
  text << "\n  registers not 0:";
  for (std::size_t r = 0; r < opl3_register_count; ++r) {
    if (chip.registers[r] != 0)
      text << " " << hex(static_cast<unsigned>(r), 3) << "=" << hex(chip.registers[r], 2);
  }
  text << "\n  timer " << chip.timer << ", tremolo " << chip.tremolo_position << ", noise "
       << hex(chip.noise, 6) << "; operators (number: phase level state key):";
  for (std::size_t op = 0; op < opl3_operator_count; ++op) {
    const Opl3Operator& o = chip.operators[op];
    if (o.level == 511 && !o.keyed && o.phase == 0) continue;
    text << " " << op << ": " << hex(o.phase, 5) << " " << o.level << " " << int{o.state} << " "
         << int{o.keyed} << ";";
  }
  text << "\n";
  return text.str();
}

std::string compare_with_reference(const ChipStream& stream, ComparedCount& count) {
  const ReferenceRun reference = run_chip_reference(stream_vgm(stream));
  if (!reference.ok) return "the reference model did not run";
  // Counted before comparing, so a stream that differs is included, but one the reference could
  // not run is not.
  ++count.streams;
  count.samples += reference.samples.size() / 2;
  for (const ChipWay way : {ChipWay::plain, ChipWay::blocks}) {
    const std::string difference =
        describe_difference(stream, reference.samples, play_stream(stream, way));
    if (!difference.empty()) {
      return std::string(way == ChipWay::plain ? "the plain model: " : "the block chip: ") +
             difference;
    }
  }
  return "";
}

}  // namespace brelvane::test
