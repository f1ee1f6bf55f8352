// The page: files chosen or dropped (folders too) are read here, run by the library as the
// program runs them (outputs.js) and shown as download links with the program's report lines
// and piano rolls.  Nothing is sent anywhere: the page's own files are the only ones it loads,
// and the outputs are blobs of this page.
import { InputKind, load } from './brelvane/index.js';
import { readMidiNotes } from './midi_notes.js';
import { archiveFiles, failures, libraryOptions, songOf } from './outputs.js';
import { channelColour, describeRoll, drawPianoRoll } from './piano_roll.js';
import { zipStored } from './zip.js';

const page = {
  files: document.getElementById('files'),
  folder: document.getElementById('folder'),
  dropZone: document.getElementById('drop-zone'),
  options: document.getElementById('options'),
  status: document.getElementById('status'),
  downloadAll: document.getElementById('download-all'),
  results: document.getElementById('results'),
};

let brelvane = null;
let inputs = [];
let blobUrls = [];

function say(text) {
  page.status.textContent = text;
}

function element(tag, properties = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(properties)) {
    if (key === 'className') node.className = value;
    else if (key === 'text') node.textContent = value;
    else node.setAttribute(key, value);
  }
  for (const child of children) node.append(child);
  return node;
}

function blobUrl(bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  blobUrls.push(url);
  return url;
}

function releaseBlobs() {
  for (const url of blobUrls) URL.revokeObjectURL(url);
  blobUrls = [];
}

function readFields() {
  const form = page.options.elements;
  return {
    fields: {
      ticksPerQuarter: form.ticksPerQuarter.value,
      trackBufferKb: form.trackBufferKb.value,
      runningStatus: form.runningStatus.checked,
      tickRate: form.tickRate.value,
      loop: form.loop.checked,
      format0: form.format0.checked,
      setupChannels: form.setupChannels.checked,
    },
    rewriteWads: form.rewriteWads.checked,
  };
}

function reportList(lines) {
  return element(
    'ul',
    { className: 'report' },
    lines.map((line) => element('li', { className: line.tone, text: line.text })),
  );
}

function sizeText(count) {
  return count < 10240 ? `${count} bytes` : `${(count / 1024).toFixed(1)} KB`;
}

function plural(count, word) {
  return `${count} ${word}${count === 1 ? '' : 's'}`;
}

// The roll of one song with its channels' colours as a key.
function rollFigure(name, midi) {
  const song = readMidiNotes(midi);
  const canvas = element('canvas', { role: 'img', 'aria-label': describeRoll(name, song) });
  drawPianoRoll(canvas, song);
  const key = element(
    'figcaption',
    { className: 'channels' },
    (song?.channels ?? []).map((channel) => {
      const swatch = element('span', { className: 'swatch', 'aria-hidden': 'true' });
      swatch.style.background = channelColour(channel);
      return element('span', { className: 'channel' }, [swatch, `channel ${channel}`]);
    }),
  );
  return element('figure', { className: 'roll' }, [canvas, key]);
}

// A MIDI file is offered as one; a score or a WAD as plain bytes.
const typeOf = (output) => (output.kind === InputKind.Midi ? 'audio/midi' : 'application/octet-stream');

function outputView(output, options) {
  const link = element('a', { href: blobUrl(output.bytes, typeOf(output)), download: output.name, text: output.name });
  const children = [element('p', { className: 'link' }, [link, element('span', { className: 'size', text: ` ${sizeText(output.bytes.length)}` })])];
  if (output.path !== output.name) children.push(element('p', { className: 'path', text: output.path }));
  const song = songOf(brelvane, output, options);
  if (song !== null) children.push(rollFigure(output.name, song));
  return element('article', { className: 'output' }, children);
}

function itemView(item, options) {
  return element('section', { className: item.failed ? 'item failed' : 'item' }, [
    element('h3', { text: item.folder ? `${item.name}/` : item.name }),
    reportList(item.lines),
    ...item.outputs.map((output) => outputView(output, options)),
  ]);
}

function showDownloadAll(run) {
  const files = archiveFiles(run);
  page.downloadAll.replaceChildren();
  const many = files.length > 1 || run.items.some((item) => item.outputs.some((output) => output.path.includes('/')));
  page.downloadAll.hidden = !many;
  if (!many) return;
  const link = element('a', {
    href: blobUrl(zipStored(files), 'application/zip'),
    download: 'brelvane-outputs.zip',
    text: `Download all ${plural(files.length, 'file')} (.zip)`,
  });
  page.downloadAll.append(link);
}

function summary(run, milliseconds) {
  const made = archiveFiles(run).length;
  return `${plural(inputs.length, 'file')} read: ${plural(made, 'output')} made, ${failures(run)} failed (${Math.round(milliseconds)} ms).`;
}

