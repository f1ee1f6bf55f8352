// The YMF262 reference model for the chip's tests: a program outside this project
// (../shared/chip-reference/ymf262-reference beside the source tree, or the path in
// BRELVANE_CHIP_REFERENCE) that plays the register writes of a VGM file and writes the chip's
// samples.  A register stream is played by it and by this project's chip, and the two are
// compared sample for sample; its samples are made in the test and never kept.
//
// The timing rule of both: a write at VGM time T (in 1/44,100 s) takes effect before chip sample
// floor(T * 49716 / 44100); the output ends at floor(T_end * 49716 / 44100).
//
//     if (!chip_reference_found()) GTEST_SKIP() << chip_reference_missing();
//     const ChipStream stream = ...;
//     EXPECT_EQ(compare_with_reference(stream, "name"), "");
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "opl/opl3.hpp"

namespace brelvane::test {

// Whether the reference program is there.  When it is not, a test skips with
// chip_reference_missing(), or fails when BRELVANE_REQUIRE_CHIP_REFERENCE is set (as in CI).
bool chip_reference_found();
std::string chip_reference_missing();

// One register write at VGM time `time`: bits 0-7 of `address` are the register, bit 8 the
// register set (port 0 or 1).
struct TimedWrite {
  std::uint32_t time = 0;
  std::uint16_t address = 0;
  std::uint8_t value = 0;
};

// Writes in the order of their times, and the time of the end of the data.
struct ChipStream {
  std::vector<TimedWrite> writes;
  std::uint32_t end = 0;
};

// The chip sample before which a write at VGM time `time` takes effect; and the earliest VGM
// time whose writes land before sample `sample` or a later one (some samples have no VGM time
// of their own: 49,716 chip samples share 44,100 times).
std::uint64_t sample_at(std::uint64_t time);
std::uint32_t time_before(std::uint64_t sample);

// The VGM file of a stream (YMF262 writes, waits, the end), and a VGM file's stream.
std::vector<std::uint8_t> stream_vgm(const ChipStream& stream);
ChipStream vgm_stream(const std::vector<std::uint8_t>& vgm);

// The reference's samples for a VGM file (left and right interleaved); not ok, with a failure,
// when it could not run.
struct ReferenceRun {
  std::vector<std::int16_t> samples;
  bool ok = false;
};
ReferenceRun run_chip_reference(const std::vector<std::uint8_t>& vgm);

// Our chip on a stream, the block way (opl3_generate) or the plain way (opl3_generate_reference),
// run from write to write as a render runs it.
enum class ChipWay { blocks, plain };
std::vector<std::int16_t> play_stream(const ChipStream& stream, ChipWay way);

// Empty when `got` equals `want` (interleaved samples); else the first difference: the sample,
// the values around it, the writes before it and the chip's registers and operators then.
std::string describe_difference(const ChipStream& stream, const std::vector<std::int16_t>& want,
                                const std::vector<std::int16_t>& got);

// What one comparison covered.
struct ComparedCount {
  std::size_t streams = 0;
  std::uint64_t samples = 0;  // stereo frames
};

// Plays a stream on the reference and both ways on our chip; empty when all three give the same
// samples, else what differs first.  Counts what was compared.
std::string compare_with_reference(const ChipStream& stream, ComparedCount& count);

}  // namespace brelvane::test
