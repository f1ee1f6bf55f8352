// The page: files chosen or dropped (folders too) are read here, run by the library as the
// program runs them (outputs.js) and shown as download links with the program's report lines
// and piano rolls, each song with a play button and the link of its WAV file (sound.js).
// Nothing is sent anywhere: the page's own files are the only ones it loads, and the outputs
// are blobs of this page.
import { InputKind, load } from './brelvane/index.js';
import { readMidiNotes } from './midi_notes.js';
import { makeOptionFields, readOptionFields } from './option_fields.js';
import { archiveFiles, bankOf, failures, libraryOptions, optionsFor, songOf, soundSource } from './outputs.js';
import { channelColour, describeRoll, drawPianoRoll, rollSeconds } from './piano_roll.js';
import { Sound } from './sound.js';
import { zipStored } from './zip.js';

const page = {
  files: document.getElementById('files'),
  folder: document.getElementById('folder'),
  dropZone: document.getElementById('drop-zone'),
  options: document.getElementById('options'),
  bank: null, // the bank's field and its hint, once the options' fields are made
  bankHint: null,
  status: document.getElementById('status'),
  downloadAll: document.getElementById('download-all'),
  results: document.getElementById('results'),
};

let bankHintText = '';
let brelvane = null;
let inputs = [];
let blobUrls = [];
const sound = new Sound();
let holdsBank = []; // whether each input holds an instrument bank
let chosenBank = null; // { name, bytes, key } of the bank chosen for songs outside a WAD
let banksMade = 0; // for the keys the workers know the banks by
let inputBankKey = ''; // the inputs' part of those keys
let playing = null; // the song playing: its button and playhead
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
  const form = page.options;
  return { fields: readOptionFields(form, brelvane.options), rewriteWads: form.elements.rewriteWads.checked };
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

// The roll of one song with its channels' colours as a key, and the line that shows where the
// song is as it plays.
function rollFigure(name, midi) {
  const song = readMidiNotes(midi);
  const canvas = element('canvas', { role: 'img', 'aria-label': describeRoll(name, song) });
  drawPianoRoll(canvas, song);
  const playhead = element('div', { className: 'playhead', hidden: '' });
  const key = element(
    'figcaption',
    { className: 'channels' },
    (song?.channels ?? []).map((channel) => {
      const swatch = element('span', { className: 'swatch', 'aria-hidden': 'true' });
      swatch.style.background = channelColour(channel);
      return element('span', { className: 'channel' }, [swatch, `channel ${channel}`]);
    }),
  );
  const figure = element('figure', { className: 'roll' }, [element('div', { className: 'roll-view' }, [canvas, playhead]), key]);
  return { figure, playhead, seconds: rollSeconds(song) };
}

// A MIDI file is offered as one; a score or a WAD as plain bytes.
const typeOf = (output) => (output.kind === InputKind.Midi ? 'audio/midi' : 'application/octet-stream');

// The options of a song's sound, the program's defaults for the others.
function soundOptions(options) {
  return { ...brelvane.defaultOptions(), ...optionsFor('wav', options, brelvane.options) };
}

// The bank a song is heard with: its key for the workers and its bytes; null when there is none.
function bankFor(output) {
  const bank = bankOf(output, holdsBank, chosenBank !== null);
  if (bank === null) return null;
  if (bank === 'chosen') return { key: chosenBank.key, bytes: chosenBank.bytes };
  return { key: `${inputBankKey}:${bank}`, bytes: inputs[bank].bytes };
}

// The sound gets ready for the songs shown: their banks, and the audio context at their rate.
function prepareSound(run, options) {
  const banks = new Map();
  for (const output of run.items.flatMap((item) => item.outputs)) {
    const bank = soundSource(inputs, output) === null ? null : bankFor(output);
    if (bank !== null) banks.set(bank.key, bank);
  }
  if (banks.size > 0) sound.prepare(options.sampleRate, [...banks.values()]);
}

function stopPlaying() {
  if (playing === null) return;
  sound.stop();
  playing.button.textContent = 'Play';
  playing.button.setAttribute('aria-pressed', 'false');
  playing.playhead.hidden = true;
  playing = null;
}

