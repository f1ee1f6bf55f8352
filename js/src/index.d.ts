// Brelvane for JavaScript: MUS scores into Standard MIDI Files, MIDI files into MUS scores, the
// music of WAD files, songs rendered and played as the FM sound cards of the time played them,
// the check of what the original engines would do with a song and whole runs as the program
// runs them, through the library's C interface compiled to WebAssembly.

/** What an input is, by its first bytes (brelvane.h's BRELVANE_INPUT_*): Brelvane.InputKind. */
export interface InputKinds {
  readonly Unknown: 0;
  readonly Mus: 1;
  readonly Midi: 2;
  readonly Wad: 3;
}
export type InputKindValue = 0 | 1 | 2 | 3;

/** The kinds of a check's findings (brelvane.h's BRELVANE_CHECK_*): Brelvane.CheckKind. */
export interface CheckKinds {
  readonly MidiFormat0: 1;
  readonly ScoreTooLong: 2;
  readonly MidiSong: 3;
  readonly Sysex: 4;
  readonly VoicesOpl2: 5;
  readonly VoicesOpl3: 6;
  readonly LoudValues: 7;
  readonly LengthMismatch: 8;
  readonly InstrumentMissing: 9;
  readonly InstrumentUnused: 10;
  readonly BendsClipped: 11;
  readonly DroppedEvents: 12;
  readonly Unplayable: 13;
}

/** The tones of report lines (brelvane.h's BRELVANE_TONE_*): Brelvane.Tone. */
export interface Tones {
  readonly info: 0;
  readonly warning: 1;
  readonly error: 2;
}

/** The statuses by name, as the library names them (brelvane.h's BRELVANE_*). */
export interface StatusCodes {
  readonly Ok: 0;
  readonly NotMus: 1;
  readonly ReadError: 2;
  readonly WriteError: 4;
  readonly Corrupted: 5;
  readonly TooManyChannels: 6;
  readonly OutOfMemory: 7;
  readonly TrackBufferFull: 8;
  readonly InvalidOptions: 9;
  readonly BufferTooSmall: 10;
  readonly NotRun: 11;
  readonly UnsupportedMidi: 12;
  readonly ScoreTooLong: 13;
  readonly InputTooLarge: 14;
  readonly NoBank: 15;
  readonly EncoderFailed: 16;
  readonly NoEncoder: 17;
  readonly NoSynth: 18;
  readonly [name: string]: number;
}

/**
 * The options of a conversion (brelvane_options), each left out keeps the command line's
 * default.  A value that is not an integer from 0 to 2^32 - 1 is refused by the library as any
 * out-of-range value is: the result's status is InvalidOptions.
 */
export interface ConversionOptions {
  // (Built by js/write_declarations.mjs: a member for each option of the library's option table.)
}

/** The options with every field given, as brelvane_options_init fills them. */
export type FullOptions = Required<ConversionOptions>;

/** A status with its name and message, from the library. */
export interface Status {
  status: number;
  /** "Ok", "NotMus", ... (brelvane_status_name). */
  statusName: string;
  /** What it means, in words (brelvane_status_message). */
  statusMessage: string;
  /** status is Ok. */
  ok: boolean;
}

