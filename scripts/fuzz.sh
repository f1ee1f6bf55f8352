#!/usr/bin/env bash
# Fuzzes every reader of outside bytes for a bounded time, then makes sure that what the
# fuzzers kept is sound.  Six libFuzzer targets share FUZZ_SECONDS (120 by default), each on
# FUZZ_JOBS workers (one per core by default):
#   mus        brelvane_fuzz            MUS scores into MIDI files               2/7 of the time
#   midi       brelvane_midi_fuzz       MIDI files into MUS scores               1/7
#   wad        brelvane_wad_fuzz        WADs listed, converted and rewritten     1/7
#   genmidi    brelvane_genmidi_fuzz    GENMIDI banks read, scores played on FM  1/7
#   map_info   brelvane_map_info_fuzz   UMAPINFO, MAPINFO and GAMEINFO lumps     1/7
#   soundfont  brelvane_soundfont_fuzz  SoundFonts loaded, a song played on them 1/7
# For each target:
#   1. builds it with clang, ASan and UBSan (build-fuzz/), and its replay driver;
#   2. replays its regression inputs and its seeds through the same checks;
#   3. fuzzes from them into a fresh shared folder (build-fuzz/found-TARGET); any crash,
#      sanitizer report, leak or failed check stops its worker with the input written to
#      build-fuzz/artifacts/, and fails this script;
#   4. replays everything the workers kept (for MUS scores, the independent MIDI reader,
#      tests/tools/check_midi.py, then reads back the MIDI file of every input that converts);
#   5. merges it into a minimal corpus of the same edge coverage (build-fuzz/corpus-TARGET);
# and at the end measures the source coverage that all of it reaches (build-cover/).
# A crash found becomes a regression input: copy it into the target's regressions folder under
# a name that says what it was, fix the fault, and the replay in every test run keeps it fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${FUZZ_SECONDS:-120}
jobs=${FUZZ_JOBS:-$(nproc)}
fuzz=$root/build-fuzz
cover=$root/build-cover
python=/usr/bin/python3  # Debian's own, which sees python3-mido

targets=(mus midi wad genmidi map_info soundfont)
declare -A fuzzer=([mus]=brelvane_fuzz [midi]=brelvane_midi_fuzz [wad]=brelvane_wad_fuzz
  [genmidi]=brelvane_genmidi_fuzz [map_info]=brelvane_map_info_fuzz
  [soundfont]=brelvane_soundfont_fuzz)
declare -A replay=([mus]=brelvane_fuzz_replay [midi]=brelvane_midi_fuzz_replay
  [wad]=brelvane_wad_fuzz_replay [genmidi]=brelvane_genmidi_fuzz_replay
  [map_info]=brelvane_map_info_fuzz_replay [soundfont]=brelvane_soundfont_fuzz_replay)
declare -A inputs=([mus]="fuzz/regressions fuzz/corpus fuzz/large"
  [midi]="fuzz/midi_regressions fuzz/midi_corpus" [wad]="fuzz/wad_regressions fuzz/wad_corpus"
  [genmidi]="fuzz/genmidi_regressions fuzz/genmidi_corpus"
  [map_info]="fuzz/map_info_regressions fuzz/map_info_corpus"
  [soundfont]="fuzz/soundfont_regressions fuzz/soundfont_corpus")
declare -A seeds=([mus]="fuzz/corpus fuzz/regressions"
  [midi]="fuzz/midi_corpus fuzz/midi_regressions" [wad]="fuzz/wad_corpus fuzz/wad_regressions"
  [genmidi]="fuzz/genmidi_corpus fuzz/genmidi_regressions"
  [map_info]="fuzz/map_info_corpus fuzz/map_info_regressions"
  [soundfont]="fuzz/soundfont_corpus fuzz/soundfont_regressions")
declare -A dict=([mus]=fuzz/mus.dict [midi]=fuzz/midi.dict [wad]=fuzz/wad.dict
  [genmidi]=fuzz/genmidi.dict [map_info]=fuzz/map_info.dict [soundfont]=fuzz/soundfont.dict)
