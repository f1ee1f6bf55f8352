// The page's own logic, outside the browser: the library's run gives the outputs the names of
// the program's runs and each input the program's report lines, the page's fields are read as
// the command line reads its values, the archive is one that Python's zipfile reads and checks,
// and the piano roll's notes, which the library reads, are the ones mido reads.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { composeGenmidi, composeWad, gameWads, nativeProgram, programLines as programLinesIn, root } from '../../js/test/support.js';
import { archiveFiles, libraryOptions, soundSource, verdictOf } from '../outputs.js';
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


const programLines = (args) => programLinesIn(args, folder);
const texts = (lines) => lines.map((line) => line.text);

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
  if (options.ticksPerQuarter !== undefined && options.ticksPerQuarter !== 89) flags.push('-t', String(options.ticksPerQuarter));
  if (options.trackBufferKb !== undefined && options.trackBufferKb !== 64) flags.push('-size', String(options.trackBufferKb));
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

describe('the run', () => {
  const scoreCases = [
    { name: 'the defaults', options: {} },
    { name: '-t 480', options: { ticksPerQuarter: 480 } },
    { name: '-t 89', options: { ticksPerQuarter: 89 } },
    { name: '-size 2', options: { trackBufferKb: 2 } },
    { name: '-size 64', options: { trackBufferKb: 64 } },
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
        write(file, bytes);
        const [item] = brelvane.run([{ name: file, bytes }], options).items;
        const output = item.outputs[0].path;
        assert.deepEqual(texts(item.lines), programLines([file, output, ...flagsOf(options)]));
        assert.deepEqual(item.outputs[0].bytes, new Uint8Array(readFileSync(join(folder, output))));
      });
    }
  }

  const midiCases = [
    { name: 'fanfare.mid', bytes: fanfareMidi, options: {} },
    { name: 'fanfare.mid at 70 ticks a second', bytes: fanfareMidi, options: { tickRate: 70 } },
    { name: 'fanfare.mid with the options only a MIDI output takes', bytes: fanfareMidi, options: { loop: true, ticksPerQuarter: 480 } },
    { name: 'with events a MUS score has no place for', bytes: midiWithDroppedEvents(), options: {} },
    { name: 'SMPTE time', bytes: new Uint8Array(readFileSync(join(root, 'fuzz', 'midi_corpus', 'smpte-29.97.fuzz'))).subarray(1), options: {} },
  ];
  for (const { name, bytes, options } of midiCases) {
    it(`of the MIDI file ${name} says what the program says with the options that apply`, () => {
      write('song.mid', bytes);
      const [item] = brelvane.run([{ name: 'song.mid', bytes }], options).items;
      const rate = options.tickRate ? ['-rate', String(options.tickRate)] : [];
      assert.deepEqual(texts(item.lines), programLines(['song.mid', 'song.mus', ...rate]));
      if (name.startsWith('with events')) {
        assert.ok(item.lines.some((line) => line.text === 'Dropped : 3 controller changes (2 of controller 32, 1 of controller 100), 1 key pressure event, 1 channel pressure event, 1 SysEx message.'));
      }
    });
  }

  it('of a WAD says what the program says of its music and of the rewrite', () => {
    const wad = composeWad([
      { name: 'D_ONE', bytes: fanfare },
      { name: 'D_TWO', bytes: fanfareMidi },
    ]);
    write('music.wad', wad);
    const [item] = brelvane.run([{ name: 'music.wad', bytes: wad }], {}, { rewriteWads: true }).items;
    assert.deepEqual(item.outputs.map((output) => output.path), ['music/D_ONE.mid', 'music/D_TWO.mid', 'music-mus.wad']);
    assert.deepEqual(texts(item.lines), [...programLines(['music.wad', 'music']), ...programLines(['music.wad', 'music-mus.wad'])]);
  });

  it('of a folder says what the program says of it', () => {
    const files = { 'a.mus': fanfare, 'sub/b.mus': fanfare, 'c.wad': composeWad([{ name: 'D_X', bytes: fanfare }]), 'd.mid': fanfareMidi, 'e.txt': new Uint8Array([1]) };
    for (const [name, bytes] of Object.entries(files)) write(join('dropped', name), bytes);
    const run = brelvane.run(Object.entries(files).map(([name, bytes]) => ({ name, bytes, folder: 'dropped' })));
    const [item] = run.items;
    assert.equal(item.folder, true);
    assert.deepEqual(texts(item.lines), programLines(['dropped', 'dropped']));
    assert.deepEqual(item.outputs.map((output) => output.path), ['dropped/a.mid', 'dropped/c/D_X.mid', 'dropped/sub/b.mid']);
  });

  it('says a file that could not be read, and runs the others', () => {
    const run = brelvane.run([{ name: 'gone.mus', unreadable: true }, { name: 'fanfare.mus', bytes: fanfare }]);
    assert.deepEqual(texts(run.items[1].lines), ["ERROR : Can't open gone.mus for read."]);
    assert.equal(run.items[1].failed, true);
    assert.equal(run.items[0].outputs.length, 1);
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
    const run = brelvane.run(Object.entries(files).map(([name, bytes]) => ({ name, bytes })));
    assert.deepEqual(archiveFiles(run).map((file) => file.name).sort(), walk(outputFolder).sort());
  });

  it('give a MIDI file its MUS score and a rewritten WAD a name no input has', () => {
    const inputs = [
      { name: 'game.wad', bytes: composeWad([{ name: 'D_A', bytes: fanfareMidi }]) },
      { name: 'game-mus.wad', bytes: fanfare },
      { name: 'tune.MIDI', bytes: fanfareMidi },
    ];
    const run = brelvane.run(inputs, {}, { rewriteWads: true });
    assert.deepEqual(archiveFiles(run).map((file) => file.name), ['game-mus.wad.mid', 'game/D_A.mid', 'game-mus~2.wad', 'tune.mus']);
  });
});

