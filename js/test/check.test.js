// The check through the WebAssembly module: its findings, and their texts as the program's
// -check prints them, for composed songs and for the Freedoom WADs.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, it } from 'node:test';

import { composeGenmidi, composeWad, gameWads, loadPackage, nativeProgram, readBytes, root, temporaryFolder } from './support.js';

let brelvane;
before(async () => {
  const module = await loadPackage();
  brelvane = await module.load();
});

const fanfare = readBytes(join(root, 'examples', 'fanfare.mus'));
const fanfareMidi = readBytes(join(root, 'examples', 'fanfare.mid'));

// The lines of the program's -check that name findings (not the headings, the songs' verdicts
// or the summary).
function programFindings(path, flags = []) {
  let out = '';
  try {
    out = execFileSync(nativeProgram, ['-check', path, ...flags]).toString();
  } catch (error) {
    out = error.stdout.toString(); // status 1: some song would not play as written
  }
  return out
    .split('\n')
    .filter((line) => line.startsWith(path) && !line.endsWith('plays as written.') && !line.includes(' would fail or sound different in the original engines ('));
}

function texts(check) {
  return check.songs.flatMap((song) => song.findings.map((finding) => finding.text));
}

describe('a check', () => {
  it('of a sound score finds nothing', () => {
    const check = brelvane.check(fanfare, composeGenmidi(), {}, { label: 'fanfare.mus' });
    assert.ok(check.ok);
    assert.equal(check.songs.length, 1);
    assert.deepEqual(check.songs[0].findings, []);
    assert.ok(check.songs[0].playsAsWritten && check.songs[0].bank);
  });

  it('of a WAD checks every song with its own bank, in the program\'s words', () => {
    const { folder, remove } = temporaryFolder();
    try {
      const wad = composeWad([
        { name: 'D_FAN', bytes: fanfare },
        { name: 'D_MID', bytes: fanfareMidi },
        { name: 'GENMIDI', bytes: composeGenmidi() },
      ]);
      const path = join(folder, 'game.wad');
      writeFileSync(path, wad);
      const check = brelvane.check(wad, new Uint8Array(), {}, { label: path });
      assert.deepEqual(check.songs.map((song) => song.name), ['D_FAN', 'D_MID']);
      assert.deepEqual(check.songs[1].findings.map((finding) => finding.kind), [brelvane.CheckKind.MidiSong]);
      assert.equal(check.songs[1].findings[0].matters, false);
      assert.deepEqual(texts(check), programFindings(path));
    } finally {
      remove();
    }
  });

  it('says what an input that is no song is', () => {
    const check = brelvane.check(new Uint8Array([1, 2, 3, 4, 5]));
    assert.equal(check.statusName, 'NotMus');
    assert.deepEqual(check.songs, []);
  });

  for (const wad of gameWads()) {
    it(`of ${wad} says what the program says`, () => {
      const check = brelvane.check(readBytes(wad), new Uint8Array(), {}, { label: wad });
      assert.ok(check.songs.length > 30);
      assert.deepEqual(texts(check), programFindings(wad));
    });
  }
});
