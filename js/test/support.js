// What the JavaScript tests share: the package as built, the native tools to compare with, the
// inputs of the native tests (the fuzz corpora, with their option prefixes read as the fuzz
// targets read them) and the game data.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = fileURLToPath(new URL('../..', import.meta.url));
export const dist = join(root, 'js', 'dist');
// Absolute, since some tests run the program in a folder of their own.
export const nativeBuild = resolve(root, process.env.BRELVANE_NATIVE_BUILD ?? 'build');
export const nativeDump = join(nativeBuild, 'tests', 'brelvane_dump');
export const nativeProgram = join(nativeBuild, 'brelvane');

export async function loadPackage() {
  if (!existsSync(join(dist, 'brelvane.wasm'))) {
    throw new Error('js/dist/ has no module: run js/build.sh first');
  }
  return import(join(dist, 'index.js'));
}

export function readBytes(path) {
  return new Uint8Array(readFileSync(path));
}

export function temporaryFolder() {
  const folder = mkdtempSync(join(tmpdir(), 'brelvane-js-'));
  return { folder, remove: () => rmSync(folder, { recursive: true, force: true }) };
}

export function camelCase(name) {
  return name.replace(/_([a-z0-9])/g, (_, letter) => letter.toUpperCase());
}

function camelKeys(object) {
  return Object.fromEntries(Object.entries(object).map(([key, value]) => [camelCase(key), value]));
}

// The options of brelvane_dump: C names, flags as 0 or 1.
function nativeOptionArguments(options) {
  const snake = (key) => key.replace(/[A-Z]/g, (letter) => `_${letter.toLowerCase()}`);
  return Object.entries(options).map(([key, value]) => {
    const number = typeof value === 'boolean' ? Number(value) : value;
    return `${snake(key)}=${number}`;
  });
}

// Runs one call of the C interface through brelvane_dump on `input` (bytes, or the path of a
// file; a render's `bank` a path): the JSON it prints, with the names made JavaScript's, and the
// output bytes (null when none).
export function native(command, input, { options = {}, index, bank } = {}) {
  if (!existsSync(nativeDump)) {
    throw new Error(`no ${nativeDump}: build the native tree (cmake --build build)`);
  }
  const { folder, remove } = temporaryFolder();
  try {
    const inputPath = typeof input === 'string' ? input : join(folder, 'input');
    const outputPath = join(folder, 'output');
    if (inputPath !== input) writeFileSync(inputPath, input);
    const args = command === 'wad-list' ? [command, inputPath] : [command, inputPath, outputPath];
    if (index !== undefined) args.push(String(index));
    if (bank !== undefined) args.push(bank);
    args.push(...nativeOptionArguments(options));
    const dump = JSON.parse(execFileSync(nativeDump, args, { maxBuffer: 1 << 26 }).toString());
    return {
      status: dump.status,
      result: camelKeys(dump.result),
      bytes: dump.output_written ? readBytes(outputPath) : null,
      music: dump.music?.map(camelKeys),
      failures: dump.failures?.map(camelKeys),
    };
  } finally {
    remove();
  }
}

// The figures of a JavaScript result, without what the C struct does not hold.
export function figures(result) {
  const { statusName, statusMessage, ok, bytes, failures, music, ...rest } = result;
  return rest;
}

// fuzz/fuzz_input.hpp: a 4-byte prefix of options, then the input.
export function decodeFuzzInput(data) {
  const prefix = [0, 1, 2, 3].map((i) => (i < data.length ? data[i] : 0));
  const [flags] = prefix;
  const wide = (flags & 0x40) !== 0;
  const options = {
    ticksPerQuarter: 89,
    trackBufferKb: 64,
    runningStatus: (flags & 0x01) === 0,
    tickRate: 0,
    loop: (flags & 0x02) !== 0,
    format0: (flags & 0x04) !== 0,
    setupChannels: (flags & 0x80) !== 0,
  };
  if (flags & 0x10) {
    if (wide) options.ticksPerQuarter = (prefix[1] << 8) | prefix[1];
    else if (prefix[1] !== 0) options.ticksPerQuarter = prefix[1];
  }
  if (flags & 0x20) {
    if (wide) {
      const capacities = [0xffffffff, 0, 4194303, 4194304, prefix[2] * 16384];
      options.trackBufferKb = capacities[prefix[2] % 5];
    } else if (prefix[2] % 8 !== 0) {
      options.trackBufferKb = prefix[2] % 8;
    }
  }
  if (flags & 0x08) options.tickRate = wide ? prefix[3] * 5 : 1 + (prefix[3] % 200);
  return { options, input: data.subarray(Math.min(4, data.length)) };
}

