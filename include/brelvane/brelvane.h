/* Brelvane for C: the music of DOS-era games.  MUS scores into Standard MIDI Files and MIDI files
 * back into scores, the music of WADs, songs rendered as the FM sound cards of the time played
 * them (WAV and VGM files, and an incremental player), a check of what the original engines
 * would do with a song, and whole runs of inputs in memory as the program runs them: the calls
 * of <brelvane/brelvane.hpp>, under the same names with the prefix brelvane_.
 *
 * C99, for game engines and players written in C and for other languages' foreign-function
 * interfaces.  The calls never modify their input, keep no global state and may run at once on
 * several threads.  The structs begin with their own size, so that later versions can grow
 * them: fill them with brelvane_options_init and brelvane_result_init before use.
 *
 *     brelvane_options options;
 *     brelvane_result result;
 *     uint8_t* midi = NULL;
 *     size_t midi_size = 0;
 *     brelvane_options_init(&options);
 *     brelvane_result_init(&result);
 *     options.loop = 1;
 *     if (brelvane_convert(mus, mus_size, &options, &midi, &midi_size, &result) != BRELVANE_OK) {
 *       fprintf(stderr, "%s at byte %zu\n", brelvane_status_message(result.status),
 *               result.error_offset);
 *     } else {
 *       play(midi, midi_size);
 *       brelvane_free(midi);
 *     }
 */
#ifndef BRELVANE_H
#define BRELVANE_H

#include <stddef.h>
#include <stdint.h>

#include "brelvane/export.h"
#include "brelvane/version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Statuses: the same values as brelvane::ConversionStatus.  3 is not used.  Later versions may
 * add values, so a switch over statuses needs a default. */
#define BRELVANE_OK 0
#define BRELVANE_NOT_MUS 1           /* the input is not a MUS score */
#define BRELVANE_READ_ERROR 2        /* the input's header or instrument list is cut short */
#define BRELVANE_WRITE_ERROR 4       /* the output cannot be written */
#define BRELVANE_CORRUPTED 5         /* the input is damaged: error_offset says where */
#define BRELVANE_TOO_MANY_CHANNELS 6 /* the score announces 16 or more melodic channels */
#define BRELVANE_OUT_OF_MEMORY 7
#define BRELVANE_TRACK_BUFFER_FULL 8 /* a channel track needs more than track_buffer_kb */
#define BRELVANE_INVALID_OPTIONS 9   /* an option value or an argument is out of range */
#define BRELVANE_BUFFER_TOO_SMALL 10 /* the caller's buffer is too small; see output_size */
#define BRELVANE_NOT_RUN 11          /* no conversion has filled this result yet */
#define BRELVANE_UNSUPPORTED_MIDI 12 /* a MIDI file of format 2 */
#define BRELVANE_SCORE_TOO_LONG 13   /* the score's events would need more than 65,535 bytes */
#define BRELVANE_INPUT_TOO_LARGE 14  /* a file's input is larger than 1 GiB */
#define BRELVANE_NO_BANK 15          /* a render has no instrument bank (GENMIDI) */
#define BRELVANE_ENCODER_FAILED 16   /* an encoder or the loudness meter failed (see detail) */
#define BRELVANE_NO_ENCODER 17       /* this build has no FLAC, Opus or gzip encoder */
#define BRELVANE_NO_SYNTH 18         /* this build has no General MIDI synth (libfluidsynth) */

/* What a failure is, as a code (the `detail` of a result): the values of brelvane::ErrorDetail.
 * error_detail holds the library's own words for it.  Later versions may add values. */