describe('the options', () => {
  const defaults = { ticksPerQuarter: 89, trackBufferKb: 64, sampleRate: 44100 };
  const cases = [
    { fields: { ticksPerQuarter: '', trackBufferKb: '0', tickRate: '', sampleRate: '' }, expected: { ticksPerQuarter: 89, trackBufferKb: 64, tickRate: 0, sampleRate: 44100 } },
    { fields: { ticksPerQuarter: '480', trackBufferKb: ' 128 ', tickRate: '70', sampleRate: '49716' }, expected: { ticksPerQuarter: 480, trackBufferKb: 128, tickRate: 70, sampleRate: 49716 } },
    { fields: { ticksPerQuarter: '1.5', trackBufferKb: '-3', tickRate: 'x', sampleRate: '7999' }, expected: { ticksPerQuarter: 1.5, trackBufferKb: -3, tickRate: Number.NaN, sampleRate: 7999 } },
  ];
  for (const { fields, expected } of cases) {
    it(`read ${JSON.stringify(fields)} as the command line reads its values`, () => {
      const flags = { runningStatus: true, loop: false, format0: true, setupChannels: false, opl2: true, stereo: false };
      assert.deepEqual(libraryOptions({ ...fields, ...flags }, defaults), { ...expected, ...flags });
    });
  }

  it('that are out of range are said once, as the program says them', () => {
    const run = brelvane.run([{ name: 'a.mus', bytes: fanfare }], full({ tickRate: 5000 }));
    assert.deepEqual(run.items, []);
    assert.deepEqual(texts(run.lines), ['ERROR : Tick rate must be between 1 and 1000.']);
    assert.equal(run.lines[0].tone, 'error');
  });
});

describe('the sound', () => {
  const [bankPath] = gameWads();

  it('of every song is rendered from what it was made from, as the program renders it', { skip: bankPath === undefined && 'no Freedoom WAD' }, () => {
    const bank = new Uint8Array(readFileSync(bankPath));
    const inputs = [
      { name: 'fanfare.mus', bytes: fanfare },
      { name: 'tune.mid', bytes: fanfareMidi },
      { name: 'game.wad', bytes: composeWad([{ name: 'D_A', bytes: fanfare }, { name: 'D_B', bytes: fanfareMidi }]) },
    ];
    for (const input of inputs) write(input.name, input.bytes);
    write('bank.wad', bank);
    const run = brelvane.run(inputs, {}, { rewriteWads: true });
    const sounds = run.items.flatMap((item) => item.outputs).filter((output) => soundSource(inputs, output) !== null);
    assert.deepEqual(sounds.map((output) => output.soundPath), ['fanfare.wav', 'game/D_A.wav', 'game/D_B.wav', 'tune.wav']);
    execFileSync(nativeProgram, ['fanfare.mus', 'fanfare.wav', '-bank', 'bank.wad', '-nodisp'], { cwd: folder });
    execFileSync(nativeProgram, ['tune.mid', 'tune.wav', '-bank', 'bank.wad', '-nodisp'], { cwd: folder });
    execFileSync(nativeProgram, ['game.wad', 'game', '-wav', '-bank', 'bank.wad', '-nodisp'], { cwd: folder });
    for (const output of sounds) {
      const made = brelvane.render(soundSource(inputs, output), bank, { sampleRate: 44100 }, { tags: output.soundTags });
      assert.ok(made.ok, output.soundPath);
      assert.deepEqual(made.bytes, new Uint8Array(readFileSync(join(folder, output.soundPath))), output.soundPath);
    }
  });

  it("comes with the bank the run names: the song's WAD's own, else the run's", () => {
    const inputs = [
      { name: 'game.wad', bytes: composeWad([{ name: 'D_A', bytes: fanfare }, { name: 'GENMIDI', bytes: composeGenmidi() }]) },
      { name: 'bare.wad', bytes: composeWad([{ name: 'D_B', bytes: fanfare }]) },
      { name: 'song.mus', bytes: fanfare },
    ];
    const outputs = brelvane.run(inputs).items.flatMap((item) => item.outputs);
    assert.deepEqual(
      outputs.map((output) => [output.path, output.bankInput, output.bankLabel]),
      [
        ['bare/D_B.mid', null, 'the built-in Freedoom bank'],
        ['game/D_A.mid', 0, 'game.wad:GENMIDI'],
        ['song.mid', null, 'the built-in Freedoom bank'],
      ],
    );
  });
});

