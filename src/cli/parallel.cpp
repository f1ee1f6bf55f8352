/*
 * Runs numbered pieces of work on threads and hands them to the calling thread in index order.
 * Workers draw numbers from an atomic counter and mark what they finish under a mutex; the calling
 * thread waits for each mark in turn, delivers, and joins the workers at the end.
 */
#include "cli/parallel.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace brelvane {

void run_in_order(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t)>& deliver,
                  std::span<const std::size_t> start) {
  if (threads <= 1 || count <= 1) {
    for (std::size_t index = 0; index < count; ++index) {
      work(index);
      deliver(index);
    }
    return;
  }
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  std::vector<char> done(count, 0);
  std::vector<std::thread> workers;
  const std::size_t worker_count = threads < count ? threads : count;
  workers.reserve(worker_count);
  for (std::size_t w = 0; w < worker_count; ++w) {
    workers.emplace_back([&] {
      for (std::size_t taken; (taken = next.fetch_add(1)) < count;) {
        const std::size_t index = start.empty() ? taken : start[taken];
        work(index);
        {
          const std::lock_guard<std::mutex> lock(mutex);
          done[index] = 1;
        }
        finished.notify_one();
      }
    });
  }
  for (std::size_t index = 0; index < count; ++index) {
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [&] { return done[index] != 0; });
    // Released before delivering, so that a slow deliver does not hold up workers that want to
    // mark their own work.
    lock.unlock();
    deliver(index);
  }
  for (std::thread& worker : workers) worker.join();
}

}  // namespace brelvane
