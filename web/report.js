// What the page says of each conversion, in the command line's words (src/cli/messages.hpp and
// report.cpp), with the figures the library gave.  A failure is said in the library's own words:
// its status message and, for a damaged input, what is wrong and at which byte.
//
// Each line is { text, tone } with tone 'info', 'warning' or 'error'.

const defaultDivision = 89;
const defaultTrackBufferKb = 64;
const musTicksPerSecond = 140;
const channelCount = 16;
const largestTrackBufferKb = 4194303;

const info = (text) => ({ text, tone: 'info' });
const warning = (text) => ({ text, tone: 'warning' });
const error = (text) => ({ text, tone: 'error' });

const plural = (count) => (count === 1 ? '' : 's');

// The report's figures use unsigned 32-bit arithmetic with truncating division, as the program.
const u32 = (value) => value >>> 0;
const mul32 = (a, b) => Math.imul(a, b) >>> 0;
const div32 = (a, b) => (b === 0 ? 0 : Math.floor(u32(a) / u32(b)));

export function playingTime(label, seconds) {
  return `${label} : ${Math.floor(seconds / 60)}'${String(seconds % 60).padStart(2, '0')}''.`;
}

function bytes(count) {
  return `${count} bytes`;
}

// The lines of print_timing: one playing time, or the score's and the MIDI file's when the
// division is not 89 and no tick rate is given.
function timingLines(result, options) {
  const lines = [];
  const ticks = result.elapsedTicks;
  if (options.ticksPerQuarter !== defaultDivision) {
    lines.push(info(`Ticks per quarter note set to ${options.ticksPerQuarter}.`));
  }
  if (options.tickRate !== 0) {
    lines.push(info(playingTime('Playing time', div32(ticks, options.tickRate))));
    return lines;
  }
  const division = result.ticksPerQuarter;
  if (division !== defaultDivision) {
    lines.push(info(playingTime('Playing time of the MUS file', div32(ticks, musTicksPerSecond))));
  }
  const seconds = div32(mul32(ticks, defaultDivision), mul32(division, musTicksPerSecond));
  const label = division === defaultDivision ? 'Playing time' : '                    MID file';
  lines.push(info(playingTime(label, seconds)));
  return lines;
}

function bufferLine(options) {
  if (!options.format0) return info(`Track buffer size set to ${options.trackBufferKb} KB.`);
  const formatZeroKb = Math.min(options.trackBufferKb * channelCount, largestTrackBufferKb);
  return info(
    `Track buffer size set to ${options.trackBufferKb} KB (the one track of a format 0 file holds ${formatZeroKb} KB).`,
  );
}

// The share of the file that running status saved, the channel setup's status bytes counted.
function compressionLine(result) {
  const saved = u32(result.savedStatusBytes + result.setupSavedStatusBytes);
  const whole = u32(result.outputSize + saved);
  return info(`Compression : ${div32(mul32(saved, 100), whole)}%.`);
}

// What went wrong, in the library's words.
export function failureLines(label, result) {
  let text = `${label} was not converted: ${result.statusMessage}`;
  if (result.errorDetail !== '') text += `: ${result.errorDetail}`;
  if (result.statusName === 'Corrupted') text += ` (byte ${result.errorOffset})`;
  const lines = [error(`${text}.`)];
  if (result.statusName === 'TrackBufferFull') {
    lines.push(info('Increase the track buffer size (option -size).'));
  }
  return lines;
}

// A MUS score converted into a MIDI file named `output`.
export function scoreReport(label, output, result, options) {
  const lines = [];
  // The points of the conversion a failure comes after (src/convert/convert.cpp).
  const headerRead = !['InvalidOptions', 'NotMus', 'ReadError'].includes(result.statusName);
  const capacitySet = headerRead && result.statusName !== 'TooManyChannels';
  if (headerRead) {
    const channels = result.primaryChannels;
    lines.push(info(`${label} (${bytes(result.inputSize)}) contains ${channels} melodic channel${channels >= 2 ? 's' : ''}.`));
  }
  if (capacitySet && options.trackBufferKb !== defaultTrackBufferKb) lines.push(bufferLine(options));
  if (!result.ok) return [...lines, ...failureLines(label, result)];
  if (result.truncated) {
    lines.push(warning(`WARNING : There are bytes missing at the end of ${label}.`));
    lines.push(warning('          The end of the MIDI file might not fit the original one.'));
  }
  if (result.setupEvents > 0) {
    lines.push(info(`Channel setup : ${result.setupEvents} controller changes, at the start of every channel track.`));
  }
  lines.push(...timingLines(result, options));
  if (options.runningStatus) lines.push(compressionLine(result));
  lines.push(info(`${output} (${options.runningStatus ? '' : 'NOT '}compressed) written : ${bytes(result.outputSize)}.`));
  return lines;
}

