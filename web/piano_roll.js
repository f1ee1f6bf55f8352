// The piano roll of a song: time from left to right, keys from low (bottom) to high (top), one
// colour per MIDI channel, percussion (channel 9) in grey.  Drawn on a canvas of a fixed size
// that the style sheet scales to the width of the page.

export const rollWidth = 720;
export const rollHeight = 144;

const background = '#10151f';
const gridLine = '#263042';
const percussion = 9;

// Sixteen hues set apart from each other, the percussion channel grey.
export function channelColour(channel) {
  if (channel === percussion) return '#b8bec9';
  const hue = (channel * 137.5) % 360;
  return `hsl(${hue.toFixed(0)} 80% 62%)`;
}

// The keys the notes span, widened to at least two octaves so that a melody of few notes does
// not fill the whole height.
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
  return { low, high: Math.min(127, low + Math.max(high - low, 24)) };
}

// The seconds the roll of `song` spans from its left edge to its right.
export function rollSeconds(song) {
  if (song === null) return 0.001;
  return song.notes.reduce((longest, note) => Math.max(longest, note.end), Math.max(song.seconds, 0.001));
}

// Draws `song` (readMidiNotes) on `canvas`.
export function drawPianoRoll(canvas, song) {
  canvas.width = rollWidth;
  canvas.height = rollHeight;
  const context = canvas.getContext('2d');
  context.fillStyle = background;
  context.fillRect(0, 0, rollWidth, rollHeight);
  if (song === null || song.notes.length === 0) return;

  const seconds = rollSeconds(song);
  const xScale = rollWidth / seconds;
  const { low, high } = keyRange(song.notes);
  const rowHeight = rollHeight / (high - low + 1);

  // A line every 10 seconds, or every minute for songs past five minutes.
  const step = seconds > 300 ? 60 : 10;
  context.fillStyle = gridLine;
  for (let time = step; time < seconds; time += step) {
    context.fillRect(Math.round(time * xScale), 0, 1, rollHeight);
  }

  for (const channel of song.channels) {
    context.fillStyle = channelColour(channel);
    for (const note of song.notes) {
      if (note.channel !== channel) continue;
      const x = note.start * xScale;
      const width = Math.max((note.end - note.start) * xScale, 1);
      const y = rollHeight - (note.key - low + 1) * rowHeight;
      context.fillRect(x, y, width, Math.max(rowHeight - 0.5, 1));
    }
  }
}

// How the roll reads to someone who cannot see it.
export function describeRoll(name, song) {
  if (song === null || song.notes.length === 0) return `Piano roll of ${name}: no notes`;
  const count = song.channels.length;
  return `Piano roll of ${name}: ${song.notes.length} notes on ${count} channel${count === 1 ? '' : 's'} over ${Math.round(song.seconds)} seconds`;
}
