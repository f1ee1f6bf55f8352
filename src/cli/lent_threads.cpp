#include "cli/lent_threads.hpp"

#include <system_error>
#include <thread>

namespace brelvane {

namespace {

class ProgramThread final : public LentThread {
 public:
  explicit ProgramThread(std::function<void()> work) : thread_(std::move(work)) {}
  ~ProgramThread() override {
    if (thread_.joinable()) thread_.join();
  }
  void join() override { thread_.join(); }

 private:
  std::thread thread_;
};

}  // namespace

std::unique_ptr<LentThread> ProgramThreads::start(std::function<void()> work) const {
  try {
    return std::make_unique<ProgramThread>(std::move(work));
  } catch (const std::system_error&) {
    return nullptr;  // no thread to be had: the render runs on one
  }
}

}  // namespace brelvane
