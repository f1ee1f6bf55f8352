#!/usr/bin/env bash
# Fuzzes the library's conversion call for a bounded time, then makes sure that what the fuzzer
# kept is sound:
#   1. builds the libFuzzer target with clang, ASan and UBSan (build-fuzz/);
#   2. replays the regression inputs and the seeds through the same checks;
#   3. fuzzes for FUZZ_SECONDS (120 by default) with FUZZ_JOBS workers (one per core by
#      default), from the seeds and regressions, into a fresh shared corpus; any crash,
#      sanitizer report, leak or failed check stops its worker with the input written to
#      build-fuzz/artifacts/, and fails this script;
#   4. replays everything the workers kept (build-fuzz/found), and has the independent MIDI
#      reader (tests/tools/check_midi.py) read back the MIDI file of every input that converts;
#   5. merges it into a minimal corpus of the same edge coverage (build-fuzz/corpus), and
#      measures the source coverage it reaches (a clang coverage build, build-cover/).
# The WAD target (brelvane_wad_fuzz: listing, converting and rewriting WADs) has a quarter of
# the time; its seeds and regressions (fuzz/wad_corpus, fuzz/wad_regressions) are replayed before
# and what it kept (build-fuzz/found-wad) after.
# A crash found becomes a regression input: copy it into fuzz/regressions/ (wad-...:
# fuzz/wad_regressions/) under a name that says what it was, fix the fault, and the replay in
# every test run keeps it fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${FUZZ_SECONDS:-120}
wad_seconds=$((seconds / 4))
mus_seconds=$((seconds - wad_seconds))
jobs=${FUZZ_JOBS:-$(nproc)}
fuzz=$root/build-fuzz
cover=$root/build-cover

echo "== fuzz: building the libFuzzer target (clang, address and undefined-behaviour sanitizers)"
cmake -S . -B "$fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRELVANE_BUILD_FUZZERS=ON -DBRELVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$fuzz" -j "$jobs" --target brelvane_fuzz brelvane_fuzz_replay brelvane_wad_fuzz \
  brelvane_wad_fuzz_replay >/dev/null
fuzzer=$fuzz/fuzz/brelvane_fuzz
replay=$fuzz/fuzz/brelvane_fuzz_replay
wad_fuzzer=$fuzz/fuzz/brelvane_wad_fuzz
wad_replay=$fuzz/fuzz/brelvane_wad_fuzz_replay

rm -rf "$fuzz/found" "$fuzz/corpus" "$fuzz/artifacts" "$fuzz/logs" "$fuzz/midi" \
  "$fuzz/found-wad" "$fuzz/logs-wad"
mkdir -p "$fuzz/found" "$fuzz/corpus" "$fuzz/artifacts" "$fuzz/logs" "$fuzz/found-wad" \
  "$fuzz/logs-wad"

echo "== fuzz: replaying the regression inputs and the seeds"
"$replay" fuzz/regressions fuzz/corpus fuzz/large
"$wad_replay" fuzz/wad_regressions fuzz/wad_corpus

echo "== fuzz: fuzzing MUS scores for ${mus_seconds} s and WADs for ${wad_seconds} s with ${jobs} workers"
# Each worker writes fuzz-N.log in the folder it starts in, and adds what it finds to the shared
# folder found/, from which the others reload.
status=0
(cd "$fuzz/logs" && "$fuzzer" -jobs="$jobs" -workers="$jobs" -max_total_time="$mus_seconds" \
  -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -dict="$root/fuzz/mus.dict" -artifact_prefix="$fuzz/artifacts/" \
  "$fuzz/found" "$root/fuzz/corpus" "$root/fuzz/regressions" >main.log 2>&1) || status=$?
