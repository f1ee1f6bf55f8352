// A song rendered into a WAV file in two halves: the chip's frames at its own rate, and the
// resampler with the file.  `render_song` runs them one after the other, block by block.  A
// front end with threads may run the chip's half on one thread and the file's on another,
// handing the blocks over in order: the halves share nothing but the format until
// `finish_wav_render`, and a long song then takes about as long as its chip alone.  Either way
// the file is the same, byte for byte.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/wav_file.hpp"
#include "brelvane/brelvane.hpp"
#include "midi/byte_sink.hpp"
#include "render/song_renderer.hpp"

namespace brelvane {

struct WavRender {
  std::unique_ptr<SongRenderer> renderer;
  WavFormat format;
  // The file's half.
  ByteSink sink;
  std::vector<std::int16_t> frames;  // resampled, to be written
  std::uint64_t written = 0;         // frames written
  bool too_long = false;             // more frames than a WAV file holds
};

// Sets the render of `song` with `bank` up, into a WAV file at `options.sample_rate`.
// `started` as start_renderer gives it; the render goes on only when it is Ok.
ConversionStatus start_wav_render(WavRender& render, std::span<const std::uint8_t> song,
                                  std::span<const std::uint8_t> bank,
                                  const ConversionOptions& options, ConversionResult& started);

// The chip's half: the chip's next block of frames into `block` (next_chip_block).  False, with
// `block` empty, at the song's end, or once the file would hold more frames than it can.
bool wav_chip_block(WavRender& render, std::vector<std::int16_t>& block);

// The file's half: a block of the chip's frames resampled and written.  An empty block ends the
// stream (the resampler's last frames).
void wav_take_block(WavRender& render, std::span<const std::int16_t> block);

// Both halves on the calling thread, a block of the chip's at a time, to the stream's end.
void run_both_halves(WavRender& render);

// Once both halves are done: the file, with its header, and the figures of the render.
ConversionResult finish_wav_render(WavRender& render);

}  // namespace brelvane
