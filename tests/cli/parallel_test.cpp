// Work on several threads taken in order (cli/parallel.cpp): every work done once, delivered in
// index order, and started in the order asked for.
#include "cli/parallel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <mutex>
#include <new>
#include <numeric>
#include <vector>

namespace brelvane::test {
namespace {

struct Record {
  std::mutex mutex;
  std::vector<std::size_t> started;
  std::vector<std::size_t> delivered;
};

void run(std::size_t count, unsigned threads, std::span<const std::size_t> start, Record& record) {
  run_in_order(
      count, threads,
      [&](std::size_t index) {
        const std::lock_guard<std::mutex> lock(record.mutex);
        record.started.push_back(index);
      },
      [&](std::size_t index) { record.delivered.push_back(index); }, start);
}

std::vector<std::size_t> indices(std::size_t count) {
  std::vector<std::size_t> all(count);
  std::iota(all.begin(), all.end(), std::size_t{0});
  return all;
}

TEST(RunInOrder, EveryWorkOnceDeliveredInIndexOrder) {
  const std::vector<std::size_t> reversed = {7, 6, 5, 4, 3, 2, 1, 0};
  for (const unsigned threads : {1u, 2u, 3u, 8u, 20u}) {
    for (const bool ordered : {false, true}) {
      SCOPED_TRACE(testing::Message() << threads << " threads" << (ordered ? ", ordered" : ""));
      Record record;
      run(8, threads,
          ordered ? std::span<const std::size_t>(reversed) : std::span<const std::size_t>(),
          record);
      EXPECT_EQ(record.delivered, indices(8));
      std::vector<std::size_t> started = record.started;
      std::sort(started.begin(), started.end());
      EXPECT_EQ(started, indices(8));
    }
  }
}

// Each work waits for the others of its round, so that the workers take the works `threads` at
// a time: round r is the works start[r * threads] to start[r * threads + threads - 1], in
// whichever order the threads begin them.
TEST(RunInOrder, WorksStartInTheOrderGiven) {
  const std::vector<std::size_t> start = {4, 9, 0, 11, 7, 2, 5, 10, 8, 1, 6, 3};
  for (const unsigned threads : {2u, 3u, 4u}) {
    SCOPED_TRACE(threads);
    Record record;
    std::barrier round(static_cast<std::ptrdiff_t>(threads));
    run_in_order(
        start.size(), threads,
        [&](std::size_t index) {
          {
            const std::lock_guard<std::mutex> lock(record.mutex);
            record.started.push_back(index);
          }
          round.arrive_and_wait();
        },
        [](std::size_t) {}, start);
    ASSERT_EQ(record.started.size(), start.size());
    for (std::size_t first = 0; first < start.size(); first += threads) {
      std::vector<std::size_t> asked(start.begin() + static_cast<std::ptrdiff_t>(first),
                                     start.begin() + static_cast<std::ptrdiff_t>(first + threads));
      std::vector<std::size_t> begun(
          record.started.begin() + static_cast<std::ptrdiff_t>(first),
          record.started.begin() + static_cast<std::ptrdiff_t>(first + threads));
      std::sort(asked.begin(), asked.end());
      std::sort(begun.begin(), begun.end());
      EXPECT_EQ(begun, asked) << "round " << first / threads;
    }
  }
}

// With one thread each work is delivered before the next begins, in index order, whatever the
// order given.
TEST(RunInOrder, OneThreadKeepsIndexOrder) {
  const std::vector<std::size_t> start = {2, 0, 1};
  Record record;
  run(3, 1, start, record);
  EXPECT_EQ(record.started, indices(3));
}

// What ends a work (memory that ran out) ends the run: it goes on up from the calling thread,
// once every worker has stopped, after the works before it were delivered.
TEST(RunInOrder, AWorkThatThrowsEndsTheRunOnTheCallingThread) {
  for (const unsigned threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    std::vector<std::size_t> delivered;
    EXPECT_THROW(run_in_order(
                     40, threads,
                     [](std::size_t index) {
                       if (index == 5) throw std::bad_alloc();
                     },
                     [&](std::size_t index) { delivered.push_back(index); }),
                 std::bad_alloc);
    ASSERT_LE(delivered.size(), 5u);
    EXPECT_EQ(delivered, indices(delivered.size()));
    // And so does a delivery that throws.
    EXPECT_THROW(run_in_order(
                     40, threads, [](std::size_t) {},
                     [](std::size_t index) {
                       if (index == 2) throw std::bad_alloc();
                     }),
                 std::bad_alloc);
  }
}

}  // namespace
}  // namespace brelvane::test
