#!/usr/bin/env bash
# Builds and runs every test three times: a normal optimised build (build/), a build with the
# address and undefined-behaviour sanitizers (build-sanitize/) and one with the thread
# sanitizer (build-tsan/).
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