#define BRELVANE_DETAIL_NONE 0
#define BRELVANE_DETAIL_MIDI_NO_HEADER 1
#define BRELVANE_DETAIL_MIDI_HEADER_CUT_SHORT 2
#define BRELVANE_DETAIL_MIDI_HEADER_TOO_SHORT 3
#define BRELVANE_DETAIL_MIDI_HEADER_PAST_END 4
#define BRELVANE_DETAIL_MIDI_UNKNOWN_FORMAT 5
#define BRELVANE_DETAIL_MIDI_ZERO_TICKS_PER_QUARTER 6
#define BRELVANE_DETAIL_MIDI_UNKNOWN_FRAME_RATE 7
#define BRELVANE_DETAIL_MIDI_ZERO_TICKS_PER_FRAME 8
#define BRELVANE_DETAIL_MIDI_MISSING_TRACKS 9
#define BRELVANE_DETAIL_MIDI_CHUNK_HEADER_CUT_SHORT 10
#define BRELVANE_DETAIL_MIDI_TRACK_PAST_END 11
#define BRELVANE_DETAIL_MIDI_CHUNK_PAST_END 12
#define BRELVANE_DETAIL_MIDI_DELTA_TOO_LONG 13
#define BRELVANE_DETAIL_MIDI_CUT_IN_DELTA 14
#define BRELVANE_DETAIL_MIDI_CUT_IN_EVENT 15
#define BRELVANE_DETAIL_MIDI_DATA_BYTE_EXPECTED 16
#define BRELVANE_DETAIL_MIDI_NO_RUNNING_STATUS 17
#define BRELVANE_DETAIL_MIDI_SYSTEM_MESSAGE 18
#define BRELVANE_DETAIL_MIDI_LENGTH_TOO_LONG 19
#define BRELVANE_DETAIL_MIDI_EVENT_PAST_END 20
#define BRELVANE_DETAIL_MIDI_TEMPO_LENGTH 21
#define BRELVANE_DETAIL_WAD_HEADER_CUT_SHORT 32
#define BRELVANE_DETAIL_WAD_NEGATIVE_LUMP_COUNT 33
#define BRELVANE_DETAIL_WAD_NEGATIVE_DIRECTORY_OFFSET 34
#define BRELVANE_DETAIL_WAD_DIRECTORY_OUTSIDE 35
#define BRELVANE_DETAIL_WAD_DIRECTORY_OVERFLOWS 36
#define BRELVANE_DETAIL_WAD_DIRECTORY_PAST_END 37
#define BRELVANE_DETAIL_WAD_NEGATIVE_LUMP_OFFSET 38
#define BRELVANE_DETAIL_WAD_NEGATIVE_LUMP_SIZE 39
#define BRELVANE_DETAIL_WAD_LUMP_OUTSIDE 40
#define BRELVANE_DETAIL_WAD_LUMP_OVERFLOWS 41
#define BRELVANE_DETAIL_WAD_LUMP_PAST_END 42
#define BRELVANE_DETAIL_SCORE_TOO_MANY_BYTES 64
#define BRELVANE_DETAIL_SCORE_TOO_LONG_IN_TIME 65
#define BRELVANE_DETAIL_LUMP_NO_SUCH_LUMP 80
#define BRELVANE_DETAIL_LUMP_NOT_MUSIC 81
#define BRELVANE_DETAIL_BANK_NOT_GENMIDI 96
#define BRELVANE_DETAIL_BANK_CUT_SHORT 97
#define BRELVANE_DETAIL_BANK_FIXED_NOTE_OUT_OF_RANGE 98
#define BRELVANE_DETAIL_BANK_NOTE_OFFSET_OUT_OF_RANGE 99
#define BRELVANE_DETAIL_BANK_MISSING 100
#define BRELVANE_DETAIL_RENDER_TOO_LONG 112
#define BRELVANE_DETAIL_SOUNDFONT_NOT_SF2 128
#define BRELVANE_DETAIL_SOUNDFONT_CUT_SHORT 129
#define BRELVANE_DETAIL_SOUNDFONT_CHUNK_PAST_END 130
#define BRELVANE_DETAIL_SOUNDFONT_PART_MISSING 131
#define BRELVANE_DETAIL_SOUNDFONT_UNREADABLE 132
#define BRELVANE_DETAIL_SOUNDFONT_MISSING 133
#define BRELVANE_DETAIL_ENCODER_FLAC 144
#define BRELVANE_DETAIL_ENCODER_OPUS 145
#define BRELVANE_DETAIL_ENCODER_GZIP 146
#define BRELVANE_DETAIL_ENCODER_LOUDNESS 147

/* What the input is, by its first bytes. */
#define BRELVANE_INPUT_UNKNOWN 0
#define BRELVANE_INPUT_MUS 1  /* "MUS" 0x1A: converted into a Standard MIDI File */
#define BRELVANE_INPUT_MIDI 2 /* "MThd": a Standard MIDI File */
#define BRELVANE_INPUT_WAD 3  /* "IWAD" or "PWAD": a game's data archive */

typedef struct brelvane_options {
  size_t size;                /* sizeof(brelvane_options) */
  uint32_t ticks_per_quarter; /* MIDI division, 1 to 32767; default 89 */
  uint32_t track_buffer_kb;   /* capacity of a channel track in KB, 1 to 4194303; default 64 */
  int running_status;         /* leave out repeated status bytes; default 1 */
  uint32_t tick_rate;         /* score ticks per second, 1 to 1000, or 0 for the fixed tempo */
  int loop;                   /* every track ends at the score's end, loop marked; default 0 */
  int format0;                /* write a format-0 file (one track); default 0 */
  int setup_channels;         /* every channel track begins with its setup; default 0 */
  uint32_t sample_rate;       /* a WAV render's sample rate, 8000 to 192000; default 44100 */
  int opl2;                   /* render on an OPL2 (9 voices), not an OPL3 (18, mono); default 0 */
  /* Soundtracks: the score played `loops` times (1 to 100; 0: once, as a render always has),
   * then faded out over `fade` seconds (0 to 600, in whole milliseconds; default 10).  Not with
   * `loop`. */
  uint32_t loops;
  double fade;
  uint32_t bitrate; /* an Opus render's bit rate in kbit/s, 6 to 510; default 96 */
  int replaygain;   /* FLAC and Opus renders carry their ReplayGain (Opus: R128); default 1 */
  int stereo;       /* render on an OPL3 in stereo (not with opl2); default 0 */
} brelvane_options;

