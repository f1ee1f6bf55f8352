// The page: files chosen or dropped (folders too) are read here and run by the library as the
// program runs them (outputs.js), then shown results first: a summary (songs, their length,
// failures first), the list of songs (each with its verdict for the original engines, Play and
// its downloads), and each input's log as the program prints it.  The player bar (sound.js)
// plays a song through the library's player, with its piano roll (piano_roll.js).  Nothing is
// sent anywhere: the page's own files are the only ones it loads, and the outputs are blobs of
// this page.
import { load } from './brelvane/index.js';
import { plural, sizeText, timeText } from './format.js';
import { applyPreset, makeOptionFields, readOptionFields } from './option_fields.js';
import { archiveFiles, failures, libraryOptions, optionsFor, soundSource, verdictOf } from './outputs.js';
import { channelColour, channelName, PianoRoll } from './piano_roll.js';
import { Sound } from './sound.js';
import { zipParts, zipStored } from './zip.js';

const byId = (id) => document.getElementById(id);
const page = {
  files: byId('files'),
  folder: byId('folder'),
  dropZone: byId('drop-zone'),
  loading: byId('loading'),
  options: byId('options'),
  optionsSection: byId('options-section'),
  bank: null, // the bank's field and its hint, once the options' fields are made
  bankHint: null,
  status: byId('status'),
  summary: byId('summary'),
  heading: byId('results-heading'),
  downloadAll: byId('download-all'),
  songTools: byId('song-tools'),
  filter: byId('filter'),
  songs: byId('songs'),
  results: byId('results'),
  player: byId('player'),
  nowTitle: byId('now-title'),
  nowBank: byId('now-bank'),
  playPause: byId('play-pause'),
  previous: byId('previous'),
  next: byId('next'),
  seek: byId('seek'),
  elapsed: byId('elapsed'),
  total: byId('total'),
  volume: byId('volume'),
  loop: byId('loop'),
  roll: byId('roll'),
  playhead: byId('playhead'),
  channels: byId('channels'),
};

// The page's words for the kinds of input the library reads.
const kindWords = { Mus: 'MUS scores', Midi: 'MIDI files', Wad: 'WAD files' };
// The verdicts' words (outputs.js's verdictOf).
const verdictWords = {
  plays: 'Plays as written',
  opl2: 'Differs on an OPL2',
  differs: 'Sounds different',
  fails: "Won't play",
};

let brelvane = null;
let inputs = [];
let blobUrls = [];
let bankHintText = '';
let chosenBank = null; // { name, bytes, key } of the bank chosen for songs outside a WAD
let banksMade = 0; // for the keys the workers know the banks by
let inputBankKey = ''; // the inputs' part of those keys
let rows = []; // the songs shown
let shown = null; // { run, options }: what the list shows
const sound = new Sound();
const roll = new PianoRoll(page.roll);
// The song playing: its row, the player's id, its length and rate, where it is, whether it is
// paused, its channels muted.
let playing = null;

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

