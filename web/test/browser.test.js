// The page in a real browser: Debian's chromium, headless, driven by playwright-core.  The page
// is served from this machine; files are set on its file input, and every download link's bytes
// are compared with what the native program writes for the same file and options, under the
// name the program gives it.  The test also reads a damaged file's error, looks at the piano
// rolls' pixels, the archive of all outputs, a web worker, the page on a phone-sized screen,
// and checks that no request went anywhere but the page's own origin.  Screenshots are kept in
// web/test/artifacts/.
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
    viewport: { width: 1100, height: 900 },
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
function links(selector = '#results a[download]:not(.wav)') {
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
  return page.$$eval('#results section.item', (sections) =>
    sections.map((section) => ({
      name: section.querySelector('h3').textContent,
      lines: [...section.querySelectorAll('.report li')].map((line) => line.textContent),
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
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#results a[download]')]);
    assert.equal(download.suggestedFilename(), 'fanfare.mid');
    assert.deepEqual(new Uint8Array(readFileSync(await download.path())), nativeOutputs(inputs['fanfare.mus'], 'fanfare.mid')['fanfare.mid']);
  });

  it('says in the program\'s words what is wrong with a damaged file', async () => {
    await convert(['broken.mus', 'fanfare.mus']);
    const error = await page.textContent('#results .item.failed .report .error');
    assert.equal(error, 'Converting...ERROR : broken.mus is corrupted.');
    await assertProgramsLines(['broken.mus', 'fanfare.mus'], []);
    assert.equal(await page.$$eval('#results a[download]', (anchors) => anchors.length), 1);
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
    assert.equal(await page.textContent('#download-all'), 'Download all 3 files (.zip)');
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
    assert.equal(await page.textContent('#download-all'), 'Download all 1 file (.zip)');
  });

  it('draws a piano roll of every song', async () => {
    await convert(['fanfare.mus', 'fanfare.mid', 'composed.wad']);
    const lit = await page.$$eval('#results canvas', (canvases) =>
      canvases.map((canvas) => {
        const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        let count = 0;
        for (let i = 0; i < data.length; i += 4) if (data[i] !== data[0] || data[i + 1] !== data[1] || data[i + 2] !== data[2]) ++count;
        return count;
      }),
    );
    assert.equal(lit.length, 5);
    for (const count of lit) assert.ok(count > 500, `a roll with only ${count} pixels drawn`);
    await page.screenshot({ path: join(artifacts, 'page.png'), fullPage: true });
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

  it('has a field for every option of the library that the page takes, labelled with its word', async () => {
    const { load } = await import(join(root, 'js', 'dist', 'index.js'));
    const shown = (await load()).options.filter((option) => option.page !== null);
    const fields = await page.evaluate(
      (options) =>
        options.map(({ word, key, page: { id, group } }) => {
          const field = document.getElementById(id);
          return {
            word,
            inGroup: field?.closest(`[data-group="${group}"]`) !== null,
            named: key === null || field?.name === key,
            label: field?.labels[0]?.textContent ?? '',
          };
        }),
      shown,
    );
    for (const field of fields) {
      assert.ok(field.inGroup && field.named, `${field.word}: ${JSON.stringify(field)}`);
      assert.ok(field.label.includes(field.word), `${field.word}: ${field.label}`);
    }
  });

  it('is labelled and usable from the keyboard', async () => {
    await convert(['fanfare.mus']);
    const unlabelled = await page.$$eval('input', (fields) => fields.filter((field) => field.labels.length === 0).map((field) => field.id));
    assert.deepEqual(unlabelled, []);
    assert.equal(await page.getAttribute('#status', 'aria-live'), 'polite');
    // Tabbing from the top reaches the file input, the options and the link, each with a visible outline.
    await page.click('header h1');
    const reached = [];
    for (let step = 0; step < 20; ++step) {
      await page.keyboard.press('Tab');
      const focused = await page.evaluate(() => {
        const active = document.activeElement;
        if (active === document.body) return null;
        return { id: active.id || active.getAttribute('download'), outline: getComputedStyle(active).outlineStyle };
      });
      if (focused === null) break;
      reached.push(focused);
    }
    const ids = reached.map((entry) => entry.id);
    for (const id of ['files', 'ticks', 'setup', 'rate', 'rewrite', 'fanfare.mid']) assert.ok(ids.includes(id), `Tab does not reach ${id}: ${ids}`);
    for (const entry of reached) assert.notEqual(entry.outline, 'none', `${entry.id} shows no focus`);
  });

  it('fits a phone-sized screen', async () => {
    await page.setViewportSize({ width: 390, height: 844 });
    try {
      await convert(['fanfare.mus', 'composed.wad']);
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
      assert.ok(overflow <= 0, `the page is ${overflow} pixels wider than the screen`);
      await page.screenshot({ path: join(artifacts, 'phone.png'), fullPage: true });
    } finally {
      await page.setViewportSize({ width: 1100, height: 900 });
    }
  });

  it('shows every song of a WAD of 35 and its picture (timed, not asserted)', { skip: !existsSync(gameData) && 'no game data' }, async () => {
    const { wall, pageMs } = await convert(['f2mus.wad']);
    const names = (await links()).map((link) => link.name);
    assert.equal(names.length, 35);
    assertSameFiles(await links(), nativeOutputs(inputs['f2mus.wad'], 'f2mus'));
    await assertProgramsLines(['f2mus.wad'], []);
    assert.equal(await page.$$eval('#results canvas', (canvases) => canvases.length), 35);
    console.log(`35 songs of f2mus.wad converted, shown and drawn in ${pageMs.toFixed(1)} ms by the page's clock; ${wall} ms from setting the file to the results`);
    await page.screenshot({ path: join(artifacts, 'wad.png') });
  });

  it('plays a song with the bank chosen, the position moving across its roll, and never runs dry', { skip: !existsSync(gameData) && 'no game data' }, async () => {
    await convert(['fanfare.mus']);
    assert.match(await page.textContent('#results .sound'), /choose an instrument bank/);
    await chooseBank(gameData);
    assert.equal(await page.textContent('#bank-hint'), 'The songs outside a WAD play with the bank of freedoom2.wad.');
    await page.click('#results button.play');
    // A second and a half of sound, then a look at it.
    await page.waitForFunction(() => Number(document.querySelector('#results .output').dataset.played) >= 66150, null, { timeout: 20000 });
    const heard = await page.$eval('#results .output', (output) => ({ ...output.dataset }));
    const playhead = await page.$eval('#results .playhead', (line) => ({ hidden: line.hidden, left: parseFloat(line.style.left) }));
    await page.locator('#results .output').screenshot({ path: join(artifacts, 'playing.png') });
    assert.ok(Number(heard.peak) > 0.01, `the worklet played samples no louder than ${heard.peak}`);
    assert.equal(heard.dry, '0', 'the worklet ran dry');
    assert.ok(!playhead.hidden && playhead.left > 0 && playhead.left < 100, JSON.stringify(playhead));
    console.log(`playback started ${heard.startMs} ms after play was pressed`);
    await page.click('#results button.play');
    assert.equal(await page.textContent('#results button.play'), 'Play');
    assert.ok(await page.$eval('#results .playhead', (line) => line.hidden));
  });

  it("gives each song's WAV as the program writes it, a WAD's songs with its own bank", { skip: !existsSync(gameData) && 'no game data' }, async () => {
    await chooseBank(gameData);
    await convert(['fanfare.mus']);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#results a.wav')]);
    assert.equal(download.suggestedFilename(), 'fanfare.wav');
    const expected = nativeOutputs(inputs['fanfare.mus'], 'fanfare.wav', ['-bank', gameData])['fanfare.wav'];
    assert.deepEqual(new Uint8Array(readFileSync(await download.path())), expected);

    // f2mus.wad holds freedoom2's GENMIDI: its songs play with it, whatever bank is chosen.
    await chooseBank(inputs['fanfare.mus']);
    assert.match(await page.textContent('#bank-hint'), /^fanfare\.mus is no instrument bank: /);
    await convert(['f2mus.wad'], { sampleRate: '22050', opl2: true });
    const [song] = await Promise.all([page.waitForEvent('download'), page.click('#results a.wav')]);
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

  it("says beside each song what the original engines would do with it, in the program's words", async () => {
    await convert(['composed.wad', 'fanfare.mus', 'fanfare.mid']);
    const shown = await page.$$eval('#results .check', (checks) =>
      checks.map((check) => ({ summary: check.querySelector('summary')?.textContent ?? check.textContent, findings: [...check.querySelectorAll('li')].map((line) => line.textContent) })),
    );
    assert.equal(shown.length, 5); // 3 songs of the WAD, the score and the MIDI file
    let said = '';
    try {
      said = execFileSync(nativeProgram, ['-check', 'composed.wad', 'fanfare.mus', 'fanfare.mid'], { cwd: inputsFolder }).toString();
    } catch (error) {
      said = error.stdout.toString();
    }
    const findings = said.split('\n').filter((line) => /^(composed\.wad:|fanfare\.mu?i?[sd]:)/.test(line) && !line.endsWith(' plays as written.') && !line.includes(' would fail or sound different in the original engines ('));
    assert.deepEqual(shown.flatMap((check) => check.findings).sort(), findings.sort());
    assert.ok(shown.some((check) => check.summary.startsWith('Plays as written')));
    await page.click('#results .check summary');
    assert.ok(shown.some((check) => check.summary === 'Plays as written in the original engines.'));
    await page.locator('#results .item').first().screenshot({ path: join(artifacts, 'check.png') });
  });

  it('ran without an error', () => {
    assert.deepEqual(pageErrors, []);
  });

  it('keeps a picture of the page for the README', async () => {
    await page.setViewportSize({ width: 1000, height: 900 });
    try {
      await convert(['fanfare.mus', 'f2mus.wad'].filter((name) => name in inputs), { loop: true });
      await page.screenshot({ path: join(artifacts, 'readme.png'), fullPage: true, clip: { x: 0, y: 0, width: 1000, height: 1500 } });
    } finally {
      await page.setViewportSize({ width: 1100, height: 900 });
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