typedef struct brelvane_result {
  size_t size;                 /* sizeof(brelvane_result) */
  int status;                  /* BRELVANE_OK or the reason of the failure */
  int input_kind;              /* BRELVANE_INPUT_* */
  uint64_t output_size;        /* bytes of the output (needed, for BRELVANE_BUFFER_TOO_SMALL) */
  uint64_t input_size;         /* bytes of input read */
  uint32_t elapsed_ticks;      /* length of the score in MUS ticks */
  uint32_t saved_status_bytes; /* status bytes left out thanks to running status */
  uint32_t track_count;        /* channel tracks written */
  uint32_t primary_channels;   /* melodic channels announced by the MUS header */
  uint32_t ticks_per_quarter;  /* division written */
  uint32_t tempo;              /* tempo written, in microseconds per quarter note */
  int truncated;               /* the score ended before its score-end event */
  size_t error_offset;         /* for a bad input: the byte offset where it went wrong */
  const char* error_detail;    /* what is wrong, a constant text ("" when none) */
  /* A MIDI input (converted into a MUS score): what it was, and what had no place in the
   * score. */
  uint32_t midi_format;              /* 0 or 1 */
  uint32_t midi_tracks;              /* track chunks */
  uint32_t midi_division;            /* as stored */
  uint32_t instrument_count;         /* entries of the score's instrument list */
  uint32_t dropped_controllers[128]; /* controller changes, by MIDI controller number */
  uint32_t dropped_key_pressure;     /* polyphonic aftertouch */
  uint32_t dropped_channel_pressure; /* channel aftertouch */
  uint32_t dropped_sysex;            /* system-exclusive messages */
  uint32_t dropped_meta;             /* meta events other than tempo and end of track */
  uint32_t setup_events;             /* with setup_channels: the events written */
  uint32_t setup_saved_status_bytes; /* the status bytes they left out */
  int detail;                        /* BRELVANE_DETAIL_*: what is wrong, as a code */
  /* A render: a WAV's sample rate and frames (a VGM counts 44100 a second), the release tail
   * among them, the most voices in use at once, notes played and cut by the voice limit,
   * samples clipped to 16 bits. */
  uint32_t sample_rate;
  uint64_t frames;
  uint64_t tail_frames;
  uint32_t most_voices;
  uint32_t notes_played;
  uint32_t notes_cut;
  uint64_t clipped_samples;
  /* A MIDI input: the bends scaled from a pitch-bend range the file set other than the score's
   * 2 semitones, the bends beyond the score's 2 semitones up or down (clipped to its wheel);
   * whether it marks a loop ("loopStart" or "loopEnd" markers, controller 111) and the MUS tick
   * of its first loop start (0 when none). */
  uint32_t bends_scaled;
  uint32_t bends_clipped;
  int loop_marked;
  uint32_t loop_start_tick;
  /* A render of passes (options->loops, options->fade): the passes before the fade, the
   * frames of one pass (a VGM's samples) and of the fade, which `frames` counts too.  A FLAC or
   * Opus render with ReplayGain: `measured`, whether anything was above the meter's gate
   * (`audible`), its loudness in LUFS and its peak (1.0 at full scale). */
  uint32_t passes;
  uint64_t pass_frames;
  uint64_t fade_frames;
  int measured;
  int audible;
  double loudness;
  double peak;
} brelvane_result;

/* Fills every option with its default and `size` with sizeof(brelvane_options). */
BRELVANE_API void brelvane_options_init(brelvane_options* options);

/* The values the options may take: `lowest` gets the lowest of each number (tick_rate's above 0,
 * which means none), `highest` the highest, each as brelvane_options_init fills the rest;
 * either may be NULL. */
BRELVANE_API void brelvane_option_limits(brelvane_options* lowest, brelvane_options* highest);

/* Empties a result (status BRELVANE_NOT_RUN) and sets `size` to sizeof(brelvane_result). */
BRELVANE_API void brelvane_result_init(brelvane_result* result);

/* Converts `input`, detecting its kind: a MUS score into a Standard MIDI File, a MIDI file
 * (format 0 or 1) into a MUS score (timed at `tick_rate`, 140 when 0; the other options are
 * for MIDI outputs).  A WAD holds many pieces of music: see brelvane_wad_music_at,
 * brelvane_wad_convert and brelvane_wad_rewrite (here it gives BRELVANE_NOT_MUS, with
 * `input_kind` BRELVANE_INPUT_WAD).  Returns the output in memory: *output gets a block
 * that the caller releases with brelvane_free, *output_size its length.  On failure *output is
 * NULL and *output_size 0.  `options` NULL means the defaults; `result` may be NULL.  Returns
 * the status: BRELVANE_INVALID_OPTIONS also for a NULL `input` with a non-zero size, a NULL
 * `output` or `output_size`, or options whose `size` is smaller than any version's. */
BRELVANE_API int brelvane_convert(const uint8_t* input, size_t input_size,
                                  const brelvane_options* options, uint8_t** output,
                                  size_t* output_size, brelvane_result* result);

/* Converts `input` into the caller's `buffer` of `capacity` bytes.  *output_size gets the size
 * of the output, written or needed: when it is larger than `capacity` nothing is written and
 * the status is BRELVANE_BUFFER_TOO_SMALL, so a first call with a NULL buffer and capacity 0
 * asks for the size. */
BRELVANE_API int brelvane_convert_into(const uint8_t* input, size_t input_size,
                                       const brelvane_options* options, uint8_t* buffer,
                                       size_t capacity, size_t* output_size,
                                       brelvane_result* result);

/* Releases an output of brelvane_convert; NULL is allowed. */
BRELVANE_API void brelvane_free(void* bytes);

/* What a status means, in words: "the input is not a MUS score", ... */
BRELVANE_API const char* brelvane_status_message(int status);

/* The name of a status: "NotMus", ... */
BRELVANE_API const char* brelvane_status_name(int status);

/* The library's version, such as "3.0.0". */
BRELVANE_API const char* brelvane_version(void);

/* WAD files, the data archives of DOS-era game engines, and the music lumps they hold: MUS
 * scores ("MUS" 0x1A) and MIDI files ("MThd").  A damaged WAD (a negative count, offset or
 * size, a directory or a lump outside the file) gives BRELVANE_CORRUPTED, with error_offset
 * the offset of the wrong field; an input that is not a WAD BRELVANE_NOT_MUS.
 *
 *     size_t count = 0, position;
 *     brelvane_wad_music music;
 *     brelvane_wad_music_init(&music);
 *     if (brelvane_wad_music_at(wad, wad_size, 0, NULL, &count, NULL) != BRELVANE_OK) return;
 *     for (position = 0; position < count; ++position) {
 *       uint8_t* midi = NULL;
 *       size_t midi_size = 0;
 *       brelvane_wad_music_at(wad, wad_size, position, &music, &count, NULL);
 *       if (brelvane_wad_convert(wad, wad_size, music.index, NULL, &midi, &midi_size, NULL) ==
 *           BRELVANE_OK) {
 *         save(music.file_stem, midi, midi_size);
 *         brelvane_free(midi);
 *       }
 *     }
 */

