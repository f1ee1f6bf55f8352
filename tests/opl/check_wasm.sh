#!/usr/bin/env bash
# The chip compiled to WebAssembly by emscripten must give the same samples as the native build:
# opl3_checksum.cpp built both ways, run natively and in node, must print the same lines.
#
#   tests/opl/check_wasm.sh NATIVE_CHECKSUM_PROGRAM WORK_DIR
# Exits 77 (skipped) where em++ or node is missing.
set -euo pipefail
native=$1
work=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
if ! command -v em++ >/dev/null || ! command -v node >/dev/null; then
  echo "em++ or node missing: skipped"
  exit 77
fi
mkdir -p "$work"
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
if [ -z "${EM_CACHE:-}" ] && ! [ -w /usr/share/emscripten/cache ]; then
  export EM_CACHE=$work/emscripten-cache
fi
if [ -n "${EM_CACHE:-}" ]; then export EM_FROZEN_CACHE=${EM_FROZEN_CACHE-}; fi
em++ -std=c++20 -O2 -sENVIRONMENT=node -sSINGLE_FILE=1 -I"$root/src" -o "$work/opl3_checksum.js" \
  "$root/tests/opl/opl3_checksum.cpp" "$root/src/opl/opl3.cpp" "$root/src/opl/opl3_reference.cpp"
"$native" >"$work/native.txt"
node "$work/opl3_checksum.js" >"$work/wasm.txt"
cat "$work/native.txt"
if ! diff "$work/native.txt" "$work/wasm.txt"; then
  echo "WebAssembly and native samples differ"
  exit 1
fi
echo "WebAssembly gives the same samples"
