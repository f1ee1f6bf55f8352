// The piano roll of a song (the library's notes of it, brelvane.songNotes): time from left to
// right under a ruler in minutes and seconds, keys from low (bottom) to high (top) with the
// octaves labelled (C4 the middle C), one colour per channel of the score (the drums in grey),
// and where the song is as it plays.  Drawn on a canvas at the size the style sheet gives it,
// in the colours of the page's theme.

import { timeText } from './format.js';

const rulerHeight = 18; // CSS pixels
const keyLabelsWidth = 30;

// Sixteen hues set apart from each other; the drums grey.
export function channelColour(channel, percussion, dark) {
  if (percussion) return dark ? '#c4c9d2' : '#5b6270';
  const hue = (channel * 137.5) % 360;
  return dark ? `hsl(${hue.toFixed(0)} 75% 66%)` : `hsl(${hue.toFixed(0)} 80% 36%)`;
}

// A channel's name for people: 1 to 16, the drums "Drums".
export function channelName(channel, percussion) {
  return percussion ? 'Drums' : String(channel + 1);
}

// The keys the notes span, widened to at least two octaves.
function keyRange(notes) {
  let low = 127;
  let high = 0;
  for (const note of notes) {
    low = Math.min(low, note.key);
    high = Math.max(high, note.key);
  }
  if (low > high) return { low: 48, high: 72 };
  const missing = Math.max(0, 24 - (high - low));
  low = Math.max(0, low - Math.ceil(missing / 2));
  return { low, high: Math.min(127, Math.max(high, low + 24)) };
}

// A step of the ruler that leaves room for its labels.
function rulerStep(seconds, width) {
  for (const step of [1, 2, 5, 10, 15, 30, 60, 120, 300, 600]) {
    if ((width / seconds) * step >= 56) return step;
  }
  return 1200;
}

export class PianoRoll {
  #canvas;
  #song = null; // { notes, seconds }
  #colours = null;

  constructor(canvas) {
    this.#canvas = canvas;
  }

  // The seconds the roll spans; 0 without a song.
  get seconds() {
    return this.#song?.seconds ?? 0;
  }

  // Shows `song` ({ notes, seconds }: the library's notes), or nothing.
  show(song, name) {
    this.#song = song;
    const count = song?.notes.length ?? 0;
    this.#canvas.setAttribute('aria-label', count === 0 ? `Piano roll of ${name}: no notes` : `Piano roll of ${name}: ${count} notes over ${timeText(song.seconds)}`);
    this.draw();
  }

  // The time at a horizontal position of the canvas (a click's offsetX), in seconds.
  timeAt(x) {
    const width = this.#canvas.clientWidth - keyLabelsWidth;
    return Math.min(Math.max((x - keyLabelsWidth) / width, 0), 1) * this.seconds;
  }

  // The playhead's place: `seconds` into the song.
  playheadLeft(seconds) {
    const width = this.#canvas.clientWidth - keyLabelsWidth;
    return keyLabelsWidth + (this.seconds === 0 ? 0 : Math.min(seconds / this.seconds, 1) * width);
  }

  draw() {
    const canvas = this.#canvas;
    const style = getComputedStyle(canvas);
    const dark = style.getPropertyValue('--theme').trim() === 'dark';
    const width = Math.max(canvas.clientWidth, 100);
    const height = Math.max(canvas.clientHeight, 60);
    const scale = window.devicePixelRatio || 1;
    canvas.width = Math.round(width * scale);
    canvas.height = Math.round(height * scale);
    const context = canvas.getContext('2d');
    context.setTransform(scale, 0, 0, scale, 0, 0);
    const colour = (name) => style.getPropertyValue(name).trim();
    context.fillStyle = colour('--roll-background');
    context.fillRect(0, 0, width, height);
    const song = this.#song;
    if (song === null) return;
    const seconds = Math.max(song.seconds, 0.001);
    const left = keyLabelsWidth;
    const plotWidth = width - left;
    const top = rulerHeight;
    const plotHeight = height - top;
    const { low, high } = keyRange(song.notes);
    const rowHeight = plotHeight / (high - low + 1);
    const x = (time) => left + (time / seconds) * plotWidth;
    const y = (key) => top + plotHeight - (key - low + 1) * rowHeight;

    // The ruler: a line and a label every step.
    context.font = '11px system-ui, sans-serif';
    context.textBaseline = 'middle';
    const step = rulerStep(seconds, plotWidth);
    for (let time = 0; time <= seconds; time += step) {
      context.fillStyle = colour('--roll-grid');
      context.fillRect(Math.round(x(time)), top, 1, plotHeight);
      context.fillStyle = colour('--roll-text');
      context.fillText(timeText(time), Math.round(x(time)) + 3, rulerHeight / 2);
    }
    // The octaves: a line at each C, labelled.
    for (let key = Math.ceil(low / 12) * 12; key <= high; key += 12) {
      context.fillStyle = colour('--roll-grid');
      context.fillRect(left, Math.round(y(key) + rowHeight), plotWidth, 1);
      context.fillStyle = colour('--roll-text');
      context.fillText(`C${key / 12 - 1}`, 3, Math.min(Math.max(y(key) + rowHeight / 2, top + 6), height - 6));
    }
    for (const note of song.notes) {
      context.fillStyle = channelColour(note.channel, note.percussion, dark);
      const start = x(note.start);
      context.fillRect(start, y(note.key), Math.max(x(note.end) - start, 1.5), Math.max(rowHeight - 0.5, 1.5));
    }
  }
}