typedef struct brelvane_wad_music {
  size_t size;        /* sizeof(brelvane_wad_music) */
  uint32_t index;     /* its entry in the WAD's directory */
  char name[9];       /* the lump name as stored, NUL-terminated */
  char file_stem[24]; /* safe for a file name and unique in the WAD, NUL-terminated */
  int kind;           /* BRELVANE_INPUT_MUS or BRELVANE_INPUT_MIDI */
  uint32_t offset;    /* of its data in the WAD */
  uint32_t lump_size; /* of its data */
} brelvane_wad_music;

/* Empties `music` and sets `size` to sizeof(brelvane_wad_music). */
BRELVANE_API void brelvane_wad_music_init(brelvane_wad_music* music);

/* Lists the music of a WAD one lump at a time: *count gets the number of music lumps, and when
 * `position` is below it, `music` (may be NULL) gets that one, in directory order.  Returns the
 * status, which `result` (may be NULL) gets too, with input_kind, input_size and, for a damaged
 * WAD, error_offset and error_detail; *count is 0 on failure.  BRELVANE_INVALID_OPTIONS for a
 * NULL `wad` with a non-zero size, a NULL `count`, or a `music` whose `size` is too small. */
BRELVANE_API int brelvane_wad_music_at(const uint8_t* wad, size_t wad_size, size_t position,
                                       brelvane_wad_music* music, size_t* count,
                                       brelvane_result* result);

/* Converts the music lump at directory entry `index` of `wad` into a MIDI file, in a block that
 * the caller releases with brelvane_free: a MUS lump with `options` (as brelvane_convert, with
 * error offsets counted from the start of the lump), a MIDI lump copied as it is.  On failure
 * *output is NULL and *output_size 0.  BRELVANE_NOT_MUS when the entry holds no music,
 * BRELVANE_INVALID_OPTIONS when there is no such entry, for options out of range, and for NULL
 * arguments as brelvane_convert.  `result` (may be NULL) gets the figures; its input_kind is
 * that of `wad`. */
BRELVANE_API int brelvane_wad_convert(const uint8_t* wad, size_t wad_size, uint32_t index,
                                      const brelvane_options* options, uint8_t** output,
                                      size_t* output_size, brelvane_result* result);

/* A MIDI lump that a WAD rewrite could not convert. */
typedef struct brelvane_lump_failure {
  size_t size;              /* sizeof(brelvane_lump_failure) */
  uint32_t index;           /* its entry in the WAD's directory */
  char name[9];             /* the lump name as stored, NUL-terminated */
  int status;               /* why: BRELVANE_CORRUPTED, BRELVANE_SCORE_TOO_LONG, ... */
  size_t error_offset;      /* in the lump */
  const char* error_detail; /* a constant text */
  uint64_t output_size;     /* for BRELVANE_SCORE_TOO_LONG: the bytes the score would need */
  int detail;               /* BRELVANE_DETAIL_*: what is wrong, as a code */
} brelvane_lump_failure;

BRELVANE_API void brelvane_lump_failure_init(brelvane_lump_failure* failure);

/* The WAD with every MIDI lump converted into a MUS score: the same identification, the same
 * lumps in the same order under the same names, every other lump byte for byte.  Returns it as
 * brelvane_convert returns its output.  When any MIDI lump cannot be converted nothing is
 * returned, the status is that of the first, *failure_count gets their number and the first
 * `capacity` of them go to `failures` (NULL with capacity 0 to only count them): an array of
 * structs filled by brelvane_lump_failure_init, whose first `size` says their size. */
BRELVANE_API int brelvane_wad_rewrite(const uint8_t* wad, size_t wad_size,
                                      const brelvane_options* options, uint8_t** output,
                                      size_t* output_size, brelvane_lump_failure* failures,
                                      size_t capacity, size_t* failure_count,
                                      brelvane_result* result);

/* The music as the FM sound cards of the DOS era played it: a song (a MUS score, or a MIDI file
 * converted as brelvane_convert converts it) played through an instrument bank (a GENMIDI lump,
 * or a WAD holding one) on an emulated OPL3 chip used as two OPL2s (an OPL2 with options->opl2,
 * an OPL3 in stereo with options->stereo), as the engines' sound library played it.  Timed at
 * options->tick_rate (140 when 0; a render writes no MIDI tempo, so every rate in range renders,
 * whatever ticks_per_quarter says); without options->loop a release tail of two seconds lets the
 * last notes decay, with it the file ends at the score's end and is marked as a loop (unless the
 * song takes no time). */
#define BRELVANE_FORMAT_WAV 0  /* 16-bit stereo PCM at options->sample_rate */
#define BRELVANE_FORMAT_VGM 1  /* the chip's register writes, VGM 1.51 */
#define BRELVANE_FORMAT_FLAC 2 /* lossless, at options->sample_rate (with libFLAC) */
#define BRELVANE_FORMAT_OPUS 3 /* Ogg Opus at 48000 Hz, options->bitrate (with libopusenc) */
#define BRELVANE_FORMAT_VGZ 4  /* the VGM file gzipped (with zlib) */

/* Whether this build has the FLAC and Opus encoders, the loudness meter and gzip (1), or not
 * (0: the WebAssembly package; a render into them gives BRELVANE_NO_ENCODER). */
BRELVANE_API int brelvane_encoders_built(void);

