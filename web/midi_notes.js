// The notes of a Standard MIDI File, for the piano roll: each note's channel, key, start and end
// in seconds.  The file is read as far as it goes; a damaged or cut track ends where the damage
// is, and a note still sounding at the end of its track ends there.
//
// Timing: the division counts ticks per quarter note (the tempo map of all tracks, tempo meta
// events FF 51, gives their length; 500,000 microseconds per quarter note until the first) or,
// with its top bit set, SMPTE frames per second and ticks per frame.

const defaultTempo = 500000;

function readVariable(bytes, at, end) {
  let value = 0;
  for (let count = 0; count < 4 && at < end; ++count) {
    const byte = bytes[at++];
    value = value * 128 + (byte & 0x7f);
    if ((byte & 0x80) === 0) return { value, at };
  }
  return { value, at: end };
}

// Data bytes of a channel message, by the high nibble of its status.
const dataLength = { 0x8: 2, 0x9: 2, 0xa: 2, 0xb: 2, 0xc: 1, 0xd: 1, 0xe: 2 };

// The events of one track that the roll uses: notes on and off, tempo changes, and its end.
function readTrack(bytes, start, end) {
  const events = [];
  let at = start;
  let tick = 0;
  let status = 0;
  while (at < end) {
    const delta = readVariable(bytes, at, end);
    tick += delta.value;
    at = delta.at;
    if (at >= end) break;
    let byte = bytes[at];
    if (byte === 0xff) {
      const type = bytes[at + 1];
      const length = readVariable(bytes, at + 2, end);
      if (type === 0x51 && length.value === 3 && length.at + 3 <= end) {
        const tempo = (bytes[length.at] << 16) | (bytes[length.at + 1] << 8) | bytes[length.at + 2];
        events.push({ tick, type: 'tempo', tempo });
      }
      at = length.at + length.value;
      if (type === 0x2f) break;
      continue;
    }
    if (byte === 0xf0 || byte === 0xf7) {
      const length = readVariable(bytes, at + 1, end);
      at = length.at + length.value;
      continue;
    }
    if (byte & 0x80) {
      status = byte;
      ++at;
    } else if (status === 0) {
      break; // data without a status: damaged
    }
    const size = dataLength[status >> 4];
    if (size === undefined || at + size > end) break;
    const kind = status >> 4;
    const channel = status & 0x0f;
    byte = bytes[at];
    if (kind === 0x9 && bytes[at + 1] > 0) {
      events.push({ tick, type: 'on', channel, key: byte, velocity: bytes[at + 1] });
    } else if (kind === 0x8 || kind === 0x9) {
      events.push({ tick, type: 'off', channel, key: byte });
    }
    at += size;
  }
  return { events, endTick: tick };
}

function chunks(bytes) {
  const found = [];
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let at = 0; at + 8 <= bytes.length; ) {
    const id = String.fromCharCode(...bytes.subarray(at, at + 4));
    const length = view.getUint32(at + 4);
    const start = at + 8;
    found.push({ id, start, end: Math.min(start + length, bytes.length) });
    at = start + length;
  }
  return found;
}

// Seconds at each tick, by the tempo map.
function clock(division, tempoChanges) {
  if (division & 0x8000) {
    const frames = -((division >> 8) << 24 >> 24);
    const perTick = 1 / (frames * (division & 0xff) || 1);
    return (tick) => tick * perTick;
  }
  const ticksPerQuarter = division || 1;
  const map = [{ tick: 0, seconds: 0, tempo: defaultTempo }];
  for (const change of [...tempoChanges].sort((a, b) => a.tick - b.tick)) {
    const last = map[map.length - 1];
    const seconds = last.seconds + ((change.tick - last.tick) * last.tempo) / (ticksPerQuarter * 1e6);
    map.push({ tick: change.tick, seconds, tempo: change.tempo });
  }
  return (tick) => {
    let low = 0;
    let high = map.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (map[middle].tick <= tick) low = middle;
      else high = middle - 1;
    }
    const point = map[low];
    return point.seconds + ((tick - point.tick) * point.tempo) / (ticksPerQuarter * 1e6);
  };
}

// { notes: [{ channel, key, velocity, start, end }], seconds, channels: [...] }, the notes in the
// order they start; null when the bytes are not a MIDI file.
export function readMidiNotes(bytes) {
  const all = chunks(bytes);
  if (all.length === 0 || all[0].id !== 'MThd' || all[0].end - all[0].start < 6) return null;
  const division = (bytes[all[0].start + 4] << 8) | bytes[all[0].start + 5];
  const tracks = all.filter((chunk) => chunk.id === 'MTrk').map((chunk) => readTrack(bytes, chunk.start, chunk.end));
  const tempoChanges = tracks.flatMap((track) => track.events.filter((event) => event.type === 'tempo'));
  const seconds = clock(division, tempoChanges);
  const notes = [];
  let lastTick = 0;
  for (const track of tracks) {
    const sounding = new Map();
    for (const event of track.events) {
      const id = event.channel * 128 + event.key;
      if (event.type === 'tempo') continue;
      const begun = sounding.get(id);
      if (begun !== undefined) {
        notes.push({ ...begun, end: event.tick });
        sounding.delete(id);
      }
      if (event.type === 'on') {
        sounding.set(id, { channel: event.channel, key: event.key, velocity: event.velocity, start: event.tick });
      }
    }
    for (const begun of sounding.values()) notes.push({ ...begun, end: track.endTick });
    lastTick = Math.max(lastTick, track.endTick);
  }
  for (const note of notes) {
    note.start = seconds(note.start);
    note.end = seconds(note.end);
  }
  notes.sort((a, b) => a.start - b.start || a.channel - b.channel || a.key - b.key);
  const channels = [...new Set(notes.map((note) => note.channel))].sort((a, b) => a - b);
  return { notes, seconds: seconds(lastTick), channels };
}
