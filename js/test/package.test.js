// The package itself: its version is the project's, its declarations name every field the
// module reports, and the names, statuses and defaults come from the library.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, it } from 'node:test';

import { execFileSync } from 'node:child_process';

import { dist, loadPackage, native, nativeProgram, readBytes, root } from './support.js';

const declarations = readFileSync(join(dist, 'index.d.ts'), 'utf8');
const packageJson = JSON.parse(readFileSync(join(dist, 'package.json'), 'utf8'));
const fanfare = readBytes(join(root, 'examples', 'fanfare.mus'));

// The member names of an interface of index.d.ts (optional or not), its parents' left out.
function declaredMembers(name) {
  const body = declarations.match(new RegExp(`interface ${name}\\b[^{]*{([^}]*)}`))[1];
  return [...body.matchAll(/^\s*(?:readonly\s+)?([a-zA-Z0-9]+)\??:/gm)].map((match) => match[1]).sort();
}

let brelvane;
before(async () => {
  const module = await loadPackage();
  brelvane = await module.load();
});

describe('the package', () => {
  it('has the project version, from CMakeLists.txt, and the library says the same', () => {
    const cmake = readFileSync(join(root, 'CMakeLists.txt'), 'utf8');
    const [, version] = cmake.match(/project\(Brelvane\s+VERSION\s+([0-9.]+)/);
    assert.equal(packageJson.version, version);
    assert.equal(brelvane.version, version);
  });

  it('is an ES module named brelvane with declarations and no dependencies', () => {
    assert.equal(packageJson.name, 'brelvane');
    assert.equal(packageJson.type, 'module');
    assert.equal(packageJson.types, './index.d.ts');
    assert.equal(packageJson.dependencies, undefined);
    for (const file of packageJson.files) readFileSync(join(dist, file));
  });

  it('uses no DOM, so that it runs in workers', () => {
    for (const file of ['index.js', 'layout.js']) {
      const source = readFileSync(join(dist, file), 'utf8');
      assert.doesNotMatch(source, /\b(document|window|navigator)\b/, file);
    }
  });

  it('loads from bytes given', async () => {
    const { load } = await loadPackage();
    const other = await load({ wasm: readBytes(join(dist, 'brelvane.wasm')) });
    assert.deepEqual(other.convert(fanfare), brelvane.convert(fanfare));
  });
});

describe('the layout the module reports', () => {
  // Each field follows the one before with at most the padding of an 8-byte alignment, and the
  // last ends within that of the struct's end: a field that brelvane.h has and the table of
  // layout.c lacks leaves a gap.
  for (const name of ['options', 'result', 'wad_music', 'lump_failure', 'run_input', 'run_item', 'run_line', 'run_output']) {
    it(`covers every byte of brelvane_${name} but padding`, () => {
      const layout = brelvane.layouts[name];
      let end = 0;
      for (const field of [...layout.fields].sort((a, b) => a.offset - b.offset)) {
        assert.ok(field.offset >= end && field.offset - end < 8, `a gap before ${field.cName}`);
        end = field.offset + field.size;
      }
      assert.ok(layout.size - end < 8, `${layout.size - end} bytes after the last field`);
    });
  }
});

describe('the declarations', () => {
  const cases = [
    { name: 'ResultFigures', keys: () => Object.keys(brelvane.convert(fanfare)), without: ['status', 'statusName', 'statusMessage', 'ok', 'bytes'] },
    { name: 'ConversionOptions', keys: () => Object.keys(brelvane.defaultOptions()) },
    { name: 'WadMusic', keys: () => Object.keys(brelvane.listWadMusic(gameLikeWad()).music[0]) },
    { name: 'Status', keys: () => ['status', 'statusName', 'statusMessage', 'ok'] },
    { name: 'StatusCodes', keys: () => Object.keys(brelvane.Status) },
    { name: 'RunItem', keys: () => Object.keys(brelvane.run([{ name: 'a.mus', bytes: fanfare }]).items[0]) },
    { name: 'RunLine', keys: () => Object.keys(brelvane.run([{ name: 'a.mus', bytes: fanfare }]).items[0].lines[0]) },
    { name: 'CheckedSong', keys: () => Object.keys(brelvane.check(fanfare).songs[0]) },
    { name: 'OptionSpec', keys: () => Object.keys(brelvane.options[0]) },
    { name: 'OptionOutputs', keys: () => Object.keys(brelvane.options[0].appliesTo) },
    { name: 'OptionPageField', keys: () => Object.keys(brelvane.options.find((option) => option.page !== null).page) },
    { name: 'CheckFinding', keys: () => Object.keys(brelvane.check(fanfare.subarray(0, fanfare.length - 1)).songs[0].findings[0]) },
    {
      name: 'RunOutput',
      keys: () => Object.keys(brelvane.run([{ name: 'a.mus', bytes: fanfare }]).items[0].outputs[0]),
      without: () => ['status', 'statusName', 'statusMessage', 'ok', ...Object.keys(brelvane.convert(fanfare)).filter((key) => key !== 'inputKind' && key !== 'bytes')],
    },
  ];
  for (const { name, keys, without = [] } of cases) {
    it(`name every member of ${name} the module gives`, () => {
      const left = typeof without === 'function' ? without() : without;
      const given = keys().filter((key) => !left.includes(key)).sort();
      assert.deepEqual(declaredMembers(name), given);
    });
  }

  it("give the module's values of InputKind, CheckKind, Tone and of every status", () => {
    // Each is brelvane.h's value of the same name, as the module holds it.
    const header = readFileSync(join(root, 'include', 'brelvane', 'brelvane.h'), 'utf8');
    const defined = (prefix, name) =>
      Object.fromEntries(
        [...header.matchAll(new RegExp(`#define BRELVANE_${prefix}_([A-Z0-9_]+) (\\d+)`, 'g'))].map(([, word, value]) => [
          name(word),
          Number(value),
        ]),
      );
    const camel = (word) => word.toLowerCase().replace(/(^|_)([a-z0-9])/g, (_, __, letter) => letter.toUpperCase());
    assert.deepEqual({ ...brelvane.InputKind }, { Unknown: 0, Mus: 1, Midi: 2, Wad: 3 });
    assert.deepEqual({ ...brelvane.CheckKind }, defined('CHECK', camel));
    assert.deepEqual({ ...brelvane.Tone }, defined('TONE', (word) => word.toLowerCase()));
    for (const [name, code] of Object.entries(brelvane.Status)) {
      assert.match(declarations, new RegExp(`readonly ${name}: ${code};`));
    }
  });
});

// A PWAD of one MUS lump named D_FAN.
function gameLikeWad() {
  const directoryOffset = 12 + fanfare.length;
  const wad = new Uint8Array(directoryOffset + 16);
  const view = new DataView(wad.buffer);
  wad.set(new TextEncoder().encode('PWAD'), 0);
  view.setInt32(4, 1, true);
  view.setInt32(8, directoryOffset, true);
  wad.set(fanfare, 12);
  view.setInt32(directoryOffset, 12, true);
  view.setInt32(directoryOffset + 4, fanfare.length, true);
  wad.set(new TextEncoder().encode('D_FAN'), directoryOffset + 8);
  return wad;
}

// The option table feeds the package: every option of the program is in it, in the order of the
// usage text; each that the calls take has its field of brelvane_options (by the same name in
// camel case), its default and limits from the C calls, and its member of the declarations.
describe('the option table', () => {
  it('holds every option of the program, in the order of its usage text', () => {
    let usage = '';
    try {
      execFileSync(nativeProgram, [], { stdio: 'pipe' });
    } catch (failure) {
      usage = failure.stdout.toString();
    }
    const optionLines = usage.split('\n').filter((line) => /^ {5}-/.test(line));
    const listed = optionLines.flatMap((line) => line.split(':')[0].match(/-[a-z0-9]+/g));
    const words = brelvane.options.map((option) => option.word);
    assert.deepEqual(listed, words.filter((word) => listed.includes(word)));
    assert.deepEqual(words.filter((word) => !listed.includes(word)), ['-check']);
    assert.match(usage, /-check path/);
  });

  it('gives each option the calls take its field of brelvane_options, its limits and its declaration', () => {
    const taken = brelvane.options.filter((option) => option.key !== null);
    const fields = brelvane.layouts.options.fields.filter((field) => field.cName !== 'size');
    assert.deepEqual(fields.map((field) => field.key), taken.map((option) => option.key));
    assert.deepEqual(Object.keys(brelvane.defaultOptions()), taken.map((option) => option.key));
    const { lowest, highest } = brelvane.optionLimits();
    for (const option of taken) {
      const type = option.kind === 'flag' ? 'boolean' : option.kind.endsWith('Number') ? 'number' : 'string';
      assert.match(declarations, new RegExp(`${option.word}\\)\\. \\*/\\n  ${option.key}\\?: ${type};`), option.word);
      assert.equal(option.default, brelvane.defaultOptions()[option.key], option.word);
      if (type !== 'number') continue;
      assert.equal(lowest[option.key], option.lowest, option.word);
      assert.equal(highest[option.key], option.highest, option.word);
    }
  });

  it('gives each option on the page its words and its part of the form', () => {
    const shown = brelvane.options.filter((option) => option.page !== null);
    assert.ok(shown.length > 0);
    for (const option of shown) {
      assert.ok(option.page.label !== '' && ['midi', 'timing', 'sound'].includes(option.page.group), option.word);
      assert.ok(option.key !== null || option.kind === 'path', `${option.word}: the page reads a value the calls do not take`);
    }
  });
});

describe('the calls', () => {
  it('give the defaults of brelvane_options_init', () => {
    assert.deepEqual(brelvane.defaultOptions(), {
      ticksPerQuarter: 89,
      trackBufferKb: 64,
      runningStatus: true,
      tickRate: 0,
      loop: false,
      format0: false,
      setupChannels: false,
      sampleRate: 44100,
      opl2: false,
      loops: 0,
      fade: 10,
      bitrate: 96,
      replaygain: true,
      stereo: false,
    });
  });

  it('give the ranges the library checks the options against', () => {
    const { lowest, highest } = brelvane.optionLimits();
    assert.deepEqual([lowest.ticksPerQuarter, lowest.trackBufferKb, lowest.tickRate, lowest.sampleRate], [1, 1, 1, 8000]);
    assert.deepEqual([lowest.loops, lowest.fade, lowest.bitrate, highest.loops, highest.fade, highest.bitrate], [1, 0, 6, 100, 600, 510]);
    for (const [key, value] of Object.entries({ ticksPerQuarter: highest.ticksPerQuarter, trackBufferKb: highest.trackBufferKb, tickRate: highest.tickRate, sampleRate: highest.sampleRate })) {
      assert.equal(brelvane.convert(fanfare, { [key]: value, ...(key === 'tickRate' ? { ticksPerQuarter: 1 } : {}) }).statusName, 'Ok', key);
      assert.equal(brelvane.convert(fanfare, { [key]: value + 1 }).statusName, 'InvalidOptions', key);
      assert.equal(brelvane.convert(fanfare, { [key]: lowest[key] - 1, ...(key === 'tickRate' ? {} : {}) }).statusName, key === 'tickRate' ? 'Ok' : 'InvalidOptions', key);
    }
  });

  it('run inputs, refusing what is not one', () => {
    assert.throws(() => brelvane.run('a.mus'), TypeError);
    assert.throws(() => brelvane.run([{ bytes: fanfare }]), TypeError);
    assert.throws(() => brelvane.run([{ name: 'a.mus', bytes: [1, 2] }]), TypeError);
    const run = brelvane.run([{ name: 'a.mus', bytes: fanfare }], {}, { quiet: true });
    assert.deepEqual(run.items[0].lines, []);
    assert.equal(run.items[0].outputs[0].path, 'a.mid');
  });

  it('name every status as the library does', () => {
    assert.equal(brelvane.Status.Ok, 0);
    assert.equal(brelvane.statusName(brelvane.Status.Corrupted), 'Corrupted');
    assert.equal(brelvane.statusMessage(3), brelvane.statusMessage(-1));
    assert.equal(brelvane.Status[brelvane.statusName(3)], undefined);
  });

  it('refuse what is not a Uint8Array, and options that do not exist', () => {
    for (const input of ['MUS', [0x4d, 0x55, 0x53, 0x1a], fanfare.buffer, null]) {
      assert.throws(() => brelvane.convert(input), TypeError);
      assert.throws(() => brelvane.listWadMusic(input), TypeError);
    }
    assert.throws(() => brelvane.convert(fanfare, { tickrate: 70 }), /no option named tickrate/);
  });

  for (const value of [-1, 1.5, 2 ** 32, '89', Number.NaN]) {
    it(`pass ticksPerQuarter ${String(value)} as a value the library refuses`, () => {
      const result = brelvane.convert(fanfare, { ticksPerQuarter: value });
      assert.equal(result.statusName, 'InvalidOptions');
      assert.equal(result.bytes, null);
      const expected = native('convert', fanfare, { options: { ticksPerQuarter: 0xffffffff } });
      assert.equal(result.status, expected.status);
    });
  }

  it('leave the input as it was, and the module fit for the next call', () => {
    const input = fanfare.slice();
    const first = brelvane.convert(input, { format0: true });
    for (let i = 0; i < 100; ++i) brelvane.convert(input, { format0: i % 2 === 0 });
    assert.deepEqual(input, fanfare);
    assert.deepEqual(brelvane.convert(input, { format0: true }), first);
  });
});
