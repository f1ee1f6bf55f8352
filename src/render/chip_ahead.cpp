/*
 * Runs two stages of a render on lent threads and hands their frames on through bounded queues.
 * run_chip gathers the song's blocks into larger ones; run_resampler takes those, or makes its
 * own, and queues the resampled frames for the caller. Each queue here has one putter and one
 * taker, so waking a single waiter is enough. The putter closes a queue with `end`, the taker
 * gives up with `stop`.
 */
#include "render/chip_ahead.hpp"

namespace brelvane {

namespace {

// The chip's frames go over in blocks of at least this many.
constexpr std::size_t handover_frames = 8192;

// The chip's half, on its own thread: every block of the song into the queue, then its end.
void run_chip(SongRenderer& renderer, BlockQueue& queue) {
  std::exception_ptr failure;
  try {
    FrameBlock block;
    FrameBlock gathered;
    bool taken = true;
    while (taken && next_chip_block(renderer, block)) {
      gathered.insert(gathered.end(), block.begin(), block.end());
      // The size counts samples, two to a frame, so a block goes over at 16,384 values or more.
      if (gathered.size() >= 2 * handover_frames) taken = queue.put(gathered);
    }
    if (taken && !gathered.empty()) queue.put(gathered);
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached after a failure too; without it the taker would wait for ever once the queue ran dry.
  queue.end(failure);
}

// The resampler's half, on its own thread: the chip's frames (from `chip`, else made here)
// resampled, the passes' fade applied, into the queue in blocks of at least `handover_frames`.
void run_resampler(SongRenderer& renderer, ChipAhead* chip, BlockQueue& queue) {
  std::exception_ptr failure;
  try {
    FrameBlock block;
    FrameBlock gathered;
    bool taken = true;
    bool more = true;
    while (taken && more) {
      // `gathered` may still hold frames of earlier rounds; `from` marks where this round's begin.
      const std::size_t from = gathered.size();
      more = chip != nullptr ? chip->take(block) : next_chip_block(renderer, block);
      if (more) {
        resampler_feed(renderer.resampler, block, gathered);
      } else {
        resampler_finish(renderer.resampler, gathered);
      }
      if (renderer.passes_set && keep_pass_frames(renderer, gathered, from)) more = false;
      // The last block goes over however short, as no later round would send it.
      if (gathered.size() >= 2 * handover_frames || (!more && !gathered.empty())) {
        taken = queue.put(gathered);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  queue.end(failure);
}

}  // namespace

bool BlockQueue::put(FrameBlock& block) {
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [&] { return waiting_.size() < capacity || stopped_; });
  // Tested even when there is room; the block then stays with the caller, unqueued.
  if (stopped_) return false;
  waiting_.push_back(std::move(block));
  block.clear();
  if (!spares_.empty()) {
    block = std::move(spares_.back());
    spares_.pop_back();
    block.clear();
  }
  ready_.notify_one();
  return true;
}

void BlockQueue::end(std::exception_ptr failure) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
  failure_ = std::move(failure);
  ready_.notify_one();
}

bool BlockQueue::take(FrameBlock& block) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The taker's used buffer goes back for put to hand out again, which saves allocating one for
  // each block.
  if (block.capacity() > 0) spares_.push_back(std::move(block));
  block.clear();
  ready_.wait(lock, [&] { return !waiting_.empty() || ended_; });
  // Blocks still waiting are given out before the end or a failure is reported.
  if (waiting_.empty()) {
    if (failure_) std::rethrow_exception(failure_);
    return false;
  }
  block = std::move(waiting_.front());
  waiting_.pop_front();
  room_.notify_one();
  return true;
}

void BlockQueue::stop() {
  const std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  room_.notify_one();
}

bool ChipAhead::start(SongRenderer& renderer, const ThreadLender& threads) {
  thread_ = threads.start([this, &renderer] { run_chip(renderer, queue_); });
  return thread_ != nullptr;
}

bool ChipAhead::take(FrameBlock& block) {
  return queue_.take(block);
}

void ChipAhead::finish() {
  if (thread_ == nullptr) return;
  // Stopping comes before joining, or a thread waiting in put for room would never return.
  queue_.stop();
  thread_->join();
  thread_.reset();
}

}  // namespace brelvane

namespace brelvane {

bool ResamplerAhead::start(SongRenderer& renderer, ChipAhead* chip, const ThreadLender& threads) {
  thread_ = threads.start([this, &renderer, chip] { run_resampler(renderer, chip, queue_); });
  return thread_ != nullptr;
}

bool ResamplerAhead::take(FrameBlock& block) {
  return queue_.take(block);
}

void ResamplerAhead::finish() {
  if (thread_ == nullptr) return;
  // This wakes a thread waiting in put, not one waiting in the chip's take; that one goes on at
  // the chip's next block or end, so `chip` must outlive the join.
  queue_.stop();
  thread_->join();
  thread_.reset();
}

}  // namespace brelvane
