#!/usr/bin/env bash
# The resampler gives the same bytes natively and in WebAssembly: builds
# tests/audio/resampler_checksum.cpp and the resampler's sources with Debian's emscripten (at -O0,
# at -O2, and at -O2 with WebAssembly's SIMD instructions, which the compiler then uses for the
# inner loop), runs them under node and compares what they print with the native build's.
#
#   check_wasm_resampler.sh NATIVE_CHECKSUM_PROGRAM SOURCE_DIR WORK_DIR
#
# Exits 77 (skipped) when em++ or node is missing, unless BRELVANE_REQUIRE_WEB is set (as in CI).
set -euo pipefail
native=$1
source=$2
work=$3

for tool in em++ node; do
  if ! command -v "$tool" >/dev/null; then
    if [ -n "${BRELVANE_REQUIRE_WEB:-}" ]; then
      echo "$tool is not installed (apt-get install emscripten nodejs)" >&2
      exit 1
    fi
    echo "$tool is not installed; skipping"
    exit 77
  fi
done

mkdir -p "$work"
# As js/build.sh: emscripten runs on node with Debian's packages, and keeps its libraries in a
# cache of the build's own where Debian's cannot be written.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
if [ -z "${EM_CACHE:-}" ] && ! [ -w /usr/share/emscripten/cache ]; then
  export EM_CACHE=$work/emscripten-cache
fi
if [ -n "${EM_CACHE:-}" ]; then export EM_FROZEN_CACHE=${EM_FROZEN_CACHE-}; fi

"$native" >"$work/native.txt"
status=0
for flags in "-O0" "-O2" "-O2 -msimd128"; do
  read -ra level <<<"$flags"
  name=${flags// /}
  objects=()
  for file in src/audio/resampler.cpp src/audio/resampler_filter.cpp \
              src/audio/resampler_kernel.cpp tests/audio/resampler_checksum.cpp; do
    object=$work/$(basename "$file" .cpp)$name.o
    # The filter's coefficients: no fused multiply-add, as CMakeLists.txt sets for that file.
    em++ -std=c++20 "${level[@]}" -ffp-contract=off -Wall -Wextra -Werror -I"$source/src" \
      -c "$source/$file" -o "$object"
    objects+=("$object")
  done
  # One file: the glue of this emscripten would fetch() a separate .wasm, which node cannot.
  em++ "${level[@]}" -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sSINGLE_FILE=1 "${objects[@]}" \
    -o "$work/checksum$name.js"
  node "$work/checksum$name.js" >"$work/wasm$name.txt"
  if diff -u "$work/native.txt" "$work/wasm$name.txt"; then
    echo "WebAssembly ($flags) and native give the same bytes"
  else
    echo "WebAssembly ($flags) and native differ" >&2
    status=1
  fi
done
cat "$work/native.txt"
exit $status
