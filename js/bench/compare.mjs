// Times the conversion of the benchmarks' typical score (30,779 bytes on 9 channels, written by
// bench/score_generator.cpp) in the WebAssembly package under Node and in the native library,
// in the same run, and prints the ratio.  A measure, not a test: nothing is asserted.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBRELVANE_BUILD_BENCHMARKS=ON
//   cmake --build build-bench -j6 --target brelvane_bench_tool
//   js/build.sh
//   node js/bench/compare.mjs [BENCH_BUILD]        (default build-bench)
//
// The native side runs `brelvane_bench_tool convert typical.mus 0 N`, which converts the score N
// times in memory with convert_mus; a run of few conversions and one of many are each timed
// several times, and the difference of their fastest times, divided by the difference of N,
// is the time of one conversion without the process's start and the file's reading.  The
// JavaScript side times convert() on the package loaded once: the score copied into the
// module, converted by brelvane_convert, and the MIDI file copied out into a new Uint8Array.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../..', import.meta.url));
const benchBuild = process.argv[2] ?? join(root, 'build-bench');
const tool = join(benchBuild, 'bench', 'brelvane_bench_tool');
const repetitions = 9;
const fewRuns = 200;
const manyRuns = 4200;

function seconds(start) {
  return Number(process.hrtime.bigint() - start) / 1e9;
}

// The fastest of `repetitions` wall-clock times of the native tool converting `runs` times.
function nativeTime(score, runs) {
  let fastest = Infinity;
  let line = '';
  for (let repetition = 0; repetition < repetitions; ++repetition) {
    const start = process.hrtime.bigint();
    line = execFileSync(tool, ['convert', score, '0', String(runs)]).toString();
    fastest = Math.min(fastest, seconds(start));
  }
  return { fastest, line };
}

function javascriptTime(brelvane, bytes, runs) {
  let fastest = Infinity;
  let result = null;
  for (let repetition = 0; repetition < repetitions; ++repetition) {
    const start = process.hrtime.bigint();
    for (let run = 0; run < runs; ++run) result = brelvane.convert(bytes);
    fastest = Math.min(fastest, seconds(start));
  }
  return { fastest, result };
}

const folder = mkdtempSync(join(tmpdir(), 'brelvane-bench-'));
try {
  execFileSync(tool, ['write', folder]);
  const score = join(folder, 'typical.mus');
  const bytes = new Uint8Array(readFileSync(score));
  const { load } = await import(join(root, 'js', 'dist', 'index.js'));
  const brelvane = await load();

  const few = nativeTime(score, fewRuns);
  const many = nativeTime(score, manyRuns);
  const nativeSeconds = (many.fastest - few.fastest) / (manyRuns - fewRuns);
  javascriptTime(brelvane, bytes, fewRuns); // warm-up: the engine's optimising tiers
  const javascript = javascriptTime(brelvane, bytes, manyRuns - fewRuns);
  const javascriptSeconds = javascript.fastest / (manyRuns - fewRuns);

  const nativeOut = Number(/ out=(\d+)/.exec(many.line)[1]);
  if (!javascript.result.ok || javascript.result.outputSize !== nativeOut) {
    throw new Error(`the builds disagree: ${javascript.result.statusName}, ${javascript.result.outputSize} bytes against ${nativeOut}`);
  }
  const micro = (value) => `${(value * 1e6).toFixed(1)} µs`;
  console.log(`typical.mus: ${bytes.length} bytes of MUS, ${nativeOut} bytes of MIDI`);
  console.log(`native convert_mus:             ${micro(nativeSeconds)} per conversion (${(bytes.length / nativeSeconds / 1e9).toFixed(3)} GB/s)`);
  console.log(`WebAssembly convert() in Node:  ${micro(javascriptSeconds)} per conversion (${(bytes.length / javascriptSeconds / 1e9).toFixed(3)} GB/s)`);
  console.log(`ratio: ${(javascriptSeconds / nativeSeconds).toFixed(2)} times the native time (target: within 2)`);
} finally {
  rmSync(folder, { recursive: true, force: true });
}
