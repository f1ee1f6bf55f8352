// Brelvane: the music of DOS-era games.  MUS scores (the engines' own format) into Standard MIDI
// Files and MIDI files back into scores; the music of WADs (the games' data archives) listed,
// converted and rewritten; songs rendered as the FM sound cards of the time played them (WAV and
// VGM files, and an incremental player for programs that play them themselves); a check of what
// the original engines would do with a song; and whole runs of inputs held in memory, named and
// reported exactly as the program `brelvane` does them.
//
// The calls take the bytes of an input and return one result: a ConversionResult holds the
// status, the bytes of the output, the figures of the work and, for a bad input, where it went
// wrong.  They never print, never end the process and keep no state between calls, so several
// may run at once on different threads.
//
//     #include <brelvane/brelvane.hpp>
//
//     std::vector<std::uint8_t> mus = ...;  // the whole score, header included
//     const brelvane::ConversionResult result = brelvane::convert_mus(mus);
//     if (!result.ok()) {
//       std::fprintf(stderr, "%s at byte %zu\n", brelvane::status_message(result.status),
//                    result.error_offset);
//     } else {
//       play(result.bytes.data(), result.bytes.size());  // a complete .mid image
//     }
//
// `convert_mus_file` does the same from one file to another.  The output file is replaced only
// once the new one is completely written, so a failed conversion leaves it as it was.
//
// The same interface for C (and other languages' foreign-function interfaces) is in
// <brelvane/brelvane.h>, and the same for JavaScript in the npm package: what one offers, the
// others offer too, under the same names (`brelvane_convert` is `convert`, `brelvane_run_inputs`
// `run_inputs`, `brelvane_check_input` `check_input`, `brelvane_bank_check` `bank_check`).  Names
// are spelled in lower case, enumerators too (`AudioFormat::wav`, `Tone::error`), but for the
// statuses and the input kinds (`ConversionStatus::NotMus`), which callers store.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brelvane/export.h"
#include "brelvane/version.h"

