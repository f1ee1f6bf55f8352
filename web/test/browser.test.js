// The page in a real browser: Debian's chromium, headless, driven by playwright-core, on a
// desktop screen (1366x900) and a phone's (390x844).  The page is served from this machine;
// files are set on its file input, and every download link's bytes are compared with what the
// native program writes for the same file and options, under the name the program gives it.
// The tests also read a damaged file's error, the summary the page shows first, the song list,
// the player (what it plays, from the worklet's own count of frames and the samples it heard,
// against the program's WAV: after a seek, at another volume, with channels muted, the next
// song), the piano roll's pixels, the archive of all outputs, a web worker, the contrast of
// every text, the touch targets on a phone, and that no request went anywhere but the page's
// own origin.  Screenshots are kept in web/test/artifacts/.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, extname, join, normalize } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { chromium } from 'playwright-core';

import { composeWad, gameDataFolder, nativeProgram, programLines as programLinesIn, root } from '../../js/test/support.js';

const webRoot = join(root, 'web');
const artifacts = join(webRoot, 'test', 'artifacts');
const gameData = join(gameDataFolder, 'freedoom2.wad');

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

// A static server of web/ on the loopback address; it notes every path asked for.
function serve() {
  const asked = [];
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    asked.push(path);
    const file = normalize(join(webRoot, path.endsWith('/') ? `${path}index.html` : path));
    if (!file.startsWith(webRoot) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': contentTypes[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, asked, origin: `http://127.0.0.1:${server.address().port}` }));
  });
}

function findChromium() {
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const path = join(folder, name);
      if (existsSync(path)) return path;
    }
  }
  throw new Error('no chromium on the PATH (apt-get install chromium)');
}

