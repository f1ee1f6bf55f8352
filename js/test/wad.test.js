// The music of WAD files through the WebAssembly module: the listing, each lump converted (or
// copied) and the rewrite with MUS scores give what the native library gives, on the WAD fuzz
// corpus and on the WADs of freedoom and freedm, and on those WADs rewritten.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { before, describe, it } from 'node:test';

import {
  corpus,
  decodeFuzzInput,
  figures,
  gameWads,
  loadPackage,
  native,
  readBytes,
  temporaryFolder,
} from './support.js';

let brelvane;
before(async () => {
  brelvane = await (await loadPackage()).load();
});

function checkListing(wad) {
  const expected = native('wad-list', wad);
  const listing = brelvane.listWadMusic(wad);
  assert.deepEqual(figures(listing), expected.result);
  assert.deepEqual(listing.music, expected.music);
  return listing;
}

function checkLumps(wad, listing, options) {
  const open = brelvane.openWad(wad);
  const { folder, remove } = temporaryFolder();
  try {
    const path = join(folder, 'input.wad');
    writeFileSync(path, wad);
    for (const lump of listing.music) {
      const expected = native('wad-convert', path, { options, index: lump.index });
      const result = open.convert(lump.index, options);
      assert.deepEqual(figures(result), expected.result, lump.name);
      assert.deepEqual(result.bytes, expected.bytes, lump.name);
    }
  } finally {
    open.close();
    remove();
  }
}

function checkRewrite(wad, options) {
  const expected = native('wad-rewrite', wad, { options });
  const rewrite = brelvane.rewriteWad(wad, options);
  assert.deepEqual(figures(rewrite), expected.result);
  assert.deepEqual(rewrite.bytes, expected.bytes);
  assert.deepEqual(
    rewrite.failures.map(({ statusName, statusMessage, ok, ...failure }) => failure),
    expected.failures,
  );
  for (const failure of rewrite.failures) {
    assert.equal(failure.statusMessage, brelvane.statusMessage(failure.status));
  }
  return rewrite;
}

describe('the WAD fuzz corpus gives what the native library gives', () => {
  for (const { name, input, options } of corpus('wad_corpus', decodeFuzzInput)) {
    it(name, () => {
      const listing = checkListing(input);
      checkLumps(input, listing, options);
      checkRewrite(input, options);
    });
  }
});

describe('the game data gives what the native library gives', () => {
  for (const path of gameWads()) {
    it(basename(path), () => {
      const wad = readBytes(path);
      const listing = checkListing(wad);
      assert.ok(listing.music.length > 0);
      checkLumps(wad, listing, {});
      const rewrite = checkRewrite(wad, {});
      assert.equal(rewrite.failures.length, 0);
      // The rewritten WAD's MUS scores, back into MIDI files, with options.
      const rewritten = checkListing(rewrite.bytes);
      assert.ok(rewritten.music.every((lump) => lump.kind === 1));
      checkLumps(rewrite.bytes, rewritten, { loop: true, tickRate: 140, ticksPerQuarter: 140 });
    });
  }
});

describe('an open WAD', () => {
  it('lists once and converts many times, until it is closed', () => {
    const [{ input }] = corpus('wad_corpus', decodeFuzzInput).filter(({ name }) => name.endsWith('/sound.fuzz'));
    const open = brelvane.openWad(input);
    assert.deepEqual(open.music, brelvane.listWadMusic(input).music);
    const [lump] = open.music;
    assert.deepEqual(open.convert(lump.index), brelvane.convertWadMusic(input, lump.index));
    assert.deepEqual(open.rewrite(), brelvane.rewriteWad(input));
    open.close();
    open.close();
    assert.throws(() => open.convert(lump.index), /closed/);
  });

  it('refuses an index that is no directory entry before calling the library', () => {
    const [{ input }] = corpus('wad_corpus', decodeFuzzInput).filter(({ name }) => name.endsWith('/sound.fuzz'));
    for (const index of [-1, 1.5, 2 ** 32, '0']) {
      assert.throws(() => brelvane.convertWadMusic(input, index), TypeError);
    }
    assert.equal(brelvane.convertWadMusic(input, 2 ** 32 - 1).statusName, 'InvalidOptions');
  });
});