// Plays the song, or stops it when it is the one playing.  The output's element holds what a
// test reads of it: how long the sound took to start, how loud it was, and whether it ran dry.
function togglePlay(view, song, bank, options, roll) {
  if (playing?.button === view.button) {
    stopPlaying();
    return;
  }
  stopPlaying();
  const pressed = performance.now();
  const now = { button: view.button, playhead: roll?.playhead ?? element('div') };
  playing = now;
  view.button.textContent = 'Stop';
  view.button.setAttribute('aria-pressed', 'true');
  view.note.textContent = '';
  sound.play(song.slice(), bank.key, bank.bytes, options, (heard) => {
    if (playing !== now) return;
    if (heard.error) {
      view.note.textContent = ` ${heard.error}`;
      stopPlaying();
      return;
    }
    const seconds = heard.played / heard.sampleRate;
    if (view.article.dataset.startMs === undefined && heard.played > 0) view.article.dataset.startMs = (performance.now() - pressed).toFixed(1);
    Object.assign(view.article.dataset, { played: heard.played, peak: heard.peak.toFixed(4), dry: heard.dry });
    if (roll) {
      const at = options.loop ? seconds % roll.seconds : Math.min(seconds, roll.seconds);
      now.playhead.hidden = false;
      now.playhead.style.left = `${(100 * at) / roll.seconds}%`;
    }
    if (heard.ended) stopPlaying();
  });
}

// Makes the song's WAV file the first time its link is followed, tagged as the program tags it,
// then lets the browser take it.
async function makeWav(event, view, song, bank, options, tags) {
  const link = view.wav;
  if (link.dataset.made === 'true') return;
  event.preventDefault();
  if (link.dataset.making === 'true') return;
  link.dataset.making = 'true';
  view.wavSize.textContent = ' making it…';
  const made = await sound.render(song.slice(), bank.key, bank.bytes, options, tags);
  delete link.dataset.making;
  if (!made.ok) {
    view.wavSize.textContent = ` could not be made: ${made.statusMessage}${made.errorDetail === '' ? '' : ` (${made.errorDetail})`}`;
    return;
  }
  link.href = blobUrl(made.bytes, 'audio/wav');
  link.dataset.made = 'true';
  view.wavSize.textContent = ` ${sizeText(made.bytes.length)}`;
  link.click();
}

// A song's play button and WAV link, or why it cannot be heard.
function soundView(output, options, roll, article) {
  const song = soundSource(inputs, output);
  if (song === null) return [];
  const bank = bankFor(output);
  if (bank === null) {
    return [element('p', { className: 'sound hint', text: 'To hear it, choose an instrument bank (Options, Sound) or add a WAD that holds one.' })];
  }
  const name = output.soundPath.slice(output.soundPath.lastIndexOf('/') + 1);
  const view = {
    article,
    button: element('button', { type: 'button', className: 'play', 'aria-pressed': 'false', text: 'Play' }),
    wav: element('a', { href: '#', download: name, className: 'wav', text: name }),
    wavSize: element('span', { className: 'size' }),
    note: element('span', { className: 'size' }),
  };
  const heard = soundOptions(options);
  view.button.addEventListener('click', () => togglePlay(view, song, bank, heard, roll));
  view.wav.addEventListener('click', (event) => makeWav(event, view, song, bank, heard, output.soundTags));
  return [element('p', { className: 'sound' }, [view.button, view.note, ' ', view.wav, view.wavSize])];
}

// The check of each input that songs come from (once for a WAD), as the program's -check
// finds and words it: by the input's index.
function checkInputs(run, options) {
  const checks = new Map();
  for (const output of run.items.flatMap((item) => item.outputs)) {
    const from = output.source.input;
    if (soundSource(inputs, output) === null || checks.has(from)) continue;
    const input = inputs[from];
    const label = input.folder ? `${input.folder}/${input.name}` : input.name;
    const bank = bankFor(output);
    checks.set(from, brelvane.check(input.bytes, bank?.bytes ?? new Uint8Array(), optionsFor('check', options, brelvane.options), { label }));
  }
  return checks;
}

