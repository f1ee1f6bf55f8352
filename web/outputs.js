// What the page makes of the files it is given, without touching the page: each input's
// conversions through the library, the outputs' names and bytes, the report lines, and the
// MIDI bytes to draw each song's piano roll from.
//
// An item is { input, kind, lines, outputs }; an output is { label, fileName, zipPath, bytes,
// ok, lines, song, type }: `fileName` is the link's download name, `zipPath` its place in the
// archive of all outputs, `song` MIDI bytes (or null).

import { InputKind } from './brelvane/index.js';
import { failureLines, lumpReport, midiReport, rewriteReport, scoreReport } from './report.js';
import { lumpFileName, midiName, musName, rewrittenWadName, uniqueName, wadFolderName } from './naming.js';

const musTicksPerSecond = 140;

const midiType = 'audio/midi';
const binaryType = 'application/octet-stream';

function output(label, fileName, zipPath, result, lines, song, type) {
  return { label, fileName, zipPath, bytes: result.bytes, ok: result.ok, lines, song, type };
}

function convertScore(brelvane, input, result, options, taken) {
  const fileName = uniqueName(midiName(input.name), taken);
  const lines = scoreReport(input.name, fileName, result, options);
  const outputs = result.ok ? [output(input.name, fileName, fileName, result, [], result.bytes, midiType)] : [];
  return { input: input.name, kind: InputKind.Mus, lines, outputs };
}

function convertMidi(brelvane, input, result, options, taken) {
  const fileName = uniqueName(musName(input.name), taken);
  const lines = midiReport(input.name, fileName, result, options);
  if (!result.ok) return { input: input.name, kind: InputKind.Midi, lines, outputs: [] };
  // The score drawn is the one written: back into MIDI at its own tick rate, one MIDI tick for
  // each of its ticks.
  const tickRate = options.tickRate === 0 ? musTicksPerSecond : options.tickRate;
  const song = brelvane.convert(result.bytes, { tickRate }).bytes;
  return {
    input: input.name,
    kind: InputKind.Midi,
    lines,
    outputs: [output(input.name, fileName, fileName, result, [], song, binaryType)],
  };
}

function convertWad(brelvane, input, options, settings, taken) {
  const item = { input: input.name, kind: InputKind.Wad, lines: [], outputs: [] };
  const wad = brelvane.openWad(input.bytes);
  try {
    const { listing } = wad;
    if (!listing.ok) {
      item.lines = failureLines(input.name, listing);
      return item;
    }
    if (listing.music.length === 0) item.lines.push({ text: `${input.name} holds no music.`, tone: 'info' });
    const folder = listing.music.length > 0 ? uniqueName(wadFolderName(input.name), taken, { folder: true }) : '';
    for (const lump of listing.music) {
      const result = wad.convert(lump.index, options);
      const label = `${input.name}:${lump.name}`;
      const fileName = lumpFileName(lump.fileStem);
      const lines = lumpReport(label, fileName, lump, result, options);
      item.outputs.push(output(label, fileName, `${folder}/${fileName}`, result, lines, result.bytes, midiType));
    }
    if (settings.rewriteWads) item.outputs.push(rewrite(brelvane, input, wad, options, settings, taken));
    return item;
  } finally {
    wad.close();
  }
}

// The WAD with MUS scores, under a name that none of the inputs and no earlier output has.
function rewrite(brelvane, input, wad, options, settings, taken) {
  const avoided = new Set([...taken, ...settings.inputNames]);
  const fileName = uniqueName(rewrittenWadName(input.name), avoided);
  taken.add(fileName);
  const result = wad.rewrite(options);
  const after = result.ok ? brelvane.listWadMusic(result.bytes) : { music: [] };
  const lines = rewriteReport(input.name, fileName, result, wad.listing, after);
  return output(input.name, fileName, fileName, result, lines, null, binaryType);
}

// Converts every input ({ name, bytes }) in the order of their names, as a folder run does.
// `options` are the library's; `settings.rewriteWads` asks for each WAD rewritten with MUS
// scores too.
export function convertInputs(brelvane, inputs, options, settings = {}) {
  const sorted = [...inputs].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const allSettings = { rewriteWads: false, ...settings, inputNames: sorted.map((input) => input.name) };
  const taken = new Set();
  return sorted.map((input) => {
    const result = brelvane.convert(input.bytes, options);
    switch (result.inputKind) {
      case InputKind.Wad:
        return convertWad(brelvane, input, options, allSettings, taken);
      case InputKind.Midi:
        return convertMidi(brelvane, input, result, options, taken);
      case InputKind.Mus:
        return convertScore(brelvane, input, result, options, taken);
      default:
        return { input: input.name, kind: InputKind.Unknown, lines: failureLines(input.name, result), outputs: [] };
    }
  });
}

// The files of the archive of all outputs: every output that was made, at its place.
export function archiveFiles(items) {
  return items.flatMap((item) => item.outputs.filter((entry) => entry.ok).map((entry) => ({ name: entry.zipPath, bytes: entry.bytes })));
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
