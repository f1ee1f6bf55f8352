/*
 * Worker threads draw turns from a shared counter and mark finished works in a table, while the
 * calling thread waits on that table and delivers in index order. The mutex guards the table and
 * the first failure. An exception from either side pushes the counter to the end, so that no
 * further work starts, and is thrown again once the workers are joined.
 */
#include "cli/parallel.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace brelvane {

namespace {

void run_on_this_thread(std::size_t count, const std::function<void(std::size_t)>& work,
                        const std::function<void(std::size_t)>& deliver) {
  for (std::size_t index = 0; index < count; ++index) {
    work(index);
    deliver(index);
  }
}

}  // namespace

void run_in_order(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t)>& deliver,
                  std::span<const std::size_t> start) {
  if (threads <= 1 || count <= 1) {
    run_on_this_thread(count, work, deliver);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<char> done(count, 0);
  // What ended a work (memory that ran out): the run stops, and it goes on up from here.
  std::exception_ptr failure;
  std::vector<std::thread> workers;
  const std::size_t worker_count = threads < count ? threads : count;
  // Room is taken before a thread runs: growing the vector later could throw, and destroying a
  // joinable thread ends the program.
  workers.reserve(worker_count);
  const auto worker = [&] {
    for (std::size_t taken; (taken = next.fetch_add(1)) < count;) {
      // With a start of {2, 0, 1}, the first turn runs work 2, which then waits for 0 and 1 to be
      // delivered.
      const std::size_t index = start.empty() ? taken : start[taken];
      std::exception_ptr failed;
      try {
        // An exception that left the thread's function would end the program.
        work(index);
      } catch (...) {
        failed = std::current_exception();
        next = count;
      }
      {
        const std::lock_guard<std::mutex> lock(mutex);
        done[index] = 1;
        if (failed && !failure) failure = failed;
      }
      finished.notify_all();
    }
  };
  for (std::size_t w = 0; w < worker_count; ++w) {
    try {
      workers.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // the threads the system gives
    }
  }
  if (workers.empty()) {
    run_on_this_thread(count, work, deliver);
    return;
  }
  std::exception_ptr stopped;
  try {
    for (std::size_t index = 0; index < count; ++index) {
      std::unique_lock<std::mutex> lock(mutex);
      finished.wait(lock, [&] { return done[index] != 0 || failure; });
      if (failure) break;
      // Unlocked, so that workers can mark their works done during a long delivery.
      lock.unlock();
      deliver(index);
    }
  } catch (...) {
    stopped = std::current_exception();
    next = count;
  }
  // The workers use this function's locals by reference, so they must end before it returns or
  // throws.
  for (std::thread& thread : workers) thread.join();
  if (stopped) std::rethrow_exception(stopped);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace brelvane