/* Renders `song` with `bank` into a file of `format` (`title`, may be NULL, names the track of
 * any but a WAV file, which this call writes without tags, as it always has), returned as
 * brelvane_convert returns its output.  BRELVANE_NO_BANK for a WAD without GENMIDI,
 * BRELVANE_CORRUPTED (detail BRELVANE_DETAIL_BANK_*) for a damaged bank,
 * BRELVANE_SCORE_TOO_LONG (detail BRELVANE_DETAIL_RENDER_TOO_LONG, with the frames and the size
 * the file would need) for a song longer than the format holds, BRELVANE_ENCODER_FAILED (detail
 * BRELVANE_DETAIL_ENCODER_*), BRELVANE_NO_ENCODER, the song's own failures,
 * BRELVANE_INVALID_OPTIONS also for NULL arguments as brelvane_convert. */
BRELVANE_API int brelvane_render(const uint8_t* song, size_t song_size, const uint8_t* bank,
                                 size_t bank_size, const brelvane_options* options, int format,
                                 const char* title, uint8_t** output, size_t* output_size,
                                 brelvane_result* result);

/* The tags of a sound file (FLAC's and Opus's comments, a WAV's LIST/INFO chunk, a VGM's GD3):
 * UTF-8 texts, NULL or "" for none, mended where they are not valid UTF-8; numbers 0 for
 * none.  Fill with brelvane_tags_init before use. */
typedef struct brelvane_tags {
  size_t size; /* sizeof(brelvane_tags) */
  const char* title;
  const char* album;
  const char* artist;
  const char* game;
  const char* date;     /* "1994", "1994-09-30" */
  uint32_t track;       /* from 1 */
  uint32_t track_total; /* the album's tracks */
} brelvane_tags;

BRELVANE_API void brelvane_tags_init(brelvane_tags* tags);

/* brelvane_render with the file's tags (NULL: none; a WAV file then has no LIST chunk). */
BRELVANE_API int brelvane_render_tagged(const uint8_t* song, size_t song_size, const uint8_t* bank,
                                        size_t bank_size, const brelvane_options* options,
                                        int format, const brelvane_tags* tags, uint8_t** output,
                                        size_t* output_size, brelvane_result* result);

/* Whether `bank` holds an instrument bank: BRELVANE_OK, BRELVANE_NO_BANK (a WAD without
 * GENMIDI) or BRELVANE_CORRUPTED (its detail says what is wrong); BRELVANE_INVALID_OPTIONS for
 * a NULL `bank` with a non-zero size.  `result` may be NULL. */
BRELVANE_API int brelvane_bank_check(const uint8_t* bank, size_t bank_size,
                                     brelvane_result* result);

/* General MIDI (brelvane.hpp's render_song_gm): the song through a SoundFont by libfluidsynth.
 * Whether this build has the synth (0: the WebAssembly package; the renders then give
 * BRELVANE_NO_SYNTH). */
BRELVANE_API int brelvane_general_midi_built(void);

/* Whether `soundfont` holds a SoundFont that loads: BRELVANE_OK, BRELVANE_NO_BANK (detail
 * BRELVANE_DETAIL_SOUNDFONT_MISSING) for no bytes, BRELVANE_CORRUPTED (detail
 * BRELVANE_DETAIL_SOUNDFONT_*, error_offset in the file), BRELVANE_NO_SYNTH.  `result` may be
 * NULL. */
BRELVANE_API int brelvane_soundfont_check(const uint8_t* soundfont, size_t soundfont_size,
                                          brelvane_result* result);

/* brelvane_render_tagged through the SoundFont `soundfont` (an SF2 or SF3 file's bytes) in
 * place of the chip and a bank: a WAV, FLAC or Opus file (BRELVANE_FORMAT_VGM and _VGZ give
 * BRELVANE_INVALID_OPTIONS, as do options->opl2, options->stereo and a sample_rate other than
 * 44100); the
 * SoundFont's failures as brelvane_soundfont_check gives them. */
BRELVANE_API int brelvane_render_gm(const uint8_t* song, size_t song_size, const uint8_t* soundfont,
                                    size_t soundfont_size, const brelvane_options* options,
                                    int format, const brelvane_tags* tags, uint8_t** output,
                                    size_t* output_size, brelvane_result* result);

/* The same with the SoundFont read from the file at `soundfont_path` (BRELVANE_READ_ERROR when
 * it cannot be read). */
BRELVANE_API int brelvane_render_gm_file(const uint8_t* song, size_t song_size,
                                         const char* soundfont_path,
                                         const brelvane_options* options, int format,
                                         const brelvane_tags* tags, uint8_t** output,
                                         size_t* output_size, brelvane_result* result);

/* An incremental player, for engines and players that play the music themselves: it renders
 * as brelvane_render renders a WAV (the same samples), a few frames at a time; with
 * options->loop it goes on from the start at the score's end; with options->loops it plays the
 * passes and their fade (options->fade), then ends.  It copies what it needs of the
 * song and the bank. */
typedef struct brelvane_player brelvane_player;

/* Opens a player; *player gets it (NULL on failure).  The status brelvane_render would give;
 * BRELVANE_INVALID_OPTIONS also for a NULL `player`. */
BRELVANE_API int brelvane_player_open(const uint8_t* song, size_t song_size, const uint8_t* bank,
                                      size_t bank_size, const brelvane_options* options,
                                      brelvane_player** player);

/* An instrument bank read once, for the players of many songs (the songs of one WAD, played one
 * after another): a player opened with it copies its instruments instead of reading the bank's
 * bytes again. */
typedef struct brelvane_bank brelvane_bank;

/* Reads `bank` (a GENMIDI lump or a WAD holding one; NULL or no bytes: the built-in bank); *opened
 * gets it (NULL on failure).  The status brelvane_bank_check gives, which `result` (may be NULL)
 * gets too; BRELVANE_INVALID_OPTIONS also for a NULL `opened`. */
BRELVANE_API int brelvane_bank_open(const uint8_t* bank, size_t bank_size, brelvane_bank** opened,
                                    brelvane_result* result);

