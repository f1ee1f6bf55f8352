#!/usr/bin/env bash
# Fuzzes the library's conversion call for a bounded time, then makes sure that what the fuzzer
# kept is sound:
#   1. builds the libFuzzer target with clang, ASan and UBSan (build-fuzz/);
#   2. replays the regression inputs and the seed corpus through the same checks;
#   3. fuzzes for FUZZ_SECONDS (120 by default) on every core, from the seeds and regressions,
#      into a fresh corpus (build-fuzz/corpus); any crash, sanitizer report, leak or failed
#      check stops it with the input written to build-fuzz/artifacts/;
#   4. replays the whole corpus again and writes the MIDI file of every input that converts,
#      and the independent MIDI reader (tests/tools/check_midi.py) reads every one back;
#   5. measures the source coverage that corpus reaches (a clang coverage build, build-cover/).
# A crash found becomes a regression input: copy it into fuzz/regressions/ under a name that
# says what it was, fix the fault, and the replay in every test run keeps it fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-120}
jobs=${FUZZ_JOBS:-$(nproc)}
fuzz=build-fuzz
cover=build-cover

echo "== fuzz: building the libFuzzer target (clang, address and undefined-behaviour sanitizers)"
cmake -S . -B "$fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRELVANE_BUILD_FUZZERS=ON -DBRELVANE_BUILD_TESTS=OFF -DBRELVANE_WARNINGS_AS_ERRORS=OFF >/dev/null
cmake --build "$fuzz" -j "$jobs" --target brelvane_fuzz brelvane_fuzz_replay >/dev/null

rm -rf "$fuzz/corpus" "$fuzz/artifacts" "$fuzz/midi" "$fuzz/fuzz.log"
mkdir -p "$fuzz/corpus" "$fuzz/artifacts"

echo "== fuzz: replaying the regression inputs and the seed corpus"
"$fuzz/fuzz/brelvane_fuzz_replay" fuzz/regressions fuzz/corpus fuzz/large

echo "== fuzz: fuzzing for ${seconds} s with ${jobs} jobs"
status=0
"$fuzz/fuzz/brelvane_fuzz" -fork="$jobs" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
  -rss_limit_mb=2048 -dict=fuzz/mus.dict -artifact_prefix="$fuzz/artifacts/" \
  "$fuzz/corpus" fuzz/corpus fuzz/regressions >"$fuzz/fuzz.log" 2>&1 || status=$?
grep -E '^INFO: (Loaded|-fork|fuzzed|exiting)|^#[0-9]+: cov' "$fuzz/fuzz.log" | sed -n '1,4p;$p'
last=$(grep -E '^#[0-9]+: cov' "$fuzz/fuzz.log" | tail -n 1 || true)
artifacts=$(find "$fuzz/artifacts" -type f | sort)
if [ "$status" -ne 0 ] || [ -n "$artifacts" ]; then
  echo "FUZZ FAILED (exit status $status); the end of its log:"
  grep -v -E '^#[0-9]+: cov|NEW_FUNC' "$fuzz/fuzz.log" | tail -n 60
  for artifact in $artifacts; do
    echo "-- $artifact:"
    od -A d -t x1 "$artifact" | head -n 40
  done
  echo "Copy the input into fuzz/regressions/, fix the fault, and run again."
  exit 1
fi
total=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")
elapsed=$(grep -oE '^INFO: exiting: [0-9]+ time: [0-9]+' "$fuzz/fuzz.log" | awk '{print $5}')
elapsed=${elapsed:-$seconds}
corpus_files=$(find "$fuzz/corpus" -type f | wc -l)
corpus_bytes=$(find "$fuzz/corpus" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')

echo "== fuzz: replaying the whole corpus; the independent MIDI reader reads every conversion back"
"$fuzz/fuzz/brelvane_fuzz_replay" --midi-out "$fuzz/midi" fuzz/regressions fuzz/corpus fuzz/large "$fuzz/corpus"
BRELVANE_REQUIRE_MIDI_READER=1 /usr/bin/python3 tests/tools/check_midi.py "$fuzz/midi"

echo "== fuzz: source coverage of the library reached by the corpus"
cmake -S . -B "$cover" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DBRELVANE_COVERAGE=ON -DBRELVANE_BUILD_TESTS=OFF -DBRELVANE_WARNINGS_AS_ERRORS=OFF >/dev/null
cmake --build "$cover" -j "$jobs" --target brelvane_fuzz_replay >/dev/null
rm -f "$cover"/*.profraw
LLVM_PROFILE_FILE="$cover/replay-%p.profraw" \
  "$cover/fuzz/brelvane_fuzz_replay" fuzz/regressions fuzz/corpus fuzz/large "$fuzz/corpus" >/dev/null
llvm-profdata merge -sparse -o "$cover/corpus.profdata" "$cover"/*.profraw
# The in-memory conversion: what the fuzz target calls.  (The file layer, with the file mode of
# byte_sink.cpp, and the command line are left to the fault tests.)
llvm-cov report "$cover/fuzz/brelvane_fuzz_replay" -instr-profile="$cover/corpus.profdata" \
  src/conversion/convert.cpp src/conversion/mus_reader.cpp src/conversion/translate.cpp \
  src/conversion/report.cpp src/midi/channel_track.cpp src/midi/midi_file.cpp src/midi/*.hpp \
  src/common | tee "$cover/coverage.txt"

echo "fuzz: ${total:-0} executions in ${elapsed} s ($(( ${total:-0} / (elapsed > 0 ? elapsed : 1) )) per second, ${jobs} jobs);" \
  "corpus ${corpus_files} inputs, ${corpus_bytes} bytes; ${last#*: }"
echo "fuzz: coverage of the conversion: $(grep '^TOTAL' "$cover/coverage.txt" | awk '{print "regions " $4 ", functions " $7 ", lines " $10 ", branches " $13}')"
