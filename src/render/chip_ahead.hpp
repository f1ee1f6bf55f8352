// The chip of a render run ahead of its resampler on a thread that a front end lends: the chip's
// frames go over in order, in blocks of at least 8,192 frames (the chip's own blocks end at
// each moment of the song, often a few hundred frames apart, and the threads then meet seldom),
// through a short queue: at most four blocks wait (128 KB), so that a chip far ahead does not
// hold the whole song.  A long song then takes about as long as its chip alone (its resampling
// at 44,100 Hz is about half the chip's time).  Where the file's frames are encoded (FLAC, Opus),
// the resampler runs ahead too, on a thread of its own between the chip's and the encoder's
// (ResamplerAhead): each of the three then does a third of the work.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "render/render_threads.hpp"
#include "render/song_renderer.hpp"

namespace brelvane {

using FrameBlock = std::vector<std::int16_t>;

// Blocks in order from the chip's thread to the resampler's.
class BlockQueue {
 public:
  // Waits for room; false once the taker has stopped.  `block` gets a spare back.
  bool put(FrameBlock& block);
  // No more blocks will come; `failure` what ended the chip's thread, if anything did.
  void end(std::exception_ptr failure);
  // Waits for the next block; false at the end.  `block` goes back as a spare.  Rethrows what
  // ended the chip's thread.
  bool take(FrameBlock& block);
  // The taker gives up: the chip's thread stops at its next block.
  void stop();

 private:
  static constexpr std::size_t capacity = 4;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<FrameBlock> waiting_;
  std::vector<FrameBlock> spares_;
  bool ended_ = false;
  bool stopped_ = false;
  std::exception_ptr failure_;
};

// The chip of a renderer on a lent thread.  The renderer's chip and events belong to that thread
// from `start` until `finish`; the resampler stays the caller's.
class ChipAhead {
 public:
  ChipAhead() = default;
  ChipAhead(const ChipAhead&) = delete;
  ChipAhead& operator=(const ChipAhead&) = delete;
  ~ChipAhead() { finish(); }

  // Starts the chip of `renderer` on a thread of `threads`; false when none could be had.
  bool start(SongRenderer& renderer, const ThreadLender& threads);
  // The chip's next frames; false, with `block` empty, at the song's end.  Rethrows what ended
  // the chip's thread.
  bool take(FrameBlock& block);
  // Stops the chip's thread, if it still runs, and waits for it.
  void finish();

 private:
  BlockQueue queue_;
  std::unique_ptr<LentThread> thread_;
};

// The resampler of a renderer (and the passes' fade) on a lent thread, fed with the chip's
// frames (those of a ChipAhead, else made there): the file's frames go over as the chip's do.
// The renderer's resampler and its count of frames made belong to that thread from `start`
// until `finish`.
class ResamplerAhead {
 public:
  ResamplerAhead() = default;
  ResamplerAhead(const ResamplerAhead&) = delete;
  ResamplerAhead& operator=(const ResamplerAhead&) = delete;
  ~ResamplerAhead() { finish(); }

  // Starts the resampler of `renderer` on a thread of `threads`, taking the chip's frames from
  // `chip` (null: makes them itself); false when no thread could be had.
  bool start(SongRenderer& renderer, ChipAhead* chip, const ThreadLender& threads);
  // The file's next frames; false, with `block` empty, once every frame was given.  Rethrows
  // what ended the thread.
  bool take(FrameBlock& block);
  void finish();

 private:
  BlockQueue queue_;
  std::unique_ptr<LentThread> thread_;
};

}  // namespace brelvane