/** The fields of brelvane_result. */
export interface ResultFigures {
  inputKind: InputKindValue;
  /** Bytes of the output. */
  outputSize: number;
  /** Bytes of input read. */
  inputSize: number;
  /** Length of the score in MUS ticks. */
  elapsedTicks: number;
  /** Status bytes left out thanks to running status. */
  savedStatusBytes: number;
  /** Channel tracks written. */
  trackCount: number;
  /** Melodic channels announced by the MUS header (or written, for a MUS output). */
  primaryChannels: number;
  /** Division written. */
  ticksPerQuarter: number;
  /** Tempo written, in microseconds per quarter note. */
  tempo: number;
  /** The score ended before its score-end event. */
  truncated: boolean;
  /** For a bad input: the byte offset where it went wrong. */
  errorOffset: number;
  /** What is wrong ("" when there is nothing to add). */
  errorDetail: string;
  /** A MIDI input: its format (0 or 1). */
  midiFormat: number;
  /** A MIDI input: its track chunks. */
  midiTracks: number;
  /** A MIDI input: its division as stored. */
  midiDivision: number;
  /** A MUS output: entries of its instrument list. */
  instrumentCount: number;
  /** A MIDI input: controller changes dropped, by MIDI controller number (128 counts). */
  droppedControllers: number[];
  droppedKeyPressure: number;
  droppedChannelPressure: number;
  droppedSysex: number;
  droppedMeta: number;
  /** With setupChannels: the setup events written. */
  setupEvents: number;
  /** The status bytes the setup events left out. */
  setupSavedStatusBytes: number;
  /** What is wrong, as a code (brelvane.h's BRELVANE_DETAIL_*; 0 for nothing). */
  detail: number;
  /** A render: a WAV's sample rate (a VGM counts 44100 a second). */
  sampleRate: number;
  /** A render: its frames, the release tail's among them. */
  frames: number;
  tailFrames: number;
  /** A render: the most voices sounding at once. */
  mostVoices: number;
  notesPlayed: number;
  /** Notes cut short by the voice limit. */
  notesCut: number;
  /** Samples clipped to 16 bits. */
  clippedSamples: number;
  /** A MIDI input: bends scaled from a pitch-bend range the file set other than 2 semitones. */
  bendsScaled: number;
  /** A MIDI input: bends beyond the score's 2 semitones up or down, clipped to its wheel. */
  bendsClipped: number;
  /** A MIDI input: it marks a loop ("loopStart" or "loopEnd" markers, controller 111). */
  loopMarked: boolean;
  /** A MIDI input: the MUS tick of its first loop start (0 when none). */
  loopStartTick: number;
  /** A render of passes: the passes before the fade, the frames of one pass and of the fade. */
  passes: number;
  passFrames: number;
  fadeFrames: number;
  /** A FLAC or Opus render with ReplayGain: measured, something was above the meter's gate,
   * its loudness in LUFS and its peak (1.0 at full scale). */
  measured: boolean;
  audible: boolean;
  loudness: number;
  peak: number;
}

export interface ConversionResult extends Status, ResultFigures {
  /** The output file, or null when the call failed. */
  bytes: Uint8Array | null;
}

/** One music lump of a WAD (brelvane_wad_music). */
export interface WadMusic {
  /** Its entry in the WAD's directory. */
  index: number;
  /** The lump name as stored, one character for each byte. */
  name: string;
  /** Safe for a file name and unique in the WAD. */
  fileStem: string;
  /** InputKind.Mus or InputKind.Midi. */
  kind: InputKindValue;
  offset: number;
  lumpSize: number;
}

export interface WadListing extends Status, ResultFigures {
  /** In directory order; empty for a WAD that cannot be read. */
  music: WadMusic[];
}

/** A MIDI lump that the rewrite could not convert (brelvane_lump_failure). */
export interface LumpFailure extends Status {
  index: number;
  name: string;
  errorOffset: number;
  errorDetail: string;
  /** For ScoreTooLong: the bytes the score would need. */
  outputSize: number;
  /** What is wrong, as a code (brelvane.h's BRELVANE_DETAIL_*). */
  detail: number;
}

export interface WadRewrite extends ConversionResult {
  /** The MIDI lumps that could not be converted; when there is any, bytes is null. */
  failures: LumpFailure[];
}

/** A WAD kept in the module's memory for several calls (Brelvane.openWad). */
export declare class OpenWad {
  readonly listing: WadListing;
  readonly music: WadMusic[];
  convert(index: number, options?: ConversionOptions): ConversionResult;
  rewrite(options?: ConversionOptions): WadRewrite;
  /** Releases the WAD's memory; later calls throw. */
  close(): void;
}

export interface StructField {
  /** As in brelvane.h. */
  cName: string;
  /** The JavaScript name. */
  key: string;
  offset: number;
  size: number;
  kind: 'unsigned' | 'signed' | 'flag' | 'text' | 'chars' | 'unsignedArray' | 'pointer' | 'double';
}

export interface StructLayout {
  name: string;
  size: number;
  fields: readonly StructField[];
}

/** One input of a run: a file's name and bytes; a folder's file names its folder too. */
export interface RunInput {
  /** A file's name; for a folder's file, its path below the folder ("/" between its parts). */
  name: string;
  bytes?: Uint8Array;
  /** The folder it was found in; none for a file on its own. */
  folder?: string;
  /** Its bytes could not be read: the run says so and goes on. */
  unreadable?: boolean;
}

