// An output's bytes as a front end takes them to write, piece by piece and in order: a file
// made whole in one buffer (a MUS score, a WAD, a MIDI lump copied), a MIDI file whose channel
// tracks stay where the conversion made them (one gathered write, no copy), or a render's file,
// made as it is taken, so that a long song never sits in memory whole.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "convert/convert.hpp"
#include "render/render_stream.hpp"

namespace brelvane {

struct OutputStream {
  std::vector<std::uint8_t> bytes;        // a file made whole
  std::unique_ptr<ScoreConversion> midi;  // a MIDI file gathered
  std::unique_ptr<RenderStream> render;   // a render
  std::vector<std::uint8_t> chunk;        // the render's last bytes
  std::vector<std::span<const std::uint8_t>> pieces;
  bool given = false;  // the file made whole, or gathered, was given
};

using OutputPieces = std::span<const std::span<const std::uint8_t>>;

// The next pieces of the output, in order; none once every byte has been given.  Throws
// std::bad_alloc when memory runs out.
OutputPieces next_output_pieces(OutputStream& output);

// Bytes given so far, and in all (known before the first piece); for a progress line.
std::uint64_t output_given(const OutputStream& output);
std::uint64_t output_total(const OutputStream& output);

// Every byte of the output in one buffer, for a run whose outputs stay in memory.
std::vector<std::uint8_t> whole_output(OutputStream& output);

// Lets the output's memory go (a render's chip thread stops).
void release_output(OutputStream& output);

}  // namespace brelvane
