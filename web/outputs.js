// What the page makes of the files it is given, without touching the page: the library's run
// of them (brelvane.run: every output named as the program names it, and each input's report
// lines as the program prints them), the files of the archive of all outputs, and the MIDI
// bytes to draw each song's piano roll from.

import { InputKind } from './brelvane/index.js';

// The report lines that say a failure, for the page's summary.
export function failures(run) {
  const lines = [...run.lines, ...run.items.flatMap((item) => item.lines)];
  return lines.filter((line) => line.tone === 'error').length;
}

// The files of the archive of all outputs, each at its place in a folder of them all.
export function archiveFiles(run) {
  return run.items.flatMap((item) => item.outputs.map((output) => ({ name: output.path, bytes: output.bytes })));
}

// The MIDI bytes a song's piano roll is drawn from: a MIDI output as it is, a MUS score made
// back into MIDI (at the run's tick rate, or the fixed tempo); none for a WAD.
export function songOf(brelvane, output, options) {
  if (output.kind === InputKind.Midi) return output.bytes;
  if (output.kind !== InputKind.Mus) return null;
  const song = brelvane.convert(output.bytes, { tickRate: options.tickRate ?? 0 });
  return song.ok ? song.bytes : null;
}

// The page's options in the library's terms: 0 or an empty field keeps the default of the
// division and of the track buffer, as on the command line; an empty tick rate is none.
export function libraryOptions(fields, defaults) {
  const number = (text) => (text.trim() === '' ? 0 : Number(text));
  const orDefault = (text, fallback) => (number(text) === 0 ? fallback : number(text));
  return {
    ticksPerQuarter: orDefault(fields.ticksPerQuarter, defaults.ticksPerQuarter),
    trackBufferKb: orDefault(fields.trackBufferKb, defaults.trackBufferKb),
    runningStatus: fields.runningStatus,
    tickRate: number(fields.tickRate),
    loop: fields.loop,
    format0: fields.format0,
    setupChannels: fields.setupChannels,
  };
}