// "480 ticks per quarter note", or for SMPTE time "25 frames per second and 40 ticks per frame".
export function divisionText(division) {
  if ((division & 0x8000) === 0) return `${division} ticks per quarter note`;
  const frames = -((division >> 8) << 24 >> 24);
  return `${frames === 29 ? '29.97' : frames} frames per second and ${division & 0xff} ticks per frame`;
}

// What a MIDI-to-MUS conversion left out: "3 controller changes (2 of controller 32, 1 of
// controller 100), 1 SysEx message".
export function droppedText(result) {
  const parts = [];
  const byNumber = [];
  let controllers = 0;
  result.droppedControllers.forEach((count, number) => {
    if (count === 0) return;
    controllers += count;
    byNumber.push(`${count} of controller ${number}`);
  });
  if (controllers > 0) parts.push(`${controllers} controller change${plural(controllers)} (${byNumber.join(', ')})`);
  const kinds = [
    [result.droppedKeyPressure, 'key pressure event'],
    [result.droppedChannelPressure, 'channel pressure event'],
    [result.droppedSysex, 'SysEx message'],
    [result.droppedMeta, 'meta event'],
  ];
  for (const [count, kind] of kinds) {
    if (count > 0) parts.push(`${count} ${kind}${plural(count)}`);
  }
  return parts.join(', ');
}

// A MIDI file converted into a MUS score named `output`.
export function midiReport(label, output, result, options) {
  const lines = [];
  if (result.midiTracks > 0) {
    lines.push(info(`${label} (${bytes(result.inputSize)}) is a MIDI file of format ${result.midiFormat} with ${result.midiTracks} track${plural(result.midiTracks)}, ${divisionText(result.midiDivision)}.`));
  }
  if (!result.ok) return [...lines, ...failureLines(label, result)];
  const rate = options.tickRate === 0 ? musTicksPerSecond : options.tickRate;
  lines.push(info(playingTime('Playing time', div32(result.elapsedTicks, rate))));
  const dropped = droppedText(result);
  if (dropped !== '') lines.push(info(`Dropped : ${dropped}.`));
  lines.push(info(`${output} written : ${bytes(result.outputSize)}.`));
  return lines;
}

// One music lump of a WAD, converted or copied into `output`.
export function lumpReport(label, output, lump, result, options) {
  if (!result.ok) return failureLines(label, result);
  if (lump.kind === 2) return [info(`${label} copied: ${output} written : ${bytes(result.outputSize)}.`)];
  const channels = result.primaryChannels;
  return [
    info(`${label} contains ${channels} melodic channel${channels >= 2 ? 's' : ''}.`),
    ...(result.truncated ? [warning(`WARNING : There are bytes missing at the end of ${label}.`)] : []),
    ...timingLines(result, options).filter((line) => !line.text.startsWith('Ticks per')),
    info(`${label} converted successfully: ${output} (${options.runningStatus ? '' : 'NOT '}compressed) written : ${bytes(result.outputSize)}.`),
  ];
}

// A WAD rewritten with MUS scores into `output`.
export function rewriteReport(label, output, rewrite, before, after) {
  if (rewrite.failures.length > 0) {
    const lines = rewrite.failures.flatMap((failure) => failureLines(`${label}:${failure.name}`, failure));
    const count = rewrite.failures.length;
    lines.push(error(`${output} not written: ${count} MIDI lump${plural(count)} cannot be converted.`));
    return lines;
  }
  if (!rewrite.ok) return failureLines(label, rewrite);
  const lines = [];
  for (const lump of before.music) {
    if (lump.kind !== 2) continue;
    const score = after.music.find((candidate) => candidate.index === lump.index);
    lines.push(info(`${label}:${lump.name} converted successfully : ${bytes(score?.lumpSize ?? 0)} of MUS.`));
  }
  lines.push(info(`${output} written : ${bytes(rewrite.bytes.length)}.`));
  return lines;
}
