// A ZIP archive of files stored as they are (method 0, no compression): what "Download all"
// gives.  Each file has a local header and its bytes, then the central directory lists them all
// and the end record says where the directory is.  Names are UTF-8 (flag bit 11) and may hold
// folders ("doom2/D_RUNNIN.mid").  Without the ZIP64 extension an archive holds at most 65,535
// files and 4 GiB.

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let byte = 0; byte < 256; ++byte) {
    let value = byte;
    for (let bit = 0; bit < 8; ++bit) value = value & 1 ? 0xedb88320 ^ (value >>> 1) : value >>> 1;
    table[byte] = value >>> 0;
  }
  return table;
})();

// The CRC-32 of ZIP (and of PNG and gzip): reflected polynomial 0xEDB88320, starting from all
// ones, the result inverted.
export function crc32(bytes) {
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

// MS-DOS date and time, in local time, to two-second steps; 1980 is the earliest year.
function dosDateTime(date) {
  const year = Math.max(date.getFullYear(), 1980);
  return {
    time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
    date: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
  };
}

const localHeaderSize = 30;
const centralHeaderSize = 46;
const endRecordSize = 22;
const versionNeeded = 10; // 1.0: stored files
const utf8Names = 0x0800;
const maxEntries = 0xffff;
const maxOffset = 0xffffffff;

// `files`: [{ name, bytes }].  Returns the archive's bytes.
export function zipStored(files, modified = new Date()) {
  const parts = zipParts(files, modified);
  const archive = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    archive.set(part, at);
    at += part.length;
  }
  return archive;
}

// The same archive in parts (each file's header, its bytes as they are, the directory), for a
// Blob: the files are not copied into one block of memory, which a WAD's sound files would fill.
export function zipParts(files, modified = new Date()) {
  if (files.length > maxEntries) throw new RangeError('a ZIP archive holds at most 65,535 files');
  const encoder = new TextEncoder();
  const { time, date } = dosDateTime(modified);
  const entries = files.map(({ name, bytes }) => ({ name: encoder.encode(name), bytes, crc: crc32(bytes) }));
  const dataSize = entries.reduce((sum, entry) => sum + localHeaderSize + entry.name.length + entry.bytes.length, 0);
  const directorySize = entries.reduce((sum, entry) => sum + centralHeaderSize + entry.name.length, 0);
  if (dataSize > maxOffset) throw new RangeError('a ZIP archive without ZIP64 holds at most 4 GiB');

  // The fields that the local header and the directory entry share, from `at` of `view`.
  const writeCommon = (view, at, entry) => {
    view.setUint16(at, versionNeeded, true);
    view.setUint16(at + 2, utf8Names, true);
    view.setUint16(at + 4, 0, true); // stored
    view.setUint16(at + 6, time, true);
    view.setUint16(at + 8, date, true);
    view.setUint32(at + 10, entry.crc, true);
    view.setUint32(at + 14, entry.bytes.length, true);
    view.setUint32(at + 18, entry.bytes.length, true);
    view.setUint16(at + 22, entry.name.length, true);
    view.setUint16(at + 24, 0, true); // no extra field
  };

  const parts = [];
  let at = 0;
  for (const entry of entries) {
    entry.offset = at;
    const header = new Uint8Array(localHeaderSize + entry.name.length);
    const view = new DataView(header.buffer);
    view.setUint32(0, 0x04034b50, true);
    writeCommon(view, 4, entry);
    header.set(entry.name, localHeaderSize);
    parts.push(header, entry.bytes);
    at += header.length + entry.bytes.length;
  }
  const directory = new Uint8Array(directorySize + endRecordSize);
  const view = new DataView(directory.buffer);
  let place = 0;
  for (const entry of entries) {
    view.setUint32(place, 0x02014b50, true);
    view.setUint16(place + 4, versionNeeded, true); // made by: MS-DOS attributes, version 1.0
    writeCommon(view, place + 6, entry);
    // comment length, disk number, internal and external attributes: all 0
    view.setUint32(place + 42, entry.offset, true);
    directory.set(entry.name, place + centralHeaderSize);
    place += centralHeaderSize + entry.name.length;
  }
  view.setUint32(place, 0x06054b50, true);
  view.setUint16(place + 8, entries.length, true);
  view.setUint16(place + 10, entries.length, true);
  view.setUint32(place + 12, directorySize, true);
  view.setUint32(place + 16, at, true);
  parts.push(directory);
  return parts;
}