export interface RunSettings {
  /** Errors, warnings and the lines of -noow only (-nodisp). */
  quiet?: boolean;
  /** Each WAD into the WAD with MUS scores too. */
  rewriteWads?: boolean;
}

/** One line of a run's report, as the program prints it. */
export interface RunLine {
  text: string;
  tone: 'info' | 'warning' | 'error';
  /** The program prints it on standard output or on standard error. */
  stream: 'out' | 'err';
}

/** Where in a run's inputs an output was made from. */
export interface RunOutputSource {
  /** The input's index among those given. */
  input: number;
  offset: number;
  size: number;
}

/** One output of a run, named as the program names it. */
export interface RunOutput extends Status, Omit<ResultFigures, 'inputKind'> {
  /** Its place in a folder of all outputs: "song.mid", "GAME/D_E1M1.mid". */
  path: string;
  /** The file's own name, the last part of the path. */
  name: string;
  /** InputKind.Midi, InputKind.Mus, or InputKind.Wad for a WAD with MUS scores. */
  kind: InputKindValue;
  bytes: Uint8Array;
  /** What it was made from: `size` bytes at `offset` of the run's input number `input` (a
   * whole file, or a lump's data); a render of them gives its sound. */
  source: RunOutputSource;
  /** The WAV of the same song in a run that renders its songs: "GAME/D_E1M1.wav"; "" for a
   * WAD with MUS scores. */
  soundPath: string;
  /** The tags the program gives that sound file, for render's `tags`: its title, and for a
   * song of a WAD's or a folder's album, the album, its track number and the album's songs. */
  soundTags: SoundTags;
  /** The input (its index) whose instrument bank the song plays with: the WAD it comes from,
   * when that holds a GENMIDI that reads (the engines load a WAD's bank over the game's); null
   * for the bank of the songs without one of their own (the program's -bank). */
  bankInput: number | null;
  /** How the report names the bank it plays with: "GAME.wad:GENMIDI", or the built-in bank. */
  bankLabel: string;
}

/** One input of a run (a file, or a folder) with the lines the program prints for it. */
export interface RunItem {
  name: string;
  folder: boolean;
  kind: InputKindValue;
  /** Its run failed: the program would end with status 1. */
  failed: boolean;
  lines: RunLine[];
  outputs: RunOutput[];
}

export interface Run {
  /** The lines of the run as a whole: an option out of range. */
  lines: RunLine[];
  /** In the order of their names. */
  items: RunItem[];
}

/** An incremental player (Brelvane.openPlayer). */
export declare class Player {
  /** The next `count` frames as interleaved 16-bit samples, left then right; fewer only at the
   * end of a song that does not loop.
   * @throws TypeError when `count` is not a whole number.
   * @throws RangeError when it is below 0, or beyond the frames a block of the module's 32-bit
   * memory can hold. */
  read(count: number): Int16Array;
  /** The frames of the song: one pass and its release tail, the passes of options.loops and
   * their fade, or one pass when it loops for ever. */
  readonly length: number;
  /** The frames of its stream before the next one it gives. */
  readonly position: number;
  /** To frame `frame` (at most the length of a song that does not loop): the frames from there
   * are exactly those continuous play gives there.  Returns where it is then. */
  seek(frame: number): number;
  /** Looks ahead through at most `frames` more frames, so that seeks within them are quick; true
   * once the whole song is looked through. */
  scan(frames: number): boolean;
  /** Mutes the score's channels whose bits `channels` sets (bit c: channel c, as the notes of
   * Brelvane.songNotes number them); 0 hears them all. */
  mute(channels: number): void;
  /** Back to the song's start, exactly as it began: nothing of the old position is kept. */
  restart(): void;
  /** The figures of what it has played so far. */
  figures(): ResultFigures;
  /** Releases its memory; later calls throw. */
  close(): void;
}

/** An instrument bank read once (Brelvane.openBank), for the players of many songs. */
export declare class Bank {
  close(): void;
}