namespace brelvane {
inline namespace BRELVANE_ABI_NAMESPACE {

// What became of a conversion.  The values are stable, and the same as the C interface's
// BRELVANE_* codes: scripts and callers may store them.  Value 3 is not used and never will be.
// Later versions may add values, so a `switch` over statuses needs a `default:`.
enum class ConversionStatus : int {
  Ok = 0,                // the output was produced
  NotMus = 1,            // the input is not a MUS score (it does not begin with "MUS" and 0x1A)
  ReadError = 2,         // the input cannot be read, or its header or instrument list is cut short
  WriteError = 4,        // the output cannot be written
  Corrupted = 5,         // the input is damaged: `error_offset` says where
  TooManyChannels = 6,   // the MUS header announces 16 or more melodic channels
  OutOfMemory = 7,       // memory for the conversion could not be had
  TrackBufferFull = 8,   // a channel track grew beyond its capacity (see `track_buffer_kb`)
  InvalidOptions = 9,    // an option value is out of range (see ConversionOptions)
  BufferTooSmall = 10,   // the caller's buffer cannot hold the output; `output_size` says how much
  NotRun = 11,           // no conversion has filled this result yet
  UnsupportedMidi = 12,  // a MIDI file of format 2
  ScoreTooLong = 13,     // the score's events would need more than 65,535 bytes
  InputTooLarge = 14,    // a file call's input is larger than 1 GiB, far above any real one
  NoBank = 15,           // a render has no instrument bank (GENMIDI) to play the song with
  EncoderFailed = 16,    // an encoder or the loudness meter of a render failed: `detail` says which
  NoEncoder = 17,        // this build has no FLAC, Opus or gzip encoder (see `encoders_built`)
  NoSynth = 18,          // this build has no General MIDI synth (see `general_midi_built`)
};

// Which failure a result holds, beyond its status: what is wrong with a damaged input, or why
// it cannot be converted, as a code that callers choose their own words by (`error_detail` holds
// the library's).  The values are stable; later versions may add some.
enum class ErrorDetail : int {
  none = 0,
  // MIDI files: what is wrong with a damaged one.
  midi_no_header = 1,
  midi_header_cut_short = 2,
  midi_header_too_short = 3,
  midi_header_past_end = 4,
  midi_unknown_format = 5,
  midi_zero_ticks_per_quarter = 6,
  midi_unknown_frame_rate = 7,
  midi_zero_ticks_per_frame = 8,
  midi_missing_tracks = 9,
  midi_chunk_header_cut_short = 10,
  midi_track_past_end = 11,
  midi_chunk_past_end = 12,
  midi_delta_too_long = 13,
  midi_cut_in_delta = 14,
  midi_cut_in_event = 15,
  midi_data_byte_expected = 16,
  midi_no_running_status = 17,
  midi_system_message = 18,
  midi_length_too_long = 19,
  midi_event_past_end = 20,
  midi_tempo_length = 21,
  // WADs: what is wrong with a damaged one.
  wad_header_cut_short = 32,
  wad_negative_lump_count = 33,
  wad_negative_directory_offset = 34,
  wad_directory_outside = 35,
  wad_directory_overflows = 36,
  wad_directory_past_end = 37,
  wad_negative_lump_offset = 38,
  wad_negative_lump_size = 39,
  wad_lump_outside = 40,
  wad_lump_overflows = 41,
  wad_lump_past_end = 42,
  // MUS scores made from MIDI files: why one cannot be.
  score_too_many_bytes = 64,
  score_too_long_in_time = 65,
  // Lumps of a WAD asked for by their entry.
  lump_no_such_lump = 80,
  lump_not_music = 81,
  // Instrument banks (GENMIDI lumps): what is wrong with a damaged one, or that none was found.
  bank_not_genmidi = 96,
  bank_cut_short = 97,
  bank_fixed_note_out_of_range = 98,
  bank_note_offset_out_of_range = 99,
  bank_missing = 100,
  // Renders: a file too long for its format.
  render_too_long = 112,
  // SoundFonts (General MIDI renders): what is wrong with a damaged one, or that none was given.
  soundfont_not_sf2 = 128,
  soundfont_cut_short = 129,
  soundfont_chunk_past_end = 130,
  soundfont_part_missing = 131,
  soundfont_unreadable = 132,
  soundfont_missing = 133,
  // Renders into FLAC, Opus and gzipped VGM files: the library that failed.
  encoder_flac = 144,
  encoder_opus = 145,
  encoder_gzip = 146,
  encoder_loudness = 147,
};

// Limits of the options.
inline constexpr std::uint32_t max_track_buffer_kb = 4194303;  // the capacity must fit 32 bits
inline constexpr std::uint16_t max_ticks_per_quarter = 32767;  // the top bit would mean SMPTE
inline constexpr std::uint32_t max_tick_rate = 1000;
// The tempo of a MIDI file holds 24 bits: with a tick rate, the division and the rate together
// must give at most this many microseconds per quarter note.
inline constexpr std::uint32_t max_tempo = 0xFFFFFF;
// The sample rates of a WAV render; the chip's own rate, 49,716 Hz, gives its samples as they
// are.
inline constexpr std::uint32_t min_sample_rate = 8000;
inline constexpr std::uint32_t max_sample_rate = 192000;
// Soundtracks: the passes of the score a render plays (and how many a fade asked for alone
// plays), and the seconds of the fade after them.
inline constexpr std::uint32_t max_loops = 100;
inline constexpr std::uint32_t default_loops = 2;
inline constexpr std::uint32_t max_fade_seconds = 600;
// The bit rates of an Opus render, in kbit/s.
inline constexpr std::uint32_t min_bitrate = 6;
inline constexpr std::uint32_t max_bitrate = 510;

struct ConversionOptions {
  // MIDI division in ticks per quarter note, 1 to `max_ticks_per_quarter`.
  std::uint16_t ticks_per_quarter = 89;
  // Capacity of every channel track in KB (1024 bytes), 1 to `max_track_buffer_kb`.  A track
  // that needs more gives TrackBufferFull.  (A format-0 track holds 16 times as much, up to the
  // largest capacity.)
  std::uint32_t track_buffer_kb = 64;
  // Leave out a status byte that repeats the one before on its track (running status).
  bool running_status = true;
  // The score's tick rate in ticks per second, 1 to `max_tick_rate`, or 0 for none.  With a
  // rate, the tempo is chosen so that one MIDI tick lasts exactly one score tick; without one
  // the tempo is the fixed 631578 microseconds per quarter note.
  std::uint32_t tick_rate = 0;
  // Keep the score's full length for music that loops: every channel track ends at the score's
  // last tick, after releasing every note it still holds there, and the title track (in format
  // 0 the one track) marks the loop with a "loopStart" marker at tick 0 and a "loopEnd" marker
  // at the score's end, where it ends too.
  bool loop = false;
  // Write a format-0 file: one track holding the title events and every channel's events.
  bool format0 = false;
  // Set every channel up before its music, so that what an earlier song left in a player does
  // not colour this one: each channel track begins, at tick 0, with reset all controllers and a
  // pitch-bend range of 2 semitones (registered parameter 0, closed again).
  bool setup_channels = false;
  // Renders (WAV and VGM files, the music as an FM sound card played it): the WAV's sample
  // rate, `min_sample_rate` to `max_sample_rate`; the chip.  By default an OPL3 as the engines'
  // sound library used one unless told otherwise: as two OPL2s, 18 voices, mono.  `opl2`: an
  // OPL2, 9 voices, mono.  `stereo`: an OPL3 in its own mode (the library's -opl3 option), 18
  // voices panned left, centre or right, its eight waveforms; not with `opl2`.
  std::uint32_t sample_rate = 44100;
  bool opl2 = false;
  bool stereo = false;
  // Soundtracks: the score played `loops` times in a row (1 to `max_loops`; 0: once, as a
  // render always has) as the engines loop it, the chip carrying on from one pass into the next
  // (no reset, no tail between them), then the next pass faded out to digital silence over
  // `fade` seconds (0 to `max_fade_seconds`, counted in whole milliseconds).  Not with `loop`,
  // which ends a render where the score ends.  (On the command line a fade given alone plays
  // `default_loops` passes.)
  std::uint32_t loops = 0;
  double fade = 10;
  // An Opus render's bit rate in kbit/s, `min_bitrate` to `max_bitrate`.
  std::uint32_t bitrate = 96;
  // FLAC and Opus renders: ReplayGain 2.0 tags from the song's loudness (and, for Opus, the
  // header's output gain and R128 tags).
  bool replaygain = true;
};

// What a MIDI-to-MUS conversion left out: the events a MUS score has no place for.
struct DroppedEvents {
  std::array<std::uint32_t, 128> controllers{};  // controller changes by MIDI controller number
  std::uint32_t key_pressure = 0;                // polyphonic aftertouch
  std::uint32_t channel_pressure = 0;            // channel aftertouch
  std::uint32_t sysex = 0;                       // system-exclusive messages
  std::uint32_t meta = 0;                        // meta events other than tempo and end of track
  BRELVANE_API std::uint32_t total() const;
};

struct ConversionResult {
  ConversionStatus status = ConversionStatus::NotRun;
  // The output file (empty after a file call, which writes it out, and after a failure).
  std::vector<std::uint8_t> bytes;
  // Bytes of the output produced.
  std::uint64_t output_size = 0;
  // Bytes of input read.
  std::uint64_t input_size = 0;
  // Length of the score in MUS ticks: the sum of its delays (unsigned 32-bit, as stored).
  std::uint32_t elapsed_ticks = 0;
  // Status bytes left out thanks to running status, among the score's own events.
  std::uint32_t saved_status_bytes = 0;
  // With `setup_channels`: the setup events written, and the status bytes they left out.
  std::uint32_t setup_events = 0;
  std::uint32_t setup_saved_status_bytes = 0;
  // Channel tracks written (the title track is not counted).
  std::uint16_t track_count = 0;
  // Melodic channels announced by the MUS header.
  std::uint16_t primary_channels = 0;
  // Division written to the MIDI file.
  std::uint16_t ticks_per_quarter = 0;
  // Tempo written to the MIDI file, in microseconds per quarter note.
  std::uint32_t tempo = 0;
  // The input ended before its score-end event; the file holds what was read.
  bool truncated = false;
  std::uint16_t midi_format = 0;       // MIDI input: its format (0 or 1)
  std::uint16_t midi_tracks = 0;       // MIDI input: its track chunks
  std::uint16_t midi_division = 0;     // MIDI input: its division as stored
  std::uint16_t instrument_count = 0;  // MUS output: entries of its instrument list
  DroppedEvents dropped;               // MIDI input: what had no place in the score
  // MIDI input: the bends scaled from a pitch-bend range the file set other than the score's 2
  // semitones, and the bends beyond the score's 2 semitones up or down, clipped to its wheel.
  std::uint32_t bends_scaled = 0;
  std::uint32_t bends_clipped = 0;
  // MIDI input: it marks a loop (a "loopStart" or "loopEnd" marker, or controller 111), and the
  // MUS tick of its first loop start (a "loopStart" marker or controller 111; 0 when none).
  bool loop_marked = false;
  std::uint32_t loop_start_tick = 0;
  // A render: the sample rate and the frames of a WAV (a VGM counts 44,100 a second), the
  // release tail at the end of them, the most voices in use at once, notes played and notes cut
  // by the voice limit, and samples clipped to 16 bits.
  std::uint32_t sample_rate = 0;
  std::uint64_t frames = 0;
  std::uint64_t tail_frames = 0;
  std::uint32_t most_voices = 0;
  std::uint32_t notes_played = 0;
  std::uint32_t notes_cut = 0;
  std::uint64_t clipped_samples = 0;
  // A render of passes (`options.loops`, `options.fade`): the passes played before the fade,
  // the frames of one pass (a VGM's samples) and of the fade, which `frames` includes.
  std::uint32_t passes = 0;
  std::uint64_t pass_frames = 0;
  std::uint64_t fade_frames = 0;
  // A FLAC or Opus render with ReplayGain: the song's loudness (LUFS; none when nothing in it is
  // above the meter's gate) and its peak (1.0 at full scale).
  bool measured = false;
  bool audible = false;
  double loudness = 0;
  double peak = 0;
  // For a failed conversion of the input: the byte offset where it went wrong.
  std::size_t error_offset = 0;
  // What is wrong, as a code and as a constant text ("" when there is nothing to add).
  ErrorDetail detail = ErrorDetail::none;
  const char* error_detail = "";

  bool ok() const { return status == ConversionStatus::Ok; }
};

// Converts a MUS score held in memory into a MIDI file.
BRELVANE_API ConversionResult convert_mus(std::span<const std::uint8_t> mus,
                                          const ConversionOptions& options = {});

// Converts a Standard MIDI File (format 0 or 1) held in memory into a MUS score, timed at
// `options.tick_rate` ticks per second (0 means 140); no other option applies.  The figures:
// `bytes` and `output_size` the MUS file, `input_size`, `elapsed_ticks` the score's length in
// MUS ticks, `primary_channels` the melodic channels written, `midi_format`, `midi_tracks`,
// `midi_division`, `instrument_count` and `dropped`.  A damaged or cut file gives Corrupted with
// `error_offset` (of the MIDI input) and `error_detail`; a format-2 file UnsupportedMidi; a score
// whose event stream would need more than 65,535 bytes (`output_size` says how many), or that
// lasts 2^28 MUS ticks or more, ScoreTooLong, with `error_detail` saying which.  Silence before
// the first event is kept by a release, at tick 0, of a note that does not play.
BRELVANE_API ConversionResult convert_midi(std::span<const std::uint8_t> midi,
                                           const ConversionOptions& options = {});

// Converts the MUS file `mus_path` into the MIDI file `midi_path`.  A regular output file is
// written beside its final place and renamed over it once complete; a device or FIFO is written
// directly.  The input is read whole first, so both may be the same file.  Nothing is printed.
BRELVANE_API ConversionResult convert_mus_file(const std::filesystem::path& mus_path,
                                               const std::filesystem::path& midi_path,
                                               const ConversionOptions& options = {});

// Ok when every option is in range, else InvalidOptions.
BRELVANE_API ConversionStatus check_options(const ConversionOptions& options);

// The values the options may take: `lowest` the lowest of each number (the tick rate's above 0,
// which means none), `highest` the highest, the defaults for the rest.
struct OptionLimits {
  ConversionOptions lowest;
  ConversionOptions highest;
};
BRELVANE_API OptionLimits option_limits();

// "Ok", "NotMus", ...: the name of a status, as in this header.
BRELVANE_API const char* status_name(ConversionStatus status);

// What a status means, in words for people: "the input is not a MUS score", ...
BRELVANE_API const char* status_message(ConversionStatus status);

// The library's version, such as "3.0.0".
BRELVANE_API const char* version();

// WAD files, the data archives of DOS-era game engines, and the music they hold: lumps whose data
// begins with "MUS" and 0x1A (MUS scores) or with "MThd" (MIDI files).

// The kind of an input, by its first bytes.
enum class InputKind : int { Unknown = 0, Mus = 1, Midi = 2, Wad = 3 };

// Mus for "MUS" 0x1A, Midi for "MThd", Wad for "IWAD" or "PWAD", else Unknown.
BRELVANE_API InputKind detect_input(std::span<const std::uint8_t> bytes);

// Converts `input` by its kind, as `brelvane_convert` does: a MUS score into a MIDI file
// (`convert_mus`), a MIDI file into a MUS score (`convert_midi`).  A WAD holds many songs (see
// the WAD calls below): it gives NotMus, as does an input of no known kind (InvalidOptions when
// the options are out of range), both with `input_size`; an input too short to tell is read as a
// score cut short.
BRELVANE_API ConversionResult convert(std::span<const std::uint8_t> input,
                                      const ConversionOptions& options = {});

// One music lump of a WAD.
struct WadMusic {
  std::uint32_t index = 0;  // its entry in the WAD's directory
  std::string name;         // the lump name as stored, up to its first NUL
  // Safe for a file name and unique in the WAD: the name with every byte but A-Z, a-z, 0-9, '_'
  // and '-' written as '_' ("_" for an empty name); a stem already taken by an earlier music
  // lump gets "~2", "~3", ... (the first number that is free).
  std::string file_stem;
  InputKind kind = InputKind::Unknown;  // Mus or Midi
  std::uint32_t offset = 0;             // of its data in the WAD
  std::uint32_t size = 0;               // of its data
};

struct WadListing {
  // Ok; NotMus when the input is not a WAD (it does not begin with "IWAD" or "PWAD");
  // Corrupted for a damaged WAD (`error_offset` is that of the wrong field, `error_detail` says
  // what is wrong), which lists nothing; OutOfMemory.
  ConversionStatus status = ConversionStatus::NotRun;
  bool iwad = false;  // "IWAD" (else "PWAD")
  std::uint32_t lump_count = 0;
  std::vector<WadMusic> music;  // in directory order
  std::size_t error_offset = 0;
  ErrorDetail detail = ErrorDetail::none;
  const char* error_detail = "";

  bool ok() const { return status == ConversionStatus::Ok; }
};

// Reads the directory of a WAD held in memory and lists its music lumps.  The whole WAD is
// checked: a count, offset or size that is negative, or that puts the directory or any lump's
// data outside the file, makes it Corrupted.  A WAD without lumps is fine.
BRELVANE_API WadListing list_wad_music(std::span<const std::uint8_t> wad);

// Converts one music lump that `list_wad_music` listed for `wad` into a MIDI file: a MUS lump
// with `options`, exactly as `convert_mus` converts its bytes (error offsets count from the
// start of the lump); a MIDI lump is copied byte for byte (status Ok, `bytes` the lump).  Options
// out of range give InvalidOptions, whatever the lump; a WAD that cannot be read its listing's
// status; a `lump` that is not the entry `lump.index` of this WAD (offset and size)
// InvalidOptions; an entry that holds no music NotMus.
BRELVANE_API ConversionResult convert_wad_music(std::span<const std::uint8_t> wad,
                                                const WadMusic& lump,
                                                const ConversionOptions& options = {});

// A MIDI lump that a WAD rewrite could not convert.
struct WadLumpFailure {
  std::uint32_t index = 0;  // its entry in the WAD's directory
  std::string name;         // as stored, up to its first NUL
  ConversionResult result;  // status, error_offset, error_detail, output_size of the conversion
};

struct WadRewrite {
  ConversionResult result;               // status; `bytes` the new WAD
  std::vector<WadLumpFailure> failures;  // the MIDI lumps that could not be converted
  std::uint32_t converted = 0;           // MIDI lumps replaced by MUS scores
};

// The WAD with every MIDI lump converted into a MUS score (as `convert_midi`): the same
// identification, the same lumps in the same order under the same names, every other lump's
// data byte for byte.  When any MIDI lump cannot be converted no WAD is produced, and
// `failures` lists each such lump.
BRELVANE_API WadRewrite rewrite_wad_as_mus(std::span<const std::uint8_t> wad,
                                           const ConversionOptions& options = {});

// The music as the FM sound cards of the DOS era played it: a score (or a MIDI file, converted as
// `convert_midi` converts it) played through an instrument bank on an emulated OPL3 chip used as
// two OPL2s (or an OPL2, with `options.opl2`, or an OPL3 in stereo, with `options.stereo`), as
// the engines' sound library played it.

// What a render makes: a 16-bit stereo WAV file; the chip's register writes as a VGM file; the
// samples as a FLAC file (lossless) or an Ogg Opus file (48,000 Hz); the VGM file gzipped (.vgz).
// FLAC, Opus and gzip come from their libraries, which some builds lack (`encoders_built`).
enum class AudioFormat : int { wav = 0, vgm = 1, flac = 2, opus = 3, vgz = 4 };

// Whether this build has the FLAC and Opus encoders, the loudness meter and gzip (the
// WebAssembly package has none of them).
BRELVANE_API bool encoders_built();

// The tags of a sound file: FLAC's and Opus's comments, a WAV file's LIST/INFO chunk, a VGM
// file's GD3 tag (in English).  Every text is mended into valid UTF-8 on one line; an empty one
// is left out, and so is a number 0.  Every file with tags also says what made it ("Brelvane"
// and the version); a render without any tag (an empty SoundTags) writes a WAV file without a
// LIST chunk.
struct SoundTags {
  std::string title{};
  std::string album{};
  std::string artist{};
  std::string game{};             // the game the music is from, where known
  std::string date{};             // "1994", "1994-09-30", where known
  std::uint32_t track = 0;        // its number in the album, from 1
  std::uint32_t track_total = 0;  // the album's tracks

  bool empty() const {
    return title.empty() && album.empty() && artist.empty() && game.empty() && date.empty() &&
           track == 0 && track_total == 0;
  }
};

// Renders `song` (a MUS score or a MIDI file) with `bank` (a GENMIDI lump, or a WAD holding
// one) into a file of `format`: a WAV or FLAC file at `options.sample_rate`, an Opus file at
// 48,000 Hz (`options.bitrate`), a VGM or VGZ file (`title` the track name of any but a WAV
// file, which this call writes without tags, as it always has); timed at `options.tick_rate` ticks
// per second (140 when 0; a render writes no MIDI tempo, so every rate in range renders whatever
// the division).  Without `options.loop` a release tail of two seconds lets the last notes decay;
// with it the file ends at the score's end and is marked as a loop over the whole song (unless
// the song takes no time: a player would repeat it for ever).  With `options.loops` the
// score plays that many passes and the next one fades out over `options.fade` (docs/audio.md
// gives the curve); a WAV file's loop then marks the first pass; a VGM file holds the passes and
// loops over them all, without a fade (its players fade as they loop).  FLAC and Opus files carry
// the song's ReplayGain with `options.replaygain`.  A MIDI file's score may pass the 65,535 bytes
// a MUS score holds: it renders whole.  Statuses: those of the song's conversion, NoBank (a WAD
// without GENMIDI), Corrupted for a damaged bank (`detail` bank_*, `error_offset` in the bank),
// ScoreTooLong with `detail` render_too_long for a song longer than the file's format holds (a
// WAV 4 GiB, a VGM's times 2^32 - 1 samples, a FLAC file 2^36 - 1 frames; `frames`,
// `sample_rate` and `output_size` say what it would need), EncoderFailed (`detail` the
// library), NoEncoder (FLAC, Opus and VGZ where `encoders_built` is false), InvalidOptions.
BRELVANE_API ConversionResult render_song(std::span<const std::uint8_t> song,
                                          std::span<const std::uint8_t> bank,
                                          const ConversionOptions& options = {},
                                          AudioFormat format = AudioFormat::wav,
                                          const std::string& title = {});

// Whether `bank` holds an instrument bank that reads: Ok, NoBank (a WAD without GENMIDI) or
// Corrupted (`detail` bank_*, `error_offset` in the bank).
BRELVANE_API ConversionResult bank_check(std::span<const std::uint8_t> bank);

// The same with the file's tags: a WAV file holds them in a LIST/INFO chunk before its data.
BRELVANE_API ConversionResult render_song(std::span<const std::uint8_t> song,
                                          std::span<const std::uint8_t> bank,
                                          const ConversionOptions& options, AudioFormat format,
                                          const SoundTags& tags);

// The music as the General MIDI cards of the time played it: the MIDI file that the conversion
// writes for a score (a MIDI file converted into a score first, as the engines did) played
// through a SoundFont by libfluidsynth, in memory, with fixed settings (44,100 Hz, 48,000 Hz for
// Opus; reverb and chorus on; docs/general_midi.md): the same bytes on every run.

// Whether this build has the General MIDI synth (libfluidsynth; the WebAssembly package and the
// program linked statically have not).
BRELVANE_API bool general_midi_built();

// Whether `soundfont` holds a SoundFont that loads: Ok; NoBank (detail soundfont_missing) for
// no bytes; Corrupted (`detail` soundfont_*, `error_offset` in the file) for a file that is not
// a SoundFont or is damaged; NoSynth without the synth; OutOfMemory.
BRELVANE_API ConversionResult soundfont_check(std::span<const std::uint8_t> soundfont);

// Renders `song` (a MUS score or a MIDI file) through `soundfont` (an SF2 or SF3 file's bytes)
// into a WAV, FLAC or Opus file (a VGM file holds the chip's writes: `format` vgm or vgz gives
// InvalidOptions), with `tags`: as `render_song` renders it with FM, the same options (but the
// chip's: `opl2`, `stereo`, `sample_rate`, which must keep their defaults) and the same figures
// (`frames`, `tail_frames`, `most_voices`: FluidSynth's voices, `notes_played`,
// `clipped_samples`).  Without `options.loop` or `options.loops` the file ends once the synth is
// silent after the song's last notes are released, at most 10 seconds after it.  Statuses: those
// of `soundfont_check` for the SoundFont, those of `render_song` for the song.
BRELVANE_API ConversionResult render_song_gm(std::span<const std::uint8_t> song,
                                             std::span<const std::uint8_t> soundfont,
                                             const ConversionOptions& options = {},
                                             AudioFormat format = AudioFormat::wav,
                                             const SoundTags& tags = {});

// The same with the SoundFont read from the file `soundfont` (ReadError when it cannot be).
BRELVANE_API ConversionResult render_song_gm_file(std::span<const std::uint8_t> song,
                                                  const std::filesystem::path& soundfont,
                                                  const ConversionOptions& options = {},
                                                  AudioFormat format = AudioFormat::wav,
                                                  const SoundTags& tags = {});

// An incremental player, for programs that play the music themselves: asked for the next
// frames, again and again, it renders them as `render_song` renders a WAV (the same samples);
// with `options.loop` it goes on from the start at the score's end, without a tail; with
// `options.loops` it plays the passes and their fade, then ends.  It owns what it plays: it can
// be moved, not copied, and is closed when it goes.
struct SongRenderer;
struct SongPlayer {
  SongPlayer() = default;
  SongPlayer(const SongPlayer&) = delete;
  SongPlayer& operator=(const SongPlayer&) = delete;
  BRELVANE_API SongPlayer(SongPlayer&& other) noexcept;
  BRELVANE_API SongPlayer& operator=(SongPlayer&& other) noexcept;
  BRELVANE_API ~SongPlayer();

  SongRenderer* renderer = nullptr;  // owned; released by close_player, or when it goes
};

// Opens a player of `song` with `bank` (no bytes: the built-in bank), copying what it needs of
// both.  Ok, or the status `render_song` would give.
BRELVANE_API ConversionStatus open_player(SongPlayer& player, std::span<const std::uint8_t> song,
                                          std::span<const std::uint8_t> bank,
                                          const ConversionOptions& options = {});

// An instrument bank read once, for the players of many songs (the songs of one WAD, played one
// after another): the player copies its instruments instead of reading the bank's bytes again.
// Move-only, closed when it goes.
struct ReadBank;
struct InstrumentBank {
  InstrumentBank() = default;
  InstrumentBank(const InstrumentBank&) = delete;
  InstrumentBank& operator=(const InstrumentBank&) = delete;
  BRELVANE_API InstrumentBank(InstrumentBank&& other) noexcept;
  BRELVANE_API InstrumentBank& operator=(InstrumentBank&& other) noexcept;
  BRELVANE_API ~InstrumentBank();

  ReadBank* read = nullptr;  // owned; released by close_bank, or when it goes
};

// Reads `bank` (a GENMIDI lump, or a WAD holding one; no bytes: the built-in bank) into
// `opened`: the status `bank_check` gives.
BRELVANE_API ConversionResult open_bank(InstrumentBank& opened, std::span<const std::uint8_t> bank);

BRELVANE_API void close_bank(InstrumentBank& bank);

// Opens a player of `song` with a bank read by `open_bank` (InvalidOptions for one that is not
// open), as `open_player` with its bytes.
BRELVANE_API ConversionStatus open_player_with(SongPlayer& player,
                                               std::span<const std::uint8_t> song,
                                               const InstrumentBank& bank,
                                               const ConversionOptions& options = {});

// Fills `frames` (interleaved left and right) with the next frames; returns how many it gave,
// fewer than asked only at the end of a song that does not loop.
BRELVANE_API std::size_t player_read(SongPlayer& player, std::span<std::int16_t> frames);

// Back to the song's start, exactly as it began: nothing of the old position is kept (no note
// still sounding, no frame made and not yet read); a player that reached the end of its song
// plays it again.  The figures go on.
BRELVANE_API void player_restart(SongPlayer& player);

// What the player has played so far: the figures of a render (`frames` those read).
BRELVANE_API ConversionResult player_figures(const SongPlayer& player);

// The frames of the song as the player plays it: one pass of the score and its release tail (a
// WAV render's frames), or one pass when it loops (it goes on past them).  Known at once: the
// song's events are played through without the chip the first time it is asked.
BRELVANE_API std::uint64_t player_length(SongPlayer& player);

// Where the player is: the frames of its stream before the next one it gives (0 at the start and
// after a restart, the frame sought after a seek).
BRELVANE_API std::uint64_t player_position(const SongPlayer& player);

// Puts the player at frame `frame` of its stream (for a song that does not loop, at most its
// length) and returns where it is then: the frames it gives from there are exactly those it
// gives there when it plays on from the start, whatever it played before (with no channel
// muted; the channels muted stay silent).  The player notes where it is every second of the song
// as it looks ahead (`player_scan`); a seek goes back to the note before the frame and plays on
// from it, at most a second of the song, first looking ahead as far as the frame when it has not.
BRELVANE_API std::uint64_t player_seek(SongPlayer& player, std::uint64_t frame);

// Looks ahead through at most `frames` more frames of the song (a render of them, on the side,
// whose frames are thrown away), so that a seek within them is quick; true once it has looked
// through the whole song (the first pass of one that loops).  A player that plays calls it
// between its reads while it has time.
BRELVANE_API bool player_scan(SongPlayer& player, std::uint64_t frames);

// Mutes the score's channels whose bits `channels` sets (bit c for channel c of the score, as
// `song_notes` numbers them; 15 the percussion) from the next frame on, and hears the others:
// the notes of a muted channel still take their voices, so that the others sound exactly as they
// would, and the notes it holds sound again when it is heard again.  0 hears every channel.
BRELVANE_API void player_mute(SongPlayer& player, std::uint16_t channels);

BRELVANE_API void close_player(SongPlayer& player);

// The notes of a song as its score plays them, for a piano roll or a player's display: a MUS
// score's, or a MIDI file's once made into its score (as a render makes it, timed at
// `options.tick_rate`, 140 when 0).
struct SongNote {
  std::uint8_t channel = 0;      // of the score, 0 to 15 (the channels `player_mute` mutes)
  std::uint8_t key = 0;          // 0 to 127, 60 the middle C
  std::uint8_t velocity = 0;     // the note's volume, 0 to 127
  bool percussion = false;       // on the score's percussion channel (15): `key` names a drum
  std::uint32_t start_tick = 0;  // the score ticks of its start and of its end (its release,
  std::uint32_t end_tick = 0;    // the next play of its key on its channel, or the score's end)
  double start = 0;              // the same in seconds
  double end = 0;
};

struct SongNotes {
  // Ok, or the song's failure as its conversion gives it (with `error_offset` and `detail`); a
  // damaged score has the notes read before its damage.
  ConversionStatus status = ConversionStatus::NotRun;
  std::size_t error_offset = 0;
  ErrorDetail detail = ErrorDetail::none;
  std::uint32_t tick_rate = 0;      // ticks per second
  std::uint32_t elapsed_ticks = 0;  // the score's length, in ticks and in seconds
  double seconds = 0;
  std::uint16_t channels = 0;   // bit c: channel c plays a note
  std::vector<SongNote> notes;  // in the order they start
};

BRELVANE_API SongNotes song_notes(std::span<const std::uint8_t> song,
                                  const ConversionOptions& options = {});

// A check of what the original engines would do with a song that a modern player would not.
// The kinds of finding, with values that the C interface shares and that callers may store;
// `count`, `limit` and `cut` mean what each kind says.
enum class CheckKind : int {
  midi_format0 = 1,    // a MIDI file of format 0, which the engines' library is said to crash on
  score_too_long = 2,  // the score needs `count` bytes of events; a score holds `limit` (65,535)
  midi_song =
      3,  // a MIDI file, which the engines make into a score as they load it; `count` 1 in a WAD
  sysex = 4,        // `count` system-exclusive messages, which the library is said to crash on
  voices_opl2 = 5,  // at `tick`, `count` notes sound at once, above `limit` voices; `cut` notes cut
  voices_opl3 = 6,  // the same on an OPL3
  loud_values =
      7,  // `count` note volumes and volume changes above `limit` (127), the first at `tick`
  length_mismatch =
      8,  // the header gives the score's length as `limit` bytes; its events take `count`
  instrument_missing =
      9,  // instrument `count` plays (first at `tick`) and is not in the header's list
  instrument_unused = 10,  // instrument `count` is in the header's list and never plays
  bends_clipped = 11,      // `count` bends beyond the score's 2 semitones, clipped
  dropped_events = 12,     // `count` events that change the sound have no place in a score
  unplayable = 13,         // the song cannot be read (the song's `status` says why)
};

struct CheckFinding {
  CheckKind kind = CheckKind::unplayable;
  std::uint32_t tick = 0;  // the score tick it happens at; 0 for the song as a whole
  std::uint64_t count = 0;
  std::uint64_t limit = 0;
  std::uint64_t cut = 0;
  // The line the program's -check prints for it, naming the input: given by `check_input`, which
  // knows the input's name (empty from `check_song` and `check_wad`).
  std::string text{};
};

// Whether a finding means the song fails or sounds different in the original engines (else it
// is only worth knowing: a MIDI lump they convert, an instrument listed and never played).
BRELVANE_API bool check_finding_matters(CheckKind kind);

// Whether a finding means the engines cannot play the song at all, or are reported to crash on
// it (a score too long, a MIDI file of format 0, SysEx messages, a song that cannot be read),
// rather than play it differently.
BRELVANE_API bool check_finding_fails(CheckKind kind);

struct SongCheck {
  std::string name;        // a WAD's lump as stored; "" for a file on its own
  std::size_t offset = 0;  // where in the input its bytes are (a lump's data)
  std::size_t size = 0;
  InputKind kind = InputKind::Unknown;  // Mus or Midi
  // Ok, or why the song cannot be read (with `error_offset` and `detail`).
  ConversionStatus status = ConversionStatus::NotRun;
  std::size_t error_offset = 0;
  ErrorDetail detail = ErrorDetail::none;
  std::uint32_t elapsed_ticks = 0;  // the score's length
  std::uint32_t tick_rate = 0;      // its ticks per second, for the times of the findings
  bool bank = false;  // the voices were counted with a bank; else every instrument as one voice
  std::vector<CheckFinding> findings;  // in the order of the kinds, then of their ticks

  BRELVANE_API bool plays_as_written() const;  // no finding that matters
};

// Checks one song: a MUS score, or a MIDI file (`in_wad`: a lump of a WAD, else a file on its
// own), its voices counted with `bank` (a GENMIDI lump or a WAD holding one; empty or without a
// bank: every instrument one voice) at `options.tick_rate` (140 when 0).
BRELVANE_API SongCheck check_song(std::span<const std::uint8_t> song,
                                  std::span<const std::uint8_t> bank,
                                  const ConversionOptions& options = {}, bool in_wad = false);

// Checks every song of a WAD, in the order of its directory, with the WAD's own GENMIDI (else
// `bank`).  `status` Corrupted (with the listing's offset and detail) for a damaged WAD.
struct CheckedWad {
  ConversionStatus status = ConversionStatus::NotRun;
  std::size_t error_offset = 0;
  ErrorDetail detail = ErrorDetail::none;
  bool own_bank = false;  // the WAD holds GENMIDI
  std::vector<SongCheck> songs;
};
BRELVANE_API CheckedWad check_wad(std::span<const std::uint8_t> wad,
                                  std::span<const std::uint8_t> bank,
                                  const ConversionOptions& options = {});

// Checks `input` by its kind, as `brelvane_check_input` and the program's -check do: a MUS score
// or a MIDI file (`in_wad`: a lump meant for a WAD) as `check_song`, a WAD as `check_wad`; each
// finding's `text` names the input as `label` (a WAD's songs as "label:LUMP").  `status` Ok,
// NotMus for an input that is no song and no WAD, Corrupted for a damaged WAD (with
// `error_offset` and `detail`), InvalidOptions.
struct CheckedInput {
  ConversionStatus status = ConversionStatus::NotRun;
  InputKind kind = InputKind::Unknown;
  std::size_t error_offset = 0;
  ErrorDetail detail = ErrorDetail::none;
  std::vector<SongCheck> songs;
};
BRELVANE_API CheckedInput check_input(std::span<const std::uint8_t> input,
                                      std::span<const std::uint8_t> bank,
                                      const ConversionOptions& options = {}, bool in_wad = false,
                                      std::string_view label = {});

// A run of the program over inputs held in memory, for players, tools and pages that want what
// the command line gives without its files (`brelvane_run_inputs`): each input named as the
// program names it, every output with its name, bytes and figures, and the report of each input
// exactly as the program prints it for that input (without the banner).  A score becomes its
// MIDI file, a MIDI file its MUS score, a WAD the folder of its music (and, with `rewrite_wads`,
// the WAD with MUS scores too), the files of a folder what a folder run makes of them.

struct RunInput {
  std::string name;    // a file's name; for a folder's file, its path below the folder
  std::string folder;  // "" for a file given on its own, else the folder it was found in
  std::span<const std::uint8_t> bytes;
  bool unreadable = false;  // its bytes could not be read: reported, not converted
};

// A report: its lines as the program prints them, in order, each with the stream it goes to and
// its tone (for a page that colours them).
enum class Stream : int { out = 0, err = 1 };  // standard output, standard error
enum class Tone : int { info = 0, warning = 1, error = 2 };

struct ReportLine {
  Stream stream = Stream::out;
  Tone tone = Tone::info;
  std::string text;  // one line, without its newline
};

struct Report {
  Stream stream = Stream::out;  // where its lines go
  std::vector<ReportLine> lines;
  // The start of a line still open ("Converting..."), which the next line said completes, as on
  // a console where a progress word is followed by its outcome (empty once a run is done).
  std::string open;
  bool failed = false;  // something failed: the program ends with status 1
};

// One input of the run (a file on its own, or a folder) and what its run said.  A file's
// report is what `brelvane NAME OUTPUT` prints for it (without the banner), a folder's what
// `brelvane FOLDER FOLDER` prints.
struct RunItem {
  std::string name;
  bool folder = false;
  InputKind kind = InputKind::Unknown;  // of a file
  Report report;
};

// The bank of a run's songs that have none of their own (the program's -bank), as
// RunOutput::bank_input names it.
inline constexpr std::size_t run_bank_input = static_cast<std::size_t>(-1);

struct RunOutput {
  std::size_t item = 0;  // the input it comes from
  // Its place in a folder holding every output: "song.mid", "GAME/D_E1M1.mid", "DIR/SUB/x.mid".
  std::string path;
  InputKind kind = InputKind::Unknown;  // Midi, Mus, or Wad (a WAD rewritten with MUS scores)
  ConversionResult result;              // status, figures and bytes
  // What it was made from: bytes `source_offset` to `source_offset + source_size` of the
  // input `source_input` (its index among the inputs given): a whole file, or a lump's data.
  std::size_t source_input = 0;
  std::size_t source_offset = 0;
  std::size_t source_size = 0;
  // The WAV of the same song in a run that renders its songs ("GAME/D_E1M1.wav"): empty for a
  // WAD rewritten with MUS scores.
  std::string sound_path;
  // The bank it plays with: the input whose GENMIDI it is (the WAD it comes from, when that holds
  // one that reads: the engines load a WAD's bank over the game's), or `run_bank_input`.
  std::size_t bank_input = run_bank_input;
  // The tags the program gives that sound file (for `render_song`): a song on its own its title;
  // a WAD's its soundtrack's (title, album, track number and the album's songs); a folder's score
  // those of the album of its folder.
  SoundTags sound_tags;
  // How the report names the bank it plays with: "GAME.wad:GENMIDI", the bank the run was
  // given, or the built-in bank.
  std::string bank_label{};
};

struct RunRecord {
  // Ok (the report says what failed in the run), or OutOfMemory.
  ConversionStatus status = ConversionStatus::NotRun;
  Report report;  // what concerns the run as a whole: an option out of range
  std::vector<RunItem> items;
  std::vector<RunOutput> outputs;
};

struct RunFlags {
  bool quiet = false;         // errors, warnings and -noow's lines only (-nodisp)
  bool rewrite_wads = false;  // each WAD into the WAD with MUS scores too
};

// Runs `inputs` in the order of their names (a folder's by its name) with `options`, an option
// that differs from its default counting as given; the options an input has no use for are left
// out of its run, so that a MIDI file takes only the tick rate.
BRELVANE_API RunRecord run_inputs(std::span<const RunInput> inputs,
                                  const ConversionOptions& options = {}, RunFlags flags = {});

}  // namespace BRELVANE_ABI_NAMESPACE
}  // namespace brelvane
