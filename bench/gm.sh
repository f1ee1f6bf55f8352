#!/bin/sh
# General MIDI renders against the fluidsynth program, side by side in one run: one song of
# freedoom2.wad (D_RUNNIN) rendered by the library (the SoundFont loaded from memory, one synth)
# and by `fluidsynth -ni -F` with the same settings; then all of its 35 songs on every core
# (the SoundFont loaded once, a synth per song) against the program run song after song, as
# the shell recipes do; then the peak memory of the library's runs on 1 and on every core.
# Every run writes raw 16-bit frames into a new folder (removed before each run, outside the
# timing).
#
# Then the program itself (-gm): the WAD's 35 songs to WAV on every core and one song, against
# the same fluidsynth runs, side by side in one hyperfine run.
#
# Usage: bench/gm.sh [BUILD_DIR [RUNS]]   (defaults: build-bench beside this folder, 5)
# Needs (Debian): apt-get install hyperfine fluidsynth fluid-soundfont-gm libfluidsynth-dev
#   and the freedoom package's WADs (unpacked as .ci/run does).
# The build: cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBRELVANE_BUILD_BENCHMARKS=ON
#            cmake --build build-bench -j6
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-bench}
runs=${2:-5}
tool=$build/bench/brelvane_gm_bench
sf2=/usr/share/sounds/sf2/FluidR3_GM.sf2
wad=/usr/share/games/doom/freedoom2.wad
for file in "$tool" "$sf2" "$wad"; do
  [ -e "$file" ] || { echo "no $file"; exit 1; }
done
command -v fluidsynth >/dev/null || { echo "no fluidsynth program"; exit 1; }
cores=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/midi"
"$tool" midi "$wad" "$work/midi"
out=$work/out

# The renderer's settings (src/gm/gm_settings.hpp), given to the program too.
settings="-o synth.polyphony=256 -o synth.reverb.active=1 -o synth.chorus.active=1"
settings="$settings -o synth.gain=0.2 -o synth.sample-rate=44100 -o synth.cpu-cores=1"
fluid="fluidsynth -ni -q -o audio.file.type=raw -o audio.period-size=64 $settings"

hyperfine --style=none --warmup 1 --runs "$runs" --prepare "rm -rf $out; mkdir $out" \
  --export-json "$work/one.json" \
  -n "library, one song" "$tool render $sf2 $wad $out 1 D_RUNNIN" \
  -n "fluidsynth, one song" "$fluid -F $out/D_RUNNIN.raw $sf2 $work/midi/D_RUNNIN.mid" >/dev/null
hyperfine --style=none --warmup 1 --runs "$runs" --prepare "rm -rf $out; mkdir $out" \
  --export-json "$work/wad.json" \
  -n "library, 35 songs on $cores cores" "$tool render $sf2 $wad $out $cores" \
  -n "library, 35 songs on 1 core" "$tool render $sf2 $wad $out 1" \
  -n "fluidsynth, 35 songs one after another" \
  "for f in $work/midi/*.mid; do n=\$(basename \$f .mid); $fluid -F $out/\$n.raw $sf2 \$f; done" \
  >/dev/null

program=$build/brelvane
hyperfine --style=none --warmup 1 --runs "$runs" --prepare "rm -rf $out; mkdir $out" \
  -n "brelvane freedoom2.wad -wav -gm, every core" "$program $wad $out/wad -wav -gm -nodisp" \
  -n "fluidsynth, 35 songs one after another" \
  "for f in $work/midi/*.mid; do n=\$(basename \$f .mid); $fluid -F $out/\$n.raw $sf2 \$f; done" \
  -n "brelvane D_RUNNIN.mid -gm" "$program $work/midi/D_RUNNIN.mid $out/D_RUNNIN.wav -gm -nodisp" \
  -n "fluidsynth, one song" "$fluid -F $out/D_RUNNIN.raw $sf2 $work/midi/D_RUNNIN.mid"

/usr/bin/python3 - "$work/one.json" "$work/wad.json" <<'PY'
import json
import sys

def results(path):
    return {r["command"]: r for r in json.load(open(path))["results"]}

one = results(sys.argv[1])
wad = results(sys.argv[2])
for table in (one, wad):
    for command, result in table.items():
        print("  %-40s median %8.3f s  min %8.3f s" % (command, result["median"], min(result["times"])))
library = one["library, one song"]["median"]
program = one["fluidsynth, one song"]["median"]
print("one song: the library at %.2f times the program's speed" % (program / library))
fast = [r["median"] for c, r in wad.items() if c.startswith("library") and "1 core" not in c][0]
single = wad["library, 35 songs on 1 core"]["median"]
program = wad["fluidsynth, 35 songs one after another"]["median"]
print("35 songs: every core %.1f times as fast as the program song after song (one core: %.2f)"
      % (program / fast, program / single))
PY

for jobs in 1 "$cores"; do
  rm -rf "$out"; mkdir "$out"
  /usr/bin/time -f "peak memory, 35 songs on $jobs cores: %M KB resident" \
    "$tool" render "$sf2" "$wad" "$out" "$jobs"
done
echo "the SoundFont: $(($(stat -L -c %s "$sf2") / 1024)) KB"
