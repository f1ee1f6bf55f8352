#!/usr/bin/env bash
# Builds and runs every test five times, every warning an error: a normal optimised build
# (build/), a build with the address and undefined-behaviour sanitizers (build-sanitize/), one
# with the thread sanitizer (build-tsan/), a Release build as packagers make it (build-release/)
# and clang++'s build of the default type (build-clang/). Then the WebAssembly package and the
# web page (js/test.sh), when emscripten is installed; with BRELVANE_REQUIRE_WEB=1 (as in CI) its
# absence is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# The independent MIDI reader (mido) comes with Debian's own Python, which may not be the
# python3 found first on the PATH.
python=()
if [ -x /usr/bin/python3 ]; then python=(-DPython3_EXECUTABLE=/usr/bin/python3); fi

# Warnings are errors where this script chooses the compiler; a plain configure leaves them off,
# since a user's newer compiler may warn where these do not.
export BRELVANE_WARNINGS_AS_ERRORS=ON

run() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "${python[@]}" -DBRELVANE_WARNINGS_AS_ERRORS=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

run build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run build-sanitize -DCMAKE_BUILD_TYPE=Debug -DBRELVANE_SANITIZE=ON
run build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELVANE_THREAD_SANITIZE=ON
run build-release -DCMAKE_BUILD_TYPE=Release
run build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang

if command -v emcc >/dev/null; then
  ./js/test.sh
elif [ -n "${BRELVANE_REQUIRE_WEB:-}" ]; then
  echo "check.sh: emscripten is not installed, and the web tests are required" >&2
  exit 1
else
  echo "check.sh: the web tests were skipped (apt-get install emscripten chromium npm)" >&2
fi
