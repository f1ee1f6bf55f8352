// MUS scores into MIDI files and MIDI files into MUS scores through the WebAssembly module: on
// the native tests' inputs, with every option, each result (status, figures, error offset and
// detail, bytes) is the native library's.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { before, describe, it } from 'node:test';

import {
  corpus,
  decodeFuzzInput,
  decodeMidiFuzzInput,
  figures,
  loadPackage,
  native,
  readBytes,
  root,
} from './support.js';

const fanfare = readBytes(join(root, 'examples', 'fanfare.mus'));
const fanfareMidi = readBytes(join(root, 'examples', 'fanfare.mid'));

// One damaged byte: an event of type 7 (not used) at the first event.
function withUnknownEvent(mus) {
  const damaged = mus.slice();
  const scoreStart = damaged[6] | (damaged[7] << 8);
  damaged[scoreStart] = 0x70;
  return damaged;
}

// The fanfare with each option of the command line, alone and together.
const optionCases = [
  { name: 'defaults', options: {} },
  { name: '-t 480', options: { ticksPerQuarter: 480 } },
  { name: '-t 1', options: { ticksPerQuarter: 1 } },
  { name: '-size 1', options: { trackBufferKb: 1 } },
  { name: '-nocomp', options: { runningStatus: false } },
  { name: '-rate 70', options: { tickRate: 70 } },
  { name: '-rate 1000 -t 32767', options: { tickRate: 1000, ticksPerQuarter: 32767 } },
  { name: '-loop', options: { loop: true } },
  { name: '-type0', options: { format0: true } },
  { name: '-init', options: { setupChannels: true } },
  { name: '-init -nocomp -type0', options: { setupChannels: true, runningStatus: false, format0: true } },
  {
    name: 'all of them',
    options: {
      ticksPerQuarter: 240,
      trackBufferKb: 2,
      runningStatus: false,
      tickRate: 140,
      loop: true,
      format0: true,
      setupChannels: true,
    },
  },
];

// Values no option takes: the library refuses them, in both builds alike.
const refusedCases = [
  { name: 'ticks 0', options: { ticksPerQuarter: 0 } },
  { name: 'ticks 32768', options: { ticksPerQuarter: 32768 } },
  { name: 'buffer 0 KB', options: { trackBufferKb: 0 } },
  { name: 'buffer past the largest', options: { trackBufferKb: 4194304 } },
  { name: 'rate 1001', options: { tickRate: 1001 } },
  { name: 'tempo too long for 24 bits', options: { tickRate: 1, ticksPerQuarter: 17 } },
];

const composedCases = [
  ...optionCases.map(({ name, options }) => ({ name: `fanfare.mus ${name}`, input: fanfare, options })),
  ...refusedCases.map(({ name, options }) => ({ name: `fanfare.mus ${name}`, input: fanfare, options })),
  { name: 'fanfare.mus cut in half', input: fanfare.subarray(0, fanfare.length >> 1), options: {} },
  { name: 'fanfare.mus cut in its header', input: fanfare.subarray(0, 10), options: {} },
  { name: 'fanfare.mus with an unknown event', input: withUnknownEvent(fanfare), options: {} },
  { name: 'three bytes', input: new Uint8Array([0x4d, 0x55, 0x53]), options: {} },
  { name: 'empty', input: new Uint8Array(0), options: {} },
  { name: 'a text', input: new TextEncoder().encode('not music at all'), options: {} },
  { name: 'a WAD', input: new TextEncoder().encode('PWAD\0\0\0\0\x0c\0\0\0'), options: {} },
  { name: 'fanfare.mid', input: fanfareMidi, options: {} },
  { name: 'fanfare.mid -rate 70', input: fanfareMidi, options: { tickRate: 70 } },
  { name: 'fanfare.mid cut', input: fanfareMidi.subarray(0, 60), options: {} },
];

const cases = [
  ...composedCases,
  ...corpus('corpus', decodeFuzzInput),
  ...corpus('large', decodeFuzzInput),
  ...corpus('regressions', decodeFuzzInput),
  ...corpus('midi_corpus', decodeMidiFuzzInput),
  ...corpus('midi_regressions', decodeMidiFuzzInput),
];

describe('convert gives what the native library gives', () => {
  let brelvane;
  before(async () => {
    brelvane = await (await loadPackage()).load();
  });

  for (const { name, input, options } of cases) {
    it(name, () => {
      const expected = native('convert', input, { options });
      const result = brelvane.convert(input, options);
      assert.equal(result.status, expected.status);
      assert.deepEqual(figures(result), expected.result);
      assert.deepEqual(result.bytes, expected.bytes);
      assert.equal(result.statusName, brelvane.statusName(result.status));
      assert.equal(result.ok, result.status === 0);
    });
  }

  it('the inputs cover every status a conversion gives', () => {
    const statuses = new Set(cases.map(({ input, options }) => brelvane.convert(input, options).statusName));
    for (const name of ['Ok', 'NotMus', 'ReadError', 'Corrupted', 'TooManyChannels', 'TrackBufferFull',
      'InvalidOptions', 'UnsupportedMidi', 'ScoreTooLong']) {
      assert.ok(statuses.has(name), `no input gives ${name}`);
    }
  });
});
