#!/usr/bin/env bash
# Builds the npm package (js/dist/) and the web page's copy of it (web/brelvane/) from the same
# sources as the native library, with Debian's emscripten.
#
#   js/build.sh [BUILD_DIR]     (default build-wasm/)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-wasm}
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))

# Emscripten's optimiser runs on node with the JavaScript packages Debian installs there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# Emscripten keeps its system libraries in a cache. Debian ships them built, in a cache that is
# frozen; where that cache cannot be used, the build keeps its own and fills it the first time.
if [ -z "${EM_CACHE:-}" ] && ! [ -w /usr/share/emscripten/cache ]; then
  export EM_CACHE=$root/$build/emscripten-cache
fi
# A cache of the build's own is filled as needed: Debian's setting that freezes the cache is
# turned off by an empty value (emscripten reads any other text, "0" too, as on).
if [ -n "${EM_CACHE:-}" ]; then export EM_FROZEN_CACHE=${EM_FROZEN_CACHE-}; fi

# Emscripten builds the libraries a cache lacks on every core unless told otherwise.
export EMCC_CORES=${EMCC_CORES:-$jobs}

mkdir -p "$build"
# Warnings are errors when the caller says so (scripts/check.sh does).
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRELVANE_BUILD_TESTS=OFF \
  -DBRELVANE_WARNINGS_AS_ERRORS="${BRELVANE_WARNINGS_AS_ERRORS:-OFF}" \
  -DBRELVANE_JS_DIST="$root/js/dist" >"$build/configure.log" 2>&1 || {
  cat "$build/configure.log"
  exit 1
}
# The module is linked anew each time: js/dist/ is shared by every build folder.
rm -f js/dist/brelvane.mjs js/dist/brelvane.wasm
cmake --build "$build" --target brelvane_wasm -j "$jobs"

# The page loads the package from its own folder: a copy, so that the page is only static files.
rm -rf web/brelvane
mkdir -p web/brelvane
cp js/dist/index.js js/dist/layout.js js/dist/brelvane.mjs js/dist/brelvane.wasm web/brelvane/
echo "js/dist/ and web/brelvane/ built"
