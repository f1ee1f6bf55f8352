// Work on several threads whose results are taken in order.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

namespace brelvane {

// Runs `work(i)` for every i below `count` on `threads` worker threads, and on the calling
// thread `deliver(i)` for each i in order, as soon as it and every one before it are done.  The
// works start in the order of `start` when it is given (each index once; the longest first
// keeps the last one to finish from starting late), else in index order.  With one thread, each
// work is delivered before the next begins, in index order.
void run_in_order(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t)>& deliver,
                  std::span<const std::size_t> start = {});

}  // namespace brelvane
