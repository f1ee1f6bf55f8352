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

// How far the output is, for a progress line: bytes given so far and in all (known before the
// first piece), or a render's own measure of its progress (render_progress).
void output_progress(const OutputStream& output, std::uint64_t& done, std::uint64_t& total);

// Once every piece has been taken: false when the output could not be made whole (an encoder
// failed: it is not to be put in place; its result says why).
bool output_complete(const OutputStream& output);

// Once every piece has been taken: the bytes to write over the file's first ones (a FLAC or Opus
// file's head, known only at its end), or null.
const FilePatch* output_patch(const OutputStream& output);

// Every byte of the output in one buffer, its head written over, for a run whose outputs stay in
// memory; empty when it could not be made whole.
std::vector<std::uint8_t> whole_output(OutputStream& output);

// Lets the output's memory go (a render's chip thread stops).
void release_output(OutputStream& output);

}  // namespace brelvane