/* Opens a player of `song` with a bank of brelvane_bank_open, as brelvane_player_open does with
 * its bytes (BRELVANE_INVALID_OPTIONS for a NULL bank). */
BRELVANE_API int brelvane_player_open_with(const uint8_t* song, size_t song_size,
                                           const brelvane_bank* bank,
                                           const brelvane_options* options,
                                           brelvane_player** player);

/* Releases a bank; NULL is allowed.  Its players play on. */
BRELVANE_API void brelvane_bank_close(brelvane_bank* bank);

/* Fills `frames` (room for 2 * count samples: left, right, ...) with the next frames; returns
 * how many, fewer than `count` only at the end of a song that does not loop. */
BRELVANE_API size_t brelvane_player_read(brelvane_player* player, int16_t* frames, size_t count);

/* Back to the song's start, exactly as it began: nothing of the old position is kept (no note
 * still sounding, no frame made and not yet read); a player that reached the end of its song
 * plays it again.  The figures go on. */
BRELVANE_API void brelvane_player_restart(brelvane_player* player);

/* The figures of what the player has played so far. */
BRELVANE_API void brelvane_player_figures(const brelvane_player* player, brelvane_result* result);

/* The frames of the song as the player plays it: one pass and its release tail (a WAV render's
 * frames), or one pass when it loops (it goes on past them). */
BRELVANE_API uint64_t brelvane_player_length(brelvane_player* player);

/* Where the player is: the frames of its stream before the next one it gives. */
BRELVANE_API uint64_t brelvane_player_position(const brelvane_player* player);

/* Puts the player at frame `frame` (at most the length of a song that does not loop); returns
 * where it is then.  The frames it gives from there are exactly those it gives there when it
 * plays on from the start (with no channel muted).  Quick within what brelvane_player_scan has
 * looked through (at most a second of the song is played), else it looks ahead first. */
BRELVANE_API uint64_t brelvane_player_seek(brelvane_player* player, uint64_t frame);

/* Looks ahead through at most `frames` more frames of the song, so that a seek within them is
 * quick; 1 once the whole song (the first pass of one that loops) is looked through. */
BRELVANE_API int brelvane_player_scan(brelvane_player* player, uint64_t frames);

/* Mutes the score's channels whose bits `channels` sets (bit c: channel c, 15 the percussion;
 * the channels of brelvane_song_notes) from the next frame on; 0 hears them all. */
BRELVANE_API void brelvane_player_mute(brelvane_player* player, uint32_t channels);

/* Releases a player; NULL is allowed. */
BRELVANE_API void brelvane_player_close(brelvane_player* player);

/* The notes of a song as its score plays them, for a piano roll: a MUS score's, or a MIDI file's
 * once made into its score (as a render makes it, timed at options->tick_rate, 140 when 0). */
typedef struct brelvane_note {
  size_t size;         /* sizeof(brelvane_note) */
  uint32_t channel;    /* of the score, 0 to 15: the channels brelvane_player_mute mutes */
  uint32_t key;        /* 0 to 127, 60 the middle C */
  uint32_t velocity;   /* the note's volume, 0 to 127 */
  int percussion;      /* 1: on the score's percussion channel (15), `key` names a drum */
  uint32_t start_tick; /* score ticks of its start and its end */
  uint32_t end_tick;
  double start; /* the same in seconds */
  double end;
} brelvane_note;

/* A song's notes, held until brelvane_notes_free. */
typedef struct brelvane_notes brelvane_notes;

BRELVANE_API void brelvane_note_init(brelvane_note* note);

/* Reads the notes of `song`; *notes gets them (NULL on failure).  Returns the status, which
 * `result` (may be NULL) gets too with elapsed_ticks and, for a damaged song, error_offset and
 * detail: BRELVANE_OK, the song's failure as its conversion gives it (a damaged score keeps the
 * notes before its damage, *notes set), BRELVANE_INVALID_OPTIONS (also for a NULL `notes` or a
 * NULL `song` with a non-zero size), BRELVANE_OUT_OF_MEMORY. */
BRELVANE_API int brelvane_song_notes(const uint8_t* song, size_t song_size,
                                     const brelvane_options* options, brelvane_notes** notes,
                                     brelvane_result* result);

/* The notes, in the order they start; the song's length in seconds; which channels play (bit c:
 * channel c). */
BRELVANE_API size_t brelvane_note_count(const brelvane_notes* notes);
BRELVANE_API double brelvane_notes_seconds(const brelvane_notes* notes);
BRELVANE_API uint32_t brelvane_notes_channels(const brelvane_notes* notes);
/* Fills the caller's struct with note `index`: BRELVANE_INVALID_OPTIONS beyond the last, for a
 * NULL pointer or a struct too small. */
BRELVANE_API int brelvane_note_at(const brelvane_notes* notes, size_t index, brelvane_note* note);
BRELVANE_API void brelvane_notes_free(brelvane_notes* notes);

/* A check of what the original engines would do with songs that a modern player would not
 * (the program's -check).  The kinds of finding (brelvane.hpp's CheckKind; `count`, `limit`
 * and `cut` mean what each says): */
