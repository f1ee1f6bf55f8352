// The library's version, as the build gives it (project(... VERSION ...) in CMakeLists.txt).
#include "brelvane/brelvane.hpp"

namespace brelvane {

inline namespace BRELVANE_ABI_NAMESPACE {

const char* version() {
  return BRELVANE_VERSION;
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