function run() {
  if (brelvane === null || inputs.length === 0) return;
  const started = performance.now();
  const { fields, rewriteWads } = readFields();
  const options = libraryOptions(fields, brelvane.defaultOptions());
  releaseBlobs();
  let made;
  try {
    made = brelvane.run(inputs, options, { rewriteWads });
  } catch (error) {
    page.results.replaceChildren();
    page.downloadAll.hidden = true;
    say(`The files could not be converted: ${error.message}`);
    return;
  }
  const views = made.lines.length > 0 ? [element('section', { className: 'item failed' }, [reportList(made.lines)])] : [];
  page.results.replaceChildren(...views, ...made.items.map((item) => itemView(item, options)));
  showDownloadAll(made);
  const milliseconds = performance.now() - started;
  page.results.dataset.runMs = milliseconds.toFixed(1);
  say(summary(made, milliseconds));
}

// One file's bytes, or an input the run reports as unreadable: one file that cannot be read
// never stops the others.
async function readInput(file, name, folder = '') {
  try {
    return { name, folder, bytes: new Uint8Array(await file.arrayBuffer()) };
  } catch {
    return { name, folder, bytes: new Uint8Array(), unreadable: true };
  }
}

// Every file below a dropped folder, with its path below it, as a folder run reads a folder.
async function readFolder(entry, folder, below = '') {
  const children = [];
  const reader = entry.createReader();
  for (let batch = await readEntries(reader); batch.length > 0; batch = await readEntries(reader)) {
    children.push(...batch);
  }
  const read = await Promise.all(
    children.map(async (child) => {
      const path = below === '' ? child.name : `${below}/${child.name}`;
      if (child.isDirectory) return readFolder(child, folder, path);
      const file = await new Promise((resolve) => child.file(resolve, () => resolve(null)));
      if (file === null) return [{ name: path, folder, bytes: new Uint8Array(), unreadable: true }];
      return [await readInput(file, path, folder)];
    }),
  );
  return read.flat();
}

function readEntries(reader) {
  return new Promise((resolve) => reader.readEntries(resolve, () => resolve([])));
}

async function read(promises, count) {
  say(`Reading ${plural(count, 'file')}…`);
  inputs = (await Promise.all(promises)).flat();
  run();
}

async function readFiles(fileList) {
  const files = [...fileList];
  if (files.length > 0) await read(files.map((file) => readInput(file, file.name)), files.length);
}

// What was dropped: files, and folders read whole.
async function readDropped(transfer) {
  const entries = [...transfer.items].map((item) => item.webkitGetAsEntry?.() ?? null);
  if (entries.length === 0 || entries.some((entry) => entry === null)) {
    await readFiles(transfer.files);
    return;
  }
  const promises = entries.map((entry) =>
    entry.isDirectory
      ? readFolder(entry, entry.name)
      : new Promise((resolve) => entry.file(resolve, () => resolve(null))).then((file) =>
          file === null ? { name: entry.name, bytes: new Uint8Array(), unreadable: true } : readInput(file, entry.name),
        ),
  );
  await read(promises, entries.length);
}

// The option fields' ranges and defaults, as the library gives them.
function fillOptions() {
  const defaults = brelvane.defaultOptions();
  const { lowest, highest } = brelvane.optionLimits();
  const form = page.options.elements;
  for (const name of ['ticksPerQuarter', 'trackBufferKb', 'tickRate']) {
    form[name].max = String(highest[name]);
    if (defaults[name] !== 0) form[name].value = String(defaults[name]);
    const range = document.querySelector(`[data-range="${name}"]`);
    const keeps = defaults[name] === 0 ? '' : `; 0 keeps ${defaults[name]}`;
    range.textContent = `${lowest[name]} to ${highest[name]}${keeps}.`;
  }
  form.tickRate.min = String(lowest.tickRate);
}

// A folder chosen: every file below it, with its path below it.
function readChosenFolder(fileList) {
  const files = [...fileList];
  const promises = files.map((file) => {
    const [folder, ...below] = file.webkitRelativePath.split('/');
    return readInput(file, below.join('/'), folder);
  });
  if (files.length > 0) read(promises, files.length);
}

function listen() {
  page.files.addEventListener('change', () => readFiles(page.files.files));
  page.folder.addEventListener('change', () => readChosenFolder(page.folder.files));
  page.options.addEventListener('change', run);
  page.options.addEventListener('submit', (event) => event.preventDefault());
  // A file dropped anywhere is taken, not opened by the browser in place of the page.
  for (const type of ['dragenter', 'dragover']) {
    window.addEventListener(type, (event) => {
      event.preventDefault();
      page.dropZone.classList.add('dragging');
    });
  }
  window.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) page.dropZone.classList.remove('dragging');
  });
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    page.dropZone.classList.remove('dragging');
    readDropped(event.dataTransfer);
  });
}

async function start() {
  listen();
  try {
    brelvane = await load();
  } catch (error) {
    say(`The converter could not be loaded: ${error.message}`);
    return;
  }
  fillOptions();
  page.files.disabled = false;
  page.folder.disabled = false;
  document.body.dataset.ready = 'true';
  say(`Ready (Brelvane ${brelvane.version}): choose or drop MUS, MIDI or WAD files.`);
  run();
}

start();