#define BRELVANE_CHECK_MIDI_FORMAT0 1    /* a MIDI file of format 0 */
#define BRELVANE_CHECK_SCORE_TOO_LONG 2  /* the score needs `count` bytes; it holds `limit` */
#define BRELVANE_CHECK_MIDI_SONG 3       /* a MIDI file (`count` 1: a WAD's lump) */
#define BRELVANE_CHECK_SYSEX 4           /* `count` system-exclusive messages */
#define BRELVANE_CHECK_VOICES_OPL2 5     /* `count` notes at `tick` above `limit` voices; `cut` */
#define BRELVANE_CHECK_VOICES_OPL3 6     /* the same on an OPL3 */
#define BRELVANE_CHECK_LOUD_VALUES 7     /* `count` volumes above `limit`, the first at `tick` */
#define BRELVANE_CHECK_LENGTH_MISMATCH 8 /* header length `limit`, events `count` bytes */
#define BRELVANE_CHECK_INSTRUMENT_MISSING 9 /* instrument `count` plays from `tick`, not listed */
#define BRELVANE_CHECK_INSTRUMENT_UNUSED 10 /* instrument `count` listed, never played */
#define BRELVANE_CHECK_BENDS_CLIPPED 11     /* `count` bends beyond 2 semitones */
#define BRELVANE_CHECK_DROPPED_EVENTS 12    /* `count` events a score has no place for */
#define BRELVANE_CHECK_UNPLAYABLE 13        /* the song cannot be read: its status says why */

/* A check's results, held until brelvane_check_free; its texts stay valid as long. */
typedef struct brelvane_check brelvane_check;

typedef struct brelvane_check_song {
  size_t size;      /* sizeof(brelvane_check_song) */
  const char* name; /* a WAD's lump as stored; "" for a song given on its own */
  size_t offset;    /* where in the input its bytes are (a lump's data) */
  size_t byte_count;
  int kind;               /* BRELVANE_INPUT_MUS or BRELVANE_INPUT_MIDI */
  int status;             /* BRELVANE_OK, or why it cannot be played */
  size_t error_offset;    /* where it went wrong */
  int detail;             /* BRELVANE_DETAIL_* */
  uint32_t elapsed_ticks; /* the score's length */
  uint32_t tick_rate;     /* its ticks per second */
  int bank;               /* 1: the voices were counted with an instrument bank */
  int plays_as_written;   /* 1: no finding that matters */
  size_t first_finding;   /* its findings: first_finding to first_finding + count - 1 */
  size_t finding_count;
} brelvane_check_song;

typedef struct brelvane_check_finding {
  size_t size;   /* sizeof(brelvane_check_finding) */
  size_t song;   /* the song it belongs to */
  int kind;      /* BRELVANE_CHECK_* */
  int matters;   /* 1: the song fails or sounds different; 0: only worth knowing */
  uint32_t tick; /* the score tick it happens at; 0 for the song as a whole */
  uint64_t count;
  uint64_t limit;
  uint64_t cut;
  const char* text; /* the line the program's -check prints for it */
  int fails;        /* 1: the engines cannot play the song, or are reported to crash on it */
} brelvane_check_finding;

BRELVANE_API void brelvane_check_song_init(brelvane_check_song* song);
BRELVANE_API void brelvane_check_finding_init(brelvane_check_finding* finding);

/* Checks `input`: a MUS score, a MIDI file (`in_wad` 1: a lump meant for a WAD), or a WAD, each
 * of whose songs is checked with its own GENMIDI; the voices are counted with `bank` (NULL, or a
 * GENMIDI lump or a WAD holding one) where there is no WAD's own, else every instrument as one
 * voice.  `label` (may be NULL) names the input in the findings' texts.  *check gets the results
 * (NULL on failure).  Returns BRELVANE_OK; BRELVANE_NOT_MUS for an input that is no song and no
 * WAD, BRELVANE_CORRUPTED for a damaged WAD (`result` says where), BRELVANE_INVALID_OPTIONS
 * (also for a NULL `check`, and a NULL `input` or `bank` with a non-zero size),
 * BRELVANE_OUT_OF_MEMORY. */
BRELVANE_API int brelvane_check_input(const uint8_t* input, size_t input_size, const uint8_t* bank,
                                      size_t bank_size, const brelvane_options* options, int in_wad,
                                      const char* label, brelvane_check** check,
                                      brelvane_result* result);

BRELVANE_API size_t brelvane_check_song_count(const brelvane_check* check);
BRELVANE_API size_t brelvane_check_finding_count(const brelvane_check* check);
/* Fill the caller's struct with entry `index`: BRELVANE_INVALID_OPTIONS beyond the last, for a
 * NULL pointer or a struct too small. */
BRELVANE_API int brelvane_check_song_at(const brelvane_check* check, size_t index,
                                        brelvane_check_song* song);
BRELVANE_API int brelvane_check_finding_at(const brelvane_check* check, size_t index,
                                           brelvane_check_finding* finding);
BRELVANE_API void brelvane_check_free(brelvane_check* check);

/* A run of the program over inputs held in memory, for players, tools and pages that want what
 * the command line gives without its files: each input named as the program names it, every
 * output with its name, bytes and figures, and the report of each input exactly as the program
 * prints it for that input (without the banner).  A score becomes its MIDI file, a MIDI file its
 * MUS score, a WAD the folder of its music (and, with BRELVANE_RUN_REWRITE_WADS, the WAD with
 * MUS scores too), the files of a folder what a folder run makes of them.  The options an input
 * has no use for are left out of its run.
 *
 *     brelvane_run_input input;
 *     brelvane_run* run = NULL;
 *     brelvane_run_line line;
 *     size_t at;
 *     memset(&input, 0, sizeof input);
 *     input.size = sizeof input;
 *     input.name = "song.mus";
 *     input.bytes = mus;
 *     input.byte_count = mus_size;
 *     if (brelvane_run_inputs(&input, 1, NULL, 0, &run) != BRELVANE_OK) return;
 *     brelvane_run_line_init(&line);
 *     for (at = 0; at < brelvane_run_line_count(run); ++at) {
 *       brelvane_run_line_at(run, at, &line);
 *       puts(line.text);
 *     }
 *     brelvane_run_free(run);
 */

