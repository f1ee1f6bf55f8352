// A lender of threads for the renders of the tests (render/render_threads.hpp): real threads,
// counted, up to a number of them at once, or none at all.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "render/render_threads.hpp"

namespace brelvane::test {

class TestThreads final : public ThreadLender {
 public:
  // `none`: it lends no thread; `most`: at most that many at once.
  explicit TestThreads(bool none = false, int most = 1 << 20) : most_(none ? 0 : most) {}
  std::unique_ptr<LentThread> start(std::function<void()> work) const override {
    if (running_.fetch_add(1) >= most_) {
      --running_;
      return nullptr;
    }
    ++lent;
    return std::make_unique<Thread>(std::move(work), running_);
  }
  mutable std::atomic<int> lent{0};

 private:
  class Thread final : public LentThread {
   public:
    Thread(std::function<void()> work, std::atomic<int>& running)
        : running_(running), thread_(std::move(work)) {}
    void join() override {
      thread_.join();
      --running_;
    }

   private:
    std::atomic<int>& running_;
    std::thread thread_;
  };
  int most_;
  mutable std::atomic<int> running_{0};
};

}  // namespace brelvane::test