describe('the verdict of a song', () => {
  const finding = (kind, matters, fails = false) => ({ kind, matters, fails });
  it('says whether it plays as written, differs on an OPL2 only, differs otherwise or fails', () => {
    const { CheckKind } = brelvane;
    assert.equal(verdictOf([], CheckKind), 'plays');
    assert.equal(verdictOf([finding(CheckKind.InstrumentUnused, false)], CheckKind), 'plays');
    assert.equal(verdictOf([finding(CheckKind.VoicesOpl2, true)], CheckKind), 'opl2');
    assert.equal(verdictOf([finding(CheckKind.VoicesOpl2, true), finding(CheckKind.LoudValues, true)], CheckKind), 'differs');
    assert.equal(verdictOf([finding(CheckKind.VoicesOpl2, true), finding(CheckKind.Sysex, true, true)], CheckKind), 'fails');
  });

  it("takes the library's word for what fails", () => {
    const damaged = fanfare.slice();
    damaged[damaged[6] | (damaged[7] << 8)] = 0x70;
    const [song] = brelvane.check(damaged).songs;
    assert.equal(verdictOf(song.findings, brelvane.CheckKind), 'fails');
    assert.equal(verdictOf(brelvane.check(fanfare).songs[0].findings, brelvane.CheckKind), 'plays');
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
  it("reads, through the library, the notes and the length that mido reads of the song's MIDI file", () => {
    const songs = [
      // A MIDI file timed exactly as the score plays (its tick rate; the fixed tempo without one
      // is 0.6 % quicker than the engines' 140 ticks a second).
      { name: 'fanfare', bytes: fanfare, options: { tickRate: 140 } },
      { name: 'fanfare at 70 ticks a second', bytes: fanfare, options: { tickRate: 70, ticksPerQuarter: 480, format0: true } },
      { name: 'fanfare looped', bytes: fanfare, options: { loop: true, tickRate: 140 } },
    ];
    for (const { name, bytes, options } of songs) {
      const path = write('roll.mid', brelvane.convert(bytes, full(options)).bytes);
      const [starts, seconds] = JSON.parse(execFileSync(python, ['-c', `
import json, sys, mido
song = mido.MidiFile(sys.argv[1])
starts = []
for track in song.tracks:
    ticks = 0
    for message in track:
        ticks += message.time
        if message.type == 'note_on' and message.velocity > 0:
            starts.append(mido.tick2second(ticks, song.ticks_per_beat, tempo))
        if message.type == 'set_tempo':
            tempo = message.tempo
print(json.dumps([sorted(starts), song.length]))
`, path]).toString());
      const song = brelvane.songNotes(bytes, { tickRate: options.tickRate });
      assert.equal(song.notes.length, starts.length, name);
      const read = song.notes.map((note) => note.start).sort((a, b) => a - b);
      read.forEach((start, index) => assert.ok(Math.abs(start - starts[index]) < 1e-3, `${name}: note ${index} at ${start} s, mido says ${starts[index]} s`));
      assert.ok(Math.abs(song.seconds - seconds) < 1e-3, `${name}: ${song.seconds} s, mido says ${seconds} s`);
      for (const note of song.notes) assert.ok(note.end >= note.start);
    }
  });
});