# Shares of the time; and the longest input, past a bank of 11,908 bytes for GENMIDI.
declare -A shares=([mus]=2 [midi]=1 [wad]=1 [genmidi]=1 [map_info]=1 [soundfont]=1)
declare -A max_len=([mus]=8192 [midi]=8192 [wad]=8192 [genmidi]=16384 [map_info]=8192
  [soundfont]=8192)
# Leaks of the libraries the core drives are not findings (fuzz/lsan_suppressions.txt); the
# SoundFont target's are named only by the full unwinder, slower but needed there.
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan_suppressions.txt"
declare -A asan_options=([soundfont]=fast_unwind_on_malloc=0)

echo "== fuzz: building the libFuzzer targets (clang, address and undefined-behaviour sanitizers)"
cmake -S . -B "$fuzz" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELVANE_BUILD_FUZZERS=ON -DBRELVANE_BUILD_TESTS=OFF \
  -DBRELVANE_WARNINGS_AS_ERRORS=ON >/dev/null
# The SoundFont target is built only where the General MIDI renders are (libfluidsynth).
if ! grep -q '^BRELVANE_FLUIDSYNTH_FOUND:INTERNAL=1$' "$fuzz/CMakeCache.txt"; then
  echo "== fuzz: no libfluidsynth (apt-get install libfluidsynth-dev): the SoundFont target is left out"
  targets=("${targets[@]/soundfont/}")
  read -r -a targets <<<"${targets[*]}"
fi
build_targets=()
for target in "${targets[@]}"; do build_targets+=("${fuzzer[$target]}" "${replay[$target]}"); done
cmake --build "$fuzz" -j "$jobs" --target "${build_targets[@]}" >/dev/null

rm -rf "$fuzz/artifacts" "$fuzz/midi"
mkdir -p "$fuzz/artifacts"
for target in "${targets[@]}"; do
  rm -rf "$fuzz/found-$target" "$fuzz/corpus-$target" "$fuzz/logs-$target"
  mkdir -p "$fuzz/found-$target" "$fuzz/corpus-$target" "$fuzz/logs-$target"
done

echo "== fuzz: replaying the regression inputs and the seeds"
for target in "${targets[@]}"; do
  # shellcheck disable=SC2086 # the lists of folders are words
  ASAN_OPTIONS=${asan_options[$target]:-${ASAN_OPTIONS:-}} "$fuzz/fuzz/${replay[$target]}" ${inputs[$target]}
done

