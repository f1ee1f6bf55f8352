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

// The bytes a song's sound is rendered from: the score, MIDI file or lump it was made from, as
// the program renders `brelvane SONG SONG.wav`; none for a WAD with MUS scores.
export function soundSource(inputs, output) {
  if (output.soundPath === '') return null;
  const { input, offset, size } = output.source;
  return inputs[input].bytes.subarray(offset, offset + size);
}

// The instrument bank a song is heard with, chosen as the program chooses one: the GENMIDI of
// the WAD it comes from, else the bank chosen for the page (the program's -bank), else the first
// input that holds one (where the program takes the Freedoom WADs installed on the machine).
// `holdsBank[i]` says whether input i does; the result is 'chosen', an input's index, or null.
export function bankOf(output, holdsBank, chosen) {
  const from = output.source.input;
  if (holdsBank[from]) return from;
  if (chosen) return 'chosen';
  const first = holdsBank.indexOf(true);
  return first === -1 ? null : first;
}

// The page's options in the library's terms: a flag as it is, a number's text as the number
// (an empty field or 0 keeps the default: the division's and the track buffer's as on the command
// line, none for the tick rate), a text (`texts` names them) as it is.
export function libraryOptions(fields, defaults, texts = new Set()) {
  const number = (text) => (text.trim() === '' ? 0 : Number(text));
  const value = (key, field) => {
    if (typeof field !== 'string' || texts.has(key)) return field;
    return number(field) === 0 ? (defaults[key] ?? 0) : number(field);
  };
  return Object.fromEntries(Object.entries(fields).map(([key, field]) => [key, value(key, field)]));
}

// Those of `options` that apply to `output` ("wav", "check", ...: appliesTo in the option table).
export function optionsFor(output, options, table) {
  const applying = table.filter((option) => option.key !== null && option.appliesTo[output]);
  return Object.fromEntries(applying.map((option) => [option.key, options[option.key]]));
}
