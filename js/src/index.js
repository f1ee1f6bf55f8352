// Brelvane for JavaScript: the library's C interface compiled to WebAssembly, on Uint8Array in
// and out.  MUS scores become Standard MIDI Files, MIDI files become MUS scores, the music of WAD
// files is listed, converted or copied, and rewritten as MUS scores; songs are rendered and
// played as the FM sound cards of the time played them, checked for the original engines, and
// whole runs made as the program makes them.  Every status, name, option, message and figure
// comes from the library itself.  No DOM is used: the module runs in Node, in browsers and in
// web workers.
//
//     import { load } from 'brelvane';
//     const brelvane = await load();
//     const result = brelvane.convert(musBytes, { loop: true });
//     if (result.ok) play(result.bytes);
//     else console.log(`${result.statusMessage} at byte ${result.errorOffset}`);
import createBrelvaneModule from './brelvane.mjs';
import { camelCase, readLayout, readStruct, writeStruct } from './layout.js';

// The statuses the library names are found by asking it for the names of these codes.
const highestStatusAsked = 63;

async function wasmBytes(wasm) {
  if (wasm instanceof Uint8Array) return wasm;
  if (wasm instanceof ArrayBuffer) return new Uint8Array(wasm);
  const url = new URL(wasm ?? './brelvane.wasm', import.meta.url);
  if (url.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return new Uint8Array(await readFile(url));
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`brelvane: ${url} answered ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

// Loads the module.  `wasm` may be the module's bytes or its URL; by default brelvane.wasm is
// read from beside this file (a file in Node, a fetch of the same origin in a browser).
export async function load({ wasm } = {}) {
  const module = await createBrelvaneModule({ wasmBinary: await wasmBytes(wasm) });
  return new Brelvane(module);
}

function checkBytes(bytes, what) {
  if (!(bytes instanceof Uint8Array)) throw new TypeError(`brelvane: ${what} must be a Uint8Array`);
}

// A player's frames are two 16-bit samples; a read asks for at most as many as a block of the
// module's 32-bit memory can hold.
const bytesPerFrame = 4;
const mostFramesRead = Math.floor(0xffffffff / bytesPerFrame);

// A count handed to the module: a whole number from 0 to `most`, before any of it is used.
function checkCount(count, what, most) {
  if (!Number.isInteger(count)) throw new TypeError(`brelvane: ${what} must be a whole number`);
  if (count < 0 || count > most) throw new RangeError(`brelvane: ${what} must be from 0 to ${most}`);
}

export class Brelvane {
  #module;
  #layouts;
  #statusCodes;
  #options;
  #constants;

  constructor(module) {
    this.#module = module;
    const layouts = {};
    for (const name of ['options', 'result', 'tags', 'wad_music', 'lump_failure', 'run_input', 'run_item', 'run_line', 'run_output', 'check_song', 'check_finding', 'note', 'js_option']) {
      layouts[name] = Object.freeze(readLayout(module, name));
    }
    this.#layouts = Object.freeze(layouts);
    const unknown = this.statusName(-1);
    const codes = {};
    for (let code = 0; code <= highestStatusAsked; ++code) {
      const name = this.statusName(code);
      if (name !== unknown) codes[name] = code;
    }
    this.#statusCodes = Object.freeze(codes);
    this.#options = this.#readOptions();
    this.#constants = this.#readConstants();
  }

  // brelvane.h's values by group ("InputKind", "CheckKind", "Tone", "Stream", "RunFlag",
  // "Format") and name, as the module holds them.
  #readConstants() {
    const module = this.#module;
    const count = this.#alloc(4);
    try {
      const table = module._brelvane_js_constants(count) >>> 0;
      const groups = {};
      for (let index = 0; index < module.HEAPU32[count >>> 2]; ++index) {
        const entry = (table >>> 2) + 3 * index;
        const group = module.UTF8ToString(module.HEAPU32[entry]);
        (groups[group] ??= {})[module.UTF8ToString(module.HEAPU32[entry + 1])] = module.HEAP32[entry + 2];
      }
      for (const group of Object.keys(groups)) Object.freeze(groups[group]);
      return Object.freeze(groups);
    } finally {
      module._free(count);
    }
  }

  // What an input is, by its first bytes (brelvane.h's BRELVANE_INPUT_*): { Unknown, Mus, Midi,
  // Wad }.
  get InputKind() {
    return this.#constants.InputKind;
  }

  // The kinds of a check's findings (BRELVANE_CHECK_*): { MidiFormat0, ..., Unplayable }.
  get CheckKind() {
    return this.#constants.CheckKind;
  }

  // The tones of report lines ({ info, warning, error }: BRELVANE_TONE_*), as a line's `tone`
  // names them.
  get Tone() {
    return this.#constants.Tone;
  }

  // The option table, as the module holds it.
  #readOptions() {
    const module = this.#module;
    const layout = this.#layouts.js_option;
    const defaults = this.defaultOptions();
    const count = this.#alloc(4);
    try {
      const table = module._brelvane_js_options(count) >>> 0;
      const options = [];
      for (let index = 0; index < module.HEAPU32[count >>> 2]; ++index) {
        const entry = readStruct(module, layout, table + index * layout.size);
        const key = entry.field === '' ? null : camelCase(entry.field);
        const { forMidi, forMus, forWav, forVgm, forFlac, forOpus, forVgz, forOne, forMany, forCheck } = entry;
        options.push(
          Object.freeze({
            word: entry.word,
            key,
            kind: entry.kind,
            zero: entry.zero,
            lowest: entry.lowest,
            highest: entry.highest,
            default: key === null ? null : defaults[key],
            appliesTo: Object.freeze({
              midi: forMidi,
              mus: forMus,
              wav: forWav,
              vgm: forVgm,
              flac: forFlac,
              opus: forOpus,
              vgz: forVgz,
              one: forOne,
              many: forMany,
              check: forCheck,
            }),
            page: entry.pageId === '' ? null : Object.freeze({ id: entry.pageId, label: entry.label, hint: entry.hint, group: entry.group }),
          }),
        );
      }
      return Object.freeze(options);
    } finally {
      module._free(count);
    }
  }

  // The library's version, such as "3.0.0".
  get version() {
    return this.#module.UTF8ToString(this.#module._brelvane_version());
  }

  // The structs' layouts as the module reported them: for each of brelvane.h's structs by its
  // name without "brelvane_" ("options", "result", "wad_music", "lump_failure", "run_input",
  // "run_item", "run_line", "run_output", "check_song", "check_finding") and the module's own
  // "js_option", its size and fields ({ cName, key, offset, size, kind }).
  get layouts() {
    return this.#layouts;
  }

  // Every option of the program, in the order of its usage text, from the library's option
  // table: { word, key, kind, zero, lowest, highest, default, appliesTo, page }.  `key` is the
  // option's name in the options of the calls (null for one that they do not take: -noow, -j,
  // -bank...), `kind` "flag", "wholeNumber", "decimalNumber", "text" or "path", `zero` what 0
  // means ("nothing", "keepsDefault": the command line and the page keep the default, "none"),
  // `appliesTo` the outputs it is for ({ midi, mus, wav, vgm, flac, opus, vgz, one, many,
  // check }: `one` is one song's sound file, not a WAD's or a folder's songs), `page` its field on
  // the web page ({ id, label, hint, group }, or null).
  get options() {
    return this.#options;
  }

  // Every status the library names, by name: { Ok: 0, NotMus: 1, ... }.
  get Status() {
    return this.#statusCodes;
  }

  statusName(status) {
    return this.#module.UTF8ToString(this.#module._brelvane_status_name(status));
  }

  statusMessage(status) {
    return this.#module.UTF8ToString(this.#module._brelvane_status_message(status));
  }

  // The options of brelvane_options_init: the command line's defaults.
  defaultOptions() {
    return this.#withStruct('options', (pointer) => {
      this.#module._brelvane_options_init(pointer);
      return readStruct(this.#module, this.#layouts.options, pointer);
    });
  }

  // The values the options may take (brelvane_option_limits): { lowest, highest }, each a set
  // of options, the tick rate's lowest above 0 (which means none).
  optionLimits() {
    return this.#withStruct('options', (lowest) =>
      this.#withStruct('options', (highest) => {
        this.#module._brelvane_option_limits(lowest, highest);
        return {
          lowest: readStruct(this.#module, this.#layouts.options, lowest),
          highest: readStruct(this.#module, this.#layouts.options, highest),
        };
      }),
    );
  }

  // Converts `input` by what it is, as brelvane_convert: a MUS score into a Standard MIDI File
  // with every option, a MIDI file (format 0 or 1) into a MUS score timed at `tickRate` (140
  // when 0).  A WAD gives NotMus with inputKind InputKind.Wad: see the WAD calls.
  convert(input, options = {}) {
    checkBytes(input, 'the input');
    return this.#withInput(input, (pointer) =>
      this.#callWithOutput(options, (optionsPointer, outputPointers, resultPointer) =>
        this.#module._brelvane_convert(
          pointer,
          input.length,
          optionsPointer,
          outputPointers,
          outputPointers + 4,
          resultPointer,
        ),
      ),
    );
  }

  // The music lumps of a WAD, in directory order, as brelvane_wad_music_at lists them.
  listWadMusic(wad) {
    return this.#withWad(wad, (open) => open.listing);
  }

  // Converts the music lump at directory entry `index` (a MUS lump with `options`, a MIDI
  // lump copied as it is), as brelvane_wad_convert.
  convertWadMusic(wad, index, options = {}) {
    return this.#withWad(wad, (open) => open.convert(index, options));
  }

  // The WAD with every MIDI lump converted into a MUS score, as brelvane_wad_rewrite.
  rewriteWad(wad, options = {}) {
    return this.#withWad(wad, (open) => open.rewrite(options));
  }

  // Keeps a WAD in the module's memory for several calls: its listing, then convert(index,
  // options) and rewrite(options) without copying it again.  close() releases it.
  openWad(wad) {
    checkBytes(wad, 'the WAD');
    const pointer = this.#copyIn(wad);
    const size = wad.length;
    try {
      const listing = this.#listAt(pointer, size);
      return new OpenWad(listing, {
        convert: (index, options) => this.#convertLump(pointer, size, index, options),
        rewrite: (options) => this.#rewrite(pointer, size, listing, options),
        release: () => this.#module._free(pointer),
      });
    } catch (error) {
      this.#module._free(pointer);
      throw error;
    }
  }

  // Runs inputs as the program runs them, in memory (brelvane_run_inputs): each input
  // ({ name, bytes }, and for a file of a folder the `folder` it was found in, its name then
  // being its path below the folder) named and converted as the program would, its report lines
  // as the program prints them.  `quiet` is -nodisp; `rewriteWads` also rewrites each WAD with
  // MUS scores.  Gives { lines, items }: the run's own lines (an option out of range), then per
  // input { name, folder, kind, failed, lines, outputs }, a line being { text, tone, stream }
  // and an output { path, name, kind, bytes, ...status and figures }.
  run(inputs, options = {}, { quiet = false, rewriteWads = false } = {}) {
    if (!Array.isArray(inputs)) throw new TypeError('brelvane: the inputs must be an array');
    for (const input of inputs) {
      checkBytes(input.bytes ?? new Uint8Array(), `the bytes of ${input.name}`);
      if (typeof input.name !== 'string') throw new TypeError('brelvane: every input needs a name');
    }
    const module = this.#module;
    const layouts = this.#layouts;
    const blocks = [];
    const keep = (pointer) => {
      blocks.push(pointer);
      return pointer;
    };
    const text = (value) => {
      const bytes = new TextEncoder().encode(`${value}\0`);
      const pointer = keep(this.#alloc(bytes.length));
      module.HEAPU8.set(bytes, pointer);
      return pointer;
    };
    try {
      const array = keep(this.#alloc(inputs.length * layouts.run_input.size));
      inputs.forEach((input, index) => {
        const pointer = array + index * layouts.run_input.size;
        module.HEAPU8.fill(0, pointer, pointer + layouts.run_input.size);
        module.HEAPU32[pointer >>> 2] = layouts.run_input.size;
        const bytes = input.bytes ?? new Uint8Array();
        writeStruct(module, layouts.run_input, pointer, {
          name: text(input.name),
          folder: input.folder ? text(input.folder) : 0,
          bytes: keep(this.#copyIn(bytes)),
          byteCount: bytes.length,
          unreadable: Boolean(input.unreadable),
        });
      });
      const runPointer = keep(this.#alloc(4));
      const { RunFlag } = this.#constants;
      const flags = (quiet ? RunFlag.quiet : 0) | (rewriteWads ? RunFlag.rewriteWads : 0);
      const status = this.#withStruct('options', (optionsPointer) => {
        module._brelvane_options_init(optionsPointer);
        writeStruct(module, layouts.options, optionsPointer, options);
        return module._brelvane_run_inputs(array, inputs.length, optionsPointer, flags, runPointer);
      });
      if (status !== 0) throw new Error(`brelvane: the run could not be made: ${this.statusMessage(status)}`);
      const run = module.HEAPU32[runPointer >>> 2] >>> 0;
      try {
        return this.#readRun(run);
      } finally {
        module._brelvane_run_free(run);
      }
    } finally {
      for (const pointer of blocks) module._free(pointer);
    }
  }

  #readRun(run) {
    const module = this.#module;
    const read = (name, count, at) =>
      this.#withStruct(name, (pointer) => {
        const entries = [];
        for (let index = 0; index < count; ++index) {
          module[`_brelvane_${name}_init`](pointer);
          entries.push(at(index, pointer));
        }
        return entries;
      });
    const lines = read('run_line', module._brelvane_run_line_count(run), (index, pointer) => {
      module._brelvane_run_line_at(run, index, pointer);
      return readStruct(module, this.#layouts.run_line, pointer);
    });
    const outputs = read('run_output', module._brelvane_run_output_count(run), (index, pointer) =>
      this.#withStruct('result', (resultPointer) => {
        module._brelvane_result_init(resultPointer);
        module._brelvane_run_output_at(run, index, pointer, resultPointer);
        const { item, path, kind, bytes, byteCount, sourceInput, sourceOffset, sourceSize, soundPath, bankInput, soundTitle, soundAlbum, soundTrack, soundTrackTotal, bankLabel } = readStruct(module, this.#layouts.run_output, pointer);
        const soundTags = { title: soundTitle, album: soundAlbum, track: soundTrack, trackTotal: soundTrackTotal };
        const { inputKind, ...figures } = this.#named(readStruct(module, this.#layouts.result, resultPointer));
        const name = path.slice(path.lastIndexOf('/') + 1);
        // BRELVANE_RUN_BANK, the largest size_t of the module, is the run's bank: null here.
        const runBank = 2 ** (8 * this.#layouts.run_output.fields.find((field) => field.key === 'bankInput').size) - 1;
        return { item, path, name, kind, ...figures, source: { input: sourceInput, offset: sourceOffset, size: sourceSize }, soundPath, soundTags, bankInput: bankInput === runBank ? null : bankInput, bankLabel, bytes: module.HEAPU8.slice(bytes, bytes + byteCount) };
      }),
    );
    const items = read('run_item', module._brelvane_run_item_count(run), (index, pointer) => {
      module._brelvane_run_item_at(run, index, pointer);
      const item = readStruct(module, this.#layouts.run_item, pointer);
      return {
        name: item.name,
        folder: item.folder,
        kind: item.kind,
        failed: item.failed,
        lines: lines.slice(item.firstLine, item.firstLine + item.lineCount).map((line) => this.#lineOf(line)),
        outputs: outputs.slice(item.firstOutput, item.firstOutput + item.outputCount).map(({ item: _, ...output }) => output),
      };
    });
    return { lines: lines.filter((line) => line.wholeRun).map((line) => this.#lineOf(line)), items };
  }

  // A report line with its tone and stream by name.
  #lineOf({ text, tone, stream }) {
    const nameOf = (group, value) => Object.keys(this.#constants[group]).find((name) => this.#constants[group][name] === value);
    return { text, tone: nameOf('Tone', tone), stream: nameOf('Stream', stream) };
  }

  // Whether this module has the FLAC and Opus encoders, the loudness meter and gzip
  // (brelvane_encoders_built).  The WebAssembly build has none of them: a render into 'flac',
  // 'opus' or 'vgz' gives the status NoEncoder.
  get encodersBuilt() {
    return this.#module._brelvane_encoders_built() !== 0;
  }

  // Renders `song` (a MUS score or a MIDI file) with `bank` (a GENMIDI lump, or a WAD holding
  // one; none: the built-in one) into a WAV file (`format` 'wav', at options.sampleRate) or a VGM
  // file ('vgm'), or where the module has the encoders a FLAC, Opus or gzipped VGM file ('flac',
  // 'opus', 'vgz'), as brelvane_render and the program do; options.loops plays the passes, and
  // options.fade (seconds) the fade after them.  `title` names the track of any but a WAV file;
  // `tags` ({ title, album, artist, game, date, track, trackTotal }) tags any file, a WAV in its
  // LIST/INFO chunk (brelvane_render_tagged).
  render(song, bank = new Uint8Array(), options = {}, { format = 'wav', title = '', tags = null } = {}) {
    checkBytes(song, 'the song');
    checkBytes(bank, 'the bank');
    const formats = this.#constants.Format;
    if (!(format in formats)) throw new TypeError(`brelvane: no format ${format}`);
    const module = this.#module;
    if (tags !== null) return this.#renderTagged(song, bank, options, formats[format], tags);
    const titleBytes = new TextEncoder().encode(`${title}\0`);
    return this.#withInput(song, (songPointer) =>
      this.#withInput(bank, (bankPointer) =>
        this.#withInput(titleBytes, (titlePointer) =>
          this.#callWithOutput(options, (optionsPointer, outputPointers, resultPointer) =>
            module._brelvane_render(songPointer, song.length, bankPointer, bank.length, optionsPointer,
              formats[format], titlePointer, outputPointers, outputPointers + 4, resultPointer),
          ),
        ),
      ),
    );
  }

  #renderTagged(song, bank, options, format, tags) {
    const module = this.#module;
    const texts = [];
    const text = (value) => {
      const bytes = new TextEncoder().encode(`${value}\0`);
      const pointer = this.#alloc(bytes.length);
      texts.push(pointer);
      module.HEAPU8.set(bytes, pointer);
      return pointer;
    };
    try {
      return this.#withStruct('tags', (tagsPointer) => {
        module._brelvane_tags_init(tagsPointer);
        const { track = 0, trackTotal = 0, ...words } = tags;
        const values = { track, trackTotal };
        for (const [key, value] of Object.entries(words)) values[key] = text(value ?? '');
        writeStruct(module, this.#layouts.tags, tagsPointer, values);
        return this.#withInput(song, (songPointer) =>
          this.#withInput(bank, (bankPointer) =>
            this.#callWithOutput(options, (optionsPointer, outputPointers, resultPointer) =>
              module._brelvane_render_tagged(songPointer, song.length, bankPointer, bank.length,
                optionsPointer, format, tagsPointer, outputPointers, outputPointers + 4, resultPointer),
            ),
          ),
        );
      });
    } finally {
      for (const pointer of texts) module._free(pointer);
    }
  }

  // Checks `input` (a MUS score, a MIDI file, or a WAD and each of its songs) as the program's
  // -check does (brelvane_check_input): the status, and the songs, each with its findings
  // ({ kind, matters, tick, count, limit, cut, text }).  `label` names the input in the texts;
  // `inWad` says a MIDI file is a lump meant for a WAD.
  check(input, bank = new Uint8Array(), options = {}, { label = '', inWad = false } = {}) {
    checkBytes(input, 'the input');
    checkBytes(bank, 'the bank');
    const module = this.#module;
    const labelBytes = new TextEncoder().encode(`${label}\0`);
    return this.#withInput(input, (inputPointer) =>
      this.#withInput(bank, (bankPointer) =>
        this.#withInput(labelBytes, (labelPointer) =>
          this.#withStruct('options', (optionsPointer) =>
            this.#withStruct('result', (resultPointer) => {
              module._brelvane_options_init(optionsPointer);
              writeStruct(module, this.#layouts.options, optionsPointer, options);
              module._brelvane_result_init(resultPointer);
              const slot = this.#alloc(4);
              let check = 0;
              try {
                module._brelvane_check_input(inputPointer, input.length, bankPointer, bank.length, optionsPointer,
                  inWad ? 1 : 0, labelPointer, slot, resultPointer);
                check = module.HEAPU32[slot >>> 2] >>> 0;
              } finally {
                module._free(slot);
              }
              const { status, statusName, statusMessage, ok, errorOffset, errorDetail, detail } = this.#named(readStruct(module, this.#layouts.result, resultPointer));
              const outcome = { status, statusName, statusMessage, ok, errorOffset, errorDetail, detail, songs: [] };
              if (check === 0) return outcome;
              try {
                outcome.songs = this.#readCheck(check);
              } finally {
                module._brelvane_check_free(check);
              }
              return outcome;
            }),
          ),
        ),
      ),
    );
  }

  #readCheck(check) {
    const module = this.#module;
    const findings = this.#withStruct('check_finding', (pointer) => {
      const read = [];
      for (let index = 0; index < module._brelvane_check_finding_count(check); ++index) {
        module._brelvane_check_finding_init(pointer);
        module._brelvane_check_finding_at(check, index, pointer);
        const { size: _, song: __, ...finding } = readStruct(module, this.#layouts.check_finding, pointer);
        read.push(finding);
      }
      return read;
    });
    return this.#withStruct('check_song', (pointer) => {
      const songs = [];
      for (let index = 0; index < module._brelvane_check_song_count(check); ++index) {
        module._brelvane_check_song_init(pointer);
        module._brelvane_check_song_at(check, index, pointer);
        const { size: _, firstFinding, findingCount, status, ...song } = readStruct(module, this.#layouts.check_song, pointer);
        songs.push({
          ...song,
          status,
          statusName: this.statusName(status),
          findings: findings.slice(firstFinding, firstFinding + findingCount),
        });
      }
      return songs;
    });
  }

  // Whether `bank` holds an instrument bank (brelvane_bank_check): the status, with its detail.
  checkBank(bank) {
    checkBytes(bank, 'the bank');
    return this.#withInput(bank, (pointer) =>
      this.#withStruct('result', (resultPointer) => {
        this.#module._brelvane_result_init(resultPointer);
        this.#module._brelvane_bank_check(pointer, bank.length, resultPointer);
        return this.#named(readStruct(this.#module, this.#layouts.result, resultPointer));
      }),
    );
  }

  // An instrument bank read once (brelvane_bank_open): `bank` a GENMIDI lump or a WAD holding
  // one, none the built-in bank.  Its players (openPlayer) copy its instruments instead of
  // reading the bank's bytes again; close() releases it.  Throws when it holds no bank that reads,
  // with the status's name and message and the detail.
  openBank(bank = new Uint8Array()) {
    checkBytes(bank, 'the bank');
    const module = this.#module;
    const { pointer, read } = this.#withInput(bank, (bankPointer) =>
      this.#withStruct('result', (resultPointer) => {
        module._brelvane_result_init(resultPointer);
        const slot = this.#alloc(4);
        try {
          module._brelvane_bank_open(bankPointer, bank.length, slot, resultPointer);
          return { pointer: module.HEAPU32[slot >>> 2] >>> 0, read: this.#named(readStruct(module, this.#layouts.result, resultPointer)) };
        } finally {
          module._free(slot);
        }
      }),
    );
    if (pointer === 0) {
      const error = new Error(`brelvane: no instrument bank: ${read.statusMessage}${read.errorDetail === '' ? '' : ` (${read.errorDetail})`}`);
      Object.assign(error, { statusName: read.statusName, detail: read.detail, errorOffset: read.errorOffset });
      throw error;
    }
    return new Bank(pointer, () => module._brelvane_bank_close(pointer));
  }

  // An incremental player of `song` with `bank` (a Bank of openBank, or the bytes of a GENMIDI
  // lump or a WAD holding one; none the built-in bank), as brelvane_player_open: read(count)
  // gives the next frames as interleaved 16-bit samples (fewer than asked only at the end of a
  // song that does not loop; a count that is no whole number is a TypeError, one below 0 or
  // beyond what the module's memory can hold a RangeError); `length` the frames of the song (one
  // pass and its tail, one pass when it loops), `position` the frames before the next one given;
  // seek(frame) to the exact frame, scan(frames) to look ahead so that seeks are quick (true once
  // the whole song is looked through), mute(channels) (bit c: the score's channel c), restart(),
  // figures(), close().  Throws when it cannot be opened.
  openPlayer(song, bank = new Uint8Array(), options = {}) {
    checkBytes(song, 'the song');
    if (!(bank instanceof Bank)) checkBytes(bank, 'the bank');
    const module = this.#module;
    const status = this.#withInput(song, (songPointer) =>
      this.#withStruct('options', (optionsPointer) => {
        module._brelvane_options_init(optionsPointer);
        writeStruct(module, this.#layouts.options, optionsPointer, options);
        const slot = this.#alloc(4);
        try {
          const code =
            bank instanceof Bank
              ? module._brelvane_player_open_with(songPointer, song.length, bank.pointer, optionsPointer, slot)
              : this.#withInput(bank, (bankPointer) => module._brelvane_player_open(songPointer, song.length, bankPointer, bank.length, optionsPointer, slot));
          return { code, player: module.HEAPU32[slot >>> 2] >>> 0 };
        } finally {
          module._free(slot);
        }
      }),
    );
    if (status.code !== 0) {
      const error = new Error(`brelvane: the song cannot be played: ${this.statusMessage(status.code)}`);
      error.statusName = this.statusName(status.code);
      throw error;
    }
    return new Player(status.player, {
      read: (player, count) => {
        checkCount(count, 'the count of frames to read', mostFramesRead);
        const pointer = this.#alloc(bytesPerFrame * count);
        try {
          const given = module._brelvane_player_read(player, pointer, count) >>> 0;
          return new Int16Array(module.HEAPU8.slice(pointer, pointer + bytesPerFrame * given).buffer);
        } finally {
          module._free(pointer);
        }
      },
      length: (player) => module._brelvane_js_player_length(player),
      position: (player) => module._brelvane_js_player_position(player),
      seek: (player, frame) => {
        checkCount(frame, 'the frame to seek', Number.MAX_SAFE_INTEGER);
        return module._brelvane_js_player_seek(player, frame);
      },
      scan: (player, frames) => {
        checkCount(frames, 'the frames to look through', Number.MAX_SAFE_INTEGER);
        return module._brelvane_js_player_scan(player, frames) !== 0;
      },
      mute: (player, channels) => {
        checkCount(channels, 'the channels to mute', 0xffff);
        module._brelvane_player_mute(player, channels);
      },
      restart: (player) => module._brelvane_player_restart(player),
      figures: (player) =>
        this.#withStruct('result', (resultPointer) => {
          module._brelvane_result_init(resultPointer);
          module._brelvane_player_figures(player, resultPointer);
          return readStruct(module, this.#layouts.result, resultPointer);
        }),
      close: (player) => module._brelvane_player_close(player),
    });
  }

  // The notes of `song` (a MUS score, or a MIDI file once made into its score, timed at
  // options.tickRate) as brelvane_song_notes reads them: the status (a damaged score keeps the
  // notes before its damage), `seconds` the song's length, `channels` (bit c: the score's
  // channel c plays), and the notes in the order they start: { channel, key, velocity,
  // percussion, startTick, endTick, start, end } (the times in seconds).
  songNotes(song, options = {}) {
    checkBytes(song, 'the song');
    const module = this.#module;
    const layout = this.#layouts.note;
    return this.#withInput(song, (songPointer) =>
      this.#withStruct('options', (optionsPointer) =>
        this.#withStruct('result', (resultPointer) => {
          module._brelvane_options_init(optionsPointer);
          writeStruct(module, this.#layouts.options, optionsPointer, options);
          module._brelvane_result_init(resultPointer);
          const slot = this.#alloc(4);
          let notes = 0;
          try {
            module._brelvane_song_notes(songPointer, song.length, optionsPointer, slot, resultPointer);
            notes = module.HEAPU32[slot >>> 2] >>> 0;
          } finally {
            module._free(slot);
          }
          const { status, statusName, statusMessage, ok, errorOffset, errorDetail, detail, elapsedTicks } = this.#named(readStruct(module, this.#layouts.result, resultPointer));
          const read = { status, statusName, statusMessage, ok, errorOffset, errorDetail, detail, elapsedTicks, seconds: 0, channels: 0, notes: [] };
          if (notes === 0) return read;
          try {
            read.seconds = module._brelvane_notes_seconds(notes);
            read.channels = module._brelvane_notes_channels(notes);
            read.notes = this.#withStruct('note', (pointer) => {
              const all = [];
              for (let index = 0; index < module._brelvane_note_count(notes); ++index) {
                module._brelvane_note_init(pointer);
                module._brelvane_note_at(notes, index, pointer);
                const { size: _, ...note } = readStruct(module, layout, pointer);
                all.push(note);
              }
              return all;
            });
          } finally {
            module._brelvane_notes_free(notes);
          }
          return read;
        }),
      ),
    );
  }

  #convertLump(pointer, size, index, options) {
    if (!Number.isInteger(index) || index < 0 || index > 0xffffffff) {
      throw new TypeError('brelvane: a lump index is a directory entry, from 0');
    }
    return this.#callWithOutput(options, (optionsPointer, outputPointers, resultPointer) =>
      this.#module._brelvane_wad_convert(
        pointer,
        size,
        index,
        optionsPointer,
        outputPointers,
        outputPointers + 4,
        resultPointer,
      ),
    );
  }

  #rewrite(pointer, size, listing, options) {
    const module = this.#module;
    const failureLayout = this.#layouts.lump_failure;
    const capacity = listing.music.filter((lump) => lump.kind === this.InputKind.Midi).length;
    const failures = this.#alloc(capacity * failureLayout.size);
    const count = this.#alloc(4);
    try {
      for (let i = 0; i < capacity; ++i) {
        module._brelvane_lump_failure_init(failures + i * failureLayout.size);
      }
      const result = this.#callWithOutput(options, (optionsPointer, outputPointers, resultPointer) =>
        module._brelvane_wad_rewrite(
          pointer,
          size,
          optionsPointer,
          outputPointers,
          outputPointers + 4,
          capacity === 0 ? 0 : failures,
          capacity,
          count,
          resultPointer,
        ),
      );
      const failureCount = Math.min(module.HEAPU32[count >>> 2], capacity);
      result.failures = [];
      for (let i = 0; i < failureCount; ++i) {
        const failure = readStruct(module, failureLayout, failures + i * failureLayout.size);
        result.failures.push(this.#named(failure));
      }
      return result;
    } finally {
      module._free(count);
      module._free(failures);
    }
  }

  #listAt(pointer, size) {
    const module = this.#module;
    const musicLayout = this.#layouts.wad_music;
    const music = this.#alloc(musicLayout.size);
    const count = this.#alloc(4);
    try {
      module._brelvane_wad_music_init(music);
      // One lump a time: the first call also gives the count.
      const listOne = (position) =>
        this.#withStruct('result', (resultPointer) => {
          module._brelvane_result_init(resultPointer);
          module._brelvane_wad_music_at(pointer, size, position, music, count, resultPointer);
          return readStruct(module, this.#layouts.result, resultPointer);
        });
      const listed = listOne(0);
      const total = module.HEAPU32[count >>> 2];
      const lumps = [];
      for (let position = 0; position < total; ++position) {
        if (position > 0) listOne(position);
        lumps.push(readStruct(module, musicLayout, music));
      }
      return { ...this.#named(listed), music: lumps };
    } finally {
      module._free(count);
      module._free(music);
    }
  }

  #withWad(wad, use) {
    const open = this.openWad(wad);
    try {
      return use(open);
    } finally {
      open.close();
    }
  }

  // A status with its name and message, and whether it is Ok.
  #named(values) {
    const { status, ...rest } = values;
    return {
      status,
      statusName: this.statusName(status),
      statusMessage: this.statusMessage(status),
      ok: status === 0,
      ...rest,
    };
  }

  // A block of the module's memory; pointers are unsigned (the memory may pass 2 GiB).
  #alloc(size) {
    const pointer = this.#module._malloc(Math.max(size, 1)) >>> 0;
    if (pointer === 0) throw new RangeError(`brelvane: no memory for ${size} bytes`);
    return pointer;
  }

  #copyIn(bytes) {
    const pointer = this.#alloc(bytes.length);
    this.#module.HEAPU8.set(bytes, pointer);
    return pointer;
  }

  #withInput(bytes, use) {
    const pointer = this.#copyIn(bytes);
    try {
      return use(pointer);
    } finally {
      this.#module._free(pointer);
    }
  }

  #withStruct(name, use) {
    const pointer = this.#alloc(this.#layouts[name].size);
    try {
      return use(pointer);
    } finally {
      this.#module._free(pointer);
    }
  }

  // Runs a C call that returns its output in a block of its own: `call(options, output
  // pointers, result)` gets the options written over the defaults, room for the block's pointer
  // and size, and an initialised result.  Gives the result with the output's bytes (null on
  // failure).
  #callWithOutput(options, call) {
    const module = this.#module;
    return this.#withStruct('options', (optionsPointer) =>
      this.#withStruct('result', (resultPointer) => {
        module._brelvane_options_init(optionsPointer);
        writeStruct(module, this.#layouts.options, optionsPointer, options);
        module._brelvane_result_init(resultPointer);
        const outputPointers = this.#alloc(8);
        try {
          module.HEAPU32[outputPointers >>> 2] = 0;
          module.HEAPU32[(outputPointers >>> 2) + 1] = 0;
          call(optionsPointer, outputPointers, resultPointer);
          const output = module.HEAPU32[outputPointers >>> 2] >>> 0;
          const outputSize = module.HEAPU32[(outputPointers >>> 2) + 1];
          const result = this.#named(readStruct(module, this.#layouts.result, resultPointer));
          result.bytes = output === 0 ? null : module.HEAPU8.slice(output, output + outputSize);
          module._brelvane_free(output);
          return result;
        } finally {
          module._free(outputPointers);
        }
      }),
    );
  }
}

