// The page's renderer, off the page's thread, in two roles.  Playing: the library's incremental
// player (the same WebAssembly core as the program) renders a song a few thousand frames at a
// time and hands them to the audio worklet (player_worklet.js) through the port it is given for
// that song, keeping about half a second ahead of what the worklet has played; while it has
// time it looks ahead through the song (player.scan), so that a seek takes the player straight
// to the frame asked for.  Rendering: a whole song into the WAV file the program writes, for the
// page's .wav links and its archive.  The banks it is given are read once each (brelvane.openBank)
// and kept until the page forgets them.
import { load } from './brelvane/index.js';

const chunkFrames = 2048;
const scanFrames = 16384; // looked through at a time, a few milliseconds
const banks = new Map(); // key: { bytes, read } (read: the bank read once, for players)
let brelvane = null;
let song = null; // { id, player, port, ahead, target, scanned }

function close() {
  if (song === null) return;
  song.player.close();
  song.port.close();
  song = null;
}

function bankOf(key) {
  const bank = banks.get(key);
  if (bank === undefined) return { bytes: new Uint8Array(), read: undefined };
  bank.read ??= brelvane.openBank(bank.bytes);
  return bank;
}

// Renders and hands on chunks until the worklet holds `target` frames, or the song ends.
function fill() {
  while (song !== null && !song.over && song.ahead < song.target) {
    const start = song.player.position;
    const samples = song.player.read(chunkFrames);
    const frames = samples.length / 2;
    const left = new Float32Array(frames);
    const right = new Float32Array(frames);
    for (let frame = 0; frame < frames; ++frame) {
      left[frame] = samples[2 * frame] / 32768;
      right[frame] = samples[2 * frame + 1] / 32768;
    }
    song.port.postMessage({ start, left, right }, [left.buffer, right.buffer]);
    song.ahead += frames;
    if (frames < chunkFrames) {
      song.port.postMessage({ end: true });
      song.over = true;
    }
  }
  scanLater();
}

// Looks ahead through the song a little at a time, between the messages that come.
function scanLater() {
  if (song === null || song.scanned || song.scanning) return;
  song.scanning = true;
  const current = song;
  setTimeout(() => {
    current.scanning = false;
    if (song !== current) return;
    song.scanned = song.player.scan(scanFrames);
    self.postMessage({ scanned: { id: song.id, done: song.scanned } });
    scanLater();
  }, 0);
}

// Puts the song at `frame` (the frames queued in the worklet are let go) and fills again.
function seek(frame) {
  const reached = song.player.seek(frame);
  song.over = false;
  song.ahead = 0;
  song.port.postMessage({ flush: { at: reached } });
  fill();
}

function play({ id, song: bytes, bankKey, options, port, from = 0, muted = 0 }) {
  close();
  let player;
  try {
    player = brelvane.openPlayer(bytes, bankOf(bankKey).read, options);
  } catch (error) {
    port.close();
    self.postMessage({ error: { id, message: error.message } });
    return;
  }
  song = { id, player, port, ahead: 0, target: Math.round(options.sampleRate / 2), over: false, scanned: false, scanning: false };
  port.onmessage = (played) => {
    if (song?.port !== port) return;
    song.ahead -= played.data.played;
    fill();
  };
  player.mute(muted);
  self.postMessage({ opened: { id, length: player.length } });
  if (from > 0) seek(from);
  else fill();
}

function render({ id, song: bytes, bankKey, options, tags }) {
  const made = brelvane.render(bytes, bankOf(bankKey).bytes, options, { tags });
  const { bytes: file, ...figures } = made;
  if (file === null) self.postMessage({ id, figures });
  else self.postMessage({ id, figures, bytes: file }, [file.buffer]);
}

function take(message) {
  if (message.bank) banks.set(message.bank.key, { bytes: message.bank.bytes, read: undefined });
  else if (message.forget) {
    close();
    for (const bank of banks.values()) bank.read?.close();
    banks.clear();
  } else if (message.play) play(message.play);
  else if (message.stop) close();
  else if (message.seek && song?.id === message.seek.id) seek(message.seek.frame);
  else if (message.mute && song?.id === message.mute.id) {
    // Heard at once: the frames queued were made with the channels as they were.
    song.player.mute(message.mute.channels);
    seek(message.mute.frame);
  } else if (message.render) render(message.render);
}

// What comes while the module loads waits for it.
const waiting = [];
self.onmessage = (event) => (brelvane === null ? waiting.push(event.data) : take(event.data));
try {
  brelvane = await load();
} catch (error) {
  self.postMessage({ error: { message: error.message } });
  throw error;
}
for (const message of waiting.splice(0)) take(message);
self.postMessage({ ready: true });