typedef struct brelvane_run_input {
  size_t size;        /* sizeof(brelvane_run_input) */
  const char* name;   /* a file's name; for a folder's file its path below it, "/" between parts */
  const char* folder; /* NULL or "" for a file on its own, else the folder it was found in */
  const uint8_t* bytes;
  size_t byte_count;
  int unreadable; /* its bytes could not be read: reported, not converted */
} brelvane_run_input;

#define BRELVANE_RUN_QUIET 1        /* errors, warnings and -noow's lines only (-nodisp) */
#define BRELVANE_RUN_REWRITE_WADS 2 /* each WAD into the WAD with MUS scores too */

#define BRELVANE_STREAM_OUT 0 /* a line the program prints on standard output */
#define BRELVANE_STREAM_ERR 1 /* on standard error */
#define BRELVANE_TONE_INFO 0
#define BRELVANE_TONE_WARNING 1
#define BRELVANE_TONE_ERROR 2

/* A run's results, held until brelvane_run_free; its texts and bytes stay valid as long. */
typedef struct brelvane_run brelvane_run;

/* One input of a run: a file on its own, or a folder. */
typedef struct brelvane_run_item {
  size_t size;       /* sizeof(brelvane_run_item) */
  const char* name;  /* the file's name, or the folder's */
  int folder;        /* 1 for a folder */
  int kind;          /* a file's: BRELVANE_INPUT_* */
  int failed;        /* its run failed: the program ends with status 1 */
  size_t first_line; /* its report: lines first_line to first_line + line_count - 1 */
  size_t line_count;
  size_t first_output; /* its outputs, likewise */
  size_t output_count;
} brelvane_run_item;

/* One line of a run's report.  The lines of the run as a whole (an option out of range) come
 * first, with `whole_run` 1. */
typedef struct brelvane_run_line {
  size_t size;      /* sizeof(brelvane_run_line) */
  size_t item;      /* the input it belongs to */
  int whole_run;    /* 1 for a line of the run as a whole */
  int stream;       /* BRELVANE_STREAM_* */
  int tone;         /* BRELVANE_TONE_* */
  const char* text; /* without its newline */
} brelvane_run_line;

/* One output of a run. */
typedef struct brelvane_run_output {
  size_t size;          /* sizeof(brelvane_run_output) */
  size_t item;          /* the input it comes from */
  const char* path;     /* its place in a folder of all outputs: "GAME/D_E1M1.mid" */
  int kind;             /* BRELVANE_INPUT_MIDI, _MUS, or _WAD for a WAD with MUS scores */
  const uint8_t* bytes; /* the file */
  size_t byte_count;
  /* What it was made from: bytes source_offset to source_offset + source_size - 1 of the input
   * source_input (its index among the inputs given), a whole file or a lump's data; a render of
   * them gives its sound. */
  size_t source_input;
  size_t source_offset;
  size_t source_size;
  /* The WAV file of the same song in a run that renders its songs: "GAME/D_E1M1.wav"; "" for a
   * WAD with MUS scores. */
  const char* sound_path;
  /* The instrument bank it plays with: the input (its index) whose GENMIDI it is, the WAD it
   * comes from when that holds one that reads (the engines load a WAD's bank over the game's);
   * else BRELVANE_RUN_BANK, the bank of the songs without one of their own (the program's
   * -bank). */
  size_t bank_input;
  /* The tags the program gives that sound file (brelvane_render_tagged takes them): its title,
   * its album ("" for a song on its own), its number in the album and the album's songs (0 for
   * a song on its own). */
  const char* sound_title;
  const char* sound_album;
  uint32_t sound_track;
  uint32_t sound_track_total;
  /* How the report names the bank it plays with: "GAME.wad:GENMIDI", or the built-in bank. */
  const char* bank_label;
} brelvane_run_output;

#define BRELVANE_RUN_BANK SIZE_MAX

BRELVANE_API void brelvane_run_item_init(brelvane_run_item* item);
BRELVANE_API void brelvane_run_line_init(brelvane_run_line* line);
BRELVANE_API void brelvane_run_output_init(brelvane_run_output* output);

/* Runs `count` inputs with `options` (NULL for the defaults; an option that differs from its
 * default counts as given) and `flags` (BRELVANE_RUN_*).  *run gets the results, NULL on
 * failure.  Returns BRELVANE_OK (the run's lines say what failed in it),
 * BRELVANE_INVALID_OPTIONS for a NULL `run`, NULL `inputs` with a non-zero count, an input
 * without a name or with NULL bytes and a non-zero byte count, or a struct too small, and
 * BRELVANE_OUT_OF_MEMORY. */
BRELVANE_API int brelvane_run_inputs(const brelvane_run_input* inputs, size_t count,
                                     const brelvane_options* options, unsigned flags,
                                     brelvane_run** run);

BRELVANE_API size_t brelvane_run_item_count(const brelvane_run* run);
BRELVANE_API size_t brelvane_run_line_count(const brelvane_run* run);
BRELVANE_API size_t brelvane_run_output_count(const brelvane_run* run);

/* Fill the caller's struct with entry `index`; `result` (may be NULL) gets an output's status
 * and figures.  BRELVANE_INVALID_OPTIONS for an index beyond the last, a NULL pointer or a
 * struct too small. */
BRELVANE_API int brelvane_run_item_at(const brelvane_run* run, size_t index,
                                      brelvane_run_item* item);
BRELVANE_API int brelvane_run_line_at(const brelvane_run* run, size_t index,
                                      brelvane_run_line* line);
BRELVANE_API int brelvane_run_output_at(const brelvane_run* run, size_t index,
                                        brelvane_run_output* output, brelvane_result* result);

/* Releases a run's results; NULL is allowed. */
BRELVANE_API void brelvane_run_free(brelvane_run* run);

#ifdef __cplusplus
}
#endif

#endif