/** A note of a song (Brelvane.songNotes). */
export interface SongNote {
  /** Of the score, 0 to 15: the channels Player.mute mutes. */
  channel: number;
  key: number;
  velocity: number;
  /** On the score's percussion channel: `key` names a drum. */
  percussion: boolean;
  startTick: number;
  endTick: number;
  /** In seconds. */
  start: number;
  end: number;
}

export interface SongNotes extends Status {
  errorOffset: number;
  errorDetail: string;
  detail: number;
  elapsedTicks: number;
  /** The song's length in seconds. */
  seconds: number;
  /** Bit c: channel c plays a note. */
  channels: number;
  /** In the order they start. */
  notes: SongNote[];
}

/** One finding of a check: what the original engines would do with the song. */
export interface CheckFinding {
  /** CheckKind's values. */
  kind: number;
  /** The song fails or sounds different (else it is only worth knowing). */
  matters: boolean;
  /** The engines cannot play the song, or are reported to crash on it. */
  fails: boolean;
  /** The score tick it happens at; 0 for the song as a whole. */
  tick: number;
  /** What the kind counts (notes, bytes, events, an instrument's number). */
  count: number;
  /** The bound it passes (voices, bytes), or the header's value. */
  limit: number;
  /** Notes cut by the voice limit. */
  cut: number;
  /** The line the program's -check prints for it. */
  text: string;
}

/** One song of a check. */
export interface CheckedSong {
  /** A WAD's lump as stored; "" for a song given on its own. */
  name: string;
  /** Where in the input its bytes are (a lump's data), and how many. */
  offset: number;
  byteCount: number;
  kind: InputKindValue;
  /** Ok (0), or why it cannot be played. */
  status: number;
  statusName: string;
  errorOffset: number;
  detail: number;
  elapsedTicks: number;
  tickRate: number;
  /** The voices were counted with an instrument bank (else one voice a note). */
  bank: boolean;
  playsAsWritten: boolean;
  findings: CheckFinding[];
}

export interface Check extends Status {
  errorOffset: number;
  errorDetail: string;
  detail: number;
  /** A song given on its own, or each song of a WAD; none when the input is neither. */
  songs: CheckedSong[];
}

export interface CheckSettings {
  /** Names the input in the findings' texts. */
  label?: string;
  /** A MIDI file is a lump meant for a WAD. */
  inWad?: boolean;
}

/** A sound file's tags (brelvane_tags). */
export interface SoundTags {
  title?: string;
  album?: string;
  artist?: string;
  game?: string;
  date?: string;
  track?: number;
  trackTotal?: number;
}

export interface RenderSettings {
  /** 'wav' (default) or 'vgm'; 'flac', 'opus', 'vgz' where encodersBuilt (not in WebAssembly:
   * the status is NoEncoder). */
  format?: 'wav' | 'vgm' | 'flac' | 'opus' | 'vgz';
  /** The track name of any but a WAV file. */
  title?: string;
  /** The file's tags, a WAV's in its LIST/INFO chunk. */
  tags?: SoundTags | null;
}

/** One option of the library's option table. */
export interface OptionSpec {
  /** As the command line takes it: "-size". */
  readonly word: string;
  /** Its name in ConversionOptions; null for an option the calls do not take (-noow, -j, -bank...). */
  readonly key: keyof ConversionOptions | null;
  readonly kind: 'flag' | 'wholeNumber' | 'decimalNumber' | 'text' | 'path';
  /** What 0 means: nothing special, the default kept (the command line and the page), or none. */
  readonly zero: 'nothing' | 'keepsDefault' | 'none';
  /** The range of a number. */
  readonly lowest: number;
  readonly highest: number;
  /** brelvane_options_init's value; null without a key. */
  readonly default: number | boolean | string | null;
  /** The outputs it applies to. */
  readonly appliesTo: OptionOutputs;
  /** Its field on the web page; null for an option the page has no field for. */
  readonly page: OptionPageField | null;
}

/** The outputs an option applies to: MIDI files, MUS scores, WAV, VGM, FLAC, Opus and gzipped VGM
 * files, one song's sound file (the tags given by hand), a WAD's or a folder's outputs, -check. */
export interface OptionOutputs {
  readonly midi: boolean;
  readonly mus: boolean;
  readonly wav: boolean;
  readonly vgm: boolean;
  readonly flac: boolean;
  readonly opus: boolean;
  readonly vgz: boolean;
  readonly one: boolean;
  readonly many: boolean;
  readonly check: boolean;
}

