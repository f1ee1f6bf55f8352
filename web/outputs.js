// What the page makes of the files it is given, without touching the page: the library's run
// of them (brelvane.run: every output named as the program names it, each input's report lines
// as the program prints them, and the bank each song plays with), the files of the archive of
// all outputs, and the verdict of each song's check.

// The report lines that say a failure, for the page's summary.
export function failures(run) {
  const lines = [...run.lines, ...run.items.flatMap((item) => item.lines)];
  return lines.filter((line) => line.tone === 'error').length;
}

// The files of the archive of all outputs, each at its place in a folder of them all, and the
// songs' sound files (`sounds`: [{ path, bytes }], at their places) after them.
export function archiveFiles(run, sounds = []) {
  const outputs = run.items.flatMap((item) => item.outputs.map((output) => ({ name: output.path, bytes: output.bytes })));
  return [...outputs, ...sounds.map((sound) => ({ name: sound.path, bytes: sound.bytes }))];
}

// What the check says of a song (its findings, as brelvane.check gives them): "fails" when the
// engines cannot play it, "opl2" when it sounds different on an OPL2 card only, "differs" when
// it sounds different otherwise, "plays" when it plays as written.
export function verdictOf(findings, CheckKind) {
  if (findings.some((finding) => finding.fails)) return 'fails';
  const mattering = findings.filter((finding) => finding.matters);
  if (mattering.length === 0) return 'plays';
  return mattering.every((finding) => finding.kind === CheckKind.VoicesOpl2) ? 'opl2' : 'differs';
}

// The bytes a song's sound is rendered from: the score, MIDI file or lump it was made from, as
// the program renders `brelvane SONG SONG.wav`; none for a WAD with MUS scores.
export function soundSource(inputs, output) {
  if (output.soundPath === '') return null;
  const { input, offset, size } = output.source;
  return inputs[input].bytes.subarray(offset, offset + size);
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