// fuzz/midi_conversion_check.hpp: one byte of tick rate, then the MIDI file.
export function decodeMidiFuzzInput(data) {
  if (data.length === 0) return { options: {}, input: data };
  const special = { 0: 0, 251: 1, 252: 140, 253: 70, 254: 0xffffffff, 255: 1001 };
  const tickRate = special[data[0]] ?? 4 * data[0];
  return { options: { tickRate }, input: data.subarray(1) };
}

export function corpus(folder, decode) {
  const path = join(root, 'fuzz', folder);
  return readdirSync(path)
    .sort()
    .map((name) => ({ name: `${folder}/${name}`, ...decode(readBytes(join(path, name))) }));
}

// What the native program prints for `args`, run in the folder `cwd`, line by line, without its
// banner (a run of the library has none).
export function programLines(args, cwd) {
  let out;
  try {
    out = execFileSync(nativeProgram, args, { cwd, stdio: 'pipe' }).toString();
  } catch (failure) {
    out = failure.stdout.toString();
  }
  const lines = out.split('\n');
  if (lines[0].startsWith('=====')) lines.splice(0, 4);
  if (lines.at(-1) === '') lines.pop();
  return lines;
}

// Where Debian's freedoom and freedm packages put their WADs, the only outside music the tests
// use (as data), as the native tests have it.
export const gameDataFolder = readFileSync(join(root, 'tests', 'support', 'game_data_folder.txt'), 'utf8').trim();

// The WADs of Debian's freedoom and freedm packages, where they are; BRELVANE_REQUIRE_GAME_DATA=1
// makes their absence a failure.
export function gameWads() {
  const folder = gameDataFolder;
  const names = ['freedoom1.wad', 'freedoom2.wad', 'freedm.wad'];
  const found = names.map((name) => join(folder, name)).filter((path) => existsSync(path));
  if (found.length === 0 && process.env.BRELVANE_REQUIRE_GAME_DATA === '1') {
    throw new Error(`no game data in ${folder}`);
  }
  return found;
}

// A GENMIDI lump, laid out byte by byte as the format has it: every instrument a plain two-
// operator sound, its fixed note `note`; `damage` a list of [offset, byte] put over it.
export function composeGenmidi({ note = 60, damage = [] } = {}) {
  const bank = new Uint8Array(11908);
  bank.set(new TextEncoder().encode('#OPL_II#'), 0);
  const voice = [0x01, 0xf2, 0x44, 0x00, 0x00, 0x10, 0x06, 0x01, 0xf2, 0x44, 0x00, 0x00, 0x00, 0, 0, 0];
  for (let instrument = 0; instrument < 175; ++instrument) {
    const at = 8 + 36 * instrument;
    bank.set([0, 0, 128, note], at);
    bank.set(voice, at + 4);
    bank.set(voice, at + 20);
  }
  for (const [offset, byte] of damage) bank[offset] = byte;
  return bank;
}

// A PWAD of the given lumps ({ name, bytes }).
export function composeWad(lumps) {
  const dataSize = lumps.reduce((sum, lump) => sum + lump.bytes.length, 0);
  const wad = new Uint8Array(12 + dataSize + 16 * lumps.length);
  const view = new DataView(wad.buffer);
  wad.set(new TextEncoder().encode('PWAD'), 0);
  view.setInt32(4, lumps.length, true);
  view.setInt32(8, 12 + dataSize, true);
  let offset = 12;
  lumps.forEach((lump, index) => {
    wad.set(lump.bytes, offset);
    const entry = 12 + dataSize + 16 * index;
    view.setInt32(entry, offset, true);
    view.setInt32(entry + 4, lump.bytes.length, true);
    wad.set(new TextEncoder().encode(lump.name), entry + 8);
    offset += lump.bytes.length;
  });
  return wad;
}
