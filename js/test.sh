#!/usr/bin/env bash
# Builds the WebAssembly package and the page's copy of it (js/build.sh), then runs the tests of
# both with node's test runner: the package against the C interface (js/test/), the page's logic
# against the program and the page itself in Debian's chromium (web/test/).  The native tree
# (build/, or BRELVANE_NATIVE_BUILD) gives the program and brelvane_dump to compare with; it is
# configured and built here when it has not been.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${BRELVANE_NATIVE_BUILD:-build}
export BRELVANE_NATIVE_BUILD=$native
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))

python=()
if [ -x /usr/bin/python3 ]; then python=(-DPython3_EXECUTABLE=/usr/bin/python3); fi
if ! [ -f "$native/CMakeCache.txt" ]; then cmake -S . -B "$native" "${python[@]}"; fi
cmake --build "$native" --target brelvane_tool brelvane_dump -j "$jobs"

js/build.sh

# playwright-core, as the lock file has it; it drives the chromium on the PATH, and downloads no
# browser of its own.
(cd web/test && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)

node --test js/test/*.test.js web/test/*.test.js