function blobUrl(parts, type) {
  const url = URL.createObjectURL(new Blob(Array.isArray(parts) ? parts : [parts], { type }));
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

function reportList(lines, hint) {
  const list = element('ul', { className: 'report' }, lines.map((line) => element('li', { className: line.tone, text: line.text })));
  if (hint) list.append(element('li', { className: 'hint', text: hint }));
  return list;
}

// A MIDI file is offered as one; a score or a WAD as plain bytes.
const typeOf = (output) => (output.kind === brelvane.InputKind.Midi ? 'audio/midi' : 'application/octet-stream');

// The options of a song's WAV file: those of the options that apply to one (its passes and
// fade among them), the program's defaults for the others.
function fileOptions(options) {
  return { ...brelvane.defaultOptions(), ...optionsFor('wav', options, brelvane.options) };
}

// The options of a song as it plays: those of its WAV file, its passes and their fade too; a
// song that loops (the player's setting) plays for ever instead.
function soundOptions(options) {
  const heard = fileOptions(options);
  return page.loop.value === 'loop' ? { ...heard, loop: true, loops: 0 } : heard;
}

// The bank a song is heard with, as the run says (the WAD's own, else the run's: the bank chosen,
// else the built-in one): its key for the workers (null: the built-in), its bytes and its name.
function bankFor(output) {
  if (output.bankInput !== null) return { key: `${inputBankKey}:${output.bankInput}`, bytes: inputs[output.bankInput].bytes, label: output.bankLabel };
  if (chosenBank !== null) return { key: chosenBank.key, bytes: chosenBank.bytes, label: chosenBank.name };
  return { key: null, bytes: new Uint8Array(), label: output.bankLabel };
}

// What a file that gave nothing was, beside the program's line: empty, or of no kind read.
function inputHint(item) {
  if (item.folder || item.kind !== brelvane.InputKind.Unknown || !item.failed) return '';
  const input = inputs.find((entry) => !entry.folder && entry.name === item.name);
  if (input === undefined || input.unreadable) return '';
  if (input.bytes.length === 0) return 'The file is empty.';
  const kinds = Object.keys(brelvane.InputKind).filter((kind) => kind !== 'Unknown').map((kind) => kindWords[kind] ?? kind);
  return `Brelvane reads ${kinds.slice(0, -1).join(', ')} and ${kinds.at(-1)}, by their first bytes; this file is none of them.`;
}

// The check of each input that songs come from (a score, a MIDI file or a WAD), as the
// program's -check finds and words it: by the input's index.
function checkInputs(options) {
  const checks = new Map();
  const checkOptions = optionsFor('check', options, brelvane.options);
  inputs.forEach((input, index) => {
    if (input.unreadable || input.bytes.length === 0) return;
    const label = input.folder ? `${input.folder}/${input.name}` : input.name;
    const check = brelvane.check(input.bytes, chosenBank?.bytes ?? new Uint8Array(), checkOptions, { label });
    if (check.songs.length > 0) checks.set(index, check);
  });
  return checks;
}

// The inputs of a run's item: a file on its own, or the files of a folder.
function inputsOf(item) {
  const indices = [];
  inputs.forEach((input, index) => {
    if (item.folder ? input.folder === item.name : !input.folder && input.name === item.name) indices.push(index);
  });
  return indices;
}

// The songs of the run, in the order of its items and of each input's songs: each song the check
// found with the output the run made of it (none for a song that cannot be read).
function songRows(run, checks, options) {
  const made = [];
  for (const item of run.items) {
    const outputs = item.outputs.filter((output) => output.soundPath !== '');
    for (const input of inputsOf(item)) {
      for (const song of checks.get(input)?.songs ?? []) {
        const output = outputs.find((entry) => entry.source.input === input && entry.source.offset === song.offset && entry.source.size === song.byteCount);
        made.push(songRow(made.length, item, input, song, output ?? null, options));
      }
    }
  }
  return made;
}

// The title the run gives a song's sound file (its level's name, a MIDI file's own name), where
// it says more than the song's name: "" where it is that name, or that name without its
// extension.
function titleOf(output, name) {
  const title = output?.soundTags.title ?? '';
  const stem = name.includes('.') ? name.slice(0, name.lastIndexOf('.')) : name;
  return title === name || title === stem ? '' : title;
}

function songRow(index, item, input, song, output, options) {
  const playable = output !== null && song.status === brelvane.Status.Ok;
  const source = output === null ? null : soundSource(inputs, output);
  const notes = playable ? brelvane.songNotes(source, { tickRate: options.tickRate ?? 0 }) : null;
  const unreadable = song.findings.find((finding) => finding.kind === brelvane.CheckKind.Unplayable);
  const errorLine = item.lines.find((line) => line.tone === 'error');
  return {
    index,
    key: output?.path ?? `${item.name}:${song.name}:${song.offset}`,
    name: song.name || inputs[input].name,
    title: titleOf(output, song.name || inputs[input].name),
    item,
    output,
    source,
    playable,
    notes,
    seconds: notes?.seconds ?? 0,
    check: song,
    verdict: playable ? verdictOf(song.findings, brelvane.CheckKind) : 'fails',
    reason: playable ? '' : (unreadable?.text ?? errorLine?.text ?? 'It cannot be read.'),
    bank: output === null ? null : bankFor(output),
    element: null,
  };
}

// What the page advises for a finding, in its own terms (its fields, not the program's flags).
function adviceFor(finding) {
  const { CheckKind } = brelvane;
  const field = (key) => brelvane.options.find((option) => option.key === key)?.page?.label ?? key;
  if (finding.kind === CheckKind.VoicesOpl2) return `To hear it as an OPL2 card played it, tick "${field('opl2')}" in Options, under Sound, and play it again.`;
  if (finding.kind === CheckKind.MidiSong) return 'Its MUS download is the score the engines would play.';
  return '';
}

function findingsView(row, id) {
  const findings = row.check.findings;
  const box = element('div', { className: 'findings', id, hidden: '' });
  if (findings.length === 0) {
    box.append(element('p', { text: 'Nothing the original engines would do differently.' }));
    return box;
  }
  box.append(element('ul', {}, findings.map((finding) => element('li', { className: finding.matters ? 'warning' : 'info', text: finding.text }))));
  const advice = [...new Set(findings.map(adviceFor).filter((text) => text !== ''))];
  for (const text of advice) box.append(element('p', { className: 'advice', text }));
  return box;
}

function rowLabel(row) {
  return row.title === '' ? row.name : `${row.name} (${row.title})`;
}

function songView(row) {
  const id = `song-${row.index}`;
  const item = element('li', { className: 'song', id });
  const play = element('button', { type: 'button', className: 'play', text: 'Play', 'aria-label': `Play ${rowLabel(row)}` });
  if (row.playable) play.addEventListener('click', () => togglePlay(row));
  else play.disabled = true;
  const name = element('span', { className: 'name' }, [element('span', { className: 'lump', text: row.name }), element('span', { className: 'title', text: row.title })]);
  const badge = element('button', { type: 'button', className: `badge ${row.verdict === 'opl2' ? 'differs' : row.verdict}`, 'aria-expanded': 'false', 'aria-controls': `${id}-findings`, text: verdictWords[row.verdict] });
  const files = element('span', { className: 'files' });
  if (row.output !== null) {
    const link = element('a', { href: blobUrl(row.output.bytes, typeOf(row.output)), download: row.output.name, text: row.output.kind === brelvane.InputKind.Midi ? 'MIDI' : 'MUS', title: `${row.output.name}, ${sizeText(row.output.bytes.length)}` });
    link.dataset.path = row.output.path;
    files.append(link);
  }
  const wav = row.playable ? element('a', { href: '#', className: 'wav', download: row.output.soundPath.slice(row.output.soundPath.lastIndexOf('/') + 1), text: 'WAV', 'aria-label': `WAV of ${rowLabel(row)}` }) : element('button', { type: 'button', className: 'wav', disabled: '', text: 'WAV' });
  if (row.playable) wav.addEventListener('click', (event) => makeWav(event, row, wav));
  files.append(wav);
  const findings = findingsView(row, `${id}-findings`);
  badge.addEventListener('click', () => {
    const open = findings.hidden;
    findings.hidden = !open;
    badge.setAttribute('aria-expanded', String(open));
  });
  item.append(play, name, element('span', { className: 'length', text: row.playable ? timeText(row.seconds) : '' }), badge, files);
  if (!row.playable) item.append(element('p', { className: 'reason', text: row.reason }));
  item.append(findings);
  row.element = item;
  row.play = play;
  return item;
}

// Makes the song's WAV file the first time its link is followed, then lets the browser take it.
async function makeWav(event, row, link) {
  if (link.dataset.made === 'true') return;
  event.preventDefault();
  if (link.dataset.making === 'true') return;
  link.dataset.making = 'true';
  link.textContent = 'WAV: making it…';
  const made = await sound.render(row.source.slice(), row.bank, fileOptions(shown.options), row.output.soundTags);
  delete link.dataset.making;
  if (!made.ok) {
    link.textContent = `WAV could not be made: ${made.statusMessage}${made.errorDetail === '' ? '' : ` (${made.errorDetail})`}`;
    return;
  }
  link.href = blobUrl(made.bytes, 'audio/wav');
  link.dataset.made = 'true';
  link.textContent = `WAV, ${sizeText(made.bytes.length)}`;
  link.click();
}

function logView(item) {
  const summary = element('summary', {}, [element('span', { className: 'name', text: item.folder ? `${item.name}/` : item.name }), ` (log, ${plural(item.lines.length, 'line')})`]);
  const details = element('details', { className: item.failed ? 'log failed' : 'log' }, [summary, reportList(item.lines, inputHint(item))]);
  // What is no song: a WAD rewritten with MUS scores.
  const others = item.outputs.filter((output) => output.soundPath === '');
  if (others.length > 0) {
    details.append(element('p', { className: 'outputs' }, others.map((output) => element('a', { href: blobUrl(output.bytes, typeOf(output)), download: output.name, text: `${output.name}, ${sizeText(output.bytes.length)}` }))));
  }
  return details;
}

function summaryView(run) {
  const playable = rows.filter((row) => row.playable);
  const seconds = playable.reduce((sum, row) => sum + row.seconds, 0);
  const failedRows = rows.filter((row) => !row.playable);
  const views = [];
  views.push(element('p', { className: 'totals', text: `${plural(playable.length, 'song')}, ${timeText(seconds)} in all${failedRows.length + failures(run) > 0 ? `; ${plural(failures(run), 'failure')}` : ''}.` }));
  // Failures first, each a link to its song or its input's log.
  const failing = [...run.lines.filter((line) => line.tone === 'error').map((line) => ({ text: line.text, target: null }))];
  for (const row of failedRows) failing.push({ text: row.reason, target: `song-${row.index}` });
  run.items.forEach((item, index) => {
    if (item.failed && !rows.some((row) => row.item === item && !row.playable)) failing.push({ text: item.lines.find((line) => line.tone === 'error')?.text ?? `${item.name} failed.`, target: `log-${index}` });
  });
  if (failing.length > 0) {
    views.push(element('ul', { className: 'failures' }, failing.map((failure) => element('li', {}, [failure.target === null ? failure.text : element('a', { href: `#${failure.target}`, text: failure.text })]))));
  }
  return views;
}

function showDownloadAll(run) {
  const files = archiveFiles(run);
  page.downloadAll.replaceChildren();
  const many = files.length > 1 || run.items.some((item) => item.outputs.some((output) => output.path.includes('/')));
  page.downloadAll.hidden = !many && rows.filter((row) => row.playable).length === 0;
  if (many) {
    page.downloadAll.append(element('a', { href: blobUrl(zipStored(files), 'application/zip'), download: 'brelvane-outputs.zip', text: `Download all ${plural(files.length, 'file')} (.zip)` }));
  }
  const playable = rows.filter((row) => row.playable);
  if (playable.length > 0) {
    const button = element('button', { type: 'button', className: 'with-sound', text: `Download all with ${playable.length === 1 ? 'its sound' : 'their sound'} (.zip with WAV files)` });
    button.addEventListener('click', () => downloadWithSound(run, playable, button));
    page.downloadAll.append(button);
  }
}

// The archive of every output and every song's WAV file, rendered one after another.
async function downloadWithSound(run, playable, button) {
  button.disabled = true;
  const options = fileOptions(shown.options);
  const sounds = [];
  for (const [index, row] of playable.entries()) {
    button.textContent = `Making the sound of ${row.name} (${index + 1} of ${playable.length})…`;
    const made = await sound.render(row.source.slice(), row.bank, options, row.output.soundTags);
    if (made.ok) sounds.push({ path: row.output.soundPath, bytes: made.bytes });
  }
  if (shown?.run !== run) return; // other files meanwhile
  const link = element('a', { href: blobUrl(zipParts(archiveFiles(run, sounds)), 'application/zip'), download: 'brelvane-outputs-with-sound.zip', text: `Download all with sound (${plural(sounds.length, 'WAV file')})` });
  button.replaceWith(link);
  link.click();
}

// The song list is one stop of the Tab key: the controls of one row at a time are in the tab
// order (the row last reached), and the arrow keys, Home and End move between the rows shown,
// to the same control of the next.
const focusables = (row) => [...row.element.querySelectorAll('button, a[href]')];

function rovingRow(current) {
  for (const row of rows) {
    for (const control of focusables(row)) control.tabIndex = row === current ? 0 : -1;
  }
}

function moveInList(event) {
  const keys = { ArrowDown: 1, ArrowUp: -1, Home: -Infinity, End: Infinity };
  if (!(event.key in keys)) return;
  const from = rows.find((row) => row.element.contains(event.target));
  if (from === undefined) return;
  const shown = rows.filter((row) => !row.element.hidden);
  const at = shown.indexOf(from);
  const step = keys[event.key];
  const to = shown[Number.isFinite(step) ? Math.min(Math.max(at + step, 0), shown.length - 1) : step < 0 ? 0 : shown.length - 1];
  if (to === undefined) return;
  event.preventDefault();
  const column = Math.max(focusables(from).indexOf(event.target), 0);
  rovingRow(to);
  const controls = focusables(to);
  controls[Math.min(column, controls.length - 1)].focus();
}

function applyFilter() {
  const words = page.filter.value.trim().toLowerCase();
  for (const row of rows) {
    row.element.hidden = words !== '' && !`${row.name} ${row.title} ${row.item.name}`.toLowerCase().includes(words);
  }
  const first = rows.find((row) => !row.element.hidden);
  if (first !== undefined) rovingRow(first);
}

function run() {
  if (brelvane === null || inputs.length === 0) return;
  const started = performance.now();
  const again = playing === null ? null : { key: playing.row.key, seconds: playing.frame / playing.sampleRate, paused: playing.paused };
  stopPlaying();
  const { fields, rewriteWads } = readFields();
  const texts = new Set(brelvane.options.filter((option) => option.kind === 'text').map((option) => option.key));
  const options = libraryOptions(fields, brelvane.defaultOptions(), texts);
  releaseBlobs();
  let made;
  try {
    made = brelvane.run(inputs, options, { rewriteWads });
  } catch (error) {
    page.results.replaceChildren();
    page.songs.replaceChildren();
    page.downloadAll.hidden = true;
    say(`The files could not be converted: ${error.message}`);
    return;
  }
  const checks = checkInputs(options);
  rows = songRows(made, checks, options);
  shown = { run: made, options };
  page.summary.replaceChildren(...summaryView(made));
  page.songs.replaceChildren(...rows.map(songView));
  page.songTools.hidden = rows.length < 2;
  applyFilter();
  page.results.replaceChildren(...made.items.map((item, index) => Object.assign(logView(item), { id: `log-${index}` })));
  showDownloadAll(made);
  sound.prepare(rows.filter((row) => row.playable && row.bank.key !== null).map((row) => row.bank));
  const milliseconds = performance.now() - started;
  page.results.dataset.runMs = milliseconds.toFixed(1);
  say(`${plural(inputs.length, 'file')} read: ${plural(archiveFiles(made).length, 'output')} made, ${failures(made)} failed (${Math.round(milliseconds)} ms).`);
  const row = again === null ? undefined : rows.find((entry) => entry.key === again.key && entry.playable);
  if (row !== undefined) playRow(row, again.seconds, again.paused);
  else page.player.hidden = true;
}

// --- The player ---

function stopPlaying() {
  if (playing === null) return;
  sound.stop();
  playing.row.play.textContent = 'Play';
  playing.row.play.setAttribute('aria-label', `Play ${rowLabel(playing.row)}`);
  playing = null;
}

function togglePlay(row) {
  if (playing?.row === row) {
    pause(!playing.paused);
    return;
  }
  playRow(row, 0, false);
}

function pause(paused) {
  if (playing === null) return;
  playing.paused = paused;
  sound.pause(paused);
  showPaused();
}

function showPaused() {
  const { row, paused } = playing;
  row.play.textContent = paused ? 'Play' : 'Pause';
  row.play.setAttribute('aria-label', `${paused ? 'Play' : 'Pause'} ${rowLabel(row)}`);
  page.playPause.setAttribute('aria-label', paused ? 'Play' : 'Pause');
  page.player.dataset.paused = String(paused);
}

// Plays `row` from `seconds` in, paused or not.
function playRow(row, seconds, paused) {
  stopPlaying();
  const options = soundOptions(shown.options);
  const pressed = performance.now();
  const now = { row, length: 0, sampleRate: options.sampleRate, frame: Math.round(seconds * options.sampleRate), paused, muted: 0, pressed, seekAt: null, passes: options.loops > 0 };
  playing = now;
  showPaused();
  page.player.hidden = false;
  page.nowTitle.textContent = rowLabel(row);
  page.nowBank.textContent = `Played on an FM chip with the instruments of ${row.bank.label}`;
  page.total.textContent = timeText(row.seconds);
  Object.assign(page.player.dataset, { song: row.name, played: '0', peak: '0', dry: '0', scanned: 'false' });
  delete page.player.dataset.startMs;
  delete page.player.dataset.seekMs;
  delete page.player.dataset.length; // until this song's player says its own
  roll.show(row.notes, row.name);
  showChannels(row);
  sound.play(row.source.slice(), row.bank, options, (heard) => hear(now, heard), { from: now.frame }).then(() => {
    if (playing === now && paused) sound.pause(true);
  });
}

function hear(now, heard) {
  if (playing !== now) return;
  const data = page.player.dataset;
  if (heard.error) {
    page.nowBank.textContent = `It cannot be played: ${heard.error}`;
    return;
  }
  if (heard.length !== undefined) {
    // The player's own length: one pass and its tail, the passes and their fade, or one pass of
    // a song that loops.
    now.length = heard.length;
    page.seek.max = String(heard.length);
    page.total.textContent = timeText(heard.length / now.sampleRate);
    data.length = String(heard.length);
    return;
  }
  if (heard.scanned !== undefined) {
    data.scanned = String(heard.scanned);
    return;
  }
  now.sampleRate = heard.sampleRate;
  now.frame = heard.frame;
  data.sampleRate = String(heard.sampleRate);
  data.played = String(heard.frame);
  data.peak = Math.max(Number(data.peak), heard.peak).toFixed(4);
  data.lastPeak = heard.peak.toFixed(4);
  data.dry = String(heard.dry);
  if (heard.heard) {
    data.heardFrame = String(heard.heard.frame);
    data.heard = JSON.stringify(heard.heard.left);
  }
  if (data.startMs === undefined && heard.frame > 0) data.startMs = (performance.now() - now.pressed).toFixed(1);
  if (now.seekAt !== null && !heard.seeking && heard.frame >= now.seekTo) {
    data.seekMs = (performance.now() - now.seekAt).toFixed(1);
    now.seekAt = null;
  }
  showPosition(now);
  if (heard.ended) ended(now);
}

function showPosition(now) {
  const length = now.length || 1;
  const frame = page.loop.value === 'loop' ? now.frame % length : Math.min(now.frame, length);
  const seconds = frame / now.sampleRate;
  page.elapsed.textContent = timeText(seconds);
  if (document.activeElement !== page.seek) page.seek.value = String(frame);
  page.playhead.style.left = `${roll.playheadLeft(rollSeconds(now, seconds))}px`;
}

// Where `seconds` into what plays falls on the roll of one pass: the passes of a soundtrack go
// through it again, each from its start (the fade in the last).
function rollSeconds(now, seconds) {
  return now.passes && roll.seconds > 0 ? seconds % roll.seconds : seconds;
}

// The frame of a time on the roll: in the pass playing.
function rollFrame(now, seconds) {
  const pass = now.passes && roll.seconds > 0 ? Math.floor(now.frame / now.sampleRate / roll.seconds) * roll.seconds : 0;
  return Math.round((pass + seconds) * now.sampleRate);
}

function ended(now) {
  const next = page.loop.value === 'next' ? neighbour(now.row, 1) : null;
  if (next !== null) {
    playRow(next, 0, false);
  } else {
    stopPlaying();
    page.player.dataset.ended = 'true';
    page.player.dataset.paused = 'true';
    page.playPause.setAttribute('aria-label', 'Play');
  }
}

// The playable song `step` places from `row` among those shown, or null.
function neighbour(row, step) {
  const list = rows.filter((entry) => entry.playable && !entry.element.hidden);
  const at = list.indexOf(row);
  return list[at + step] ?? null;
}

function seekTo(frame) {
  if (playing === null) return;
  playing.seekAt = performance.now();
  playing.seekTo = frame;
  playing.frame = frame;
  sound.seek(frame);
  showPosition(playing);
}

function showChannels(row, muted = 0) {
  const channels = [];
  for (let channel = 0; channel < 16; ++channel) {
    if ((row.notes.channels >> channel) & 1) channels.push(row.notes.notes.find((note) => note.channel === channel));
  }
  const dark = getComputedStyle(page.roll).getPropertyValue('--theme').trim() === 'dark';
  page.channels.replaceChildren(
    ...channels.map((note) => {
      const swatch = element('span', { className: 'swatch', 'aria-hidden': 'true' });
      swatch.style.background = channelColour(note.channel, note.percussion, dark);
      const name = channelName(note.channel, note.percussion);
      const off = ((muted >> note.channel) & 1) === 1;
      const button = element('button', { type: 'button', 'aria-pressed': String(off), 'aria-label': `${off ? 'Hear' : 'Mute'} channel ${name}`, 'data-channel': String(note.channel) }, [swatch, note.percussion ? name : `Channel ${name}`]);
      button.addEventListener('click', () => {
        if (playing === null) return;
        playing.muted ^= 1 << note.channel;
        const muted = (playing.muted >> note.channel) & 1;
        button.setAttribute('aria-pressed', String(muted === 1));
        button.setAttribute('aria-label', `${muted ? 'Hear' : 'Mute'} channel ${name}`);
        page.player.dataset.muted = String(playing.muted);
        playing.seekAt = performance.now();
        playing.seekTo = playing.frame;
        sound.mute(playing.muted, playing.frame);
      });
      return button;
    }),
  );
}

function listenToPlayer() {
  page.playPause.addEventListener('click', () => {
    if (playing !== null) pause(!playing.paused);
    else {
      const row = rows.find((entry) => entry.playable && !entry.element.hidden);
      if (row) playRow(row, 0, false);
    }
  });
  page.next.addEventListener('click', () => {
    const next = playing && neighbour(playing.row, 1);
    if (next) playRow(next, 0, false);
  });
  page.previous.addEventListener('click', () => {
    if (playing === null) return;
    // Back to the start of the song, or to the one before when it has only just begun.
    const previous = playing.frame < 3 * playing.sampleRate ? neighbour(playing.row, -1) : null;
    if (previous) playRow(previous, 0, false);
    else seekTo(0);
  });
  page.seek.addEventListener('input', () => {
    if (playing !== null) page.elapsed.textContent = timeText(Number(page.seek.value) / playing.sampleRate);
  });
  page.seek.addEventListener('change', () => seekTo(Number(page.seek.value)));
  page.roll.addEventListener('click', (event) => {
    if (playing !== null) seekTo(rollFrame(playing, roll.timeAt(event.offsetX)));
  });
  page.volume.addEventListener('input', () => {
    sound.setVolume(Number(page.volume.value));
    page.player.dataset.volume = page.volume.value;
  });
  sound.setVolume(Number(page.volume.value));
  page.loop.addEventListener('change', () => {
    // The player goes on from where it is with the new setting.
    if (playing !== null) playRow(playing.row, playing.frame / playing.sampleRate, playing.paused);
  });
  window.addEventListener('resize', () => {
    roll.draw();
    if (playing !== null) showPosition(playing);
  });
  window.matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
    roll.draw();
    if (playing !== null) showChannels(playing.row, playing.muted);
  });
}