/** An option's field on the web page. */
export interface OptionPageField {
  readonly id: string;
  /** In plain words; the page shows the option's word beside it. */
  readonly label: string;
  /** Words shown after its range, under the field. */
  readonly hint: string;
  /** The part of the form it is in: "midi", "timing" or "sound". */
  readonly group: string;
}

export declare class Brelvane {
  /** The library's version, such as "3.0.0". */
  readonly version: string;
  /** The C structs as the module lays them out: each of brelvane.h's by its name without
   * "brelvane_", and the module's own table of options ("js_option"). */
  readonly layouts: Readonly<
    Record<
      'options' | 'result' | 'wad_music' | 'lump_failure' | 'run_input' | 'run_item' | 'run_line' | 'run_output' | 'check_song' | 'check_finding' | 'note' | 'js_option',
      StructLayout
    >
  >;
  /** Every option of the program, in the order of its usage text, from the library's option
   * table. */
  readonly options: ReadonlyArray<OptionSpec>;
  readonly Status: StatusCodes;
  /** Whether the module has the FLAC and Opus encoders and gzip: false in WebAssembly. */
  readonly encodersBuilt: boolean;
  readonly InputKind: InputKinds;
  readonly CheckKind: CheckKinds;
  readonly Tone: Tones;
  statusName(status: number): string;
  statusMessage(status: number): string;
  defaultOptions(): FullOptions;
  /** The values the options may take: the lowest (the tick rate's above 0) and the highest. */
  optionLimits(): { lowest: FullOptions; highest: FullOptions };
  /**
   * Runs the inputs as the program runs them (brelvane_run_inputs): every output named as the
   * program names it, and each input's report lines as the program prints them.
   */
  run(inputs: RunInput[], options?: ConversionOptions, settings?: RunSettings): Run;
  /**
   * Converts by what the input is (brelvane_convert): a MUS score into a Standard MIDI File, a
   * MIDI file into a MUS score (timed at tickRate); a WAD gives NotMus with inputKind Wad.
   */
  convert(input: Uint8Array, options?: ConversionOptions): ConversionResult;
  listWadMusic(wad: Uint8Array): WadListing;
  /** The music lump at directory entry `index`: a MUS lump converted, a MIDI lump copied. */
  convertWadMusic(wad: Uint8Array, index: number, options?: ConversionOptions): ConversionResult;
  /** The WAD with every MIDI lump converted into a MUS score. */
  rewriteWad(wad: Uint8Array, options?: ConversionOptions): WadRewrite;
  openWad(wad: Uint8Array): OpenWad;
  /**
   * Renders a MUS score or a MIDI file with `bank` (a GENMIDI lump, or a WAD holding one; none or
   * no bytes: the built-in bank) on the emulated chip into a WAV or a VGM file, as the program
   * does (brelvane_render).
   */
  render(song: Uint8Array, bank?: Uint8Array, options?: ConversionOptions, settings?: RenderSettings): ConversionResult;
  /**
   * Checks a score, a MIDI file or every song of a WAD as the program's -check does: what the
   * original engines would do with each song that a modern player would not.
   */
  check(input: Uint8Array, bank?: Uint8Array, options?: ConversionOptions, settings?: CheckSettings): Check;
  /** Whether `bank` holds an instrument bank: ok, NoBank or Corrupted with its detail. */
  checkBank(bank: Uint8Array): Status & ResultFigures;
  /** An instrument bank read once (none: the built-in bank); throws when it holds none. */
  openBank(bank?: Uint8Array): Bank;
  /** An incremental player of the song, with a bank read once or its bytes (none: the built-in
   * bank); throws when it cannot be opened. */
  openPlayer(song: Uint8Array, bank?: Uint8Array | Bank, options?: ConversionOptions): Player;
  /** The notes of a song as its score plays them. */
  songNotes(song: Uint8Array, options?: ConversionOptions): SongNotes;
}

export interface LoadOptions {
  /** The module's bytes, or its URL (default: brelvane.wasm beside index.js). */
  wasm?: Uint8Array | ArrayBuffer | string | URL;
}

/** Loads the WebAssembly module. */
export declare function load(options?: LoadOptions): Promise<Brelvane>;