status=0
total_shares=0
for target in "${targets[@]}"; do total_shares=$((total_shares + ${shares[$target]})); done
for target in "${targets[@]}"; do
  target_seconds=$((seconds * ${shares[$target]} / total_shares))
  [ "$target_seconds" -gt 0 ] || continue
  echo "== fuzz: fuzzing $target for ${target_seconds} s with ${jobs} workers"
  seed_folders=()
  for folder in ${seeds[$target]}; do seed_folders+=("$root/$folder"); done
  # Each worker writes fuzz-N.log in the folder it starts in, and adds what it finds to the
  # shared folder found-TARGET/, from which the others reload.
  (cd "$fuzz/logs-$target" && ASAN_OPTIONS=${asan_options[$target]:-${ASAN_OPTIONS:-}} \
    "$fuzz/fuzz/${fuzzer[$target]}" -jobs="$jobs" -workers="$jobs" \
    -max_total_time="$target_seconds" -max_len="${max_len[$target]}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -dict="$root/${dict[$target]}" \
    -artifact_prefix="$fuzz/artifacts/$target-" \
    "$fuzz/found-$target" "${seed_folders[@]}" >main.log 2>&1) || status=$?
  [ "$status" -eq 0 ] || break
done
artifacts=$(find "$fuzz/artifacts" -type f | sort)
if [ "$status" -ne 0 ] || [ -n "$artifacts" ]; then
  echo "FUZZ FAILED (exit status $status); what the workers reported:"
  grep -h -B2 -A30 -E '^==[0-9]+==|CHECK FAILED|^SUMMARY' "$fuzz"/logs-*/fuzz-*.log |
    head -n 120 || true
  for artifact in $artifacts; do
    echo "-- $artifact ($(stat -c %s "$artifact") bytes):"
    od -A d -t x1 "$artifact" | head -n 40
  done
  echo "Copy the input into the target's regressions folder (mus-...: fuzz/regressions/," \
    "midi-...: fuzz/midi_regressions/, wad-...: fuzz/wad_regressions/," \
    "genmidi-...: fuzz/genmidi_regressions/, map_info-...: fuzz/map_info_regressions/," \
    "soundfont-...: fuzz/soundfont_regressions/), fix the fault," \
    "and run again."
  exit 1
fi

echo "== fuzz: replaying all the workers kept; the independent MIDI reader reads every MIDI file back"
for target in "${targets[@]}"; do
  midi_out=()
  [ "$target" = mus ] && midi_out=(--midi-out "$fuzz/midi")
  # shellcheck disable=SC2086
  ASAN_OPTIONS=${asan_options[$target]:-${ASAN_OPTIONS:-}} "$fuzz/fuzz/${replay[$target]}" "${midi_out[@]}" \
    ${inputs[$target]} "$fuzz/found-$target"
done
BRELVANE_REQUIRE_MIDI_READER=1 "$python" tests/tools/check_midi.py "$fuzz/midi"

echo "== fuzz: merging what the workers kept into minimal corpora of the same edge coverage"
declare -A summary
for target in "${targets[@]}"; do
  seed_folders=()
  for folder in ${seeds[$target]}; do seed_folders+=("$root/$folder"); done
  ASAN_OPTIONS=${asan_options[$target]:-${ASAN_OPTIONS:-}} "$fuzz/fuzz/${fuzzer[$target]}" -merge=1 \
    "$fuzz/corpus-$target" "${seed_folders[@]}" \
    "$fuzz/found-$target" >"$fuzz/logs-$target/merge.log" 2>&1
  executions=$(cat "$fuzz/logs-$target"/fuzz-*.log 2>/dev/null |
    sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}')
  merged=$(grep -oE 'MERGE-OUTER: [0-9]+ new files with [0-9]+ new features added; [0-9]+ new coverage edges' \
    "$fuzz/logs-$target/merge.log" | tail -n 1)
  summary[$target]="${executions} executions by ${jobs} workers; they kept\
 $(find "$fuzz/found-$target" -type f | wc -l) inputs, which merge into\
 $(find "$fuzz/corpus-$target" -type f | wc -l) inputs reaching ${merged##* added; }"
done

echo "== fuzz: source coverage of the core reached by what the workers kept"
cmake -S . -B "$cover" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_BUILD_TYPE=Debug -DBRELVANE_COVERAGE=ON -DBRELVANE_BUILD_TESTS=OFF >/dev/null
replays=()
for target in "${targets[@]}"; do replays+=("${replay[$target]}"); done
cmake --build "$cover" -j "$jobs" --target "${replays[@]}" >/dev/null 2>&1
rm -f "$cover"/*.profraw
for target in "${targets[@]}"; do
  # shellcheck disable=SC2086
  LLVM_PROFILE_FILE="$cover/replay-$target-%p.profraw" "$cover/fuzz/${replay[$target]}" \
    ${inputs[$target]} "$fuzz/found-$target" >/dev/null
done
llvm-profdata merge -sparse -o "$cover/corpus.profdata" "$cover"/*.profraw
objects=()
for target in "${targets[@]}"; do objects+=(-object "$cover/fuzz/${replay[$target]}"); done
# The readers and conversions in memory: what the targets call.  (The file layer, the command
# line and the C interface are left to the other tests.)
llvm-cov report "${objects[@]:1}" -instr-profile="$cover/corpus.profdata" \
  src/common src/mus src/midi src/convert src/wad src/fm src/gm | tee "$cover/coverage.txt"

for target in "${targets[@]}"; do echo "fuzz: $target: ${summary[$target]}"; done
echo "fuzz: source coverage of the core: $(awk '/^TOTAL/ {print "regions " $4 ", functions " $7 ", lines " $10 ", branches " $13}' "$cover/coverage.txt")"