// An incremental player (Brelvane.openPlayer): its calls hold the module's pointer to it.
export class Player {
  #pointer;
  #calls;

  constructor(pointer, calls) {
    this.#pointer = pointer;
    this.#calls = calls;
  }

  read(count) {
    return this.#calls.read(this.#open(), count);
  }

  get length() {
    return this.#calls.length(this.#open());
  }

  get position() {
    return this.#calls.position(this.#open());
  }

  seek(frame) {
    return this.#calls.seek(this.#open(), frame);
  }

  scan(frames) {
    return this.#calls.scan(this.#open(), frames);
  }

  mute(channels) {
    this.#calls.mute(this.#open(), channels);
  }

  restart() {
    this.#calls.restart(this.#open());
  }

  figures() {
    return this.#calls.figures(this.#open());
  }

  close() {
    if (this.#pointer === 0) return;
    this.#calls.close(this.#pointer);
    this.#pointer = 0;
  }

  #open() {
    if (this.#pointer === 0) throw new Error('brelvane: this player was closed');
    return this.#pointer;
  }
}

// An instrument bank read once (Brelvane.openBank), for openPlayer.
export class Bank {
  #pointer;
  #close;

  constructor(pointer, close) {
    this.#pointer = pointer;
    this.#close = close;
  }

  get pointer() {
    if (this.#pointer === 0) throw new Error('brelvane: this bank was closed');
    return this.#pointer;
  }

  close() {
    if (this.#pointer === 0) return;
    this.#close();
    this.#pointer = 0;
  }
}

// A WAD kept in the module's memory (Brelvane.openWad): `calls` convert its lumps, rewrite it
// and release its memory.
export class OpenWad {
  #calls;

  constructor(listing, calls) {
    this.#calls = calls;
    this.listing = listing;
  }

  get music() {
    return this.listing.music;
  }

  convert(index, options = {}) {
    return this.#open().convert(index, options);
  }

  rewrite(options = {}) {
    return this.#open().rewrite(options);
  }

  close() {
    if (this.#calls === null) return;
    this.#calls.release();
    this.#calls = null;
  }

  #open() {
    if (this.#calls === null) throw new Error('brelvane: this WAD was closed');
    return this.#calls;
  }
}
