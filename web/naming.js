// The names of the outputs, as the command line gives them when it converts a folder
// (src/cli/batch.cpp): song.mus becomes song.mid, a WAD's music goes into a folder named after
// the WAD, one file per lump under the lump's safe unique stem, and a name an earlier output
// took gets "~2", "~3", ... before its extension.

function endsWithExtension(name, extension) {
  return name.length > extension.length && name.slice(-extension.length).toLowerCase() === extension;
}

function withoutExtension(name, extensions) {
  const found = extensions.find((extension) => endsWithExtension(name, extension));
  return found === undefined ? name : name.slice(0, -found.length);
}

// A score's output file: a last extension ".mus" (any case) becomes ".mid", any other name gets
// ".mid" added.
export function midiName(name) {
  return `${withoutExtension(name, ['.mus'])}.mid`;
}

// A MIDI file's MUS score: a last ".mid" or ".midi" becomes ".mus".
export function musName(name) {
  return `${withoutExtension(name, ['.mid', '.midi'])}.mus`;
}

// The folder of a WAD's music: its name without ".wad".
export function wadFolderName(name) {
  return withoutExtension(name, ['.wad']);
}

// The file of a WAD's music lump.
export function lumpFileName(fileStem) {
  return `${fileStem}.mid`;
}

// The WAD rewritten with MUS scores: the name with "-mus" before ".wad".
export function rewrittenWadName(name) {
  return `${wadFolderName(name)}-mus.wad`;
}

// `name` itself when no earlier output took it, else with "~2", "~3", ... before its extension
// (a folder's: at its end).  Takes the name it gives.
export function uniqueName(name, taken, { folder = false } = {}) {
  const dot = name.lastIndexOf('.');
  const split = folder || dot < 0 ? name.length : dot;
  let candidate = name;
  for (let number = 2; taken.has(candidate); ++number) {
    candidate = `${name.slice(0, split)}~${number}${name.slice(split)}`;
  }
  taken.add(candidate);
  return candidate;
}
