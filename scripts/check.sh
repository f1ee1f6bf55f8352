#!/usr/bin/env bash
# Builds and runs every test three times: a normal optimised build (build/), a build with the
# address and undefined-behaviour sanitizers (build-sanitize/) and one with the thread
# sanitizer (build-tsan/). Then the WebAssembly package and the web page (js/test.sh), when
# emscripten is installed; with BRELVANE_REQUIRE_WEB=1 (as in CI) its absence is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# The independent MIDI reader (mido) comes with Debian's own Python, which may not be the
# python3 found first on the PATH.
python=()
if [ -x /usr/bin/python3 ]; then python=(-DPython3_EXECUTABLE=/usr/bin/python3); fi

run() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "${python[@]}" "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

run build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run build-sanitize -DCMAKE_BUILD_TYPE=Debug -DBRELVANE_SANITIZE=ON
run build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELVANE_THREAD_SANITIZE=ON

if command -v emcc >/dev/null; then
  ./js/test.sh
elif [ -n "${BRELVANE_REQUIRE_WEB:-}" ]; then
  echo "check.sh: emscripten is not installed, and the web tests are required" >&2
  exit 1
else
  echo "check.sh: the web tests were skipped (apt-get install emscripten chromium npm)" >&2
fi
