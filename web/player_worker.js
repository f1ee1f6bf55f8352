// The page's renderer, off the page's thread, in two roles.  Playing: the library's incremental
// player (the same WebAssembly core as the program) renders a song a few thousand frames at a
// time and hands them to the audio worklet (player_worklet.js) through the port it is given for
// that song, keeping about half a second ahead of what the worklet has played.  Rendering: a
// whole song into the WAV file the program writes, for the page's .wav links.
import { load } from './brelvane/index.js';

const chunkFrames = 2048;
const banks = new Map(); // the banks sent so far, by their key: a WAD is sent once, not each time
let brelvane = null;
let port = null;
let player = null;
let ahead = 0; // frames handed to the worklet and not yet played
let target = 0; // frames to keep ahead

function stop() {
  player?.close();
  player = null;
  port?.close();
  port = null;
  ahead = 0;
}

// Renders and hands on chunks until the worklet holds `target` frames, or the song ends.
function fill() {
  while (player !== null && ahead < target) {
    const samples = player.read(chunkFrames);
    const frames = samples.length / 2;
    const left = new Float32Array(frames);
    const right = new Float32Array(frames);
    for (let frame = 0; frame < frames; ++frame) {
      left[frame] = samples[2 * frame] / 32768;
      right[frame] = samples[2 * frame + 1] / 32768;
    }
    port.postMessage({ left, right }, [left.buffer, right.buffer]);
    ahead += frames;
    if (frames < chunkFrames) {
      port.postMessage({ end: true });
      player.close();
      player = null;
    }
  }
}

function play({ song, bankKey, options, port: given }) {
  stop();
  port = given;
  port.onmessage = (played) => {
    ahead -= played.data.played;
    fill();
  };
  try {
    player = brelvane.openPlayer(song, banks.get(bankKey), options);
  } catch (error) {
    self.postMessage({ error: error.message });
    stop();
    return;
  }
  target = Math.round(options.sampleRate / 2);
  fill();
}

function render({ id, song, bankKey, options, tags }) {
  const made = brelvane.render(song, banks.get(bankKey), options, { tags });
  const { bytes, ...figures } = made;
  if (bytes === null) self.postMessage({ id, figures });
  else self.postMessage({ id, figures, bytes }, [bytes.buffer]);
}

function take(message) {
  if (message.bank) banks.set(message.bank.key, message.bank.bytes);
  else if (message.forget) banks.clear();
  else if (message.play) play(message.play);
  else if (message.stop) stop();
  else if (message.render) render(message.render);
}

// What comes while the module loads waits for it.
const waiting = [];
self.onmessage = (event) => (brelvane === null ? waiting.push(event.data) : take(event.data));
try {
  brelvane = await load();
} catch (error) {
  self.postMessage({ error: error.message });
  throw error;
}
for (const message of waiting.splice(0)) take(message);
self.postMessage({ ready: true });
