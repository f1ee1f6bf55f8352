#!/bin/sh
# Instructions per MUS input byte of the conversion of the large benchmark score, counted by
# valgrind's callgrind (deterministic: the same build gives the same count on every run).
#
# The library's conversion is counted: brelvane_bench_tool reads the score into memory, then
# calls brelvane::convert_mus once, and callgrind collects from the entry into convert_mus to its
# return (every function it calls included: allocation, copies into the result).  Then the
# program's whole run on the same score, which writes the tracks where they were made.
#
# Usage: bench/instructions.sh [BUILD_DIR]      (default: build-bench beside this folder)
# Needs (Debian): apt-get install valgrind cmake g++ libbenchmark-dev
# The build: cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBRELVANE_BUILD_BENCHMARKS=ON
#            cmake --build build-bench -j6
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
tool=$build/bench/brelvane_bench_tool
[ -x "$tool" ] || { echo "no $tool: build with -DBRELVANE_BUILD_BENCHMARKS=ON first"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" write "$work"
score=$work/large.mus
buffer_kb=$("$tool" buffer-kb "$score")
input_bytes=$(wc -c < "$score")

valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
  --toggle-collect='brelvane::*convert_mus(*&)' \
  "$tool" convert "$score" "$buffer_kb" > "$work/convert.txt" 2> "$work/valgrind.txt" || {
  cat "$work/convert.txt" "$work/valgrind.txt"
  exit 1
}
# The "summary:" line of the output file holds the total of the collected events (Ir).
instructions=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$work/callgrind.out")

echo "score:        large.mus, $input_bytes bytes, buffer_kb $buffer_kb"
echo "conversion:   $(cut -d' ' -f2- "$work/convert.txt")"
echo "instructions: $instructions in brelvane::convert_mus"
awk -v i="$instructions" -v n="$input_bytes" \
  'BEGIN { printf "per byte:     %.2f instructions per MUS input byte (target: at most 12)\n", i / n }'
# Where they go: the translation of the events (the track appends included), the growth of the
# track buffers, and the copy of the tracks into the file image.
echo "of which (inclusive, per MUS input byte):"
callgrind_annotate --inclusive=yes "$work/callgrind.out" 2>/dev/null |
  awk -v n="$input_bytes" '
    /translate_events\(/ { name = "translate_events (event loop)" }
    /:realloc / { name = "realloc (track growth)" }
    /write_midi_file\(/ { name = "write_midi_file (file image)" }
    name != "" { gsub(",", "", $1); printf "  %-32s %6.2f\n", name, $1 / n; name = "" }'

# The program, whole (reading the score, the conversion, the file written from the tracks where
# they were made in one gathered write, no copy into one buffer), on the same score.
program=$build/brelvane
valgrind --tool=callgrind --callgrind-out-file="$work/program.out" \
  "$program" "$score" "$work/out.mid" -size "$buffer_kb" -nodisp 2> "$work/program.txt" || {
  cat "$work/program.txt"
  exit 1
}
whole=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$work/program.out")
echo "program:      $whole in the whole run of brelvane"
awk -v i="$whole" -v n="$input_bytes" \
  'BEGIN { printf "per byte:     %.2f instructions per MUS input byte (target: at most 48)\n", i / n }'
