#!/bin/sh
# Folders of scores and of WADs converted in one run, against copying them: wall time of
# `cp -r` of a folder of 1,000 generated scores (10 to 65 KB, 4 to 16 channels), of
# `brelvane FOLDER OUT` on 1, 4 and every core, and of the shell recipe that runs one process
# per score on every core (xargs -P); then the same for a folder of 50 WADs holding 30 scores
# each.  Every run writes into a new folder (removed before each run, outside the timing).
#
# Usage: bench/batch.sh [BUILD_DIR [RUNS]]     (defaults: build-bench beside this folder, 20)
# Needs (Debian): apt-get install hyperfine python3 cmake g++ libbenchmark-dev
# The build: cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBRELVANE_BUILD_BENCHMARKS=ON
#            cmake --build build-bench -j6
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
runs=${2:-20}
program=$build/brelvane
tool=$build/bench/brelvane_bench_tool
for file in "$program" "$tool"; do
  [ -x "$file" ] || { echo "no $file: build with -DBRELVANE_BUILD_BENCHMARKS=ON first"; exit 1; }
done
cores=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/scores" "$work/wads"
"$tool" folder "$work/scores" 1000
"$tool" wads "$work/wads" 50 30

# compare NAME FOLDER OUTPUTS [RECIPE]: times the commands on FOLDER (and the xargs recipe
# with RECIPE) and prints their lines.
compare() {
  name=$1 folder=$2 outputs=$3 recipe=${4:-}
  out=$work/out
  set -- -n "cp -r" "cp -r $folder $out" \
    -n "brelvane -j 1" "$program $folder $out -nodisp -j 1" \
    -n "brelvane -j 4" "$program $folder $out -nodisp -j 4" \
    -n "brelvane -j $cores" "$program $folder $out -nodisp"
  if [ -n "$recipe" ]; then
    set -- "$@" -n "xargs -P $cores" "find $folder -name '*.mus' | xargs -P $cores -I{} sh -c '$program \"\$1\" \"\${1%.mus}.mid\" -nodisp || echo \"failed: \$1\"' _ {}"
  fi
  # The recipe writes each MIDI file beside its score: removed before each run too.
  hyperfine --style=none --warmup 2 --runs "$runs" \
    --prepare "rm -rf $out; find $folder -name '*.mid' -delete" \
    --export-json "$work/$name.json" "$@" > /dev/null
  /usr/bin/python3 - "$work/$name.json" "$name" "$outputs" <<'PY'
import json
import sys

path, name, outputs = sys.argv[1], sys.argv[2], int(sys.argv[3])
results = {r["command"]: r for r in json.load(open(path))["results"]}
copy = results["cp -r"]["median"]
print("%s: %d outputs" % (name, outputs))
for command, result in results.items():
    median = result["median"]
    print("  %-16s median %8.1f ms  min %8.1f ms  %7.0f files/s  x%.2f of cp -r"
          % (command, median * 1e3, min(result["times"]) * 1e3, outputs / median, median / copy))
recipe = [r for c, r in results.items() if c.startswith("xargs")]
fastest = min(r["median"] for c, r in results.items() if c.startswith("brelvane"))
if recipe:
    print("  the fastest brelvane run is %.1f times as fast as the xargs recipe"
          % (recipe[0]["median"] / fastest))
PY
}

compare "1000 scores" "$work/scores" 1000 recipe
compare "50 WADs of 30 scores" "$work/wads" 1500
echo "targets: brelvane on every core at most as long as cp -r, and at least 10 times as fast" \
  "as the xargs recipe"
