// Renders through the WebAssembly module: a WAV and a VGM file of a score or a MIDI file with a
// GENMIDI bank, alone or in a WAD, give the native library's bytes and figures; the player gives
// the WAV's samples; banks are checked as the program checks them.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, it } from 'node:test';

import { composeGenmidi, composeWad, figures, gameWads, loadPackage, native, readBytes, root, temporaryFolder } from './support.js';

let brelvane;
before(async () => {
  brelvane = await (await loadPackage()).load();
});

const fanfare = readBytes(join(root, 'examples', 'fanfare.mus'));
const fanfareMidi = readBytes(join(root, 'examples', 'fanfare.mid'));
const wavHeader = 44; // RIFF, fmt and the data chunk's header

// The native render of `song` with `bank` in `format`, with `options`.
function nativeRender(song, bank, format, options) {
  const { folder, remove } = temporaryFolder();
  try {
    const bankPath = join(folder, 'bank');
    writeFileSync(bankPath, bank);
    return native(`render-${format}`, song, { options, bank: bankPath });
  } finally {
    remove();
  }
}

describe('a render', () => {
  const bank = composeGenmidi();
  const cases = [
    { name: 'a score, WAV, the defaults', song: fanfare, format: 'wav', options: {} },
    { name: 'a score, WAV at the chip rate on an OPL2, looped', song: fanfare, format: 'wav', options: { sampleRate: 49716, opl2: true, loop: true } },
    { name: 'a score, WAV at 8000 Hz and 70 ticks a second', song: fanfare, format: 'wav', options: { sampleRate: 8000, tickRate: 70 } },
    { name: 'a MIDI file, WAV at 96000 Hz', song: fanfareMidi, format: 'wav', options: { sampleRate: 96000 } },
    { name: 'a score, VGM', song: fanfare, format: 'vgm', options: {} },
    { name: 'a MIDI file, VGM, looped', song: fanfareMidi, format: 'vgm', options: { loop: true } },
    // A render writes no MIDI tempo: the slowest rates render too.
    { name: 'a score, VGM at 1 tick a second', song: fanfare, format: 'vgm', options: { tickRate: 1 } },
    { name: 'a score, VGM at 5 ticks a second and 32767 a quarter note', song: fanfare, format: 'vgm', options: { tickRate: 5, ticksPerQuarter: 32767 } },
    // Soundtracks: the passes and the fade, integer arithmetic only, so the same samples.
    { name: 'a score, WAV, 2 passes and a fade of 1.5 s', song: fanfare, format: 'wav', options: { loops: 2, fade: 1.5 } },
    { name: 'a MIDI file, WAV at 22050 Hz, one pass and a fade of 0.25 s', song: fanfareMidi, format: 'wav', options: { sampleRate: 22050, loops: 1, fade: 0.25 } },
    { name: 'a score, VGM of 3 passes', song: fanfare, format: 'vgm', options: { loops: 3 } },
  ];
  for (const { name, song, format, options } of cases) {
    it(`of ${name} is the native library's`, () => {
      const expected = nativeRender(song, bank, format, options);
      const made = brelvane.render(song, bank, options, { format, title: 'song' });
      assert.ok(made.ok, made.statusMessage);
      assert.deepEqual(figures(made), expected.result);
      assert.deepEqual(made.bytes, expected.bytes);
    });
  }

  it('with the bank of a WAD is the one with the bank alone', () => {
    const wad = composeWad([{ name: 'D_A', bytes: fanfare }, { name: 'GENMIDI', bytes: bank }]);
    assert.deepEqual(brelvane.render(fanfare, wad).bytes, brelvane.render(fanfare, bank).bytes);
  });

  for (const wad of gameWads()) {
    it(`with the bank of ${wad} is the native library's`, () => {
      const gameBank = readBytes(wad);
      const made = brelvane.render(fanfare, gameBank, { sampleRate: 22050 });
      const expected = nativeRender(fanfare, gameBank, 'wav', { sampleRate: 22050 });
      assert.deepEqual(figures(made), expected.result);
      assert.deepEqual(made.bytes, expected.bytes);
    });
  }

  it('fails as the native library fails, with the reason', () => {
    const damaged = composeGenmidi({ damage: [[0, 0x21]] });
    const cases = [
      { song: fanfare, bank: composeWad([{ name: 'D_A', bytes: fanfare }]), status: 'NoBank' },
      { song: fanfare, bank: damaged, status: 'Corrupted' },
      { song: fanfare.subarray(0, 10), bank, status: 'ReadError' },
      { song: fanfare, bank, options: { sampleRate: 7999 }, status: 'InvalidOptions' },
      { song: fanfare, bank, options: { loops: 101 }, status: 'InvalidOptions' },
      { song: fanfare, bank, options: { loops: 2, fade: 600.001 }, status: 'InvalidOptions' },
      { song: fanfare, bank, options: { loop: true, loops: 2 }, status: 'InvalidOptions' },
    ];
    for (const { song, bank: given, options = {}, status } of cases) {
      const made = brelvane.render(song, given, options);
      assert.equal(made.statusName, status);
      assert.equal(made.bytes, null);
      assert.deepEqual(figures(made), nativeRender(song, given, 'wav', options).result);
    }
  });
});