if [ "$status" -eq 0 ] && [ "$wad_seconds" -gt 0 ]; then
  (cd "$fuzz/logs-wad" && "$wad_fuzzer" -jobs="$jobs" -workers="$jobs" \
    -max_total_time="$wad_seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -dict="$root/fuzz/wad.dict" -artifact_prefix="$fuzz/artifacts/wad-" \
    "$fuzz/found-wad" "$root/fuzz/wad_corpus" "$root/fuzz/wad_regressions" >main.log 2>&1) ||
    status=$?
fi
artifacts=$(find "$fuzz/artifacts" -type f | sort)
if [ "$status" -ne 0 ] || [ -n "$artifacts" ]; then
  echo "FUZZ FAILED (exit status $status); what the workers reported:"
  grep -h -B2 -A30 -E '^==[0-9]+==|CHECK FAILED|^SUMMARY' "$fuzz"/logs*/fuzz-*.log | head -n 120 || true
  for artifact in $artifacts; do
    echo "-- $artifact ($(stat -c %s "$artifact") bytes):"
    od -A d -t x1 "$artifact" | head -n 40
  done
  echo "Copy the input into fuzz/regressions/ (wad-...: fuzz/wad_regressions/), fix the fault," \
    "and run again."
  exit 1
fi
total=$(cat "$fuzz"/logs/fuzz-*.log | sed -n 's/^stat::number_of_executed_units: *//p' |
  awk '{s += $1} END {print s + 0}')
wad_total=$(cat "$fuzz"/logs-wad/fuzz-*.log 2>/dev/null |
  sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}')
edges=$(grep -h -m1 -oE 'Loaded 1 modules +\([0-9]+ inline' "$fuzz"/logs/fuzz-0.log | grep -oE '[0-9]+' | tail -n 1)

echo "== fuzz: replaying all the workers kept; the independent MIDI reader reads every conversion back"
"$replay" --midi-out "$fuzz/midi" fuzz/regressions fuzz/corpus fuzz/large "$fuzz/found"
BRELVANE_REQUIRE_MIDI_READER=1 /usr/bin/python3 tests/tools/check_midi.py "$fuzz/midi"
"$wad_replay" fuzz/wad_regressions fuzz/wad_corpus "$fuzz/found-wad"

echo "== fuzz: merging what the workers kept into a minimal corpus of the same edge coverage"
"$fuzzer" -merge=1 "$fuzz/corpus" "$root/fuzz/corpus" "$root/fuzz/regressions" \
  "$fuzz/found" >"$fuzz/logs/merge.log" 2>&1
merged=$(grep -oE 'MERGE-OUTER: [0-9]+ new files with [0-9]+ new features added; [0-9]+ new coverage edges' \
  "$fuzz/logs/merge.log" | tail -n 1)
corpus_files=$(find "$fuzz/corpus" -type f | wc -l)
corpus_bytes=$(find "$fuzz/corpus" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
found_files=$(find "$fuzz/found" -type f | wc -l)

echo "== fuzz: source coverage of the conversion reached by what the workers kept"
cmake -S . -B "$cover" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=Debug \
  -DBRELVANE_COVERAGE=ON -DBRELVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$cover" -j "$jobs" --target brelvane_fuzz_replay >/dev/null 2>&1
rm -f "$cover"/*.profraw
LLVM_PROFILE_FILE="$cover/replay-%p.profraw" \
  "$cover/fuzz/brelvane_fuzz_replay" fuzz/regressions fuzz/corpus fuzz/large "$fuzz/found" >/dev/null
llvm-profdata merge -sparse -o "$cover/corpus.profdata" "$cover"/*.profraw
# The in-memory conversion: what the fuzz target calls.  (The file layer and the command line
# are left to the fault tests.)
llvm-cov report "$cover/fuzz/brelvane_fuzz_replay" -instr-profile="$cover/corpus.profdata" \
  src/convert/convert.cpp src/convert/translate.cpp src/convert/translate.hpp \
  src/mus src/midi src/common src/cli/report.cpp | tee "$cover/coverage.txt"

echo "fuzz: ${total} executions in ${mus_seconds} s by ${jobs} workers ($((total / mus_seconds)) per second);" \
  "they kept ${found_files} inputs, which merge into ${corpus_files} inputs of ${corpus_bytes} bytes" \
  "reaching ${merged##* added; } (of ${edges:-?} instrumented, the checks' own code included)"
echo "fuzz: source coverage of the conversion: $(awk '/^TOTAL/ {print "regions " $4 ", functions " $7 ", lines " $10 ", branches " $13}' "$cover/coverage.txt")"
echo "fuzz: WADs: ${wad_total} executions in ${wad_seconds} s; the workers kept" \
  "$(find "$fuzz/found-wad" -type f | wc -l) inputs"
