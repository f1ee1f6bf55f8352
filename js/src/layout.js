// The C interface's structs in the module's memory.  Their layout is not written down here: the
// module reports it (layout.c, from brelvane.h through offsetof and sizeof), and these functions
// read and write the fields by that report.  A field `error_offset` is `errorOffset` here.

// The kinds of layout.c's enum field_kind, in its order.
const kinds = ['unsigned', 'signed', 'flag', 'text', 'chars', 'unsignedArray', 'pointer', 'decimal'];

// Bytes of one entry of layout.c's brelvane_js_field table: a pointer and three uint32_t.
const fieldEntrySize = 16;

export function camelCase(name) {
  return name.replace(/_([a-z0-9])/g, (_, letter) => letter.toUpperCase());
}

// The layout of the struct `name` (brelvane.h's without "brelvane_", "options", "result",
// "wad_music", ..., and layout.h's "js_option"): its size and its fields, `size` included, in the
// order of the header.
export function readLayout(module, name) {
  const scratch = module._malloc(64) >>> 0;
  try {
    module.HEAPU8.set(new TextEncoder().encode(`${name}\0`), scratch);
    const table = module._brelvane_js_layout(scratch, scratch + 32) >>> 0;
    if (table === 0) throw new Error(`the module has no layout for ${name}`);
    const size = module.HEAPU32[(scratch + 32) >>> 2];
    const fields = [];
    for (let entry = table; ; entry += fieldEntrySize) {
      const words = module.HEAPU32.subarray(entry >>> 2, (entry >>> 2) + 4);
      if (words[0] === 0) break;
      const cName = module.UTF8ToString(words[0]);
      fields.push({
        cName,
        key: camelCase(cName),
        offset: words[1],
        size: words[2],
        kind: kinds[words[3]],
      });
    }
    return { name, size, fields };
  } finally {
    module._free(scratch);
  }
}

function readUnsigned(module, address, size) {
  const low = module.HEAPU32[address >>> 2];
  if (size === 4) return low;
  if (size === 8) return low + module.HEAPU32[(address >>> 2) + 1] * 2 ** 32;
  if (size === 2) return module.HEAPU16[address >>> 1];
  return module.HEAPU8[address];
}

function readSigned(module, address, size) {
  if (size === 4) return module.HEAP32[address >>> 2];
  throw new Error(`no signed field of ${size} bytes is read`);
}

// A NUL-terminated text in a char array of `size` bytes.  Lump names are bytes as stored: each
// byte becomes the character of the same code, so that nothing is lost on the way.
function readChars(module, address, size) {
  let text = '';
  for (let i = 0; i < size; ++i) {
    const byte = module.HEAPU8[address + i];
    if (byte === 0) break;
    text += String.fromCharCode(byte);
  }
  return text;
}

function readField(module, field, address) {
  switch (field.kind) {
    case 'unsigned':
      return readUnsigned(module, address, field.size);
    case 'signed':
      return readSigned(module, address, field.size);
    case 'flag':
      return readSigned(module, address, field.size) !== 0;
    case 'text': {
      const pointer = module.HEAPU32[address >>> 2];
      return pointer === 0 ? '' : module.UTF8ToString(pointer);
    }
    case 'chars':
      return readChars(module, address, field.size);
    case 'unsignedArray':
      return Array.from(module.HEAPU32.subarray(address >>> 2, (address + field.size) >>> 2));
    case 'pointer':
      return module.HEAPU32[address >>> 2] >>> 0;
    case 'decimal':
      return module.HEAPF64[address >>> 3];
    default:
      throw new Error(`unknown field kind ${field.kind}`);
  }
}

// Every field but `size`, under its JavaScript name.
export function readStruct(module, layout, pointer) {
  const values = {};
  for (const field of layout.fields) {
    if (field.cName === 'size') continue;
    values[field.key] = readField(module, field, pointer + field.offset);
  }
  return values;
}

// The largest value a uint32_t field holds: what an option that no such field can hold (a
// negative, fractional, too large or non-numeric value) is written as, so that the library's
// own check refuses it.
const unsignedMax = 0xffffffff;

function unsignedValue(value) {
  return Number.isInteger(value) && value >= 0 && value <= unsignedMax ? value : unsignedMax;
}

// Writes `values` (JavaScript names) over the struct at `pointer`; a name the struct does not
// have is a TypeError.
export function writeStruct(module, layout, pointer, values) {
  for (const [key, value] of Object.entries(values)) {
    const field = layout.fields.find((candidate) => candidate.key === key && key !== 'size');
    if (field === undefined) throw new TypeError(`brelvane: no option named ${key}`);
    const address = pointer + field.offset;
    if (field.kind === 'flag') {
      module.HEAP32[address >>> 2] = value ? 1 : 0;
    } else if ((field.kind === 'text' || field.kind === 'pointer') && field.size === 4) {
      module.HEAPU32[address >>> 2] = value >>> 0;
    } else if (field.kind === 'unsigned' && field.size === 4) {
      module.HEAPU32[address >>> 2] = unsignedValue(value);
    } else if (field.kind === 'decimal') {
      // What is no number becomes one that no range holds, for the library's check to refuse.
      module.HEAPF64[address >>> 3] = typeof value === 'number' && !Number.isNaN(value) ? value : Number.POSITIVE_INFINITY;
    } else {
      throw new TypeError(`brelvane: the field ${field.cName} cannot be written`);
    }
  }
}
