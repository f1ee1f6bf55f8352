// Running out of memory anywhere below a call ends that call, not the process: each entry point
// (every public call of the C++ and the C interface, and the program's) runs its work through
// `unless_out_of_memory`, the one place where std::bad_alloc is caught.  Nothing below an entry
// point catches it: what it had made is released as the stack unwinds.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "brelvane/brelvane.hpp"

namespace brelvane {

// `call()`, or `failed()` when memory ran out in it.
template <typename Call, typename Failed>
auto unless_out_of_memory(Call&& call, Failed&& failed) -> decltype(call()) {
  try {
    return std::forward<Call>(call)();
  } catch (const std::bad_alloc&) {
    return std::forward<Failed>(failed)();
  }
}

// `call()`, whose result has a status (a ConversionResult, a WadListing, ...), or a result of
// status OutOfMemory; a call that gives a status gives OutOfMemory itself.
template <typename Call>
auto unless_out_of_memory(Call&& call) -> decltype(call()) {
  using Result = decltype(call());
  return unless_out_of_memory(std::forward<Call>(call), [] {
    if constexpr (std::is_same_v<Result, ConversionStatus>) {
      return ConversionStatus::OutOfMemory;
    } else {
      Result result;
      result.status = ConversionStatus::OutOfMemory;
      return result;
    }
  });
}

}  // namespace brelvane
