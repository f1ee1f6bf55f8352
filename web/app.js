// The page: files chosen or dropped are read here, converted by the library (outputs.js) and
// shown as download links with their reports and piano rolls.  Nothing is sent anywhere: the
// page's own files are the only ones it loads, and the outputs are blobs of this page.
import { InputKind, load } from './brelvane/index.js';
import { readMidiNotes } from './midi_notes.js';
import { archiveFiles, convertInputs, libraryOptions } from './outputs.js';
import { channelColour, describeRoll, drawPianoRoll } from './piano_roll.js';
import { zipStored } from './zip.js';

const page = {
  files: document.getElementById('files'),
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

function outputView(output) {
  const children = [];
  if (output.ok) {
    const link = element('a', { href: blobUrl(output.bytes, output.type), download: output.fileName, text: output.fileName });
    children.push(element('p', { className: 'link' }, [link, element('span', { className: 'size', text: ` ${sizeText(output.bytes.length)}` })]));
  } else {
    children.push(element('p', { className: 'link failed', text: `${output.fileName}: not written` }));
  }
  if (output.lines.length > 0) children.push(reportList(output.lines));
  if (output.ok && output.song !== null) children.push(rollFigure(output.fileName, output.song));
  return element('article', { className: output.ok ? 'output' : 'output failed' }, children);
}

function itemView(item) {
  return element('section', { className: itemFailed(item) ? 'item failed' : 'item' }, [
    element('h3', { text: item.input }),
    reportList(item.lines),
    ...item.outputs.map(outputView),
  ]);
}

function showDownloadAll(items) {
  const files = archiveFiles(items);
  page.downloadAll.replaceChildren();
  const many = files.length > 1 || items.some((item) => item.kind === InputKind.Wad && files.length > 0);
  page.downloadAll.hidden = !many;
  if (!many) return;
  const link = element('a', {
    href: blobUrl(zipStored(files), 'application/zip'),
    download: 'brelvane-outputs.zip',
    text: `Download all ${files.length} files (.zip)`,
  });
  page.downloadAll.append(link);
}

function itemFailed(item) {
  return item.outputs.length === 0 && item.lines.some((line) => line.tone === 'error');
}

function summary(items, milliseconds) {
  const outputs = items.flatMap((item) => item.outputs);
  const made = outputs.filter((entry) => entry.ok).length;
  const failed = outputs.length - made + items.filter(itemFailed).length;
  const files = `${items.length} file${items.length === 1 ? '' : 's'}`;
  return `${files} read: ${made} output${made === 1 ? '' : 's'} made, ${failed} failed (${Math.round(milliseconds)} ms).`;
}

function run() {
  if (brelvane === null || inputs.length === 0) return;
  const started = performance.now();
  const { fields, rewriteWads } = readFields();
  const options = libraryOptions(fields, brelvane.defaultOptions());
  releaseBlobs();
  let items;
  try {
    items = convertInputs(brelvane, inputs, options, { rewriteWads });
  } catch (error) {
    page.results.replaceChildren();
    page.downloadAll.hidden = true;
    say(`The files could not be converted: ${error.message}`);
    return;
  }
  page.results.replaceChildren(...items.map(itemView));
  showDownloadAll(items);
  const milliseconds = performance.now() - started;
  page.results.dataset.runMs = milliseconds.toFixed(1);
  say(summary(items, milliseconds));
}

async function readFiles(fileList) {
  const files = [...fileList];
  if (files.length === 0) return;
  say(`Reading ${files.length} file${files.length === 1 ? '' : 's'}…`);
  inputs = await Promise.all(files.map(async (file) => ({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) })));
  run();
}

function listen() {
  page.files.addEventListener('change', () => readFiles(page.files.files));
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
    readFiles(event.dataTransfer.files);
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
  page.files.disabled = false;
  document.body.dataset.ready = 'true';
  say(`Ready (Brelvane ${brelvane.version}): choose or drop MUS, MIDI or WAD files.`);
  run();
}

start();
