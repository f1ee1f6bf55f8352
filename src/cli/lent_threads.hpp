// The program's threads, lent to the core's renders (render/render_threads.hpp) so that a
// render's chip runs on a thread of its own ahead of its resampler: each is a std::thread.
#pragma once

#include "render/render_threads.hpp"

namespace brelvane {

class ProgramThreads final : public ThreadLender {
 public:
  // Null when the system gives no thread now.
  std::unique_ptr<LentThread> start(std::function<void()> work) const override;
};

}  // namespace brelvane
