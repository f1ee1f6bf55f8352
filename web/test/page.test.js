// The page's own logic, outside the browser: the outputs' names are those of the program's
// folder runs, the report lines are the program's, the archive is one that Python's zipfile
// reads and checks, and the piano roll's notes are the ones mido reads.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { composeWad, nativeProgram, root } from '../../js/test/support.js';
import { readMidiNotes } from '../midi_notes.js';
import { midiName, musName, rewrittenWadName, uniqueName } from '../naming.js';
import { convertInputs, libraryOptions } from '../outputs.js';
import { lumpReport, midiReport, rewriteReport, scoreReport } from '../report.js';
import { crc32, zipStored } from '../zip.js';

// Debian's own Python, which has mido (python3-mido).
const python = '/usr/bin/python3';

const fanfare = new Uint8Array(readFileSync(join(root, 'examples', 'fanfare.mus')));
const fanfareMidi = new Uint8Array(readFileSync(join(root, 'examples', 'fanfare.mid')));

let brelvane;
let folder;
before(async () => {
  const { load } = await import(join(root, 'js', 'dist', 'index.js'));
  brelvane = await load();
  folder = mkdtempSync(join(tmpdir(), 'brelvane-page-logic-'));
});
after(() => rmSync(folder, { recursive: true, force: true }));

function write(name, bytes) {
  const path = join(folder, name);
  mkdirSync(join(path, '..'), { recursive: true });
  writeFileSync(path, bytes);
  return path;
}

// What the program prints for `args`, line by line.
function programLines(args) {
  try {
    return execFileSync(nativeProgram, args).toString().split('\n');
  } catch (failure) {
    return failure.stdout.toString().split('\n');
  }
}

// A format-0 MIDI file of one note, with controller changes, aftertouch and a SysEx message
// that a MUS score cannot hold.
function midiWithDroppedEvents() {
  const track = [
    0x00, 0xb0, 32, 1, 0x00, 0xb0, 32, 2, 0x00, 0xb0, 100, 0, // controllers 32, 32, 100
    0x00, 0xa0, 60, 64, 0x00, 0xd0, 64, // key and channel pressure
    0x00, 0xf0, 0x03, 0x7e, 0x7f, 0xf7, // SysEx
    0x00, 0x90, 60, 100, 0x60, 0x80, 60, 64,
    0x00, 0xff, 0x2f, 0x00,
  ];
  const header = [0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0, 96];
  return new Uint8Array([...header, 0x4d, 0x54, 0x72, 0x6b, 0, 0, 0, track.length, ...track]);
}

// The program's flags for a set of library options (defaults left out).
function flagsOf(options) {
  const flags = [];
  if (options.ticksPerQuarter !== undefined) flags.push('-t', String(options.ticksPerQuarter));
  if (options.trackBufferKb !== undefined) flags.push('-size', String(options.trackBufferKb));
  if (options.runningStatus === false) flags.push('-nocomp');
  if (options.tickRate) flags.push('-rate', String(options.tickRate));
  if (options.loop) flags.push('-loop');
  if (options.format0) flags.push('-type0');
  if (options.setupChannels) flags.push('-init');
  return flags;
}

function full(options) {
  return { ...brelvane.defaultOptions(), ...options };
}