// --- Reading files ---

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

let ready = null; // the module loading, then loaded

async function read(promises, count) {
  say(`Reading ${plural(count, 'file')}…`);
  const read = (await Promise.all(promises)).flat();
  if (brelvane === null) {
    page.loading.textContent = `Loading the converter… ${plural(count, 'file')} will open as soon as it is ready.`;
    await ready;
    if (brelvane === null) return;
  }
  inputs = read;
  sound.forgetBanks();
  inputBankKey = `inputs ${++banksMade}`;
  run();
  // The results, summary first, brought into view.
  page.heading.focus({ preventScroll: true });
  page.heading.scrollIntoView({ block: 'start' });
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

// A folder chosen: every file below it, with its path below it.
function readChosenFolder(fileList) {
  const files = [...fileList];
  const promises = files.map((file) => {
    const [folder, ...below] = file.webkitRelativePath.split('/');
    return readInput(file, below.join('/'), folder);
  });
  if (files.length > 0) read(promises, files.length);
}

// The options' fields, made from the library's option table.
function makeOptions() {
  makeOptionFields(page.options, brelvane.options);
  page.bank = byId('bank');
  page.bankHint = byId('bank-hint');
  bankHintText = page.bankHint.textContent;
  page.bank.addEventListener('change', () => readBank(page.bank.files[0]));
  for (const button of page.options.querySelectorAll('[data-preset]')) {
    button.addEventListener('click', () => {
      applyPreset(page.options, brelvane.options, button.dataset.preset);
      run();
    });
  }
}

function listen() {
  page.files.addEventListener('change', () => readFiles(page.files.files));
  page.folder.addEventListener('change', () => readChosenFolder(page.folder.files));
  page.filter.addEventListener('input', applyFilter);
  page.songs.addEventListener('keydown', moveInList);
  page.songs.addEventListener('focusin', (event) => {
    const row = rows.find((entry) => entry.element.contains(event.target));
    if (row !== undefined) rovingRow(row);
  });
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
  listenToPlayer();
}

async function start() {
  listen();
  ready = load().then(
    (loaded) => {
      brelvane = loaded;
    },
    (error) => {
      page.loading.textContent = `The converter could not be loaded: ${error.message}`;
    },
  );
  await ready;
  if (brelvane === null) return;
  makeOptions();
  page.loading.textContent = '';
  document.body.dataset.ready = 'true';
  page.dropZone.dataset.version = brelvane.version;
}

start();
