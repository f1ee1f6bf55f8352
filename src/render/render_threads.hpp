// A thread that a front end lends to a render, so that the chip runs ahead of the resampler: the
// core has no thread of its own (it may not start one), so the program implements this with
// std::thread and hands it down (RunSettings::threads); the library and the page lend none, and
// their renders run on the caller's thread.  Either way the file is the same, byte for byte.
#pragma once

#include <functional>
#include <memory>

namespace brelvane {

// A piece of the core's work running on a lent thread.
class LentThread {
 public:
  virtual ~LentThread() = default;
  // Waits for the work to end.  Called once, before the thread is let go.
  virtual void join() = 0;
};

class ThreadLender {
 public:
  // Starts `work` on a thread of the front end's; null when none can be had now (the render
  // then runs on the caller's thread).  Called from any thread.  `work` catches what it
  // throws.
  virtual std::unique_ptr<LentThread> start(std::function<void()> work) const = 0;

 protected:
  ~ThreadLender() = default;
};

}  // namespace brelvane