describe('the report', () => {
  const scoreCases = [
    { name: 'the defaults', options: {} },
    { name: '-t 480', options: { ticksPerQuarter: 480 } },
    { name: '-t 89', options: { ticksPerQuarter: 89 } },
    { name: '-size 2', options: { trackBufferKb: 2 } },
    { name: '-size 2 -type0', options: { trackBufferKb: 2, format0: true } },
    { name: '-rate 70 -t 200', options: { tickRate: 70, ticksPerQuarter: 200 } },
    { name: '-nocomp -loop', options: { runningStatus: false, loop: true } },
    { name: '-init', options: { setupChannels: true } },
  ];
  const scores = {
    'fanfare.mus': fanfare,
    // Without its score-end event: converted, with the warning.
    'fanfare-cut.mus': fanfare.subarray(0, fanfare.length - 1),
  };

  for (const [file, bytes] of Object.entries(scores)) {
    for (const { name, options } of scoreCases) {
      it(`of ${file} with ${name} says what the program says`, () => {
        const input = write(file, bytes);
        const output = join(folder, 'out.mid');
        const expected = programLines([input, output, ...flagsOf(options)]);
        const lines = scoreReport(input, output, brelvane.convert(bytes, full(options)), full(options));
        assert.ok(lines.length >= 3);
        for (const line of lines) assert.ok(expected.includes(line.text), `the program does not say "${line.text}"`);
      });
    }
  }

  const midiCases = [
    { name: 'fanfare.mid', bytes: fanfareMidi, options: {} },
    { name: 'fanfare.mid at 70 ticks a second', bytes: fanfareMidi, options: { tickRate: 70 } },
    { name: 'with events a MUS score has no place for', bytes: midiWithDroppedEvents(), options: {} },
    { name: 'SMPTE time', bytes: new Uint8Array(readFileSync(join(root, 'fuzz', 'midi_corpus', 'smpte-29.97.fuzz'))).subarray(1), options: {} },
  ];
  for (const { name, bytes, options } of midiCases) {
    it(`of the MIDI file ${name} says what the program says`, () => {
      const input = write('song.mid', bytes);
      const output = join(folder, 'song.mus');
      const expected = programLines([input, output, ...flagsOf(options)]);
      const lines = midiReport(input, output, brelvane.convert(bytes, full(options)), full(options));
      assert.ok(lines.length >= 3);
      if (name.startsWith('with events')) {
        assert.ok(lines.some((line) => line.text === 'Dropped : 3 controller changes (2 of controller 32, 1 of controller 100), 1 key pressure event, 1 channel pressure event, 1 SysEx message.'));
      }
      for (const line of lines) assert.ok(expected.includes(line.text), `the program does not say "${line.text}"`);
    });
  }

  it('of a WAD says what the program says of each lump and of the rewrite', () => {
    const wad = composeWad([
      { name: 'D_ONE', bytes: fanfare },
      { name: 'D_TWO', bytes: fanfareMidi },
    ]);
    const input = write('music.wad', wad);
    const outputFolder = join(folder, 'music');
    const expected = programLines([input, outputFolder]);
    const open = brelvane.openWad(wad);
    for (const lump of open.music) {
      const output = join(outputFolder, `${lump.fileStem}.mid`);
      const lines = lumpReport(`${input}:${lump.name}`, output, lump, open.convert(lump.index), full({}));
      assert.ok(expected.includes(lines.at(-1).text), `the program does not say "${lines.at(-1).text}"`);
    }
    const output = join(folder, 'music-mus.wad');
    const rewritten = programLines([input, output]);
    const rewrite = open.rewrite();
    const lines = rewriteReport(input, output, rewrite, open.listing, brelvane.listWadMusic(rewrite.bytes));
    assert.equal(lines.length, 2);
    for (const line of lines) assert.ok(rewritten.includes(line.text), `the program does not say "${line.text}"`);
    open.close();
  });
});

describe('the names of the outputs', () => {
  it('are those of a folder run of the program', () => {
    const files = {
      'song.mus': fanfare,
      song: fanfare,
      'LOUD.MUS': fanfare,
      'double.mus.mus': fanfare,
      '.mus': fanfare,
      'game.wad': composeWad([{ name: 'D_A', bytes: fanfare }, { name: 'D_A', bytes: fanfareMidi }, { name: 'a b', bytes: fanfare }]),
      game: fanfare,
      'game.mid': fanfare, // a MUS score, whatever its name says
      'empty.wad': composeWad([]),
    };
    const inputFolder = join(folder, 'names-in');
    const outputFolder = join(folder, 'names-out');
    for (const [name, bytes] of Object.entries(files)) write(join('names-in', name), bytes);
    programLines([inputFolder, outputFolder, '-nodisp']);
    const walk = (path) =>
      readdirSync(path).flatMap((name) => (statSync(join(path, name)).isDirectory() ? walk(join(path, name)) : [relative(outputFolder, join(path, name))]));
    const items = convertInputs(brelvane, Object.entries(files).map(([name, bytes]) => ({ name, bytes })), full({}));
    const paths = items.flatMap((item) => item.outputs.map((output) => output.zipPath));
    assert.deepEqual(paths.sort(), walk(outputFolder).sort());
  });

  const nameCases = [
    { given: 'song.mus', midi: 'song.mid', mus: 'song.mus.mus', wad: 'song.mus-mus.wad' },
    { given: 'SONG.MUS', midi: 'SONG.mid', mus: 'SONG.MUS.mus', wad: 'SONG.MUS-mus.wad' },
    { given: 'tune.mid', midi: 'tune.mid.mid', mus: 'tune.mus', wad: 'tune.mid-mus.wad' },
    { given: 'tune.MIDI', midi: 'tune.MIDI.mid', mus: 'tune.mus', wad: 'tune.MIDI-mus.wad' },
    { given: 'DOOM2.WAD', midi: 'DOOM2.WAD.mid', mus: 'DOOM2.WAD.mus', wad: 'DOOM2-mus.wad' },
    { given: '.mid', midi: '.mid.mid', mus: '.mid.mus', wad: '.mid-mus.wad' },
  ];
  for (const { given, midi, mus, wad } of nameCases) {
    it(`of ${given}`, () => {
      assert.equal(midiName(given), midi);
      assert.equal(musName(given), mus);
      assert.equal(rewrittenWadName(given), wad);
    });
  }

  it('are unique, an earlier output keeping its name', () => {
    const taken = new Set();
    assert.deepEqual(
      ['a.mid', 'a.mid', 'a.mid', 'b', 'b'].map((name) => uniqueName(name, taken)),
      ['a.mid', 'a~2.mid', 'a~3.mid', 'b', 'b~2'],
    );
    assert.equal(uniqueName('x.y', taken, { folder: true }), 'x.y');
    assert.equal(uniqueName('x.y', taken, { folder: true }), 'x.y~2');
  });

  it('give a rewritten WAD a name no input has', () => {
    const inputs = [
      { name: 'game.wad', bytes: composeWad([{ name: 'D_A', bytes: fanfareMidi }]) },
      { name: 'game-mus.wad', bytes: fanfare },
    ];
    const items = convertInputs(brelvane, inputs, full({}), { rewriteWads: true });
    const names = items.flatMap((item) => item.outputs.map((output) => output.fileName));
    assert.deepEqual(names, ['game-mus.wad.mid', 'D_A.mid', 'game-mus~2.wad']);
  });
});