// The native program on `input` with command-line `flags`: the files it writes, by name.
function nativeOutputs(inputPath, outputName, flags = []) {
  const folder = mkdtempSync(join(tmpdir(), 'brelvane-native-'));
  try {
    const output = join(folder, outputName);
    execFileSync(nativeProgram, [inputPath, output, '-nodisp', ...flags], { stdio: 'pipe' });
    const files = {};
    if (statSync(output).isDirectory()) {
      for (const name of readdirSync(output)) files[name] = new Uint8Array(readFileSync(join(output, name)));
    } else {
      files[outputName] = new Uint8Array(readFileSync(output));
    }
    return files;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const fanfare = new Uint8Array(readFileSync(join(root, 'examples', 'fanfare.mus')));
const fanfareMidi = new Uint8Array(readFileSync(join(root, 'examples', 'fanfare.mid')));

function damaged(mus) {
  const bytes = mus.slice();
  bytes[bytes[6] | (bytes[7] << 8)] = 0x70; // an event of type 7, which no score uses
  return bytes;
}

// Where a WAV file's samples start (its data chunk's, after any tags) and its frames (16-bit
// stereo).
function wavData(wav) {
  const chunks = new DataView(wav.buffer, wav.byteOffset, wav.length);
  let at = 12;
  while (String.fromCharCode(...wav.subarray(at, at + 4)) !== 'data') {
    const size = chunks.getUint32(at + 4, true);
    at += 8 + size + (size & 1);
  }
  return { start: at + 8, frames: chunks.getUint32(at + 4, true) / 4 };
}

let server;
let browser;
let page;
let inputsFolder;
let userDataDir;
const requests = [];
const failedRequests = [];
const pageErrors = [];
const inputs = {};

before(async () => {
  assert.ok(existsSync(join(webRoot, 'brelvane', 'brelvane.wasm')), 'web/brelvane/ is missing: run js/build.sh');
  assert.ok(existsSync(nativeProgram), `no ${nativeProgram}: build the native tree`);
  mkdirSync(artifacts, { recursive: true });
  inputsFolder = mkdtempSync(join(tmpdir(), 'brelvane-page-'));
  const files = {
    'fanfare.mus': fanfare,
    'fanfare.mid': fanfareMidi,
    'broken.mus': damaged(fanfare),
    'single.wad': composeWad([{ name: 'D_ONLY', bytes: fanfare }]),
    'composed.wad': composeWad([
      { name: 'D_FANMUS', bytes: fanfare },
      { name: 'TEXTURE1', bytes: new Uint8Array([1, 2, 3, 4]) },
      { name: 'D_FANMID', bytes: fanfareMidi },
      { name: 'D_FAN?', bytes: fanfare },
    ]),
    'damaged.wad': composeWad([
      { name: 'D_GOOD', bytes: fanfare },
      { name: 'D_BAD', bytes: damaged(fanfare) },
    ]),
    'levels.wad': composeWad([
      { name: 'D_RUNNIN', bytes: fanfare },
      { name: 'D_OTHER', bytes: fanfare },
      { name: 'UMAPINFO', bytes: new TextEncoder().encode('MAP MAP01 { levelname = "Entryway" }\n') },
    ]),
    'empty.mus': new Uint8Array(),
    'notes.txt': new TextEncoder().encode('a text, no music'),
  };
  for (const [name, bytes] of Object.entries(files)) {
    inputs[name] = join(inputsFolder, name);
    writeFileSync(inputs[name], bytes);
  }
  if (existsSync(gameData)) {
    // freedoom2's 35 songs as MUS scores, rewritten by the native program.
    inputs['f2mus.wad'] = join(inputsFolder, 'f2mus.wad');
    execFileSync(nativeProgram, [gameData, inputs['f2mus.wad'], '-nodisp']);
  } else if (process.env.BRELVANE_REQUIRE_GAME_DATA === '1') {
    throw new Error(`no ${gameData}`);
  }

  server = await serve();
  userDataDir = mkdtempSync(join(tmpdir(), 'brelvane-chromium-'));
  browser = await chromium.launchPersistentContext(userDataDir, {
    executablePath: findChromium(),
    headless: true,
    acceptDownloads: true,
    args: ['--headless', '--disable-gpu', '--autoplay-policy=no-user-gesture-required', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: { width: 1366, height: 900 },
  });
  browser.on('request', (request) => requests.push(request.url()));
  browser.on('requestfailed', (request) => failedRequests.push(request.url()));
  browser.on('response', (response) => {
    if (response.status() >= 400) failedRequests.push(`${response.status()} ${response.url()}`);
  });
  page = browser.pages()[0] ?? (await browser.newPage());
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(`${server.origin}/`);
  await page.waitForSelector('body[data-ready="true"]');
});

after(async () => {
  await browser?.close();
  server?.server.close();
  for (const folder of [inputsFolder, userDataDir]) if (folder) rmSync(folder, { recursive: true, force: true });
});

// Sets the options (the page's field names) and the files, and waits for the results.
async function convert(names, options = {}) {
  const form = {
    ticksPerQuarter: '89',
    trackBufferKb: '64',
    runningStatus: true,
    tickRate: '',
    loop: false,
    format0: false,
    setupChannels: false,
    sampleRate: '44100',
    opl2: false,
    stereo: false,
    rewriteWads: false,
    ...options,
  };
  await page.evaluate((values) => {
    const elements = document.getElementById('options').elements;
    for (const [name, value] of Object.entries(values)) {
      if (typeof value === 'boolean') elements[name].checked = value;
      else elements[name].value = value;
    }
    document.getElementById('results').dataset.runMs = '';
  }, form);
  // The same files again would not be a change of the input: it is emptied first.
  await page.setInputFiles('#files', []);
  const started = Date.now();
  await page.setInputFiles('#files', names.map((name) => inputs[name]));
  await page.waitForFunction(() => document.getElementById('results').dataset.runMs !== '');
  const wall = Date.now() - started;
  const pageMs = Number(await page.evaluate(() => document.getElementById('results').dataset.runMs));
  return { wall, pageMs };
}

// Chooses the bank for songs outside a WAD (none for no `path`) and waits for the page to take it.
async function chooseBank(path) {
  await page.evaluate((clear) => {
    const bank = document.getElementById('bank');
    delete bank.dataset.read;
    // The same file again would be no change: the field is emptied first, without an event.
    if (clear) bank.value = '';
  }, path !== undefined);
  await page.setInputFiles('#bank', path === undefined ? [] : path);
  await page.waitForFunction(() => document.getElementById('bank').dataset.read === 'true');
}

// Every download link of the results but the WAV links (made when followed): name and bytes.
function links(selector = '#songs a[download]:not(.wav), #results a[download]') {
  return page.$$eval(selector, async (anchors) =>
    Promise.all(
      anchors.map(async (anchor) => ({
        name: anchor.getAttribute('download'),
        bytes: [...new Uint8Array(await (await fetch(anchor.href)).arrayBuffer())],
      })),
    ),
  );
}

// The report of each input the page shows: { name, lines }.
function pageReports() {
  return page.$$eval('#results details.log', (logs) =>
    logs.map((log) => ({
      name: log.querySelector('summary .name').textContent,
      lines: [...log.querySelectorAll('.report li:not(.hint)')].map((line) => line.textContent),
    })),
  );
}


const programLines = (args) => programLinesIn(args, inputsFolder);

// The program's lines for the input `name` into `output`, with the output put in a folder of
// its own and named there as the page names it.
function programLinesInto(name, output, flags) {
  const out = mkdtempSync(join(tmpdir(), 'brelvane-out-'));
  try {
    return programLines([name, join(out, output), ...flags]).map((line) => line.replaceAll(`${out}/`, ''));
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

// The page shows, for each of `names`, the lines the program prints for it with `flags` (a MIDI
// file with -rate only, a WAD into its folder and, with `rewrite`, into its rewrite too).
async function assertProgramsLines(names, flags, { rewrite = false } = {}) {
  const reports = await pageReports();
  assert.deepEqual(reports.map((report) => report.name), [...names].sort());
  const rate = flags.includes('-rate') ? ['-rate', flags[flags.indexOf('-rate') + 1]] : [];
  for (const { name, lines } of reports) {
    let expected;
    if (name.endsWith('.mid')) {
      expected = programLinesInto(name, name.replace(/\.mid$/, '.mus'), rate);
    } else if (name.endsWith('.wad')) {
      const stem = name.replace(/\.wad$/, '');
      expected = programLinesInto(name, stem, flags);
      if (rewrite) expected.push(...programLinesInto(name, `${stem}-mus.wad`, rate));
    } else {
      expected = programLinesInto(name, name.replace(/\.mus$/, '.mid'), flags);
    }
    assert.deepEqual(lines, expected, name);
  }
}

function assertSameFiles(actual, expected) {
  assert.deepEqual(actual.map((link) => link.name).sort(), Object.keys(expected).sort());
  for (const link of actual) assert.deepEqual(new Uint8Array(link.bytes), expected[link.name], link.name);
}

// The command line's flags for the page's options.
const optionCases = [
  { name: 'the defaults', form: {}, flags: [] },
  {
    name: 'every option',
    form: { ticksPerQuarter: '480', trackBufferKb: '128', runningStatus: false, tickRate: '70', loop: true, format0: true, setupChannels: true },
    flags: ['-t', '480', '-size', '128', '-nocomp', '-rate', '70', '-loop', '-type0', '-init'],
  },
];

describe('the page', () => {
  for (const { name, form, flags } of optionCases) {
    it(`converts a score, a MIDI file and a WAD as the program does, with ${name}`, async () => {
      await convert(['fanfare.mus', 'fanfare.mid', 'composed.wad'], form);
      const midiFlags = flags.includes('-rate') ? ['-rate', flags[flags.indexOf('-rate') + 1]] : [];
      const expected = {
        ...nativeOutputs(inputs['fanfare.mus'], 'fanfare.mid', flags),
        ...nativeOutputs(inputs['fanfare.mid'], 'fanfare.mus', midiFlags),
        ...nativeOutputs(inputs['composed.wad'], 'composed', flags),
      };
      // The lump named D_FAN? gets the stem D_FAN_.
      assert.ok('D_FAN_.mid' in expected);
      assertSameFiles(await links(), expected);
      await assertProgramsLines(['fanfare.mus', 'fanfare.mid', 'composed.wad'], flags);
    });
  }

  it('gives the WAD rewritten with MUS scores, under a name of its own', async () => {
    await convert(['composed.wad'], { rewriteWads: true });
    const rewritten = (await links()).filter((link) => link.name.endsWith('.wad'));
    assert.deepEqual(rewritten.map((link) => link.name), ['composed-mus.wad']);
    assertSameFiles(rewritten, nativeOutputs(inputs['composed.wad'], 'composed-mus.wad'));
    const report = await page.textContent('#results');
    assert.match(report, /composed\.wad:D_FANMID converted successfully : \d+ bytes of MUS\./);
    await assertProgramsLines(['composed.wad'], [], { rewrite: true });
  });

  it('downloads a result when its link is clicked', async () => {
    await convert(['fanfare.mus']);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#songs a[download]:not(.wav)')]);
    assert.equal(download.suggestedFilename(), 'fanfare.mid');
    assert.deepEqual(new Uint8Array(readFileSync(await download.path())), nativeOutputs(inputs['fanfare.mus'], 'fanfare.mid')['fanfare.mid']);
  });

  it('says in the program\'s words what is wrong with a damaged file', async () => {
    await convert(['broken.mus', 'fanfare.mus']);
    const error = await page.textContent('#results .log.failed .report .error');
    assert.equal(error, 'Converting...ERROR : broken.mus is corrupted.');
    await assertProgramsLines(['broken.mus', 'fanfare.mus'], []);
    assert.equal(await page.$$eval('#songs a[download]:not(.wav)', (anchors) => anchors.length), 1);
    assert.match(await page.textContent('#status'), /1 output made, 1 failed/);
    await page.locator('#results').screenshot({ path: join(artifacts, 'error.png') });
  });

  it('reads a folder chosen as the program reads a folder', async () => {
    const dropped = join(inputsFolder, 'music');
    mkdirSync(join(dropped, 'sub'), { recursive: true });
    writeFileSync(join(dropped, 'a.mus'), fanfare);
    writeFileSync(join(dropped, 'sub', 'b.mus'), fanfare);
    writeFileSync(join(dropped, 'c.wad'), composeWad([{ name: 'D_ONE', bytes: fanfare }]));
    writeFileSync(join(dropped, 'notes.txt'), new Uint8Array([1, 2]));
    await page.evaluate(() => {
      document.getElementById('results').dataset.runMs = '';
    });
    await page.setInputFiles('#folder', dropped);
    await page.waitForFunction(() => document.getElementById('results').dataset.runMs !== '');
    const [report] = await pageReports();
    assert.equal(report.name, 'music/');
    assert.deepEqual(report.lines, programLinesInto('music', 'music', []));
    const names = (await links()).map((link) => link.name).sort();
    assert.deepEqual(names, ['D_ONE.mid', 'a.mid', 'b.mid']);
    assert.equal(await page.textContent('#download-all a'), 'Download all 3 files (.zip)');
  });

  it('reads a dropped folder and the file beside it, and says which file could not be read', async () => {
    // The entries a drop of a folder and a file gives, as the browser's file system API gives
    // them; one file of the folder cannot be read.
    await page.evaluate(async ([score]) => {
      document.getElementById('results').dataset.runMs = '';
      const file = (name, bytes) => ({ isFile: true, isDirectory: false, name, file: (done) => done(new File([new Uint8Array(bytes)], name)) });
      const lost = { isFile: true, isDirectory: false, name: 'lost.mus', file: (_, fail) => fail(new DOMException('gone', 'NotFoundError')) };
      const folder = (name, children) => ({
        isFile: false,
        isDirectory: true,
        name,
        createReader: () => {
          let given = false;
          return { readEntries: (done) => { done(given ? [] : children); given = true; } };
        },
      });
      const entries = [folder('drop', [file('one.mus', score), folder('deep', [file('two.mus', score)]), lost]), file('beside.mus', score)];
      const transfer = { items: entries.map((entry) => ({ webkitGetAsEntry: () => entry })), files: [] };
      const event = new Event('drop', { cancelable: true });
      Object.defineProperty(event, 'dataTransfer', { value: transfer });
      window.dispatchEvent(event);
    }, [[...fanfare]]);
    await page.waitForFunction(() => document.getElementById('results').dataset.runMs !== '');
    const reports = await pageReports();
    assert.deepEqual(reports.map((report) => report.name), ['beside.mus', 'drop/']);
    assert.ok(reports[1].lines.includes("ERROR : Can't open drop/lost.mus for read."), reports[1].lines.join('\n'));
    assert.deepEqual((await links()).map((link) => link.name).sort(), ['beside.mid', 'one.mid', 'two.mid']);
    assert.match(await page.textContent('#status'), /^4 files read: 3 outputs made, 1 failed/);
  });

  it('offers a WAD of one song in an archive of 1 file', async () => {
    await convert(['single.wad']);
    assert.equal(await page.textContent('#download-all a'), 'Download all 1 file (.zip)');
  });

  it('puts every output in one archive, at the places a folder run gives them', async () => {
    await convert(['fanfare.mus', 'fanfare.mid', 'composed.wad']);
    const [archive] = await links('#download-all a[download]');
    assert.equal(archive.name, 'brelvane-outputs.zip');
    const path = join(inputsFolder, archive.name);
    writeFileSync(path, new Uint8Array(archive.bytes));
    // Python's zipfile, which checks every CRC-32, reads it back.
    const listing = execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    assert archive.testzip() is None
    print(json.dumps({info.filename: list(archive.read(info)) for info in archive.infolist()}))
`, path]).toString();
    const files = JSON.parse(listing);
    assert.deepEqual(Object.keys(files), ['composed/D_FANMUS.mid', 'composed/D_FANMID.mid', 'composed/D_FAN_.mid', 'fanfare.mus', 'fanfare.mid']);
    const byName = Object.fromEntries((await links()).map((link) => [link.name, link.bytes]));
    assert.deepEqual(files['composed/D_FAN_.mid'], byName['D_FAN_.mid']);
    assert.deepEqual(files['fanfare.mus'], byName['fanfare.mus']);
  });

  it("puts the songs' sound files into the archive too, as the program renders them", async () => {
    await convert(['fanfare.mus', 'composed.wad']);
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 60000 }), page.click('#download-all button.with-sound')]);
    assert.equal(download.suggestedFilename(), 'brelvane-outputs-with-sound.zip');
    const listing = JSON.parse(execFileSync('python3', ['-c', `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    assert archive.testzip() is None
    print(json.dumps({info.filename: list(archive.read(info)) for info in archive.infolist()}))
`, await download.path()], { maxBuffer: 1 << 30 }).toString());
    assert.deepEqual(Object.keys(listing), ['composed/D_FANMUS.mid', 'composed/D_FANMID.mid', 'composed/D_FAN_.mid', 'fanfare.mid', 'composed/D_FANMUS.wav', 'composed/D_FANMID.wav', 'composed/D_FAN_.wav', 'fanfare.wav']);
    const songs = nativeOutputs(inputs['composed.wad'], 'composed', ['-wav']);
    for (const name of ['D_FANMUS.wav', 'D_FANMID.wav', 'D_FAN_.wav']) assert.deepEqual(new Uint8Array(listing[`composed/${name}`]), songs[name], name);
    assert.deepEqual(new Uint8Array(listing['fanfare.wav']), nativeOutputs(inputs['fanfare.mus'], 'fanfare.wav')['fanfare.wav']);
  });

  it('converts in a web worker too', async () => {
    const bytes = await page.evaluate(async (score) => {
      const source = `import { load } from '${location.origin}/brelvane/index.js';
        const brelvane = await load();
        self.onmessage = (event) => self.postMessage(brelvane.convert(new Uint8Array(event.data), { loop: true }).bytes);
        self.postMessage('ready');`;
      const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })), { type: 'module' });
      return new Promise((resolve, reject) => {
        worker.onerror = (event) => reject(new Error(event.message));
        worker.onmessage = (event) => {
          if (event.data === 'ready') worker.postMessage(score);
          else resolve([...event.data]);
        };
      });
    }, [...fanfare]);
    assert.deepEqual(new Uint8Array(bytes), nativeOutputs(inputs['fanfare.mus'], 'fanfare.mid', ['-loop'])['fanfare.mid']);
  });

  it('has a field for every option of the library that the page takes, in plain words with its word as a hint', async () => {
    const { load } = await import(join(root, 'js', 'dist', 'index.js'));
    const shown = (await load()).options.filter((option) => option.page !== null);
    const fields = await page.evaluate(
      (options) =>
        options.map(({ word, key, page: { id, group, label } }) => {
          const field = document.getElementById(id);
          const hint = document.getElementById(field?.getAttribute('aria-describedby') ?? '');
          return {
            word,
            label,
            inGroup: field?.closest(`[data-group="${group}"]`) !== null,
            named: key === null || field?.name === key,
            said: `${field?.labels[0]?.textContent ?? ''} ${hint?.textContent ?? ''}`,
          };
        }),
      shown,
    );
    for (const field of fields) {
      assert.ok(field.inGroup && field.named, `${field.word}: ${JSON.stringify(field)}`);
      assert.ok(field.said.startsWith(field.label), `${field.word}: ${field.said}`);
      assert.ok(field.said.includes(`command line: ${field.word}`), `${field.word}: ${field.said}`);
    }
  });

  it('sets several options at once by its presets', async () => {
    await page.evaluate(() => {
      document.getElementById('options-section').open = true;
    });
    await page.click('[data-preset="engines"]');
    assert.deepEqual(await page.evaluate(() => ({ opl2: document.getElementById('options').elements.opl2.checked, loop: document.getElementById('options').elements.loop.checked })), { opl2: true, loop: true });
    await page.click('[data-preset="defaults"]');
    assert.deepEqual(await page.evaluate(() => ({ opl2: document.getElementById('options').elements.opl2.checked, ticks: document.getElementById('options').elements.ticksPerQuarter.value })), { opl2: false, ticks: '89' });
    await page.evaluate(() => {
      document.getElementById('options-section').open = false;
    });
  });

  it('shows the summary in the first screen after a drop of freedoom2.wad, the failures first, in under a second (timed, not asserted)', { skip: !existsSync(gameData) && 'no game data' }, async () => {
    inputs['freedoom2.wad'] = gameData;
    const { wall, pageMs } = await convert(['freedoom2.wad']);
    const summary = await page.evaluate(() => {
      const box = document.getElementById('summary').getBoundingClientRect();
      const heading = document.getElementById('results-heading');
      return { top: box.top, bottom: box.bottom, text: document.getElementById('summary').textContent, focused: document.activeElement === heading, rows: document.querySelectorAll('#songs .song').length };
    });
    assert.ok(summary.top >= 0 && summary.bottom <= 900, JSON.stringify(summary));
    assert.ok(summary.focused);
    assert.equal(summary.rows, 35);
    assert.match(summary.text, /^35 songs, 1:\d\d:\d\d in all\.$/);
    console.log(`35 songs of freedoom2.wad shown in ${pageMs.toFixed(1)} ms by the page's clock; ${wall} ms from setting the file to the results`);
    await page.screenshot({ path: join(artifacts, 'summary.png') });
    // A failure is said first, as a link to its song.
    await convert(['damaged.wad', 'fanfare.mus']);
    const failure = await page.$eval('#summary .failures a', (link) => ({ text: link.textContent, target: link.getAttribute('href') }));
    assert.equal(failure.text, "damaged.wad:D_BAD: cannot be played: the input is damaged.");
    assert.equal(await page.$eval(failure.target, (row) => row.querySelector('.lump').textContent), 'D_BAD');
  });

  it("marks a damaged song's row failed with its reason, its Play and WAV disabled", async () => {
    await convert(['damaged.wad']);
    const rowsShown = await page.$$eval('#songs .song', (songs) =>
      songs.map((song) => ({
        name: song.querySelector('.lump').textContent,
        play: song.querySelector('.play').disabled,
        wav: song.querySelector('.wav').tagName === 'BUTTON' && song.querySelector('.wav').disabled,
        badge: song.querySelector('.badge').textContent,
        reason: song.querySelector('.reason')?.textContent ?? '',
        label: song.querySelector('.play').getAttribute('aria-label'),
      })),
    );
    assert.deepEqual(rowsShown.map((row) => [row.name, row.play, row.wav, row.badge]), [
      ['D_GOOD', false, false, 'Plays as written'],
      ['D_BAD', true, true, "Won't play"],
    ]);
    assert.match(rowsShown[1].reason, /^damaged\.wad:D_BAD: /);
    assert.equal(rowsShown[0].label, 'Play D_GOOD');
    await page.locator('#songs').screenshot({ path: join(artifacts, 'damaged.png') });
  });

  it("names each song's level where the WAD's map information gives one", async () => {
    await convert(['levels.wad']);
    const names = await page.$$eval('#songs .song', (songs) => songs.map((song) => [song.querySelector('.lump').textContent, song.querySelector('.title').textContent, song.querySelector('.play').getAttribute('aria-label')]));
    assert.deepEqual(names, [
      ['D_RUNNIN', 'Entryway', 'Play D_RUNNIN (Entryway)'],
      ['D_OTHER', '', 'Play D_OTHER'],
    ]);
    // The filter finds a song by its level's name.
    await page.fill('#filter', 'entry');
    assert.deepEqual(await page.$$eval('#songs .song:not([hidden]) .lump', (found) => found.map((name) => name.textContent)), ['D_RUNNIN']);
    await page.fill('#filter', '');
  });

  it('says that an empty file is empty, and which kinds it reads of a file that is none', async () => {
    await convert(['empty.mus', 'notes.txt']);
    const logs = await page.$$eval('#results details.log', (found) => found.map((log) => [log.querySelector('.report li').textContent, log.querySelector('.report .hint')?.textContent]));
    assert.deepEqual(logs, [
      ["ERROR : Can't open empty.mus for read.", 'The file is empty.'],
      ['ERROR : notes.txt is not a MUS file.', 'Brelvane reads MUS scores, MIDI files and WAD files, by their first bytes; this file is none of them.'],
    ]);
  });

  it('reaches the last song of a WAD in few key presses, each control showing its focus', { skip: !existsSync(gameData) && 'no game data' }, async () => {
    await convert(['f2mus.wad']);
    const unlabelled = await page.$$eval('input, select, button', (fields) => fields.filter((field) => field.labels?.length === 0 && !field.getAttribute('aria-label') && field.textContent.trim() === '').map((field) => field.id || field.outerHTML.slice(0, 60)));
    assert.deepEqual(unlabelled, []);
    assert.equal(await page.getAttribute('#status', 'aria-live'), 'polite');
    // From the top of the page: the file choosers, the downloads, the filter, the list (one
    // stop), End for its last song.
    await page.click('header h1');
    const reached = [];
    let presses = 0;
    for (; presses < 20; ++presses) {
      await page.keyboard.press('Tab');
      const focused = await page.evaluate(() => ({ id: document.activeElement.id, label: document.activeElement.getAttribute('aria-label'), outline: getComputedStyle(document.activeElement).outlineStyle }));
      reached.push(focused);
      if (focused.label?.startsWith('Play ')) break;
    }
    await page.keyboard.press('End');
    ++presses;
    const last = await page.evaluate(() => document.activeElement.getAttribute('aria-label'));
    const lastName = await page.$eval('#songs .song:last-child .lump', (name) => name.textContent);
    assert.equal(last, `Play ${lastName}`);
    console.log(`the last song's Play is ${presses + 1} key presses from the top of the page`);
    assert.ok(presses + 1 <= 10, `${presses + 1} key presses`);
    for (const entry of reached) assert.notEqual(entry.outline, 'none', `${entry.id} shows no focus`);
    // The arrow keys go from row to row, to the same control.
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.evaluate(() => document.activeElement.closest('.song').previousElementSibling === null), false);
    await page.keyboard.press('Home');
    assert.equal(await page.evaluate(() => document.activeElement.closest('.song') === document.querySelector('#songs .song')), true);
  });

  it('fits a phone-sized screen, with touch targets of 44 pixels', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    try {
      await convert(['fanfare.mus', 'composed.wad']);
      await page.evaluate(() => {
        document.getElementById('options-section').open = true;
      });
      await page.click('#songs .play');
      await page.waitForFunction(() => Number(document.getElementById('player').dataset.played) > 0, null, { timeout: 20000 });
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
      assert.ok(overflow <= 0, `the page is ${overflow} pixels wider than the screen`);
      // (A checkbox's target is its row, which its label fills.)
      const small = await page.$$eval('button, a[href], select, input:not(.visually-hidden), .chooser', (targets) =>
        targets
          .filter((target) => target.offsetParent !== null)
          .map((target) => ({ what: target.textContent.trim().slice(0, 30) || target.id || target.getAttribute('aria-label'), height: (target.type === 'checkbox' ? target.closest('.field') : target).getBoundingClientRect().height }))
          .filter((target) => target.height < 44),
      );
      assert.deepEqual(small, []);
      const rollHeight = await page.$eval('#roll', (canvas) => canvas.getBoundingClientRect().height);
      assert.ok(rollHeight >= 96, `the roll is ${rollHeight} pixels high`);
      await page.screenshot({ path: join(artifacts, 'phone.png') });
      await page.screenshot({ path: join(artifacts, 'phone-full.png'), fullPage: true });
      await page.click('#play-pause');
      await page.evaluate(() => {
        document.getElementById('options-section').open = false;
      });
    } finally {
      await page.setViewportSize({ width: 1366, height: 900 });
    }
  });

  it('shows every song of a WAD of 35 with its length and verdict (timed, not asserted)', { skip: !existsSync(gameData) && 'no game data' }, async () => {
    const { wall, pageMs } = await convert(['f2mus.wad']);
    const names = (await links()).map((link) => link.name);
    assert.equal(names.length, 35);
    assertSameFiles(await links(), nativeOutputs(inputs['f2mus.wad'], 'f2mus'));
    await assertProgramsLines(['f2mus.wad'], []);
    const lengths = await page.$$eval('#songs .length', (found) => found.map((length) => length.textContent));
    assert.equal(lengths.length, 35);
    for (const length of lengths) assert.match(length, /^\d+:\d\d$/);
    console.log(`35 songs of f2mus.wad converted and shown in ${pageMs.toFixed(1)} ms by the page's clock; ${wall} ms from setting the file to the results`);
    await page.screenshot({ path: join(artifacts, 'wad.png') });
  });

  // The samples the worklet last heard, and the frame they began at.
  const heard = () => page.$eval('#player', (player) => ({ frame: Number(player.dataset.heardFrame), left: JSON.parse(player.dataset.heard ?? '[]'), played: Number(player.dataset.played), peak: Number(player.dataset.lastPeak), song: player.dataset.song }));
  // Waits until the worklet has played `frames` more frames than `from`.
  const playedPast = (frames) => page.waitForFunction((past) => Number(document.getElementById('player').dataset.played) >= past, frames, { timeout: 20000 });
  // The left samples of the native program's WAV from frame `from` (as the worklet has them):
  // those of its data chunk, after the tags' LIST chunk where it has one.
  const wavLeft = (wav, from, count = 16) => {
    const view = new DataView(wav.buffer, wav.byteOffset + wavData(wav).start);
    return Array.from({ length: count }, (_, i) => view.getInt16(4 * (from + i), true) / 32768);
  };

  it('plays a loose score and a MIDI file with no bank chosen, as the program renders them, and never runs dry', async () => {
    for (const name of ['fanfare.mus', 'fanfare.mid']) {
      await convert([name]);
      await page.click('#songs .play');
      await playedPast(66150);
      const shown = await page.$eval('#player', (player) => ({ ...player.dataset, bank: document.getElementById('now-bank').textContent }));
      assert.equal(shown.dry, '0', 'the worklet ran dry');
      assert.ok(Number(shown.peak) > 0.01, `the worklet played samples no louder than ${shown.peak}`);
      assert.equal(shown.bank, 'Played on an FM chip with the instruments of the built-in Freedoom bank');
      // What it heard is the program's WAV, frame for frame.
      const wav = nativeOutputs(inputs[name], 'song.wav')['song.wav'];
      const now = await heard();
      assert.deepEqual(now.left, wavLeft(wav, now.frame), `${name} at frame ${now.frame}`);
      console.log(`${name}: sound started ${shown.startMs} ms after play was pressed`);
      await page.locator('#player').screenshot({ path: join(artifacts, `playing-${name.replace('.', '-')}.png`) });
      await page.click('#play-pause');
      assert.equal(await page.getAttribute('#player', 'data-paused'), 'true');
      assert.equal(await page.textContent('#songs .play'), 'Play');
    }
  });

  it("plays and downloads a song with the options' passes and fade, as the program renders them", async () => {
    await convert(['fanfare.mus'], { loops: '2', fade: '1.5' });
    const expected = nativeOutputs(inputs['fanfare.mus'], 'fanfare.wav', ['-loops', '2', '-fade', '1.5'])['fanfare.wav'];
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#songs a.wav')]);
    assert.deepEqual(new Uint8Array(readFileSync(await download.path())), expected);
    await page.click('#songs .play');
    await page.waitForFunction(() => document.getElementById('player').dataset.length !== undefined);
    // The player's length is the file's frames: the passes and the fade.
    const { frames } = wavData(expected);
    const shown = await page.$eval('#player', (player) => ({ length: Number(player.dataset.length), total: document.getElementById('total').textContent }));
    assert.equal(shown.length, frames);
    assert.equal(shown.total, `0:${String(Math.floor(frames / 44100)).padStart(2, '0')}`);
    await page.click('#play-pause');
    await page.evaluate(() => {
      const elements = document.getElementById('options').elements;
      elements.loops.value = '';
      elements.fade.value = '10';
    });
  });

  it('seeks, mutes, changes the volume and goes to the next song, as what the player outputs shows', { skip: !existsSync(gameData) && 'no game data' }, async () => {
    await convert(['f2mus.wad']);
    await page.click('#songs .play');
    await playedPast(22050);
    const first = await page.$eval('#player', (player) => player.dataset.song);
    // The song's WAV as the library renders it (the package's render is the program's, by its
    // own tests), with the WAD's bank.
    const { load } = await import(join(root, 'js', 'dist', 'index.js'));
    const library = await load();
    const wad = new Uint8Array(readFileSync(inputs['f2mus.wad']));
    const lump = library.listWadMusic(wad).music.find((music) => music.name === first);
    const wav = library.render(wad.subarray(lump.offset, lump.offset + lump.lumpSize), wad).bytes;
    // Seek: the slider to a minute in; the frames heard from there are the program's.
    await page.waitForFunction(() => document.getElementById('player').dataset.scanned === 'true', null, { timeout: 30000 });
    const target = 60 * 44100;
    await page.$eval('#seek', (slider, frame) => {
      slider.value = String(frame);
      slider.dispatchEvent(new Event('change'));
    }, target);
    await page.waitForFunction((frame) => document.getElementById('player').dataset.seekMs !== undefined && Number(document.getElementById('player').dataset.heardFrame) >= frame, target, { timeout: 20000 });
    const sought = await heard();
    assert.ok(sought.frame >= target && sought.frame < target + 44100, JSON.stringify(sought.frame));
    assert.deepEqual(sought.left, wavLeft(wav, sought.frame));
    console.log(`a seek a minute in was heard ${await page.getAttribute('#player', 'data-seek-ms')} ms after it was asked for`);
    assert.match(await page.textContent('#elapsed'), /^1:0\d$/);
    // A click on the piano roll seeks too: at its middle, to about the middle of the song.
    const box = await page.locator('#roll').boundingBox();
    await page.mouse.click(box.x + 30 + (box.width - 30) / 2, box.y + box.height / 2);
    const length = Number(await page.getAttribute('#player', 'data-length'));
    await page.waitForFunction((half) => Math.abs(Number(document.getElementById('player').dataset.heardFrame) - half) < 3 * 44100, length / 2, { timeout: 20000 });
    const middle = await heard();
    assert.deepEqual(middle.left, wavLeft(wav, middle.frame));
    // Volume at half: the samples heard are the program's, halved.
    await page.$eval('#volume', (slider) => {
      slider.value = '0.5';
      slider.dispatchEvent(new Event('input'));
    });
    await page.waitForTimeout(300);
    const halved = await heard();
    assert.deepEqual(halved.left, wavLeft(wav, halved.frame).map((sample) => Math.fround(Math.fround(sample) * 0.5)));
    // Every channel muted: silence from the frame it was asked at.
    for (const button of await page.$$('#channels button')) await button.click();
    await page.waitForTimeout(400);
    assert.equal((await heard()).peak, 0);
    for (const button of await page.$$('#channels button')) await button.click();
    await page.waitForFunction(() => Number(document.getElementById('player').dataset.lastPeak) > 0, null, { timeout: 20000 });
    await page.screenshot({ path: join(artifacts, 'player.png') });
    // The next song: another song, from its start.
    await page.click('#next');
    await page.waitForFunction((name) => document.getElementById('player').dataset.song !== name && Number(document.getElementById('player').dataset.played) > 0, first, { timeout: 20000 });
    const next = await heard();
    assert.notEqual(next.song, first);
    assert.ok(next.played < 5 * 44100);
    await page.$eval('#volume', (slider) => {
      slider.value = '1';
      slider.dispatchEvent(new Event('input'));
    });
    await page.click('#play-pause');
  });

  it('draws the piano roll of the song playing, with its ruler, octaves, channels and playhead', async () => {
    await convert(['fanfare.mus']);
    await page.click('#songs .play');
    await playedPast(22050);
    const lit = await page.$eval('#roll', (canvas) => {
      const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      let count = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] !== data[0] || data[i + 1] !== data[1] || data[i + 2] !== data[2]) ++count;
      return count;
    });
    assert.ok(lit > 2000, `a roll with only ${lit} pixels drawn`);
    const channels = await page.$$eval('#channels button', (buttons) => buttons.map((button) => button.textContent));
    assert.deepEqual(channels, ['Channel 1', 'Channel 2', 'Channel 3', 'Drums']);
    const playhead = await page.$eval('#playhead', (line) => parseFloat(line.style.left));
    assert.ok(playhead > 30, `the playhead at ${playhead}`);
    assert.match(await page.getAttribute('#roll', 'aria-label'), /^Piano roll of fanfare\.mus: \d+ notes over 0:\d\d$/);
    await page.locator('#player').screenshot({ path: join(artifacts, 'roll.png') });
    await page.click('#play-pause');
  });

  it('gives every text a contrast of at least 4.5:1, in the light and the dark theme', async () => {
    await convert(['damaged.wad', 'fanfare.mus']);
    await page.click('#songs .badge');
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      const low = await page.evaluate(() => {
        const rgb = (colour) => colour.match(/[\d.]+/g).map(Number);
        const luminance = ([r, g, b]) => {
          const channel = (value) => {
            const c = value / 255;
            return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
          };
          return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
        };
        const background = (node) => {
          for (let at = node; at !== null; at = at.parentElement) {
            const colour = rgb(getComputedStyle(at).backgroundColor);
            if (colour.length < 4 || colour[3] > 0) return colour;
          }
          return rgb(getComputedStyle(document.documentElement).backgroundColor);
        };
        const found = [];
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let text = walker.nextNode(); text !== null; text = walker.nextNode()) {
          const node = text.parentElement;
          if (text.textContent.trim() === '' || node.closest('[hidden]') || node.offsetParent === null || node.closest('.visually-hidden')) continue;
          const [a, b] = [luminance(rgb(getComputedStyle(node).color)), luminance(background(node))];
          const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
          if (ratio < 4.5) found.push(`${text.textContent.trim().slice(0, 40)}: ${ratio.toFixed(2)}`);
        }
        return found;
      });
      assert.deepEqual(low, [], scheme);
      await page.screenshot({ path: join(artifacts, `theme-${scheme}.png`), fullPage: true });
    }
    await page.emulateMedia({ colorScheme: 'light' });
  });

  it('plays a drop made while the converter was still loading, the loading shown meanwhile', async () => {
    const late = await browser.newPage();
    let release;
    const held = new Promise((resolve) => {
      release = resolve;
    });
    await late.route('**/brelvane/brelvane.wasm', async (route) => {
      await held;
      await route.continue();
    });
    try {
      await late.goto(`${server.origin}/`);
      await late.setInputFiles('#files', inputs['fanfare.mus']);
      await late.waitForFunction(() => document.getElementById('loading').textContent.includes('will open as soon as it is ready'));
      await late.locator('#drop-zone').screenshot({ path: join(artifacts, 'loading.png') });
      release();
      await late.waitForSelector('#songs .play:not([disabled])');
      await late.click('#songs .play');
      await late.waitForFunction(() => Number(document.getElementById('player').dataset.played) > 22050, null, { timeout: 20000 });
      assert.equal(await late.textContent('#loading'), '');
    } finally {
      await late.close();
    }
  });


  it('reaches the options from the keyboard once their section is open', async () => {
    await convert(['fanfare.mus']);
    await page.focus('#options-section > summary');
    await page.evaluate(() => {
      document.getElementById('options-section').open = true;
    });
    const reached = [];
    for (let step = 0; step < 30; ++step) {
      await page.keyboard.press('Tab');
      const focused = await page.evaluate(() => (document.activeElement === document.body ? null : { id: document.activeElement.id || document.activeElement.textContent, outline: getComputedStyle(document.activeElement).outlineStyle }));
      if (focused === null) break;
      reached.push(focused);
    }
    const ids = reached.map((entry) => entry.id);
    for (const id of ['ticks', 'setup', 'rate', 'rewrite']) assert.ok(ids.includes(id), `Tab does not reach ${id}: ${ids}`);
    for (const entry of reached) assert.notEqual(entry.outline, 'none', `${entry.id} shows no focus`);
    await page.evaluate(() => {
      document.getElementById('options-section').open = false;
    });
  });

  it("gives each song's WAV as the program writes it, a WAD's songs with its own bank", { skip: !existsSync(gameData) && 'no game data' }, async () => {
    await chooseBank(gameData);
    await convert(['fanfare.mus']);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#songs a.wav')]);
    assert.equal(download.suggestedFilename(), 'fanfare.wav');
    const expected = nativeOutputs(inputs['fanfare.mus'], 'fanfare.wav', ['-bank', gameData])['fanfare.wav'];
    assert.deepEqual(new Uint8Array(readFileSync(await download.path())), expected);

    // f2mus.wad holds freedoom2's GENMIDI: its songs play with it, whatever bank is chosen.
    await chooseBank(inputs['fanfare.mus']);
    assert.match(await page.textContent('#bank-hint'), /^fanfare\.mus is no instrument bank: /);
    await convert(['f2mus.wad'], { sampleRate: '22050', opl2: true });
    const [song] = await Promise.all([page.waitForEvent('download'), page.click('#songs a.wav')]);
    const name = song.suggestedFilename();
    const native = mkdtempSync(join(tmpdir(), 'brelvane-native-'));
    try {
      execFileSync(nativeProgram, [inputs['f2mus.wad'], join(native, 'f2mus'), '-wav', '-samplerate', '22050', '-opl2', '-nodisp']);
      assert.deepEqual(new Uint8Array(readFileSync(await song.path())), new Uint8Array(readFileSync(join(native, 'f2mus', name))), name);
    } finally {
      rmSync(native, { recursive: true, force: true });
    }
    await chooseBank();
  });

  it("says by each song's badge what the original engines would do with it, in the program's words and the page's advice", async () => {
    await convert(['composed.wad', 'fanfare.mus', 'fanfare.mid']);
    const shown = await page.$$eval('#songs .song', (songs) =>
      songs.map((song) => ({ badge: song.querySelector('.badge').textContent, findings: [...song.querySelectorAll('.findings li')].map((line) => line.textContent), advice: [...song.querySelectorAll('.findings .advice')].map((line) => line.textContent) })),
    );
    assert.equal(shown.length, 5); // 3 songs of the WAD, the score and the MIDI file
    let said = '';
    try {
      said = execFileSync(nativeProgram, ['-check', 'composed.wad', 'fanfare.mus', 'fanfare.mid'], { cwd: inputsFolder }).toString();
    } catch (error) {
      said = error.stdout.toString();
    }
    const findings = said.split('\n').filter((line) => /^(composed\.wad:|fanfare\.mu?i?[sd]:)/.test(line) && !line.endsWith(' plays as written.') && !line.includes(' would fail or sound different in the original engines ('));
    assert.deepEqual(shown.flatMap((song) => song.findings).sort(), findings.sort());
    assert.ok(shown.some((song) => song.badge === 'Plays as written'));
    // A MIDI file: the advice in the page's terms, not a command line.
    const midi = shown[await page.$$eval('#songs .song .lump', (names) => names.findIndex((name) => name.textContent === 'fanfare.mid'))];
    assert.deepEqual(midi.advice, ['Its MUS download is the score the engines would play.']);
    // The findings open from the badge.
    const badge = page.locator('#songs .song').last().locator('.badge');
    assert.equal(await badge.getAttribute('aria-expanded'), 'false');
    await badge.click();
    assert.equal(await badge.getAttribute('aria-expanded'), 'true');
    assert.ok(await page.locator('#songs .song').last().locator('.findings').isVisible());
    await page.locator('#songs').screenshot({ path: join(artifacts, 'check.png') });
  });

  it('ran without an error', () => {
    assert.deepEqual(pageErrors, []);
  });

  it('keeps a picture of the page for the README', async () => {
    await page.setViewportSize({ width: 1000, height: 900 });
    try {
      await convert(['fanfare.mus', 'f2mus.wad'].filter((name) => name in inputs), { loop: true });
      await page.locator('#songs .play').nth(3).click();
      await playedPast(3 * 44100);
      await page.screenshot({ path: join(artifacts, 'readme.png') });
      await page.click('#play-pause');
    } finally {
      await page.setViewportSize({ width: 1366, height: 900 });
    }
  });

  it('asked for nothing but its own files', () => {
    const origin = new URL(server.origin).origin;
    const elsewhere = requests.filter((url) => !url.startsWith(`${origin}/`) && !url.startsWith(`blob:${origin}/`));
    assert.deepEqual(elsewhere, []);
    assert.ok(server.asked.includes('/brelvane/brelvane.wasm'));
    // Every file it asked for was there: its icon too.
    assert.deepEqual(failedRequests, []);
    assert.ok(server.asked.includes('/favicon.svg'));
  });
});