// What the original engines would do with the song: the check's findings, those that matter
// first in tone.
function findingsView(output, checks) {
  const check = checks.get(output.source.input);
  const song = check?.songs.find((entry) => entry.offset === output.source.offset && entry.byteCount === output.source.size);
  if (song === undefined) return [];
  const verdict = song.playsAsWritten ? 'Plays as written in the original engines' : 'Would fail or sound different in the original engines';
  if (song.findings.length === 0) return [element('p', { className: 'check', text: `${verdict}.` })];
  const list = element(
    'ul',
    { className: 'findings' },
    song.findings.map((finding) => element('li', { className: finding.matters ? 'warning' : 'info', text: finding.text })),
  );
  const summary = element('summary', { text: `${verdict} (${plural(song.findings.length, 'finding')})` });
  const details = element('details', { className: song.playsAsWritten ? 'check' : 'check differs' }, [summary, list]);
  return [details];
}

function outputView(output, options, checks) {
  const link = element('a', { href: blobUrl(output.bytes, typeOf(output)), download: output.name, text: output.name });
  const children = [element('p', { className: 'link' }, [link, element('span', { className: 'size', text: ` ${sizeText(output.bytes.length)}` })])];
  if (output.path !== output.name) children.push(element('p', { className: 'path', text: output.path }));
  const article = element('article', { className: 'output' });
  const song = songOf(brelvane, output, options);
  const roll = song === null ? null : rollFigure(output.name, song);
  children.push(...soundView(output, options, roll, article));
  children.push(...findingsView(output, checks));
  if (roll !== null) children.push(roll.figure);
  article.append(...children);
  return article;
}

function itemView(item, options, checks) {
  return element('section', { className: item.failed ? 'item failed' : 'item' }, [
    element('h3', { text: item.folder ? `${item.name}/` : item.name }),
    reportList(item.lines),
    ...item.outputs.map((output) => outputView(output, options, checks)),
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
  stopPlaying();
  const started = performance.now();
  const { fields, rewriteWads } = readFields();
  const texts = new Set(brelvane.options.filter((option) => option.kind === 'text').map((option) => option.key));
  const options = libraryOptions(fields, brelvane.defaultOptions(), texts);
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
  const checks = checkInputs(made, options);
  page.results.replaceChildren(...views, ...made.items.map((item) => itemView(item, options, checks)));
  showDownloadAll(made);
  prepareSound(made, options);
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
  sound.forgetBanks();
  inputBankKey = `inputs ${++banksMade}`;
  holdsBank = inputs.map((input) => !input.unreadable && brelvane.checkBank(input.bytes).ok);
  run();
}

// The bank chosen for songs outside a WAD, checked as the program checks -bank's.
async function readBank(file) {
  chosenBank = null;
  page.bankHint.textContent = bankHintText;
  if (file !== undefined) {
    const bytes = await readInput(file, file.name);
    const check = bytes.unreadable ? null : brelvane.checkBank(bytes.bytes);
    if (check?.ok) {
      chosenBank = { name: file.name, bytes: bytes.bytes, key: `chosen ${++banksMade}` };
      page.bankHint.textContent = `The songs outside a WAD play with the bank of ${file.name}.`;
    } else {
      const why = check === null ? 'it cannot be read' : `${check.statusMessage}${check.errorDetail === '' ? '' : ` (${check.errorDetail})`}`;
      page.bankHint.textContent = `${file.name} is no instrument bank: ${why}.`;
    }
  }
  run();
  page.bank.dataset.read = 'true';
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

// The options' fields, made from the library's option table.
function makeOptions() {
  makeOptionFields(page.options, brelvane.options);
  page.bank = document.getElementById('bank');
  page.bankHint = document.getElementById('bank-hint');
  bankHintText = page.bankHint.textContent;
  page.bank.addEventListener('change', () => readBank(page.bank.files[0]));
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
  // The bank's own listener runs once its file is read.
  page.options.addEventListener('change', (event) => event.target !== page.bank && run());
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
  makeOptions();
  page.files.disabled = false;
  page.folder.disabled = false;
  document.body.dataset.ready = 'true';
  say(`Ready (Brelvane ${brelvane.version}): choose or drop MUS, MIDI or WAD files.`);
  run();
}

start();