describe('the options', () => {
  const defaults = { ticksPerQuarter: 89, trackBufferKb: 64 };
  const cases = [
    { fields: { ticksPerQuarter: '', trackBufferKb: '0', tickRate: '' }, expected: { ticksPerQuarter: 89, trackBufferKb: 64, tickRate: 0 } },
    { fields: { ticksPerQuarter: '480', trackBufferKb: ' 128 ', tickRate: '70' }, expected: { ticksPerQuarter: 480, trackBufferKb: 128, tickRate: 70 } },
    { fields: { ticksPerQuarter: '1.5', trackBufferKb: '-3', tickRate: 'x' }, expected: { ticksPerQuarter: 1.5, trackBufferKb: -3, tickRate: Number.NaN } },
  ];
  for (const { fields, expected } of cases) {
    it(`read ${JSON.stringify(fields)} as the command line reads its values`, () => {
      const flags = { runningStatus: true, loop: false, format0: true, setupChannels: false };
      assert.deepEqual(libraryOptions({ ...fields, ...flags }, defaults), { ...expected, ...flags });
    });
  }

  it('that the library refuses are said in its words', () => {
    const [item] = convertInputs(brelvane, [{ name: 'a.mus', bytes: fanfare }], full({ tickRate: 5000 }));
    assert.deepEqual(item.outputs, []);
    assert.equal(item.lines.at(-1).text, `a.mus was not converted: ${brelvane.statusMessage(brelvane.Status.InvalidOptions)}.`);
  });
});

describe('the archive', () => {
  it('checks with the CRC-32 of ZIP', () => {
    assert.equal(crc32(new TextEncoder().encode('123456789')), 0xcbf43926);
    assert.equal(crc32(new Uint8Array(0)), 0);
  });

  it("is read back by Python's zipfile, every file's CRC checked", () => {
    const files = [
      { name: 'fanfare.mid', bytes: fanfareMidi },
      { name: 'empty', bytes: new Uint8Array(0) },
      { name: 'dossier/chanson été.mus', bytes: fanfare },
    ];
    const path = write('all.zip', zipStored(files, new Date(2024, 5, 30, 13, 45, 58)));
    const read = JSON.parse(execFileSync(python, ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    assert archive.testzip() is None
    print(json.dumps([[info.filename, info.compress_type, list(info.date_time), list(archive.read(info))] for info in archive.infolist()]))
`, path]).toString());
    assert.deepEqual(read, files.map(({ name, bytes }) => [name, 0, [2024, 6, 30, 13, 45, 58], [...bytes]]));
  });
});

describe('the piano roll', () => {
  it('reads the notes and the length that mido reads', () => {
    const songs = [
      { name: 'fanfare.mid', bytes: fanfareMidi },
      { name: 'fanfare format 0 at 70 ticks a second', bytes: brelvane.convert(fanfare, full({ format0: true, tickRate: 70, ticksPerQuarter: 480 })).bytes },
      { name: 'fanfare looped', bytes: brelvane.convert(fanfare, full({ loop: true })).bytes },
    ];
    for (const { name, bytes } of songs) {
      const path = write('roll.mid', bytes);
      const [count, seconds] = JSON.parse(execFileSync(python, ['-c', `
import json, sys, mido
song = mido.MidiFile(sys.argv[1])
notes = sum(1 for track in song.tracks for message in track if message.type == 'note_on' and message.velocity > 0)
print(json.dumps([notes, song.length]))
`, path]).toString());
      const song = readMidiNotes(bytes);
      assert.equal(song.notes.length, count, name);
      assert.ok(Math.abs(song.seconds - seconds) < 1e-6, `${name}: ${song.seconds} s, mido says ${seconds} s`);
      assert.deepEqual(song.channels, [0, 1, 2, 9]);
      for (const note of song.notes) assert.ok(note.end >= note.start);
    }
  });

  it('reads nothing from what is not a MIDI file, and what it can from a cut one', () => {
    assert.equal(readMidiNotes(fanfare), null);
    const cut = readMidiNotes(fanfareMidi.subarray(0, 200));
    assert.ok(cut.notes.length > 0 && cut.notes.length < readMidiNotes(fanfareMidi).notes.length);
  });
});