describe('FLAC, Opus and gzip', () => {
  it('are not in the WebAssembly build: their renders say so', () => {
    assert.equal(brelvane.encodersBuilt, false);
    for (const format of ['flac', 'opus', 'vgz']) {
      const made = brelvane.render(fanfare, composeGenmidi(), {}, { format });
      assert.equal(made.statusName, 'NoEncoder', format);
      assert.equal(made.bytes, null);
    }
  });

  it('tag a WAV file in its LIST/INFO chunk', () => {
    const tags = { title: 'Fanfare', album: 'Examples', artist: 'Brelvane', track: 2, trackTotal: 5 };
    const made = brelvane.render(fanfare, composeGenmidi(), {}, { tags });
    assert.ok(made.ok, made.statusMessage);
    const text = new TextDecoder().decode(made.bytes.subarray(0, 200));
    assert.match(text, /LIST.{4}INFOINAM.{4}Fanfare\0IART.{4}Brelvane\0/s);
    assert.match(text, /IPRD.{4}Examples\0.ITRK.{4}2\0/s);
  });
});

describe('a bank', () => {
  it('is checked as the native library checks it', () => {
    assert.equal(brelvane.checkBank(composeGenmidi()).statusName, 'Ok');
    assert.equal(brelvane.checkBank(composeWad([{ name: 'GENMIDI', bytes: composeGenmidi() }])).statusName, 'Ok');
    assert.equal(brelvane.checkBank(composeWad([{ name: 'D_A', bytes: fanfare }])).statusName, 'NoBank');
    const damaged = brelvane.checkBank(composeGenmidi().subarray(0, 11000));
    assert.equal(damaged.statusName, 'Corrupted');
    assert.notEqual(damaged.errorDetail, '');
    assert.equal(damaged.errorOffset, 11000);
  });

  it("of each song of a run is the run's: its WAD's own, else the bank of the songs without one", () => {
    const inputs = [
      { name: 'game.wad', bytes: composeWad([{ name: 'D_A', bytes: fanfare }, { name: 'GENMIDI', bytes: composeGenmidi() }]) },
      { name: 'bare.wad', bytes: composeWad([{ name: 'D_B', bytes: fanfare }]) },
      { name: 'song.mus', bytes: fanfare },
    ];
    const run = brelvane.run(inputs);
    const banks = Object.fromEntries(run.items.flatMap((item) => item.outputs).map((output) => [output.path, output.bankInput]));
    assert.deepEqual(banks, { 'bare/D_B.mid': null, 'game/D_A.mid': 0, 'song.mid': null });
  });
});

