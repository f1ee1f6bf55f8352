#!/bin/sh
# The whole program against cp: wall time of `brelvane in.mus out.mid` and of `cp in.mus out`
# on the typical and the large benchmark score, many runs each, minimum and median, and the
# ratio of the two.  Every run writes a new file (the previous output is removed before each
# run, outside the timing), as a first conversion does; cp copies the same input file into the
# same folder.
#
# Usage: bench/cli.sh [BUILD_DIR [RUNS_TYPICAL [RUNS_LARGE]]]
#        (defaults: build-bench beside this folder, 300 and 40 runs)
# Needs (Debian): apt-get install hyperfine python3 cmake g++ libbenchmark-dev
# The build: cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBRELVANE_BUILD_BENCHMARKS=ON
#            cmake --build build-bench -j6
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
runs_typical=${2:-300}
runs_large=${3:-40}
program=$build/brelvane
tool=$build/bench/brelvane_bench_tool
for file in "$program" "$tool"; do
  [ -x "$file" ] || { echo "no $file: build with -DBRELVANE_BUILD_BENCHMARKS=ON first"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" write "$work"

# compare NAME RUNS OPTIONS: times both commands on $work/NAME.mus and prints one line.
compare() {
  name=$1 runs=$2 options=$3
  input=$work/$name.mus
  hyperfine --shell=none --style=none --warmup 5 --runs "$runs" \
    --prepare "rm -f $work/out.mid $work/out.copy" \
    --export-json "$work/$name.json" \
    -n brelvane "$program $input $work/out.mid -nodisp $options" \
    -n cp "cp $input $work/out.copy" > /dev/null
  "$program" "$input" "$work/out.mid" -nodisp $options
  /usr/bin/python3 - "$work/$name.json" "$name" "$(wc -c < "$input")" \
    "$(wc -c < "$work/out.mid")" "$runs" <<'EOF'
import json, statistics, sys
results = {r["command"]: r["times"] for r in json.load(open(sys.argv[1]))["results"]}
name, size, out, runs = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
mins = {c: min(t) for c, t in results.items()}
medians = {c: statistics.median(t) for c, t in results.items()}
print(f"{name}: {size} bytes in, {out} bytes out, {runs} runs each")
for c in ("brelvane", "cp"):
    print(f"  {c:9s} min {mins[c] * 1e3:8.3f} ms   median {medians[c] * 1e3:8.3f} ms")
print(f"  ratio     min x{mins['brelvane'] / mins['cp']:.2f}      median "
      f"x{medians['brelvane'] / medians['cp']:.2f}   (brelvane time / cp time)")
EOF
}

large_kb=$("$tool" buffer-kb "$work/large.mus")
compare typical "$runs_typical" ""
compare large "$runs_large" "-size $large_kb"
echo "targets: typical at most x0.8 of cp, large within x3 of cp"
