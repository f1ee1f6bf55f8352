// Work on several threads whose results are taken in order.
#pragma once

#include <cstddef>
#include <functional>

namespace brelvane {

// Runs `work(i)` for every i below `count` on `threads` worker threads, and on the calling
// thread `deliver(i)` for each i in order, as soon as it and every one before it are done.
// With one thread, each work is delivered before the next begins.
void run_in_order(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t)>& deliver);

}  // namespace brelvane