describe('a player', () => {
  const bank = composeGenmidi();

  it("plays the WAV's samples, in chunks of any size, and again from the start", () => {
    const wav = brelvane.render(fanfare, bank, { sampleRate: 32000 }).bytes;
    const samples = new Int16Array(wav.buffer.slice(wav.byteOffset + wavHeader, wav.byteOffset + wav.length));
    const player = brelvane.openPlayer(fanfare, bank, { sampleRate: 32000 });
    try {
      const played = [];
      for (let size = 1; ; size = (size * 7) % 5003 + 1) {
        const chunk = player.read(size);
        played.push(...chunk);
        if (chunk.length < 2 * size) break;
      }
      assert.deepEqual(new Int16Array(played), samples);
      assert.equal(player.figures().frames, samples.length / 2);
      // Played to its end, it plays the song again from the start: the same samples, and from
      // the middle of a read too, nothing of the old position kept.
      player.restart();
      assert.equal(player.read(1000).length, 2000);
      player.restart();
      assert.deepEqual(player.read(samples.length / 2 + 100), samples);
    } finally {
      player.close();
    }
    assert.throws(() => player.read(1), /closed/);
    player.close(); // a second close is nothing
  });

  it('refuses a count of frames that is not one before reading, and the module goes on unharmed', () => {
    const wav = brelvane.render(fanfare, bank).bytes;
    const samples = new Int16Array(wav.buffer.slice(wav.byteOffset + wavHeader, wav.byteOffset + wav.length));
    const converted = brelvane.convert(fanfare);
    const player = brelvane.openPlayer(fanfare, bank);
    try {
      for (const count of [-1, -(2 ** 32), 2 ** 30, 2 ** 53]) {
        assert.throws(() => player.read(count), RangeError, String(count));
      }
      for (const count of [1.5, Number.NaN, Number.POSITIVE_INFINITY, '1000', undefined, null, 10n]) {
        assert.throws(() => player.read(count), TypeError, String(count));
      }
      assert.equal(player.read(0).length, 0);
      // Nothing was played: the player gives the song from its start, and the module's other
      // calls what they gave before.
      assert.deepEqual(player.read(samples.length / 2 + 10), samples);
      assert.equal(player.figures().frames, samples.length / 2);
    } finally {
      player.close();
    }
    assert.deepEqual(brelvane.convert(fanfare), converted);
    assert.deepEqual(brelvane.render(fanfare, bank).bytes, wav);
  });

  it('goes on from the start with a loop', () => {
    const player = brelvane.openPlayer(fanfare, bank, { loop: true });
    const frames = brelvane.render(fanfare, bank, { loop: true }).frames;
    assert.equal(player.read(frames + 500).length, 2 * (frames + 500));
    player.close();
  });

  it("plays the passes and the fade of a render, and ends where it ends", () => {
    const options = { loops: 2, fade: 0.7, sampleRate: 32000 };
    const wav = brelvane.render(fanfare, bank, options);
    const samples = new Int16Array(wav.bytes.buffer.slice(wav.bytes.byteOffset + wavHeader + 68, wav.bytes.byteOffset + wav.bytes.length));
    const player = brelvane.openPlayer(fanfare, bank, options);
    try {
      assert.deepEqual(player.read(wav.frames + 100), samples);
      assert.equal(wav.fadeFrames, 0.7 * 32000);
      assert.equal(wav.passes, 2);
    } finally {
      player.close();
    }
  });

  it('is not opened with a WAD that holds no bank, and says why', () => {
    assert.throws(() => brelvane.openPlayer(fanfare, composeWad([])), (error) => error.statusName === 'NoBank');
  });

  it('plays with the built-in bank when given none, as the render does', () => {
    const builtin = readBytes(join(root, 'data', 'freedoom', 'GENMIDI.lmp'));
    const wav = brelvane.render(fanfare).bytes;
    assert.deepEqual(wav, brelvane.render(fanfare, builtin).bytes);
    const player = brelvane.openPlayer(fanfare);
    try {
      const samples = new Int16Array(wav.buffer.slice(wav.byteOffset + wavHeader, wav.byteOffset + wav.length));
      assert.deepEqual(player.read(samples.length / 2 + 10), samples);
    } finally {
      player.close();
    }
  });

  it('knows its length and seeks to the exact frame, forwards and back, before and after looking ahead', () => {
    const wav = brelvane.render(fanfare, bank, { sampleRate: 22050 });
    const samples = new Int16Array(wav.bytes.buffer.slice(wav.bytes.byteOffset + wavHeader, wav.bytes.byteOffset + wav.bytes.length));
    const player = brelvane.openPlayer(fanfare, bank, { sampleRate: 22050 });
    try {
      assert.equal(player.length, wav.frames);
      assert.equal(player.position, 0);
      for (const looked of [false, true]) {
        for (const frame of [30000, 5, 22050, 22049, 61234, 0]) {
          assert.equal(player.seek(frame), frame);
          assert.equal(player.position, frame);
          assert.deepEqual(player.read(2000), samples.subarray(2 * frame, 2 * frame + 4000), `frame ${frame}`);
          assert.equal(player.position, frame + 2000);
        }
        while (!looked && !player.scan(10000));
      }
      assert.equal(player.seek(wav.frames + 50), wav.frames);
      assert.equal(player.read(10).length, 0);
      assert.throws(() => player.seek(-1), RangeError);
      assert.throws(() => player.scan(0.5), TypeError);
    } finally {
      player.close();
    }
  });

  it('mutes the channels asked for, and hears them again', () => {
    const player = brelvane.openPlayer(fanfare, bank);
    try {
      const plain = player.read(20000);
      player.mute(0xffff);
      player.seek(0);
      assert.ok(player.read(20000).every((sample) => sample === 0));
      player.mute(0);
      player.seek(0);
      assert.deepEqual(player.read(20000), plain);
      assert.throws(() => player.mute(0x10000), RangeError);
    } finally {
      player.close();
    }
  });

  it('takes a bank read once, as its bytes', () => {
    const wad = composeWad([{ name: 'GENMIDI', bytes: bank }]);
    const read = brelvane.openBank(wad);
    const expected = brelvane.openPlayer(fanfare, bank);
    const player = brelvane.openPlayer(fanfare, read);
    try {
      assert.deepEqual(player.read(30000), expected.read(30000));
    } finally {
      player.close();
      expected.close();
    }
    read.close();
    assert.throws(() => brelvane.openPlayer(fanfare, read), /closed/);
    assert.throws(() => brelvane.openBank(composeWad([])), (error) => error.statusName === 'NoBank');
    brelvane.openBank().close(); // the built-in bank
  });
});

describe('the notes of a song', () => {
  it("are its score's, in the order they start, with its length", () => {
    const notes = brelvane.songNotes(fanfare);
    assert.equal(notes.statusName, 'Ok');
    assert.ok(notes.notes.length > 10);
    assert.ok(notes.seconds > 1);
    for (let i = 1; i < notes.notes.length; ++i) assert.ok(notes.notes[i].start >= notes.notes[i - 1].start);
    for (const note of notes.notes) {
      assert.ok(note.end >= note.start && note.end <= notes.seconds);
      assert.equal(note.percussion, note.channel === 15);
      assert.ok(notes.channels & (1 << note.channel));
    }
    // A MIDI file's are those of its score; the tick rate times them.
    const midi = brelvane.songNotes(brelvane.convert(fanfare).bytes);
    assert.equal(midi.notes.length, notes.notes.length);
    const slow = brelvane.songNotes(fanfare, { tickRate: 70 });
    assert.equal(slow.seconds, 2 * notes.seconds);
    assert.equal(brelvane.songNotes(new Uint8Array([1, 2, 3, 4])).statusName, 'NotMus');
  });
});
