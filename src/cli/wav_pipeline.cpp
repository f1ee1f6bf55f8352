#include "cli/wav_pipeline.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace brelvane {

namespace {

using Block = std::vector<std::int16_t>;

// The chip's frames go over in blocks of at least this many (the chip's own blocks end at each
// moment of the song, often a few hundred frames apart), so that the threads meet seldom.
constexpr std::size_t handover_frames = 8192;

// Blocks in order from the chip's thread to the file's.  At most `capacity` wait (128 KB of
// frames), so that a chip that runs ahead does not hold the whole song.
class BlockQueue {
 public:
  // Waits for room; false once the taker has stopped.
  bool put(Block& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return waiting_.size() < capacity || stopped_; });
    if (stopped_) return false;
    waiting_.push_back(std::move(block));
    block = take_spare();
    ready_.notify_one();
    return true;
  }
  // No more blocks will come (`failed`: memory ran out for the chip).
  void end(bool failed) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    failed_ = failed;
    ready_.notify_one();
  }
  // Waits for the next block; false at the end.  `block` goes back as a spare.
  bool take(Block& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (block.capacity() > 0) spares_.push_back(std::move(block));
    ready_.wait(lock, [&] { return !waiting_.empty() || ended_; });
    if (waiting_.empty()) return false;
    block = std::move(waiting_.front());
    waiting_.pop_front();
    room_.notify_one();
    return true;
  }
  // The taker gives up: the chip's thread stops at its next block.
  void stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    room_.notify_one();
  }
  bool failed() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
  }

 private:
  static constexpr std::size_t capacity = 4;

  Block take_spare() {
    if (spares_.empty()) return {};
    Block spare = std::move(spares_.back());
    spares_.pop_back();
    spare.clear();
    return spare;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<Block> waiting_;
  std::vector<Block> spares_;
  bool ended_ = false;
  bool failed_ = false;
  bool stopped_ = false;
};

// The chip's half, on its own thread.
void run_chip(WavRender& render, BlockQueue& queue) {
  bool failed = false;
  try {
    Block block;
    Block gathered;
    bool taken = true;
    while (taken && wav_chip_block(render, block)) {
      gathered.insert(gathered.end(), block.begin(), block.end());
      if (gathered.size() >= 2 * handover_frames) taken = queue.put(gathered);
    }
    if (taken && !gathered.empty()) queue.put(gathered);
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  queue.end(failed);
}

bool run_on_one_thread(WavRender& render) {
  try {
    run_both_halves(render);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Both halves, the chip's on a thread of its own; false when memory ran out.
bool run_halves(WavRender& render) {
  BlockQueue queue;
  std::thread chip;
  try {
    chip = std::thread(run_chip, std::ref(render), std::ref(queue));
  } catch (const std::system_error&) {
    return run_on_one_thread(render);
  } catch (const std::bad_alloc&) {
    return run_on_one_thread(render);
  }
  bool ok = true;
  try {
    Block block;
    while (queue.take(block)) wav_take_block(render, block);
    ok = !queue.failed();
    if (ok) wav_take_block(render, {});
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  queue.stop();
  chip.join();
  return ok;
}

}  // namespace

ConversionResult run_wav_render(WavRender& render) {
  try {
    if (run_halves(render)) return finish_wav_render(render);
  } catch (const std::bad_alloc&) {
  }
  ConversionResult result;
  result.status = ConversionStatus::OutOfMemory;
  return result;
}

}  // namespace brelvane
