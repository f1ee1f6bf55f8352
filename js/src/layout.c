/* The layout of the C interface's structs as this compiler lays them out, for the JavaScript
 * side of the WebAssembly module: it reads and writes the structs through these tables, so that
 * brelvane.h stays the only description of them.  The fields of brelvane_options come from the
 * option table (options.cpp). */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "brelvane/brelvane.h"
#include "layout.h"

/* Offsets and sizes come from the compiler that builds the module, so they include its padding and
   its pointer width: a pointer takes 4 bytes on wasm32 and 8 on a 64-bit host. The text of the
   name and the member it measures come from the same argument, so a renamed member stops the build
   instead of leaving a stale row. The null pointer is never followed, because sizeof doesn't
   evaluate its operand. Nothing compares `kind` with the member's declared type, so the two must
   be matched by hand, and a member without a row goes unnoticed by the compiler. */
#define FIELD(type, field, kind) \
  { #field, (uint32_t)offsetof(type, field), (uint32_t)sizeof(((type*)0)->field), kind }

/* A row carries its own offset, so the order of rows need not follow the order of the members. The
   row with a NULL name ends the table, and it must stay last: brelvane_js_layout hands out only a
   pointer and the size of the struct, never a number of rows. For dropped_controllers, the one
   array kind here, the size in the row covers the whole array and not one element. */
static const brelvane_js_field result_fields[] = {
    FIELD(brelvane_result, size, FIELD_UNSIGNED),
    FIELD(brelvane_result, status, FIELD_SIGNED),
    FIELD(brelvane_result, input_kind, FIELD_SIGNED),
    FIELD(brelvane_result, output_size, FIELD_UNSIGNED),
    FIELD(brelvane_result, input_size, FIELD_UNSIGNED),
    FIELD(brelvane_result, elapsed_ticks, FIELD_UNSIGNED),
    FIELD(brelvane_result, saved_status_bytes, FIELD_UNSIGNED),
    FIELD(brelvane_result, track_count, FIELD_UNSIGNED),
    FIELD(brelvane_result, primary_channels, FIELD_UNSIGNED),
    FIELD(brelvane_result, ticks_per_quarter, FIELD_UNSIGNED),
    FIELD(brelvane_result, tempo, FIELD_UNSIGNED),
    FIELD(brelvane_result, truncated, FIELD_FLAG),
    FIELD(brelvane_result, error_offset, FIELD_UNSIGNED),
    FIELD(brelvane_result, error_detail, FIELD_TEXT),
    FIELD(brelvane_result, midi_format, FIELD_UNSIGNED),
    FIELD(brelvane_result, midi_tracks, FIELD_UNSIGNED),
    FIELD(brelvane_result, midi_division, FIELD_UNSIGNED),
    FIELD(brelvane_result, instrument_count, FIELD_UNSIGNED),
    FIELD(brelvane_result, dropped_controllers, FIELD_UNSIGNED_ARRAY),
    FIELD(brelvane_result, dropped_key_pressure, FIELD_UNSIGNED),
    FIELD(brelvane_result, dropped_channel_pressure, FIELD_UNSIGNED),
    FIELD(brelvane_result, dropped_sysex, FIELD_UNSIGNED),
    FIELD(brelvane_result, dropped_meta, FIELD_UNSIGNED),
    FIELD(brelvane_result, setup_events, FIELD_UNSIGNED),
    FIELD(brelvane_result, setup_saved_status_bytes, FIELD_UNSIGNED),
    FIELD(brelvane_result, detail, FIELD_SIGNED),
    FIELD(brelvane_result, sample_rate, FIELD_UNSIGNED),
    FIELD(brelvane_result, frames, FIELD_UNSIGNED),
    FIELD(brelvane_result, tail_frames, FIELD_UNSIGNED),
    FIELD(brelvane_result, most_voices, FIELD_UNSIGNED),
    FIELD(brelvane_result, notes_played, FIELD_UNSIGNED),
    FIELD(brelvane_result, notes_cut, FIELD_UNSIGNED),
    FIELD(brelvane_result, clipped_samples, FIELD_UNSIGNED),
    FIELD(brelvane_result, bends_scaled, FIELD_UNSIGNED),
    FIELD(brelvane_result, bends_clipped, FIELD_UNSIGNED),
    FIELD(brelvane_result, loop_marked, FIELD_FLAG),
    FIELD(brelvane_result, loop_start_tick, FIELD_UNSIGNED),
    FIELD(brelvane_result, passes, FIELD_UNSIGNED),
    FIELD(brelvane_result, pass_frames, FIELD_UNSIGNED),
    FIELD(brelvane_result, fade_frames, FIELD_UNSIGNED),
    FIELD(brelvane_result, measured, FIELD_FLAG),
    FIELD(brelvane_result, audible, FIELD_FLAG),
    FIELD(brelvane_result, loudness, FIELD_DECIMAL),
    FIELD(brelvane_result, peak, FIELD_DECIMAL),
    {NULL, 0, 0, 0},
};

/* Only the two track numbers and `size` are read as numbers here; the remaining members, `date`
   among them, are text. */
static const brelvane_js_field tags_fields[] = {
    FIELD(brelvane_tags, size, FIELD_UNSIGNED),
    FIELD(brelvane_tags, title, FIELD_TEXT),
    FIELD(brelvane_tags, album, FIELD_TEXT),
    FIELD(brelvane_tags, artist, FIELD_TEXT),
    FIELD(brelvane_tags, game, FIELD_TEXT),
    FIELD(brelvane_tags, date, FIELD_TEXT),
    FIELD(brelvane_tags, track, FIELD_UNSIGNED),
    FIELD(brelvane_tags, track_total, FIELD_UNSIGNED),
    {NULL, 0, 0, 0},
};

/* The kind belongs to the row and can't be told from the name of the member: `name` is FIELD_CHARS
   here and in lump_failure_fields, but FIELD_TEXT in the tables for run inputs, run items and
   checked songs. Copying a row from one table to another therefore needs a look at the declaration
   of the member. */
static const brelvane_js_field wad_music_fields[] = {
    FIELD(brelvane_wad_music, size, FIELD_UNSIGNED),
    FIELD(brelvane_wad_music, index, FIELD_UNSIGNED),
    FIELD(brelvane_wad_music, name, FIELD_CHARS),
    FIELD(brelvane_wad_music, file_stem, FIELD_CHARS),
    FIELD(brelvane_wad_music, kind, FIELD_SIGNED),
    FIELD(brelvane_wad_music, offset, FIELD_UNSIGNED),
    FIELD(brelvane_wad_music, lump_size, FIELD_UNSIGNED),
    {NULL, 0, 0, 0},
};

/* The members that share a name with one of brelvane_result, such as status, error_offset and
   detail, have the same kinds as there but offsets of their own, so neither table can stand in for
   the other. */
static const brelvane_js_field lump_failure_fields[] = {
    FIELD(brelvane_lump_failure, size, FIELD_UNSIGNED),
    FIELD(brelvane_lump_failure, index, FIELD_UNSIGNED),
    FIELD(brelvane_lump_failure, name, FIELD_CHARS),
    FIELD(brelvane_lump_failure, status, FIELD_SIGNED),
    FIELD(brelvane_lump_failure, error_offset, FIELD_UNSIGNED),
    FIELD(brelvane_lump_failure, error_detail, FIELD_TEXT),
    FIELD(brelvane_lump_failure, output_size, FIELD_UNSIGNED),
    FIELD(brelvane_lump_failure, detail, FIELD_SIGNED),
    {NULL, 0, 0, 0},
};

/* The row for `bytes` describes the pointer member itself, and its size is that of the pointer,
   not of the data. The length of the data has to be taken from byte_count, which is a separate
   member. */
static const brelvane_js_field run_input_fields[] = {
    FIELD(brelvane_run_input, size, FIELD_UNSIGNED),
    FIELD(brelvane_run_input, name, FIELD_TEXT),
    FIELD(brelvane_run_input, folder, FIELD_TEXT),
    FIELD(brelvane_run_input, bytes, FIELD_POINTER),
    FIELD(brelvane_run_input, byte_count, FIELD_UNSIGNED),
    FIELD(brelvane_run_input, unreadable, FIELD_FLAG),
    {NULL, 0, 0, 0},
};

/* `folder` is a flag in this struct, while in brelvane_run_input the member of the same name is
   text. */
static const brelvane_js_field run_item_fields[] = {
    FIELD(brelvane_run_item, size, FIELD_UNSIGNED),
    FIELD(brelvane_run_item, name, FIELD_TEXT),
    FIELD(brelvane_run_item, folder, FIELD_FLAG),
    FIELD(brelvane_run_item, kind, FIELD_SIGNED),
    FIELD(brelvane_run_item, failed, FIELD_FLAG),
    FIELD(brelvane_run_item, first_line, FIELD_UNSIGNED),
    FIELD(brelvane_run_item, line_count, FIELD_UNSIGNED),
    FIELD(brelvane_run_item, first_output, FIELD_UNSIGNED),
    FIELD(brelvane_run_item, output_count, FIELD_UNSIGNED),
    {NULL, 0, 0, 0},
};

/* The numbers in `stream` and `tone` are those that the constants table lists under "Stream" and
   "Tone", so a new value in brelvane.h needs a row there before the JavaScript side can name it. */
static const brelvane_js_field run_line_fields[] = {
    FIELD(brelvane_run_line, size, FIELD_UNSIGNED),
    FIELD(brelvane_run_line, item, FIELD_UNSIGNED),
    FIELD(brelvane_run_line, whole_run, FIELD_FLAG),
    FIELD(brelvane_run_line, stream, FIELD_SIGNED),
    FIELD(brelvane_run_line, tone, FIELD_SIGNED),
    FIELD(brelvane_run_line, text, FIELD_TEXT),
    {NULL, 0, 0, 0},
};

/* As with run inputs, `bytes` gives only a pointer, and byte_count has to be read along with it. */
static const brelvane_js_field run_output_fields[] = {
    FIELD(brelvane_run_output, size, FIELD_UNSIGNED),
    FIELD(brelvane_run_output, item, FIELD_UNSIGNED),
    FIELD(brelvane_run_output, path, FIELD_TEXT),
    FIELD(brelvane_run_output, kind, FIELD_SIGNED),
    FIELD(brelvane_run_output, bytes, FIELD_POINTER),
    FIELD(brelvane_run_output, byte_count, FIELD_UNSIGNED),
    FIELD(brelvane_run_output, source_input, FIELD_UNSIGNED),
    FIELD(brelvane_run_output, source_offset, FIELD_UNSIGNED),
    FIELD(brelvane_run_output, source_size, FIELD_UNSIGNED),
    FIELD(brelvane_run_output, sound_path, FIELD_TEXT),
    FIELD(brelvane_run_output, bank_input, FIELD_UNSIGNED),
    FIELD(brelvane_run_output, sound_title, FIELD_TEXT),
    FIELD(brelvane_run_output, sound_album, FIELD_TEXT),
    FIELD(brelvane_run_output, sound_track, FIELD_UNSIGNED),
    FIELD(brelvane_run_output, sound_track_total, FIELD_UNSIGNED),
    FIELD(brelvane_run_output, bank_label, FIELD_TEXT),
    {NULL, 0, 0, 0},
};

static const brelvane_js_field check_song_fields[] = {
    FIELD(brelvane_check_song, size, FIELD_UNSIGNED),
    FIELD(brelvane_check_song, name, FIELD_TEXT),
    FIELD(brelvane_check_song, offset, FIELD_UNSIGNED),
    FIELD(brelvane_check_song, byte_count, FIELD_UNSIGNED),
    FIELD(brelvane_check_song, kind, FIELD_SIGNED),
    FIELD(brelvane_check_song, status, FIELD_SIGNED),
    FIELD(brelvane_check_song, error_offset, FIELD_UNSIGNED),
    FIELD(brelvane_check_song, detail, FIELD_SIGNED),
    FIELD(brelvane_check_song, elapsed_ticks, FIELD_UNSIGNED),
    FIELD(brelvane_check_song, tick_rate, FIELD_UNSIGNED),
    FIELD(brelvane_check_song, bank, FIELD_FLAG),
    FIELD(brelvane_check_song, plays_as_written, FIELD_FLAG),
    FIELD(brelvane_check_song, first_finding, FIELD_UNSIGNED),
    FIELD(brelvane_check_song, finding_count, FIELD_UNSIGNED),
    {NULL, 0, 0, 0},
};

/* The `kind` member holds the values that the constants table lists under "CheckKind". */
static const brelvane_js_field check_finding_fields[] = {
    FIELD(brelvane_check_finding, size, FIELD_UNSIGNED),
    FIELD(brelvane_check_finding, song, FIELD_UNSIGNED),
    FIELD(brelvane_check_finding, kind, FIELD_SIGNED),
    FIELD(brelvane_check_finding, matters, FIELD_FLAG),
    FIELD(brelvane_check_finding, tick, FIELD_UNSIGNED),
    FIELD(brelvane_check_finding, count, FIELD_UNSIGNED),
    FIELD(brelvane_check_finding, limit, FIELD_UNSIGNED),
    FIELD(brelvane_check_finding, cut, FIELD_UNSIGNED),
    FIELD(brelvane_check_finding, text, FIELD_TEXT),
    FIELD(brelvane_check_finding, fails, FIELD_FLAG),
    {NULL, 0, 0, 0},
};

/* The ticks are whole numbers and start and end are decimals, so the two pairs have to be read
   from memory in different ways even though both mark the ends of the note. */
static const brelvane_js_field note_fields[] = {
    FIELD(brelvane_note, size, FIELD_UNSIGNED),
    FIELD(brelvane_note, channel, FIELD_UNSIGNED),
    FIELD(brelvane_note, key, FIELD_UNSIGNED),
    FIELD(brelvane_note, velocity, FIELD_UNSIGNED),
    FIELD(brelvane_note, percussion, FIELD_FLAG),
    FIELD(brelvane_note, start_tick, FIELD_UNSIGNED),
    FIELD(brelvane_note, end_tick, FIELD_UNSIGNED),
    FIELD(brelvane_note, start, FIELD_DECIMAL),
    FIELD(brelvane_note, end, FIELD_DECIMAL),
    {NULL, 0, 0, 0},
};

/* This struct is declared in layout.h and describes one entry of the option table. It is the one
   table here without a `size` row, so code that handles the structs alike can't count on finding
   that member first. */
static const brelvane_js_field js_option_fields[] = {
    FIELD(brelvane_js_option, word, FIELD_TEXT),
    FIELD(brelvane_js_option, field, FIELD_TEXT),
    FIELD(brelvane_js_option, kind, FIELD_TEXT),
    FIELD(brelvane_js_option, zero, FIELD_TEXT),
    FIELD(brelvane_js_option, lowest, FIELD_DECIMAL),
    FIELD(brelvane_js_option, highest, FIELD_DECIMAL),
    FIELD(brelvane_js_option, for_midi, FIELD_FLAG),
    FIELD(brelvane_js_option, for_mus, FIELD_FLAG),
    FIELD(brelvane_js_option, for_wav, FIELD_FLAG),
    FIELD(brelvane_js_option, for_vgm, FIELD_FLAG),
    FIELD(brelvane_js_option, for_flac, FIELD_FLAG),
    FIELD(brelvane_js_option, for_opus, FIELD_FLAG),
    FIELD(brelvane_js_option, for_vgz, FIELD_FLAG),
    FIELD(brelvane_js_option, for_one, FIELD_FLAG),
    FIELD(brelvane_js_option, for_many, FIELD_FLAG),
    FIELD(brelvane_js_option, for_check, FIELD_FLAG),
    FIELD(brelvane_js_option, page_id, FIELD_TEXT),
    FIELD(brelvane_js_option, label, FIELD_TEXT),
    FIELD(brelvane_js_option, hint, FIELD_TEXT),
    FIELD(brelvane_js_option, group, FIELD_TEXT),
    {NULL, 0, 0, 0},
};

/* The field table of a struct, by its name without the "brelvane_" prefix: each of brelvane.h's
 * ("options", "result", "tags", "wad_music", "lump_failure", "run_input", "run_item",
 * "run_line", "run_output", "check_song", "check_finding") and layout.h's "js_option"; NULL for
 * any other.
 * `struct_size` gets its sizeof. */
const brelvane_js_field* brelvane_js_layout(const char* name, uint32_t* struct_size);

/* One argument supplies both the lookup name and the struct: LAYOUT(tags, tags_fields) becomes {
   "tags", sizeof(brelvane_tags), tags_fields }. The table is a separate argument that the compiler
   doesn't compare with the type, so a wrong pairing would still build and give the offsets of
   another struct. */
#define LAYOUT(type, table) \
  { #type, (uint32_t)sizeof(brelvane_##type), table }

/* The list that brelvane_js_layout searches. A new struct needs both a field table and a row here;
   without the row its name is reported as unknown. */
static const struct {
  const char* name;
  uint32_t size;
  /* NULL means that the fields come from brelvane_js_option_fields(). A static initializer in C
     must be a constant expression, so the result of that call can't be stored here and is fetched
     at lookup. */
  const brelvane_js_field* fields;
} layouts[] = {
    LAYOUT(options, NULL),
    LAYOUT(result, result_fields),
    LAYOUT(tags, tags_fields),
    LAYOUT(wad_music, wad_music_fields),
    LAYOUT(lump_failure, lump_failure_fields),
    LAYOUT(run_input, run_input_fields),
    LAYOUT(run_item, run_item_fields),
    LAYOUT(run_line, run_line_fields),
    LAYOUT(run_output, run_output_fields),
    LAYOUT(check_song, check_song_fields),
    LAYOUT(check_finding, check_finding_fields),
    LAYOUT(note, note_fields),
    LAYOUT(js_option, js_option_fields),
};

/* Walks the list from the start and stops at the first match. Both pointers must be valid: `name`
   goes straight to strcmp, and `struct_size` is written on every path. The tables defined here
   have static storage, so the caller keeps the pointer as long as it likes and must not free it. */
const brelvane_js_field* brelvane_js_layout(const char* name, uint32_t* struct_size) {
  size_t i;
  for (i = 0; i < sizeof layouts / sizeof layouts[0]; ++i) {
    /* The match is exact and minds case: "tags" is found, "brelvane_tags" and "Tags" are not. */
    if (strcmp(name, layouts[i].name) == 0) {
      *struct_size = layouts[i].size;
      /* Only the "options" row holds NULL, so the option table is asked for its fields for that
         name alone. */
      return layouts[i].fields != NULL ? layouts[i].fields : brelvane_js_option_fields();
    }
  }
  *struct_size = 0;
  /* An unknown name gives NULL together with a size of 0, which no struct in the list has, so
     either value tells the caller that nothing was found. */
  return NULL;
}

/* The values of brelvane.h's names that the JavaScript side uses, by group and name: the input
 * kinds, the kinds of finding, the tones and streams of report lines, the flags of a run, the
 * formats of a render. */
#define CONSTANT(group, name, value) \
  { group, name, (int32_t)(value) }

/* The numbers are taken from the header's own names, so they follow it when the module is rebuilt.
   The group and name strings are handed out as written, and changing one changes what the
   JavaScript side has to look for. There is no closing row, unlike in the field tables. */
static const brelvane_js_constant constants[] = {
    CONSTANT("InputKind", "Unknown", BRELVANE_INPUT_UNKNOWN),
    CONSTANT("InputKind", "Mus", BRELVANE_INPUT_MUS),
    CONSTANT("InputKind", "Midi", BRELVANE_INPUT_MIDI),
    CONSTANT("InputKind", "Wad", BRELVANE_INPUT_WAD),
    CONSTANT("CheckKind", "MidiFormat0", BRELVANE_CHECK_MIDI_FORMAT0),
    CONSTANT("CheckKind", "ScoreTooLong", BRELVANE_CHECK_SCORE_TOO_LONG),
    CONSTANT("CheckKind", "MidiSong", BRELVANE_CHECK_MIDI_SONG),
    CONSTANT("CheckKind", "Sysex", BRELVANE_CHECK_SYSEX),
    CONSTANT("CheckKind", "VoicesOpl2", BRELVANE_CHECK_VOICES_OPL2),
    CONSTANT("CheckKind", "VoicesOpl3", BRELVANE_CHECK_VOICES_OPL3),
    CONSTANT("CheckKind", "LoudValues", BRELVANE_CHECK_LOUD_VALUES),
    CONSTANT("CheckKind", "LengthMismatch", BRELVANE_CHECK_LENGTH_MISMATCH),
    CONSTANT("CheckKind", "InstrumentMissing", BRELVANE_CHECK_INSTRUMENT_MISSING),
    CONSTANT("CheckKind", "InstrumentUnused", BRELVANE_CHECK_INSTRUMENT_UNUSED),
    CONSTANT("CheckKind", "BendsClipped", BRELVANE_CHECK_BENDS_CLIPPED),
    CONSTANT("CheckKind", "DroppedEvents", BRELVANE_CHECK_DROPPED_EVENTS),
    CONSTANT("CheckKind", "Unplayable", BRELVANE_CHECK_UNPLAYABLE),
    CONSTANT("Tone", "info", BRELVANE_TONE_INFO),
    CONSTANT("Tone", "warning", BRELVANE_TONE_WARNING),
    CONSTANT("Tone", "error", BRELVANE_TONE_ERROR),
    CONSTANT("Stream", "out", BRELVANE_STREAM_OUT),
    CONSTANT("Stream", "err", BRELVANE_STREAM_ERR),
    CONSTANT("RunFlag", "quiet", BRELVANE_RUN_QUIET),
    CONSTANT("RunFlag", "rewriteWads", BRELVANE_RUN_REWRITE_WADS),
    CONSTANT("Format", "wav", BRELVANE_FORMAT_WAV),
    CONSTANT("Format", "vgm", BRELVANE_FORMAT_VGM),
    CONSTANT("Format", "flac", BRELVANE_FORMAT_FLAC),
    CONSTANT("Format", "opus", BRELVANE_FORMAT_OPUS),
    CONSTANT("Format", "vgz", BRELVANE_FORMAT_VGZ),
};

/* The count is worked out from the array, so adding a row needs no other change. The caller must
   use it as the bound, since no row marks the end, and must pass a valid pointer for it. The rows
   are static and are not to be freed. */
const brelvane_js_constant* brelvane_js_constants(uint32_t* count) {
  *count = (uint32_t)(sizeof constants / sizeof constants[0]);
  return constants;
}

/* The player's calls whose frame counts are 64 bits, with the counts as doubles (exact to 2^53
 * frames, 6,000 years at 48,000 Hz), which the module's JavaScript side passes as they are. */
double brelvane_js_player_length(brelvane_player* player) {
  /* Above 2^53 the conversion rounds to a neighbouring double: 9007199254740993 would come back as
     9007199254740992. The player is not const here, unlike in the position call, so a caller
     shouldn't assume that asking for the length leaves it untouched. */
  return (double)brelvane_player_length(player);
}

double brelvane_js_player_position(const brelvane_player* player) {
  return (double)brelvane_player_position(player);
}

/* The result is whatever brelvane_player_seek returns, converted to a double, so the caller should
   go by it and not by the frame it asked for. */
double brelvane_js_player_seek(brelvane_player* player, double frame) {
  /* Converting a negative double such as -480.0 to an unsigned type is undefined in C, so zero and
     below are turned into 0 before the cast. A fraction is cut off, not rounded: 480.9 seeks to
     frame 480. */
  return (double)brelvane_player_seek(player, frame <= 0 ? 0 : (uint64_t)frame);
}

/* Only the frame count needs a double here. The int result is passed on unchanged, and it is not a
   number of frames converted like those of the calls above. */
int brelvane_js_player_scan(brelvane_player* player, double frames) {
  /* The count is limited at zero for the same reason as in the seek. A negative count still
     reaches the player, as a scan of 0 frames, so the caller gets the player's own answer for that
     case. */
  return brelvane_player_scan(player, frames <= 0 ? 0 : (uint64_t)frames);
}
