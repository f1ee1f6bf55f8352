/* The C interface as a C program uses it: compiled as C99, with every warning an error. */
// Tests: io/soundfont_file.cpp.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <brelvane/brelvane.h>

// Drives a music conversion library through its plain C interface and counts each expectation that
// does not hold. The test functions build their input in memory from two tiny songs and a
// four-lump archive, call the library, and compare statuses, sizes and bytes with values worked
// out by hand. They share just the failure counter and the constant songs, so one can be moved or
// left out without upsetting another. Blocks handed out by the library go back through its own
// free and close calls, while buffers from malloc go to free. Main runs the functions in turn and
// turns the counter into the exit status.
static int failures = 0;

// A failed condition is printed and counted, and the test goes on, so later lines must cope with
// what a failed call left behind; that is why some of them check a pointer again before using it.
// The condition is evaluated exactly once, and many conditions contain the library call under
// test, so the macro must not be compiled out. The do-while wrapper makes it a single statement,
// which lets it stand after an if without braces.
#define CHECK(condition)                                                      \
  do {                                                                        \
    if (!(condition)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                             \
    }                                                                         \
  } while (0)

/* A score of one note on channel 0 and one on the percussion channel, half a second apart. */
static const uint8_t score[] = {
    'M',  'U',       'S', 0x1A, 10, 0, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0, /* header */
    0x10, 0x80 | 60, 100, /* play note 60 at velocity 100 on channel 0 */
    0x9F, 35,        70,  /* play note 35 on channel 15, then 70 ticks */
    0x00, 60,             /* release note 60 */
    0x60};                /* score end */

// Tries the limits the library reports against the limits it enforces. One field at a time is
// pushed one past its highest value while the others stay acceptable, so a refusal can come from
// that field alone.
static void option_limits_are_those_the_checks_apply(void) {
  brelvane_options lowest;
  brelvane_options highest;
  brelvane_options options;
  uint8_t midi[1024];
  size_t size = 0;
  brelvane_option_limits(&lowest, &highest);
  // The lowest tick rate is 1, yet 0 is accepted below: it is the default value of the field and
  // lies outside the reported range on purpose.
  CHECK(lowest.ticks_per_quarter == 1 && lowest.track_buffer_kb == 1 && lowest.tick_rate == 1);
  // The highest division and the largest track buffer together must still convert, so the upper
  // limits are inclusive. The tick rate is set to 0 here, which leaves those two as the values on
  // trial.
  options = highest;
  options.tick_rate = 0;
  CHECK(brelvane_convert_into(score, sizeof score, &options, midi, sizeof midi, &size, NULL) ==
        BRELVANE_OK);
  options.ticks_per_quarter = highest.ticks_per_quarter + 1;
  CHECK(brelvane_convert_into(score, sizeof score, &options, midi, sizeof midi, &size, NULL) ==
        BRELVANE_INVALID_OPTIONS);
  // Starting again from the highest values drops the division that was just refused; the division
  // then becomes 1 so that the tick rate is the one field out of range.
  options = highest;
  options.ticks_per_quarter = 1;
  options.tick_rate = highest.tick_rate + 1;
  CHECK(brelvane_convert_into(score, sizeof score, &options, midi, sizeof midi, &size, NULL) ==
        BRELVANE_INVALID_OPTIONS);
  // The tick rate goes back to its limit in the same step, otherwise the refusal could still be
  // due to the value of the previous case.
  options.track_buffer_kb = highest.track_buffer_kb + 1;
  options.tick_rate = highest.tick_rate;
  CHECK(brelvane_convert_into(score, sizeof score, &options, midi, sizeof midi, &size, NULL) ==
        BRELVANE_INVALID_OPTIONS);
  // Both places may be NULL, and the call must then simply return.
  brelvane_option_limits(NULL, NULL);
}

static void defaults_are_those_of_the_command_line(void) {
  brelvane_options options;
  brelvane_result result;
  // The struct is filled with 0xAB before the initialiser runs, so a field it forgot would hold
  // garbage and fail its check instead of passing because the stack happened to hold zeros.
  memset(&options, 0xAB, sizeof options);
  brelvane_options_init(&options);
  CHECK(options.size == sizeof options);
  CHECK(options.ticks_per_quarter == 89);
  CHECK(options.track_buffer_kb == 64);
  CHECK(options.running_status == 1);
  CHECK(options.tick_rate == 0);
  CHECK(options.loop == 0 && options.format0 == 0);
  brelvane_result_init(&result);
  CHECK(result.size == sizeof result);
  CHECK(result.status == BRELVANE_NOT_RUN);
  // The detail of a fresh result is an empty string and not NULL, so a caller can print it before
  // any conversion has run.
  CHECK(result.error_detail != NULL && result.error_detail[0] == '\0');
}

// Covers the form of conversion where the library allocates the output. NULL options mean the
// defaults, and the figures in the result are checked against the 25-byte score.
static void converts_into_a_block_the_caller_frees(void) {
  uint8_t copy[sizeof score];
  uint8_t* midi = NULL;
  size_t midi_size = 0;
  brelvane_result result;
  // A copy of the input is kept to compare with after the call. Both arrays have the same size, so
  // the comparison at the end covers the whole score.
  memcpy(copy, score, sizeof score);
  brelvane_result_init(&result);
  CHECK(brelvane_convert(score, sizeof score, NULL, &midi, &midi_size, &result) == BRELVANE_OK);
  CHECK(result.status == BRELVANE_OK);
  CHECK(result.input_kind == BRELVANE_INPUT_MUS);
  CHECK(midi != NULL && midi_size > 65 && memcmp(midi, "MThd", 4) == 0);
  CHECK(result.output_size == midi_size);
  CHECK(result.input_size == sizeof score);
  // The 70 ticks are the one delay in the score, the byte 70 that follows the percussion note.
  CHECK(result.elapsed_ticks == 70);
  CHECK(result.track_count == 2);
  CHECK(result.primary_channels == 1);
  CHECK(result.ticks_per_quarter == 89 && result.tempo == 631578);
  CHECK(result.truncated == 0);
  CHECK(memcmp(copy, score, sizeof score) == 0); /* the input is never modified */
  // The block belongs to the caller once the call succeeds and must go back through the library's
  // own free call, which also accepts NULL, as the next line tries.
  brelvane_free(midi);
  brelvane_free(NULL);
}

// Covers the two-step form: ask for the size with no buffer, allocate, then convert into the
// caller's memory. The bytes from the allocating call serve as the reference, so both forms must
// give identical output.
static void fills_a_buffer_after_asking_for_the_size(void) {
  uint8_t* midi = NULL;
  size_t midi_size = 0;
  size_t needed = 0;
  size_t written = 0;
  uint8_t* buffer;
  brelvane_result result;
  CHECK(brelvane_convert(score, sizeof score, NULL, &midi, &midi_size, NULL) == BRELVANE_OK);

  brelvane_result_init(&result);
  // A NULL buffer with capacity 0 is a valid question and not a bad argument. The status says the
  // buffer is too small, and the needed size is delivered both through the pointer and in the
  // result.
  CHECK(brelvane_convert_into(score, sizeof score, NULL, NULL, 0, &needed, &result) ==
        BRELVANE_BUFFER_TOO_SMALL);
  CHECK(needed == midi_size && result.output_size == midi_size);

  // One byte more than needed is allocated as a guard. It is filled with 0xEE like the rest, and
  // the library is never told of it, so a write past the stated capacity shows up there.
  buffer = (uint8_t*)malloc(needed + 1);
  CHECK(buffer != NULL);
  if (buffer == NULL) return;
  memset(buffer, 0xEE, needed + 1);
  // One byte short of the need is the tightest refusal. The size is still reported, which lets a
  // caller grow the buffer and try again.
  CHECK(brelvane_convert_into(score, sizeof score, NULL, buffer, needed - 1, &written, NULL) ==
        BRELVANE_BUFFER_TOO_SMALL);
  CHECK(written == needed);
  // With a capacity of needed - 1, index needed - 2 is the last byte the library was allowed to
  // write. Finding the fill at both ends shows that a refusal leaves no partial file behind.
  CHECK(buffer[0] == 0xEE && buffer[needed - 2] == 0xEE); /* nothing written */

  CHECK(brelvane_convert_into(score, sizeof score, NULL, buffer, needed, &written, NULL) ==
        BRELVANE_OK);
  CHECK(written == needed);
  CHECK(memcmp(buffer, midi, needed) == 0);
  CHECK(buffer[needed] == 0xEE); /* not one byte past the output */
  free(buffer);
  brelvane_free(midi);
}

// Sets options away from their defaults and reads the effect straight from the header of the MIDI
// file, where the numbers are stored high byte first.
static void options_change_the_file(void) {
  brelvane_options options;
  brelvane_result result;
  uint8_t* midi = NULL;
  size_t midi_size = 0;
  brelvane_options_init(&options);
  options.format0 = 1;
  options.ticks_per_quarter = 140;
  options.tick_rate = 140;
  brelvane_result_init(&result);
  CHECK(brelvane_convert(score, sizeof score, &options, &midi, &midi_size, &result) == BRELVANE_OK);
  // Bytes 8 and 9 hold the format, 10 and 11 the track count, and 12 and 13 the division, so the
  // low bytes sit at the odd positions.
  CHECK(midi != NULL && midi[9] == 0 && midi[11] == 1); /* format 0, one track */
  CHECK(midi[12] == 0 && midi[13] == 140);
  // Tempo is in microseconds per quarter note: 140 ticks per quarter at 140 ticks per second make
  // one quarter last one second, which is 1000000.
  CHECK(result.tempo == 1000000);
  brelvane_free(midi);
}

// Goes through the ways a conversion can fail and checks the status of each. The same output
// variables and result serve all the calls, so each call has to replace what the one before it
// left.
static void failures_give_their_status_and_no_bytes(void) {
  static const uint8_t not_mus[] = {'R', 'I', 'F', 'F', 0, 0, 0, 6};
  // A chunk name and a length of 6 with none of the six bytes after it: enough to be recognised as
  // MIDI, not enough to be read.
  static const uint8_t cut_midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  uint8_t corrupted[sizeof score];
  brelvane_options options;
  brelvane_result result;
  // A pointer value of 1 and a size of 1 stand for leftovers from before the call. They are not to
  // be dereferenced or freed; they make it visible that a failed call really stores NULL and 0.
  uint8_t* midi = (uint8_t*)1;
  size_t midi_size = 1;

  brelvane_result_init(&result);
  CHECK(brelvane_convert(not_mus, sizeof not_mus, NULL, &midi, &midi_size, &result) ==
        BRELVANE_NOT_MUS);
  CHECK(midi == NULL && midi_size == 0);
  CHECK(result.input_kind == BRELVANE_INPUT_UNKNOWN);
  CHECK(brelvane_convert(cut_midi, sizeof cut_midi, NULL, &midi, &midi_size, &result) ==
        BRELVANE_CORRUPTED);
  // The kind of input is reported even though the conversion failed, which lets a caller tell a
  // broken MIDI file from something unknown.
  CHECK(result.input_kind == BRELVANE_INPUT_MIDI && midi == NULL);
  CHECK(result.error_detail != NULL && result.error_detail[0] != '\0');

  memcpy(corrupted, score, sizeof score);
  // The header takes bytes 0 to 15 and the first note bytes 16 to 18, so the second event starts
  // at 19. The error offset must point at this byte, counted from the start of the input.
  corrupted[19] = 0x50; /* an undefined event where the second note was */
  CHECK(brelvane_convert(corrupted, sizeof corrupted, NULL, &midi, &midi_size, &result) ==
        BRELVANE_CORRUPTED);
  CHECK(result.error_offset == 19);
  CHECK(midi == NULL);

  // Ten bytes end inside the 16-byte header. This gives a read error, a different status from the
  // corrupted event above.
  CHECK(brelvane_convert(score, 10, NULL, &midi, &midi_size, &result) == BRELVANE_READ_ERROR);

  brelvane_options_init(&options);
  // A division of 0 is refused and does not mean the default, unlike a tick rate of 0.
  options.ticks_per_quarter = 0;
  CHECK(brelvane_convert(score, sizeof score, &options, &midi, &midi_size, &result) ==
        BRELVANE_INVALID_OPTIONS);
  /* A division that C's 32 bits hold and the file's 16 do not is refused, not cut: 65625 would
   * become 89 in 16 bits. */
  brelvane_options_init(&options);
  options.ticks_per_quarter = 65625;
  CHECK(brelvane_convert(score, sizeof score, &options, &midi, &midi_size, &result) ==
        BRELVANE_INVALID_OPTIONS);
  // 65536 is the next case of the same kind: cut to 16 bits it would become 0.
  options.ticks_per_quarter = 65536;
  CHECK(brelvane_convert(score, sizeof score, &options, &midi, &midi_size, &result) ==
        BRELVANE_INVALID_OPTIONS);
  brelvane_options_init(&options);
  // 4194304 KB times 1024 is 4294967296 bytes, exactly 2 to the power 32. Computed in 32 bits that
  // product would wrap to 0, so the range has to be checked on the value in KB.
  options.track_buffer_kb = 4194304;
  CHECK(brelvane_convert(score, sizeof score, &options, &midi, &midi_size, &result) ==
        BRELVANE_INVALID_OPTIONS);
  // The options are initialised again before each case, so a bad value from the previous case
  // cannot be the cause of the next refusal.
  brelvane_options_init(&options);
  CHECK(options.opl2 == 0 && options.stereo == 0);
  options.opl2 = 1;
  options.stereo = 1; /* stereo is an OPL3's */
  CHECK(brelvane_convert(score, sizeof score, &options, &midi, &midi_size, &result) ==
        BRELVANE_INVALID_OPTIONS);
  brelvane_options_init(&options);
  // The size field tells the library how much of the struct the caller has. A value smaller than
  // the struct is refused before the other fields can count.
  options.size = 4; /* not filled by brelvane_options_init */
  CHECK(brelvane_convert(score, sizeof score, &options, &midi, &midi_size, &result) ==
        BRELVANE_INVALID_OPTIONS);
  // A NULL input with a size of 5 is an argument error. The next call has a good input but no
  // place to store the output pointer, and it is refused with the same status.
  CHECK(brelvane_convert(NULL, 5, NULL, &midi, &midi_size, &result) == BRELVANE_INVALID_OPTIONS);
  CHECK(brelvane_convert(score, sizeof score, NULL, NULL, &midi_size, &result) ==
        BRELVANE_INVALID_OPTIONS);
  CHECK(result.status == BRELVANE_INVALID_OPTIONS);
}

/* A caller built against a later version passes larger structs: the fields this version knows
 * are used and the rest left alone. */
static void larger_structs_of_later_versions_are_accepted(void) {
  // The known struct comes first and the extra field after it, as in a struct that has grown at
  // its end. The library gets a pointer to the known part and learns the larger size from the size
  // field.
  struct {
    brelvane_options known;
    uint32_t later_field;
  } options;
  struct {
    brelvane_result known;
    uint32_t later_field;
  } result;
  uint8_t* midi = NULL;
  size_t midi_size = 0;
  brelvane_options_init(&options.known);
  // The initialiser stores the size this version knows, so the larger size has to be set after it.
  // In the other order it would be overwritten.
  options.known.size = sizeof options;
  options.known.ticks_per_quarter = 96;
  options.later_field = 7;
  brelvane_result_init(&result.known);
  result.known.size = sizeof result;
  result.later_field = 0xC0FFEE;
  CHECK(brelvane_convert(score, sizeof score, &options.known, &midi, &midi_size, &result.known) ==
        BRELVANE_OK);
  CHECK(result.known.ticks_per_quarter == 96);
  // The caller's size must survive the call. If the library put its own size there, a later call
  // with the same struct would declare less than the caller has.
  CHECK(result.known.size == sizeof result);
  // The marker lies just behind the part the library knows, so clearing or copying the result by
  // the declared size would destroy it.
  CHECK(result.later_field == 0xC0FFEE);
  brelvane_free(midi);
}

// Checks the text for status numbers. Numbers from 0 to 14 have a name and a message, apart from
// 3, which is a gap and is named like a number outside the range.
static void statuses_have_names_and_messages(void) {
  int status;
  for (status = 0; status <= 14; ++status) {
    if (status == 3) continue;
    // A missing message would be NULL, so the pointer is tested before its first character is
    // read.
    CHECK(brelvane_status_message(status) != NULL && brelvane_status_message(status)[0] != '\0');
    CHECK(strcmp(brelvane_status_name(status), "Unknown") != 0);
  }
  CHECK(strcmp(brelvane_status_name(BRELVANE_NOT_MUS), "NotMus") == 0);
  CHECK(strcmp(brelvane_status_message(BRELVANE_NOT_MUS), "the input is not a MUS score") == 0);
  CHECK(strcmp(brelvane_status_name(3), "Unknown") == 0);
  CHECK(strcmp(brelvane_status_name(-1), "Unknown") == 0);
  // Compares the version text returned by the linked library with the one in the header this
  // program was compiled with; a mismatch means that the two do not belong together.
  CHECK(strcmp(brelvane_version(), BRELVANE_VERSION) == 0);
}

/* A MIDI file of format 0: one note. */
static const uint8_t tune[] = {'M', 'T', 'h', 'd',  0,   0,   0, 6,    0,    0,  0, 1,
                               0,   96,  'M', 'T',  'r', 'k', 0, 0,    0,    12, 0, 0x90,
                               60,  100, 96,  0x80, 60,  64,  0, 0xFF, 0x2F, 0};
// Three bytes that are neither a MUS score nor a MIDI file. They stand for the lump that the music
// listing has to pass over and a conversion has to refuse.
static const uint8_t palette[] = {1, 2, 3};

// Stores a number low byte first, as the fields of a WAD are laid out. Writing single bytes makes
// the result independent of the host's byte order and works at odd addresses. For example,
// 0x80000000 becomes 0, 0, 0, 0x80.
static void put32(uint8_t* at, uint32_t value) {
  at[0] = (uint8_t)value;
  at[1] = (uint8_t)(value >> 8);
  at[2] = (uint8_t)(value >> 16);
  at[3] = (uint8_t)(value >> 24);
}

/* A PWAD of four lumps: the score, a palette, the tune, the score again under the same name;
 * the data after the header, the directory last.  Returns its size. */
static size_t make_wad(uint8_t* wad) {
  // A name field in the directory is 8 bytes wide, so a name put here must have at most 8
  // characters. The repeated D_SCORE is deliberate: it makes the listing tell two songs with one
  // name apart.
  static const char* const names[4] = {"D_SCORE", "PLAYPAL", "D_TUNE", "D_SCORE"};
  const uint8_t* data[4];
  size_t sizes[4];
  // The data starts behind the 12-byte header. With lumps of 25, 3, 34 and 25 bytes the offsets
  // are 12, 37, 40 and 74, and the directory begins at 99.
  size_t at = 12;
  size_t directory;
  size_t i;
  data[0] = score;
  sizes[0] = sizeof score;
  data[1] = palette;
  sizes[1] = sizeof palette;
  data[2] = tune;
  sizes[2] = sizeof tune;
  data[3] = score;
  sizes[3] = sizeof score;
  memcpy(wad, "PWAD", 4);
  for (i = 0; i < 4; ++i) {
    memcpy(wad + at, data[i], sizes[i]);
    at += sizes[i];
  }
  directory = at;
  // The lump count goes to offset 4 and the position of the directory to offset 8. The position is
  // known only after the data has been laid down, so the header is completed here.
  put32(wad + 4, 4);
  put32(wad + 8, (uint32_t)directory);
  // Starts the second walk over the same sizes. It has to add them in the same order as the
  // copying loop, or the entries would point at the wrong data.
  at = 12;
  for (i = 0; i < 4; ++i) {
    // An entry takes 16 bytes: offset, size, then the name. Entry 2, the tune, is therefore at 99
    // + 32 = 131, and its size field at 135.
    uint8_t* entry = wad + directory + 16 * i;
    put32(entry, (uint32_t)at);
    put32(entry + 4, (uint32_t)sizes[i]);
    // The name field is cleared first because the copy below leaves out the terminator; shorter
    // names are padded with zero bytes.
    memset(entry + 8, 0, 8);
    memcpy(entry + 8, names[i], strlen(names[i]));
    at += sizes[i];
  }
  // 99 bytes up to the directory and 64 bytes of entries give 163. The callers reserve 512 bytes,
  // and this function does not check the room, so larger lumps need a look at those arrays.
  return directory + 16 * 4;
}

// Walks through the music of the archive by position. The position counts music lumps only, while
// the index field gives the place in the directory, so positions 0, 1 and 2 answer with entries 0,
// 2 and 3.
static void wad_music_is_listed_one_lump_at_a_time(void) {
  uint8_t wad[512];
  const size_t wad_size = make_wad(wad);
  brelvane_wad_music music;
  brelvane_result result;
  // The count starts at 99, a wrong value, so the 3 found afterwards must have been written by the
  // call.
  size_t count = 99;
  brelvane_result_init(&result);
  // With NULL in place of the struct the call only counts, which is how a caller learns how many
  // positions to ask for.
  CHECK(brelvane_wad_music_at(wad, wad_size, 0, NULL, &count, &result) == BRELVANE_OK);
  CHECK(count == 3);
  CHECK(result.status == BRELVANE_OK && result.input_kind == BRELVANE_INPUT_WAD);
  CHECK(result.input_size == wad_size);

  brelvane_wad_music_init(&music);
  CHECK(music.size == sizeof music);
  CHECK(brelvane_wad_music_at(wad, wad_size, 0, &music, &count, NULL) == BRELVANE_OK);
  CHECK(music.index == 0 && strcmp(music.name, "D_SCORE") == 0);
  CHECK(strcmp(music.file_stem, "D_SCORE") == 0);
  CHECK(music.kind == BRELVANE_INPUT_MUS && music.offset == 12 && music.lump_size == sizeof score);
  CHECK(brelvane_wad_music_at(wad, wad_size, 1, &music, &count, NULL) == BRELVANE_OK);
  CHECK(music.index == 2 && strcmp(music.name, "D_TUNE") == 0);
  CHECK(music.kind == BRELVANE_INPUT_MIDI && music.lump_size == sizeof tune);
  // 12 + 25 + 3 = 40, the position of the tune behind the header, the score and the palette.
  CHECK(music.offset == 12 + sizeof score + sizeof palette);
  CHECK(brelvane_wad_music_at(wad, wad_size, 2, &music, &count, NULL) == BRELVANE_OK);
  CHECK(music.index == 3 && strcmp(music.name, "D_SCORE") == 0);
  // The lump name stays D_SCORE, but the file stem gets a suffix because an earlier lump has the
  // same name; without it the two extracted files would overwrite each other.
  CHECK(strcmp(music.file_stem, "D_SCORE~2") == 0);

  /* Past the last one: the count, and `music` left as it was. */
  music.index = 77;
  // Asking one past the end is not an error, so a loop over positions has to stop by the count and
  // not by the status. The 77 set above shows that the struct was not touched.
  CHECK(brelvane_wad_music_at(wad, wad_size, 3, &music, &count, NULL) == BRELVANE_OK);
  CHECK(count == 3 && music.index == 77);
}

// Converts single lumps chosen by their place in the directory, not by their position among the
// music. A MUS lump must give the same bytes as converting the score directly, and a MIDI lump
// comes out as it went in.
static void wad_music_is_converted_or_copied(void) {
  uint8_t wad[512];
  const size_t wad_size = make_wad(wad);
  uint8_t* expected = NULL;
  size_t expected_size = 0;
  uint8_t* midi = NULL;
  size_t midi_size = 0;
  brelvane_options options;
  brelvane_result result;
  brelvane_options_init(&options);
  // The loop option is switched on for both conversions, so options that got lost on the way
  // through the archive call could show up as a difference in the bytes.
  options.loop = 1;
  CHECK(brelvane_convert(score, sizeof score, &options, &expected, &expected_size, NULL) ==
        BRELVANE_OK);

  brelvane_result_init(&result);
  // Entry 3 is the second D_SCORE. The result names the archive as the input kind, while the ticks
  // are those of the lump.
  CHECK(brelvane_wad_convert(wad, wad_size, 3, &options, &midi, &midi_size, &result) ==
        BRELVANE_OK);
  CHECK(midi != NULL && midi_size == expected_size);
  CHECK(midi != NULL && memcmp(midi, expected, expected_size) == 0);
  CHECK(result.input_kind == BRELVANE_INPUT_WAD && result.elapsed_ticks == 70);
  CHECK(result.output_size == midi_size);
  brelvane_free(midi);

  // The output is a block of its own even when the lump is merely copied, so it is freed like a
  // converted one.
  CHECK(brelvane_wad_convert(wad, wad_size, 2, NULL, &midi, &midi_size, &result) == BRELVANE_OK);
  CHECK(midi != NULL && midi_size == sizeof tune);
  CHECK(midi != NULL && memcmp(midi, tune, sizeof tune) == 0);
  brelvane_free(midi);

  CHECK(brelvane_wad_convert(wad, wad_size, 1, NULL, &midi, &midi_size, &result) ==
        BRELVANE_NOT_MUS); /* the palette */
  CHECK(midi == NULL && midi_size == 0);
  CHECK(brelvane_wad_convert(wad, wad_size, 4, NULL, &midi, &midi_size, &result) ==
        BRELVANE_INVALID_OPTIONS); /* no such entry */
  // The options are validated even for the tune, which would be copied without using them.
  options.ticks_per_quarter = 0;
  CHECK(brelvane_wad_convert(wad, wad_size, 2, &options, &midi, &midi_size, &result) ==
        BRELVANE_INVALID_OPTIONS);
  brelvane_free(expected);
}

// Damages one field of the archive at a time and expects the error offset to name that field. The
// offsets count from the start of the archive.
static void damaged_wads_are_refused_at_the_wrong_field(void) {
  uint8_t wad[512];
  const size_t wad_size = make_wad(wad);
  // The tune's entry is the second from the end, and its size is the second number in it: 163 - 32
  // + 4 = 135.
  const size_t tune_size_field = wad_size - 2 * 16 + 4;
  uint8_t* midi = (uint8_t*)1;
  size_t midi_size = 1;
  size_t count = 99;
  brelvane_result result;

  // A lump of 163 bytes starting at 40 would end at 203, beyond the 163 bytes there are.
  put32(wad + tune_size_field, (uint32_t)wad_size);
  brelvane_result_init(&result);
  CHECK(brelvane_wad_music_at(wad, wad_size, 0, NULL, &count, &result) == BRELVANE_CORRUPTED);
  CHECK(count == 0);
  CHECK(result.error_offset == tune_size_field);
  CHECK(strcmp(result.error_detail, "a lump runs past the end of the file") == 0);
  // Entry 0 is intact, yet converting it fails because of entry 2: the directory is checked as a
  // whole before a lump is taken out of it.
  CHECK(brelvane_wad_convert(wad, wad_size, 0, NULL, &midi, &midi_size, &result) ==
        BRELVANE_CORRUPTED);
  CHECK(midi == NULL && midi_size == 0 && result.error_offset == tune_size_field);

  // Builds the archive anew to undo the damage to the tune's size, so that the lump count is the
  // one wrong field.
  make_wad(wad);
  // The count is a signed 32-bit number in the file, and this value sets just its sign bit.
  put32(wad + 4, 0x80000000u);
  CHECK(brelvane_wad_music_at(wad, wad_size, 0, NULL, &count, &result) == BRELVANE_CORRUPTED);
  CHECK(result.error_offset == 4);
  CHECK(strcmp(result.error_detail, "the lump count is negative") == 0);
  // Ten bytes end inside the directory position, the field at offset 8. The negative count is
  // still in place at offset 4, so the expected 8 also fixes the order: the header must be
  // complete before its count is judged.
  CHECK(brelvane_wad_music_at(wad, 10, 0, NULL, &count, &result) == BRELVANE_CORRUPTED);
  CHECK(result.error_offset == 8);
  // A good score is not an archive. The status says it is not what the call wants, and the input
  // kind tells what it was.
  CHECK(brelvane_wad_music_at(score, sizeof score, 0, NULL, &count, &result) == BRELVANE_NOT_MUS);
  CHECK(result.input_kind == BRELVANE_INPUT_MUS);
}

// An archive handed to the plain conversion is refused but recognised, so a caller can go on to
// the archive calls.
static void wads_and_midi_files_are_told_apart(void) {
  uint8_t wad[512];
  const size_t wad_size = make_wad(wad);
  uint8_t* midi = NULL;
  size_t midi_size = 0;
  brelvane_result result;
  brelvane_result_init(&result);
  CHECK(brelvane_convert(wad, wad_size, NULL, &midi, &midi_size, &result) == BRELVANE_NOT_MUS);
  CHECK(result.input_kind == BRELVANE_INPUT_WAD && midi == NULL);
}

/* A MIDI file becomes a MUS score, which converts back into MIDI. */
static void midi_files_become_mus_scores(void) {
  // Two separate blocks are in play, the score made from the tune and the MIDI made from that
  // score. Both are owned here and freed at the end.
  uint8_t* mus = NULL;
  size_t mus_size = 0;
  uint8_t* again = NULL;
  size_t again_size = 0;
  size_t needed = 0;
  brelvane_result result;
  brelvane_result_init(&result);
  CHECK(brelvane_convert(tune, sizeof tune, NULL, &mus, &mus_size, &result) == BRELVANE_OK);
  CHECK(result.input_kind == BRELVANE_INPUT_MIDI);
  // A MUS header takes 16 bytes, so a longer output has events behind it.
  CHECK(mus != NULL && mus_size > 16 && memcmp(mus, "MUS\x1A", 4) == 0);
  CHECK(result.output_size == mus_size);
  CHECK(result.midi_format == 0 && result.midi_tracks == 1 && result.midi_division == 96);
  CHECK(result.primary_channels == 1 && result.instrument_count == 1);
  // The tune waits 96 ticks at a division of 96, which is one quarter. It sets no tempo, so the
  // quarter lasts 0.5 seconds, and 0.5 times 140 ticks per second gives 70.
  CHECK(result.elapsed_ticks == 70); /* a quarter note at 120 per minute: half a second */
  CHECK(result.dropped_sysex == 0 && result.dropped_controllers[7] == 0);
  // Asking for the size works in this direction too and must agree with the size of the allocated
  // output.
  CHECK(brelvane_convert_into(tune, sizeof tune, NULL, NULL, 0, &needed, NULL) ==
        BRELVANE_BUFFER_TOO_SMALL);
  CHECK(needed == mus_size);
  CHECK(brelvane_convert(mus, mus_size, NULL, &again, &again_size, NULL) == BRELVANE_OK);
  CHECK(again != NULL && memcmp(again, "MThd", 4) == 0);
  brelvane_free(again);
  brelvane_free(mus);
}

/* A WAD whose MIDI music becomes MUS scores; a lump that cannot be converted is named. */
static void wads_are_rewritten_with_mus_scores(void) {
  uint8_t wad[512];
  const size_t wad_size = make_wad(wad);
  uint8_t* rewritten = NULL;
  size_t rewritten_size = 0;
  size_t count = 99;
  size_t failure_count = 99;
  brelvane_wad_music music;
  brelvane_lump_failure failure;
  brelvane_result result;
  brelvane_result_init(&result);
  // NULL with a capacity of 0 says that no list of failures is wanted; the number of failures is
  // still delivered.
  CHECK(brelvane_wad_rewrite(wad, wad_size, NULL, &rewritten, &rewritten_size, NULL, 0,
                             &failure_count, &result) == BRELVANE_OK);
  CHECK(failure_count == 0 && rewritten != NULL && memcmp(rewritten, "PWAD", 4) == 0);
  brelvane_wad_music_init(&music);
  // Position 1 still leads to entry 2 with the name D_TUNE: the lump changed its kind but kept its
  // place and name, and the listing still counts three songs.
  CHECK(brelvane_wad_music_at(rewritten, rewritten_size, 1, &music, &count, NULL) == BRELVANE_OK);
  CHECK(count == 3 && music.index == 2 && music.kind == BRELVANE_INPUT_MUS);
  CHECK(strcmp(music.name, "D_TUNE") == 0);
  brelvane_free(rewritten);

  /* The tune cut inside its track chunk. */
  put32(wad + 12 + sizeof score + sizeof palette + 18, 200);
  // The failure struct has to be initialised before the call, since its size field tells the
  // library how much of it may be filled.
  brelvane_lump_failure_init(&failure);
  // The earlier block has been freed. The value 1 stands in for a leftover pointer, so the NULL
  // expected below must come from the failing call.
  rewritten = (uint8_t*)1;
  CHECK(brelvane_wad_rewrite(wad, wad_size, NULL, &rewritten, &rewritten_size, &failure, 1,
                             &failure_count, &result) == BRELVANE_CORRUPTED);
  CHECK(rewritten == NULL && rewritten_size == 0);
  // A failing lump makes the whole rewrite fail without output, and the list tells which entry it
  // was. Here that is directory entry 2, not position 1 among the music.
  CHECK(failure_count == 1 && failure.index == 2 && strcmp(failure.name, "D_TUNE") == 0);
  CHECK(failure.status == BRELVANE_CORRUPTED && failure.error_detail[0] != '\0');
  // Announcing room for one failure without giving the array is refused, in contrast to NULL with
  // 0.
  CHECK(brelvane_wad_rewrite(wad, wad_size, NULL, &rewritten, &rewritten_size, NULL, 1,
                             &failure_count, &result) == BRELVANE_INVALID_OPTIONS);
}

/* Failures of a later version's larger struct: each goes where the caller's array has it, by
 * the size the caller declared, and the fields this version does not know are left alone. */
static void lump_failures_follow_the_size_the_caller_declares(void) {
  uint8_t wad[512];
  const size_t wad_size = make_wad(wad);
  // 12 + 50 + 3 + 34 = 99, the place where the archive's directory starts.
  const size_t directory = 12 + 2 * sizeof score + sizeof palette + sizeof tune;
  uint8_t* rewritten = NULL;
  size_t rewritten_size = 0;
  size_t failure_count = 0;
  // An array of structs that are larger than the library's own. The second element starts sizeof
  // lumps[0] bytes after the first, a distance the library can learn only from the size field.
  struct {
    brelvane_lump_failure known;
    uint8_t later_fields[40];
  } lumps[2];
  size_t i;
  /* The tune cut inside its track chunk, and the last entry pointed at it as well. */
  put32(wad + 12 + sizeof score + sizeof palette + 18, 200);
  // Entry 3 now gets offset 40 and the tune's 34 bytes. Both entries fail on the same damaged
  // data, which yields two failures to place, while entry 3 keeps its name D_SCORE.
  put32(wad + directory + 3 * 16, (uint32_t)(12 + sizeof score + sizeof palette));
  put32(wad + directory + 3 * 16 + 4, (uint32_t)sizeof tune);
  for (i = 0; i < 2; ++i) {
    brelvane_lump_failure_init(&lumps[i].known);
    // Set after the initialiser, which has just stored the smaller size.
    lumps[i].known.size = sizeof lumps[i];
    memset(lumps[i].later_fields, 0xAB, sizeof lumps[i].later_fields);
  }
  CHECK(brelvane_wad_rewrite(wad, wad_size, NULL, &rewritten, &rewritten_size, &lumps[0].known, 2,
                             &failure_count, NULL) == BRELVANE_CORRUPTED);
  CHECK(failure_count == 2 && rewritten == NULL);
  CHECK(lumps[0].known.index == 2 && strcmp(lumps[0].known.name, "D_TUNE") == 0);
  // If the library stepped by its own struct size, the second failure would land in the later
  // fields of the first element; this check and the 0xAB fill would both notice.
  CHECK(lumps[1].known.index == 3 && strcmp(lumps[1].known.name, "D_SCORE") == 0);
  for (i = 0; i < 2; ++i) {
    size_t byte;
    CHECK(lumps[i].known.size == sizeof lumps[i]);
    CHECK(lumps[i].known.status == BRELVANE_CORRUPTED);
    for (byte = 0; byte < sizeof lumps[i].later_fields; ++byte) {
      CHECK(lumps[i].later_fields[byte] == 0xAB);
    }
  }
}

/* Whatever is wrong with the arguments, every output the caller gave is emptied first. */
static void bad_arguments_empty_every_output(void) {
  uint8_t wad[512];
  const size_t wad_size = make_wad(wad);
  brelvane_lump_failure failure;
  uint8_t* output = (uint8_t*)1;
  // The sizes and the count are given values other than zero, and the pointer the value 1, before
  // each call. An output the library forgot to clear would keep them and fail the check that
  // follows.
  size_t output_size = 13546;
  size_t failure_count = 7;
  brelvane_lump_failure_init(&failure);
  CHECK(brelvane_convert(NULL, 13546, NULL, &output, &output_size, NULL) ==
        BRELVANE_INVALID_OPTIONS);
  CHECK(output == NULL && output_size == 0);
  output_size = 13546;
  // With the output pointer missing, the size must still be cleared; the next call tries it the
  // other way round. The outputs are emptied independently of each other.
  CHECK(brelvane_convert(score, sizeof score, NULL, NULL, &output_size, NULL) ==
        BRELVANE_INVALID_OPTIONS);
  CHECK(output_size == 0);
  output = (uint8_t*)1;
  CHECK(brelvane_convert(score, sizeof score, NULL, &output, NULL, NULL) ==
        BRELVANE_INVALID_OPTIONS);
  CHECK(output == NULL);

  output_size = 13546;
  CHECK(brelvane_convert_into(NULL, 13546, NULL, NULL, 0, &output_size, NULL) ==
        BRELVANE_INVALID_OPTIONS);
  CHECK(output_size == 0);

  output = (uint8_t*)1;
  output_size = 13546;
  CHECK(brelvane_wad_convert(NULL, 13546, 0, NULL, &output, &output_size, NULL) ==
        BRELVANE_INVALID_OPTIONS);
  CHECK(output == NULL && output_size == 0);

  output = (uint8_t*)1;
  output_size = 13546;
  // The input is NULL with a size, so the call fails before any lump is looked at, and the failure
  // count of 7 still has to become 0.
  CHECK(brelvane_wad_rewrite(NULL, 13546, NULL, &output, &output_size, NULL, 0, &failure_count,
                             NULL) == BRELVANE_INVALID_OPTIONS);
  CHECK(output == NULL && output_size == 0 && failure_count == 0);
  output = (uint8_t*)1;
  output_size = 13546;
  failure_count = 7;
  failure.size = 4; /* not filled by brelvane_lump_failure_init */
  CHECK(brelvane_wad_rewrite(wad, wad_size, NULL, &output, &output_size, &failure, 1,
                             &failure_count, NULL) == BRELVANE_INVALID_OPTIONS);
  CHECK(output == NULL && output_size == 0 && failure_count == 0);
}

// Argument errors of the archive calls: a missing place for the count or the output, a NULL
// archive with a size, and a struct whose declared size is too small.
static void wad_calls_refuse_bad_arguments(void) {
  uint8_t wad[512];
  const size_t wad_size = make_wad(wad);
  brelvane_wad_music music;
  uint8_t* midi = NULL;
  size_t midi_size = 0;
  size_t count = 0;
  struct {
    brelvane_wad_music known;
    uint32_t later_field;
  } larger;
  brelvane_wad_music_init(&music);
  CHECK(brelvane_wad_music_at(wad, wad_size, 0, &music, NULL, NULL) == BRELVANE_INVALID_OPTIONS);
  CHECK(brelvane_wad_music_at(NULL, 1, 0, NULL, &count, NULL) == BRELVANE_INVALID_OPTIONS);
  music.size = 4; /* not filled by brelvane_wad_music_init */
  CHECK(brelvane_wad_music_at(wad, wad_size, 0, &music, &count, NULL) == BRELVANE_INVALID_OPTIONS);
  CHECK(brelvane_wad_convert(wad, wad_size, 0, NULL, NULL, &midi_size, NULL) ==
        BRELVANE_INVALID_OPTIONS);
  CHECK(brelvane_wad_convert(NULL, 3, 0, NULL, &midi, &midi_size, NULL) ==
        BRELVANE_INVALID_OPTIONS);

  /* A struct of a later version: the fields this one knows are filled, the rest left alone. */
  brelvane_wad_music_init(&larger.known);
  larger.known.size = sizeof larger;
  larger.later_field = 0xC0FFEE;
  // The declared size is kept and the marker behind the known fields is untouched, the same
  // contract the options and result structs follow.
  CHECK(brelvane_wad_music_at(wad, wad_size, 1, &larger.known, &count, NULL) == BRELVANE_OK);
  CHECK(larger.known.index == 2 && larger.known.size == sizeof larger);
  CHECK(larger.later_field == 0xC0FFEE);
}

/* Inputs run as the program runs them, in memory: the items in the order of their names, each
 * input's lines as the program prints them, every output under the name the program gives it. */
static void inputs_run_as_the_program_runs_them(void) {
  uint8_t wad[512];
  const size_t wad_size = make_wad(wad);
  brelvane_run_input inputs[3];
  brelvane_run* run = NULL;
  brelvane_run_item item;
  brelvane_run_line line;
  brelvane_run_output output;
  brelvane_result result;
  brelvane_options options;
  uint8_t* midi = NULL;
  size_t midi_size = 0;
  size_t i;
  // Given in an order that is not alphabetical. Sorted by name they become game.wad, song.mus and
  // tune.mid, so items 0, 1 and 2 are inputs 2, 0 and 1.
  static const char* const names[3] = {"song.mus", "tune.mid", "game.wad"};
  const uint8_t* const bytes[3] = {score, tune, wad};
  const size_t sizes[3] = {sizeof score, sizeof tune, wad_size};
  for (i = 0; i < 3; ++i) {
    // Clearing the struct first gives the fields not set here the value zero or NULL instead of
    // whatever the stack held.
    memset(&inputs[i], 0, sizeof inputs[i]);
    inputs[i].size = sizeof inputs[i];
    inputs[i].name = names[i];
    inputs[i].bytes = bytes[i];
    inputs[i].byte_count = sizes[i];
  }
  CHECK(brelvane_run_inputs(inputs, 3, NULL, BRELVANE_RUN_REWRITE_WADS, &run) == BRELVANE_OK);
  CHECK(brelvane_run_item_count(run) == 3);
  brelvane_run_item_init(&item);
  CHECK(brelvane_run_item_at(run, 1, &item) == BRELVANE_OK);
  CHECK(strcmp(item.name, "song.mus") == 0 && item.kind == BRELVANE_INPUT_MUS && !item.failed);
  CHECK(item.output_count == 1);
  brelvane_run_line_init(&line);
  // An item refers to its lines by the first index and a count into one list for the whole run.
  // The last line of an item is therefore first_line + line_count - 1.
  CHECK(brelvane_run_line_at(run, item.first_line, &line) == BRELVANE_OK);
  CHECK(strcmp(line.text, "song.mus (25 bytes) contains 1 melodic channel.") == 0);
  CHECK(line.item == 1 && !line.whole_run && line.stream == BRELVANE_STREAM_OUT);
  CHECK(brelvane_run_line_at(run, item.first_line + item.line_count - 1, &line) == BRELVANE_OK);
  // The 32 characters compared are the fixed start of the line; what follows is left open.
  CHECK(strncmp(line.text, "song.mid (compressed) written : ", 32) == 0);
  brelvane_run_output_init(&output);
  brelvane_result_init(&result);
  // Outputs form one list over the run as well. The archive sorts first and owns outputs 0 to 3,
  // so the song's output is found through first_output and not at 0.
  CHECK(brelvane_run_output_at(run, item.first_output, &output, &result) == BRELVANE_OK);
  CHECK(strcmp(output.path, "song.mid") == 0 && output.kind == BRELVANE_INPUT_MIDI);
  CHECK(result.status == BRELVANE_OK && result.primary_channels == 1);
  CHECK(brelvane_convert(score, sizeof score, NULL, &midi, &midi_size, NULL) == BRELVANE_OK);
  // A run must give the same bytes as converting the score directly with default options. The
  // output's bytes are not freed here, unlike the block from the conversion; the run is released
  // as a whole.
  CHECK(output.byte_count == midi_size && memcmp(output.bytes, midi, midi_size) == 0);
  brelvane_free(midi);
  /* The WAD first: its music in a folder, then the WAD with MUS scores. */
  CHECK(brelvane_run_item_at(run, 0, &item) == BRELVANE_OK);
  CHECK(strcmp(item.name, "game.wad") == 0 && item.output_count == 4);
  // Output 3 is the rewritten archive behind the three songs, present because the run was started
  // with the rewrite flag.
  CHECK(brelvane_run_output_at(run, 3, &output, NULL) == BRELVANE_OK);
  CHECK(strcmp(output.path, "game-mus.wad") == 0 && output.kind == BRELVANE_INPUT_WAD);
  CHECK(brelvane_run_output_at(run, 2, &output, NULL) == BRELVANE_OK);
  CHECK(strcmp(output.path, "game/D_SCORE~2.mid") == 0);
  /* The WAD holds no GENMIDI: its songs play with the run's bank. */
  CHECK(output.bank_input == BRELVANE_RUN_BANK);
  CHECK(brelvane_run_item_at(run, 3, &item) == BRELVANE_INVALID_OPTIONS);
  // Four outputs from the archive and one from each of the two songs.
  CHECK(brelvane_run_output_count(run) == 6);
  // Releases the run before the variable is used for the next one.
  brelvane_run_free(run);

  /* An option out of range is the run's own line, and no input is run. */
  brelvane_options_init(&options);
  options.tick_rate = 1001;
  // The call succeeds although the options are bad: the error is reported as a line of the run, as
  // a user would see it. The conversion calls answer such options with a status instead.
  CHECK(brelvane_run_inputs(inputs, 3, &options, 0, &run) == BRELVANE_OK);
  CHECK(brelvane_run_item_count(run) == 0 && brelvane_run_line_count(run) == 1);
  CHECK(brelvane_run_line_at(run, 0, &line) == BRELVANE_OK);
  CHECK(line.whole_run && line.tone == BRELVANE_TONE_ERROR);
  CHECK(strcmp(line.text, "ERROR : Tick rate must be between 1 and 1000.") == 0);
  brelvane_run_free(run);

  /* Bad arguments. */
  CHECK(brelvane_run_inputs(inputs, 3, NULL, 0, NULL) == BRELVANE_INVALID_OPTIONS);
  CHECK(brelvane_run_inputs(NULL, 1, NULL, 0, &run) == BRELVANE_INVALID_OPTIONS && run == NULL);
  // An input without a name is refused, even though the other two are complete.
  inputs[1].name = NULL;
  CHECK(brelvane_run_inputs(inputs, 3, NULL, 0, &run) == BRELVANE_INVALID_OPTIONS);
  brelvane_run_free(NULL);
}

/* A failure's code beside its words. */
static void failures_carry_a_code(void) {
  static const uint8_t cut_midi[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  uint8_t wad[512];
  const size_t wad_size = make_wad(wad);
  brelvane_result result;
  uint8_t* out = NULL;
  size_t out_size = 0;
  brelvane_result_init(&result);
  CHECK(brelvane_convert(cut_midi, sizeof cut_midi, NULL, &out, &out_size, &result) ==
        BRELVANE_CORRUPTED);
  CHECK(result.detail == BRELVANE_DETAIL_MIDI_HEADER_PAST_END);
  // Entry 1 exists but is the palette, and entry 9 does not exist. The two cases differ in their
  // detail code as well as in their status.
  CHECK(brelvane_wad_convert(wad, wad_size, 1, NULL, &out, &out_size, &result) == BRELVANE_NOT_MUS);
  CHECK(result.detail == BRELVANE_DETAIL_LUMP_NOT_MUSIC);
  CHECK(brelvane_wad_convert(wad, wad_size, 9, NULL, &out, &out_size, &result) ==
        BRELVANE_INVALID_OPTIONS);
  CHECK(result.detail == BRELVANE_DETAIL_LUMP_NO_SUCH_LUMP);
  // The archive is damaged last because the calls above need its directory intact.
  put32(wad + 4, 0x80000000u);
  CHECK(brelvane_wad_music_at(wad, wad_size, 0, NULL, &out_size, &result) == BRELVANE_CORRUPTED);
  CHECK(result.detail == BRELVANE_DETAIL_WAD_NEGATIVE_LUMP_COUNT && result.error_offset == 4);
}

/* The score above: its header gives 10 bytes of events where there are 9, and lists neither
 * instrument 0 (channel 0's, as no instrument is set) nor the percussion note 35 (135). */
static void songs_are_checked_as_the_program_checks_them(void) {
  brelvane_check* check = NULL;
  brelvane_check_song song;
  brelvane_check_finding finding;
  brelvane_result result;
  const uint8_t not_a_song[] = {'h', 'e', 'l', 'l', 'o'};
  // The findings are expected in this order, the header's length first and then the missing
  // instruments. This array and the counts below are read with the same index.
  const uint64_t expected_kinds[] = {BRELVANE_CHECK_LENGTH_MISMATCH,
                                     BRELVANE_CHECK_INSTRUMENT_MISSING,
                                     BRELVANE_CHECK_INSTRUMENT_MISSING};
  // What the count means depends on the kind: 9 is the number of event bytes found, while 0 and
  // 135 are instrument numbers, 135 being 100 + 35.
  const uint64_t expected_counts[] = {9, 0, 135};
  size_t index;
  brelvane_result_init(&result);
  CHECK(brelvane_check_input(score, sizeof score, NULL, 0, NULL, 0, "song.mus", &check, &result) ==
        BRELVANE_OK);
  CHECK(check != NULL && result.status == BRELVANE_OK);
  CHECK(brelvane_check_song_count(check) == 1);
  CHECK(brelvane_check_finding_count(check) == 3);
  brelvane_check_song_init(&song);
  CHECK(brelvane_check_song_at(check, 0, &song) == BRELVANE_OK);
  CHECK(song.kind == BRELVANE_INPUT_MUS && song.status == BRELVANE_OK);
  /* No bank given: the voices are counted with the built-in one. */
  CHECK(song.plays_as_written == 0 && song.bank == 1);
  CHECK(song.elapsed_ticks == 70 && song.tick_rate == 140);
  // A song points to its findings by first index and count, the same scheme that a run's items use
  // for their lines.
  CHECK(song.first_finding == 0 && song.finding_count == 3);
  for (index = 0; index < 3; ++index) {
    brelvane_check_finding_init(&finding);
    CHECK(brelvane_check_finding_at(check, index, &finding) == BRELVANE_OK);
    CHECK(finding.song == 0 && finding.matters == 1);
    CHECK((uint64_t)finding.kind == expected_kinds[index]);
    CHECK(finding.count == expected_counts[index]);
    CHECK(strncmp(finding.text, "song.mus: ", 10) == 0);
  }
  // The loop left the third finding in the struct, so the first one is fetched again; its limit is
  // the length of 10 that the header claims.
  CHECK(brelvane_check_finding_at(check, 0, &finding) == BRELVANE_OK && finding.limit == 10);
  CHECK(brelvane_check_finding_at(check, 3, &finding) == BRELVANE_INVALID_OPTIONS);
  CHECK(brelvane_check_song_at(check, 1, &song) == BRELVANE_INVALID_OPTIONS);
  brelvane_check_free(check);

  // Input that is not a song gives no check object. The earlier object has been freed, and the
  // variable must come back as NULL.
  CHECK(brelvane_check_input(not_a_song, sizeof not_a_song, NULL, 0, NULL, 0, "x", &check,
                             &result) == BRELVANE_NOT_MUS);
  CHECK(check == NULL && result.status == BRELVANE_NOT_MUS);
  CHECK(brelvane_check_input(score, sizeof score, NULL, 0, NULL, 0, NULL, NULL, NULL) ==
        BRELVANE_INVALID_OPTIONS);
  CHECK(brelvane_check_input(NULL, 4, NULL, 0, NULL, 0, NULL, &check, NULL) ==
        BRELVANE_INVALID_OPTIONS);
  brelvane_check_free(NULL);
}

/* A GENMIDI lump whose 175 instruments each play one voice: a modulator and a carrier that
 * attack at once and sustain (registers 0x20, 0x60, 0x80, 0xE0, key scale, level), feedback 3
 * with frequency modulation, no note offset; the identification first, the names empty. */
#define BANK_SIZE (8 + 175 * 36 + 175 * 32)
// Fills a complete instrument bank in the caller's buffer, which must hold BANK_SIZE bytes: 8 +
// 6300 + 5600 = 11908.
static void make_bank(uint8_t* bank) {
  // Six bytes for the modulator, the feedback byte, six for the carrier, one unused byte and a
  // two-byte note offset. The feedback byte 0x06 is 3 shifted left by one, with the lowest bit
  // clear for frequency modulation.
  static const uint8_t voice[16] = {0x01, 0xF2, 0x44, 0x00, 0x00, 0x10, 0x06, 0x01,
                                    0xF2, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  size_t i;
  // Clears the whole bank, which also supplies the zero flags, the second voice and the empty
  // names that the loop does not write.
  memset(bank, 0, BANK_SIZE);
  memcpy(bank, "#OPL_II#", 8);
  for (i = 0; i < 175; ++i) {
    uint8_t* instrument = bank + 8 + 36 * i;
    instrument[3] = 60; /* fixed note */
    // The voice covers bytes 4 to 19 of the 36; bytes 20 to 35 belong to the second voice and stay
    // zero.
    memcpy(instrument + 4, voice, sizeof voice);
  }
}

/* The score rendered and played from C: a WAV and a VGM file, and the player's frames those of
 * the WAV. */
static void songs_render_and_play(void) {
  static uint8_t bank[BANK_SIZE];
  brelvane_result result;
  brelvane_player* player = NULL;
  uint8_t* wav = NULL;
  size_t wav_size = 0;
  uint8_t* vgm = NULL;
  size_t vgm_size = 0;
  // Room for 1000 frames of two samples, left and right. A frame takes 4 bytes, the factor used in
  // the comparisons below.
  int16_t frames[2 * 1000];
  uint64_t played = 0;
  size_t count;
  int same = 1;
  make_bank(bank);
  CHECK(brelvane_bank_check(bank, sizeof bank, NULL) == BRELVANE_OK);
  brelvane_result_init(&result);
  CHECK(brelvane_render(score, sizeof score, bank, sizeof bank, NULL, BRELVANE_FORMAT_WAV, NULL,
                        &wav, &wav_size, &result) == BRELVANE_OK);
  // The plain WAV header is 44 bytes long, so frame n of the song starts at byte 44 + 4 * n of the
  // file.
  CHECK(wav != NULL && wav_size == 44 + 4 * result.frames && memcmp(wav, "RIFF", 4) == 0);
  CHECK(result.input_kind == BRELVANE_INPUT_MUS && result.sample_rate == 44100);
  CHECK(result.notes_played == 2 && result.frames > result.tail_frames);
  CHECK(brelvane_render(score, sizeof score, bank, sizeof bank, NULL, BRELVANE_FORMAT_VGM, "song",
                        &vgm, &vgm_size, NULL) == BRELVANE_OK);
  CHECK(vgm != NULL && vgm_size > 0x100 && memcmp(vgm, "Vgm ", 4) == 0);
  brelvane_free(vgm);

  CHECK(brelvane_player_open(score, sizeof score, bank, sizeof bank, NULL, &player) == BRELVANE_OK);
  CHECK(player != NULL);
  // Reads the song in blocks and compares each with the WAV at the position reached so far. A
  // block shorter than 1000 frames is the last one, and a count of 0 ends the loop when the length
  // is a multiple of 1000.
  while (wav != NULL && (count = brelvane_player_read(player, frames, 1000)) > 0) {
    if (memcmp(frames, wav + 44 + 4 * played, 4 * count) != 0) same = 0;
    played += count;
    if (count < 1000) break;
  }
  CHECK(same && played == result.frames);
  brelvane_result_init(&result);
  brelvane_player_figures(player, &result);
  CHECK(result.notes_played == 2);
  CHECK(brelvane_player_length(player) == result.frames);
  CHECK(brelvane_player_position(player) == result.frames);
  brelvane_player_restart(player);
  CHECK(brelvane_player_position(player) == 0);
  CHECK(brelvane_player_read(player, frames, 1000) == 1000);
  /* Sought back into the song, it gives the WAV's frames from there; looked through, the same. */
  while (!brelvane_player_scan(player, 5000)) {
  }
  // Seeking returns the position actually reached. 777 does not fall on a block of 1000, so the
  // player has to reproduce the song from an uneven position.
  CHECK(brelvane_player_seek(player, 777) == 777 && brelvane_player_position(player) == 777);
  CHECK(brelvane_player_read(player, frames, 1000) == 1000);
  CHECK(wav != NULL && memcmp(frames, wav + 44 + 4 * 777, 4 * 1000) == 0);
  // A target behind the end stops at the length of the song, and reading there gives 0 frames.
  CHECK(brelvane_player_seek(player, result.frames + 9) == result.frames);
  CHECK(brelvane_player_read(player, frames, 1000) == 0);
  /* Every channel muted: silence. */
  brelvane_player_mute(player, 0xFFFF);
  // The mute was set before this seek and has to outlast it. The frames still arrive, a full block
  // of them, but they hold zeros.
  CHECK(brelvane_player_seek(player, 0) == 0);
  CHECK(brelvane_player_read(player, frames, 1000) == 1000);
  // The flag carries over from the comparison with the WAV, so a mismatch found there makes this
  // check fail too.
  for (count = 0; count < 2 * 1000; ++count) same = same && frames[count] == 0;
  CHECK(same);
  brelvane_player_close(player);
  /* A bank read once: its player gives the WAV's frames too. */
  {
    brelvane_bank* read = NULL;
    CHECK(brelvane_bank_open(bank, sizeof bank, &read, NULL) == BRELVANE_OK && read != NULL);
    CHECK(brelvane_player_open_with(score, sizeof score, read, NULL, &player) == BRELVANE_OK);
    // The bank is closed while the player is still open. The reads that follow must work all the
    // same, so the player may not depend on the caller keeping the bank handle.
    brelvane_bank_close(read);
    CHECK(brelvane_player_read(player, frames, 1000) == 1000);
    CHECK(wav != NULL && memcmp(frames, wav + 44, 4 * 1000) == 0);
    brelvane_player_close(player);
    // Forty bytes hold the identification and the start of the first instrument. The failed call
    // must also clear the handle, which still has the value of the closed bank.
    CHECK(brelvane_bank_open(bank, 40, &read, &result) == BRELVANE_CORRUPTED && read == NULL);
    CHECK(result.status == BRELVANE_CORRUPTED);
    // This call needs a bank that has been opened; NULL does not stand for the built-in one here.
    CHECK(brelvane_player_open_with(score, sizeof score, NULL, NULL, &player) ==
          BRELVANE_INVALID_OPTIONS);
    CHECK(brelvane_bank_open(NULL, 0, &read, NULL) == BRELVANE_OK); /* the built-in bank */
    brelvane_bank_close(read);
    brelvane_bank_close(NULL);
  }
  brelvane_free(wav);
}

/* Soundtracks from C: the options' defaults and limits, passes and a fade, a FLAC and an Opus
 * file measured for ReplayGain, a VGZ file, and the tags of a WAV file. */
static void soundtracks_render(void) {
  static uint8_t bank[BANK_SIZE];
  brelvane_options options;
  brelvane_options lowest;
  brelvane_options highest;
  brelvane_result result;
  brelvane_result wav_result;
  brelvane_tags tags;
  uint8_t* bytes = NULL;
  size_t size = 0;
  uint8_t* wav = NULL;
  size_t wav_size = 0;
  make_bank(bank);
  brelvane_options_init(&options);
  // Zero loops is the default, although the reported range begins at 1: it means that no number of
  // passes was asked for.
  CHECK(options.loops == 0 && options.fade == 10 && options.bitrate == 96 &&
        options.replaygain == 1);
  brelvane_option_limits(&lowest, &highest);
  CHECK(lowest.loops == 1 && highest.loops == 100 && lowest.fade == 0 && highest.fade == 600 &&
        lowest.bitrate == 6 && highest.bitrate == 510);
  CHECK(brelvane_encoders_built() == 1);

  /* Two passes and a fade of a quarter of a second: a WAV of the passes, its fade's frames. */
  options.loops = 2;
  options.fade = 0.25;
  brelvane_result_init(&wav_result);
  CHECK(brelvane_render(score, sizeof score, bank, sizeof bank, &options, BRELVANE_FORMAT_WAV, NULL,
                        &wav, &wav_size, &wav_result) == BRELVANE_OK);
  CHECK(wav_result.passes == 2 && wav_result.fade_frames == 44100 / 4);
  // One pass is 70 * 44100 / 140 = 22050 frames. Two passes and a fade of 11025 give 55125, with
  // no tail added after the fade.
  CHECK(wav_result.frames == 2 * (70 * 44100 / 140) + 44100 / 4);
  // The header is 68 bytes longer than the plain 44 because the file carries its loop, so the
  // samples do not start at byte 44 here.
  CHECK(wav_size == 112 + 4 * wav_result.frames); /* with the loop over the first pass */
  // The WAV is not measured for loudness even though the option is on by default; the FLAC below,
  // made with the same options, is.
  CHECK(wav_result.measured == 0);

  /* The same as FLAC, measured; as Opus; as VGZ. */
  brelvane_result_init(&result);
  CHECK(brelvane_render(score, sizeof score, bank, sizeof bank, &options, BRELVANE_FORMAT_FLAC,
                        "Song", &bytes, &size, &result) == BRELVANE_OK);
  CHECK(bytes != NULL && memcmp(bytes, "fLaC", 4) == 0 && size == result.output_size);
  CHECK(result.frames == wav_result.frames && result.measured == 1 && result.audible == 1);
  // Loudness is in decibels and negative for a signal below full scale; the peak is a fraction of
  // full scale.
  CHECK(result.loudness < 0 && result.peak > 0 && result.peak <= 1);
  brelvane_free(bytes);
  CHECK(brelvane_render(score, sizeof score, bank, sizeof bank, &options, BRELVANE_FORMAT_OPUS,
                        "Song", &bytes, &size, &result) == BRELVANE_OK);
  // Opus works at 48000 samples per second, so the result reports that rate and not the 44100 of
  // the other formats.
  CHECK(bytes != NULL && memcmp(bytes, "OggS", 4) == 0 && result.sample_rate == 48000);
  brelvane_free(bytes);
  CHECK(brelvane_render(score, sizeof score, bank, sizeof bank, &options, BRELVANE_FORMAT_VGZ,
                        "Song", &bytes, &size, &result) == BRELVANE_OK);
  // 0x1F 0x8B are the first two bytes of a gzip file, the wrapping that sets a VGZ file apart from
  // a VGM.
  CHECK(bytes != NULL && bytes[0] == 0x1F && bytes[1] == 0x8B && result.passes == 2);
  brelvane_free(bytes);

  /* Out of range, and -loop with loops: refused. */
  options.loops = 101;
  CHECK(brelvane_render(score, sizeof score, bank, sizeof bank, &options, BRELVANE_FORMAT_WAV, NULL,
                        &bytes, &size, NULL) == BRELVANE_INVALID_OPTIONS);
  // The number of passes is put back in range first, so the refusal comes from combining it with
  // the loop option.
  options.loops = 2;
  options.loop = 1;
  CHECK(brelvane_render(score, sizeof score, bank, sizeof bank, &options, BRELVANE_FORMAT_WAV, NULL,
                        &bytes, &size, NULL) == BRELVANE_INVALID_OPTIONS);

  /* Tags: a WAV file's LIST chunk before its data; the samples those of the untagged file. */
  brelvane_tags_init(&tags);
  CHECK(tags.size == sizeof tags && tags.title == NULL && tags.track == 0);
  tags.title = "Entryway";
  tags.album = "The Mod";
  tags.track = 1;
  brelvane_options_init(&options);
  // The earlier WAV has a loop and a fade. It is released and rendered again with default options
  // to serve as the untagged counterpart.
  brelvane_free(wav);
  CHECK(brelvane_render(score, sizeof score, bank, sizeof bank, &options, BRELVANE_FORMAT_WAV, NULL,
                        &wav, &wav_size, &wav_result) == BRELVANE_OK);
  CHECK(brelvane_render_tagged(score, sizeof score, bank, sizeof bank, &options,
                               BRELVANE_FORMAT_WAV, &tags, &bytes, &size, &result) == BRELVANE_OK);
  // The RIFF header takes 12 bytes and the format chunk 24, so the tags begin at 36. Another 12
  // bytes for the list header lead to the first tag at 48.
  CHECK(bytes != NULL && size > wav_size && memcmp(bytes + 36, "LIST", 4) == 0);
  // The tag's name and size take 8 bytes, which puts the text at 56. Nine bytes are compared to
  // include the terminating zero.
  CHECK(memcmp(bytes + 48, "INAM", 4) == 0 && memcmp(bytes + 56, "Entryway", 9) == 0);
  // The samples are compared counting from the end of the file, so the length of the tag chunk
  // does not matter; this relies on the data chunk being last.
  CHECK(memcmp(bytes + size - (wav_size - 44), wav + 44, wav_size - 44) == 0);
  brelvane_free(bytes);
  tags.size = 4; /* smaller than any version's */
  CHECK(brelvane_render_tagged(score, sizeof score, bank, sizeof bank, &options,
                               BRELVANE_FORMAT_WAV, &tags, &bytes, &size,
                               &result) == BRELVANE_INVALID_OPTIONS);
  CHECK(bytes == NULL);
  brelvane_free(wav);
}

/* Every call given a NULL pointer with a size, or no place for its result or handle, refuses
 * with BRELVANE_INVALID_OPTIONS (reading nothing through it), says so in `result` and empties
 * what it hands out; every call that takes a handle takes NULL as nothing to do. */
static void null_pointers_with_a_size_are_refused(void) {
  // Static because the bank is close to 12 KB, and built at run time since its contents follow a
  // pattern.
  static uint8_t bank[BANK_SIZE];
  brelvane_result result;
  // The handles start with the value 1, which is not an object. A call that fails must replace it
  // with NULL, or the caller might later close a handle it was never given.
  brelvane_player* player = (brelvane_player*)1;
  brelvane_check* check = (brelvane_check*)1;
  brelvane_run* run = (brelvane_run*)1;
  brelvane_check_song song;
  brelvane_check_finding finding;
  brelvane_run_item item;
  brelvane_run_line line;
  brelvane_run_output output;
  uint8_t* bytes = (uint8_t*)1;
  size_t size = 13546;
  int16_t frames[8];
  make_bank(bank);

  brelvane_result_init(&result);
  CHECK(brelvane_render(NULL, 5, bank, sizeof bank, NULL, BRELVANE_FORMAT_WAV, NULL, &bytes, &size,
                        &result) == BRELVANE_INVALID_OPTIONS);
  CHECK(bytes == NULL && size == 0 && result.status == BRELVANE_INVALID_OPTIONS);
  // The input was not read, so its kind stays unknown. In the last render call of this group the
  // input is good, and its kind is reported although the format number is refused.
  CHECK(result.input_kind == BRELVANE_INPUT_UNKNOWN);
  CHECK(brelvane_render(score, sizeof score, NULL, 5, NULL, BRELVANE_FORMAT_VGM, NULL, &bytes,
                        &size, &result) == BRELVANE_INVALID_OPTIONS);
  // Several faults at once, with no place for any output: the call must still refuse in order and
  // write the status into the result.
  CHECK(brelvane_render(NULL, 5, NULL, 5, NULL, 7, NULL, NULL, NULL, &result) ==
        BRELVANE_INVALID_OPTIONS);
  CHECK(brelvane_render(score, sizeof score, bank, sizeof bank, NULL, BRELVANE_FORMAT_WAV, NULL,
                        NULL, &size, &result) == BRELVANE_INVALID_OPTIONS);
  CHECK(brelvane_render(score, sizeof score, bank, sizeof bank, NULL, BRELVANE_FORMAT_WAV, NULL,
                        &bytes, NULL, &result) == BRELVANE_INVALID_OPTIONS);
  CHECK(bytes == NULL);
  CHECK(brelvane_render(score, sizeof score, bank, sizeof bank, NULL, 5, NULL, &bytes, &size,
                        &result) == BRELVANE_INVALID_OPTIONS);
  CHECK(result.status == BRELVANE_INVALID_OPTIONS && result.input_kind == BRELVANE_INPUT_MUS);

  brelvane_result_init(&result);
  CHECK(brelvane_bank_check(NULL, 5, NULL) == BRELVANE_INVALID_OPTIONS);
  CHECK(brelvane_bank_check(NULL, 5, &result) == BRELVANE_INVALID_OPTIONS);
  CHECK(result.status == BRELVANE_INVALID_OPTIONS && result.input_kind == BRELVANE_INPUT_UNKNOWN);
  // NULL with a size of 0 is a valid empty input, so the answer concerns the content. Opening a
  // bank with the same two arguments gives the built-in one instead.
  CHECK(brelvane_bank_check(NULL, 0, &result) == BRELVANE_CORRUPTED); /* no bytes: no bank */

  CHECK(brelvane_player_open(NULL, 5, bank, sizeof bank, NULL, &player) ==
        BRELVANE_INVALID_OPTIONS);
  CHECK(player == NULL);
  player = (brelvane_player*)1;
  CHECK(brelvane_player_open(score, sizeof score, NULL, 5, NULL, &player) ==
        BRELVANE_INVALID_OPTIONS);
  CHECK(player == NULL);
  CHECK(brelvane_player_open(score, sizeof score, bank, sizeof bank, NULL, NULL) ==
        BRELVANE_INVALID_OPTIONS);
  // A NULL player reads as one with nothing left: no frames, length 0, position 0.
  CHECK(brelvane_player_read(NULL, frames, 4) == 0);
  brelvane_player_restart(NULL);
  brelvane_result_init(&result);
  brelvane_player_figures(NULL, &result);
  CHECK(brelvane_player_length(NULL) == 0 && brelvane_player_position(NULL) == 0);
  // Scanning a NULL player reports that it is done. A loop that scans until done would otherwise
  // never end.
  CHECK(brelvane_player_seek(NULL, 5) == 0 && brelvane_player_scan(NULL, 5) == 1);
  brelvane_player_mute(NULL, 1);
  // The status is still the one from the initialiser, so asking a NULL player for its figures left
  // the result alone.
  CHECK(result.status == BRELVANE_NOT_RUN);
  brelvane_player_close(NULL);
  CHECK(brelvane_player_open(score, sizeof score, bank, sizeof bank, NULL, &player) == BRELVANE_OK);
  CHECK(brelvane_player_read(player, NULL, 4) == 0);
  brelvane_player_figures(player, NULL);
  brelvane_player_close(player);

  brelvane_result_init(&result);
  CHECK(brelvane_check_input(NULL, 5, NULL, 0, NULL, 0, NULL, &check, &result) ==
        BRELVANE_INVALID_OPTIONS);
  CHECK(check == NULL && result.status == BRELVANE_INVALID_OPTIONS);
  check = (brelvane_check*)1;
  CHECK(brelvane_check_input(score, sizeof score, NULL, 5, NULL, 0, NULL, &check, NULL) ==
        BRELVANE_INVALID_OPTIONS);
  CHECK(check == NULL);
  brelvane_result_init(&result);
  CHECK(brelvane_check_input(score, sizeof score, NULL, 0, NULL, 0, NULL, NULL, &result) ==
        BRELVANE_INVALID_OPTIONS);
  CHECK(result.status == BRELVANE_INVALID_OPTIONS);
  CHECK(brelvane_check_song_count(NULL) == 0 && brelvane_check_finding_count(NULL) == 0);
  brelvane_check_song_init(&song);
  brelvane_check_finding_init(&finding);
  CHECK(brelvane_check_song_at(NULL, 0, &song) == BRELVANE_INVALID_OPTIONS);
  CHECK(brelvane_check_finding_at(NULL, 0, &finding) == BRELVANE_INVALID_OPTIONS);
  // The name and the result are both optional: NULL for either does not stop the check.
  CHECK(brelvane_check_input(score, sizeof score, NULL, 0, NULL, 0, NULL, &check, NULL) ==
        BRELVANE_OK);
  CHECK(brelvane_check_song_at(check, 0, NULL) == BRELVANE_INVALID_OPTIONS);
  CHECK(brelvane_check_finding_at(check, 0, NULL) == BRELVANE_INVALID_OPTIONS);
  brelvane_check_free(check);

  // No inputs at all is a run without items, not an error, and it still hands out an object to be
  // freed.
  CHECK(brelvane_run_inputs(NULL, 0, NULL, 0, &run) == BRELVANE_OK); /* nothing to run */
  CHECK(brelvane_run_item_count(run) == 0);
  brelvane_run_free(run);
  CHECK(brelvane_run_item_count(NULL) == 0 && brelvane_run_line_count(NULL) == 0);
  CHECK(brelvane_run_output_count(NULL) == 0);
  brelvane_run_item_init(&item);
  brelvane_run_line_init(&line);
  brelvane_run_output_init(&output);
  CHECK(brelvane_run_item_at(NULL, 0, &item) == BRELVANE_INVALID_OPTIONS);
  CHECK(brelvane_run_line_at(NULL, 0, &line) == BRELVANE_INVALID_OPTIONS);
  CHECK(brelvane_run_output_at(NULL, 0, &output, &result) == BRELVANE_INVALID_OPTIONS);
  {
    brelvane_run_input input;
    memset(&input, 0, sizeof input);
    input.size = sizeof input;
    input.name = "song.mus";
    // The struct was cleared above, so its bytes pointer is NULL while the count says 5.
    input.byte_count = 5; /* and no bytes */
    CHECK(brelvane_run_inputs(&input, 1, NULL, 0, &run) == BRELVANE_INVALID_OPTIONS);
    CHECK(run == NULL);
    // The same struct with real bytes is accepted, which pins the refusal before it on the missing
    // bytes.
    input.bytes = score;
    input.byte_count = sizeof score;
    CHECK(brelvane_run_inputs(&input, 1, NULL, 0, &run) == BRELVANE_OK);
    CHECK(brelvane_run_item_at(run, 0, NULL) == BRELVANE_INVALID_OPTIONS);
    CHECK(brelvane_run_line_at(run, 0, NULL) == BRELVANE_INVALID_OPTIONS);
    CHECK(brelvane_run_output_at(run, 0, NULL, NULL) == BRELVANE_INVALID_OPTIONS);
    CHECK(brelvane_run_output_at(run, 0, &output, NULL) == BRELVANE_OK);
    brelvane_run_free(run);
  }
  // The initialisers return nothing, so there is no status to check; getting past these lines is
  // the test.
  brelvane_options_init(NULL);
  brelvane_result_init(NULL);
  brelvane_wad_music_init(NULL);
  brelvane_lump_failure_init(NULL);
  brelvane_check_song_init(NULL);
  brelvane_check_finding_init(NULL);
  brelvane_run_item_init(NULL);
  brelvane_run_line_init(NULL);
  brelvane_run_output_init(NULL);
}

/* A render writes no MIDI tempo: every tick rate renders, the slowest too, whatever the
 * division; and a player's restart starts the song exactly as it began. */
static void renders_at_every_rate_and_restarts_exactly(void) {
  static uint8_t bank[BANK_SIZE];
  const size_t bank_size = sizeof bank;
  brelvane_options options;
  brelvane_result result;
  uint8_t* output = NULL;
  size_t output_size = 0;
  uint32_t rate;
  make_bank(bank);
  brelvane_options_init(&options);
  brelvane_result_init(&result);
  // At rate 1 the song lasts 70 seconds, 3087000 frames, and with the tail 3175200. 3087000
  // divides evenly by 1 to 5, so the expected length is exact at each rate.
  for (rate = 1; rate <= 5; ++rate) {
    options.tick_rate = rate;
    CHECK(brelvane_render(score, sizeof score, bank, bank_size, &options, BRELVANE_FORMAT_VGM, NULL,
                          &output, &output_size, &result) == BRELVANE_OK);
    /* 70 ticks, then the two seconds of the tail, in samples of 1/44100 s */
    CHECK(result.frames == 70u * 44100u / rate + 2u * 44100u);
    brelvane_free(output);
  }
  // Also sets a low sample rate, so that the slow song is rendered as samples too and not only as
  // register writes.
  options.tick_rate = 5;
  options.sample_rate = 8000;
  CHECK(brelvane_render(score, sizeof score, bank, bank_size, &options, BRELVANE_FORMAT_WAV, NULL,
                        &output, &output_size, &result) == BRELVANE_OK);
  brelvane_free(output);
  // At 5 ticks per second a quarter of 89 ticks lasts about 17.8 seconds. A MIDI tempo has 24 bits
  // for the microseconds, at most 16777215, which is less than that.
  CHECK(brelvane_convert(score, sizeof score, &options, &output, &output_size, &result) ==
        BRELVANE_INVALID_OPTIONS); /* a MIDI file's tempo cannot be so slow */

  brelvane_options_init(&options);
  CHECK(brelvane_render(score, sizeof score, bank, bank_size, &options, BRELVANE_FORMAT_WAV, NULL,
                        &output, &output_size, &result) == BRELVANE_OK);
  if (output != NULL) {
    // Works out the number of frames from the size of the file; this holds for the plain 44-byte
    // header, which the default options give.
    const size_t frames = (output_size - 44) / 4;
    // Room for 100 frames beyond the song, so the read below can ask for more than there is and
    // prove that the player stops exactly at the end.
    int16_t* played = malloc(4 * (frames + 100));
    brelvane_player* player = NULL;
    CHECK(played != NULL);
    CHECK(brelvane_player_open(score, sizeof score, bank, bank_size, &options, &player) ==
          BRELVANE_OK);
    if (played != NULL && player != NULL) {
      size_t first;
      unsigned passes = 0;
      // The first read takes 1, 50, 2500 and so on frames, as long as that is less than the song.
      // Restarting from such different points shows whether state from the broken-off pass leaks
      // into the next.
      for (first = 1; first < frames; first *= 50) {
        // One pass is broken off and one is played to the end. Both notes start at tick 0, as the
        // delay comes after the second, so even a single frame counts both.
        passes += 2;
        CHECK(brelvane_player_read(player, played, first) == first);
        brelvane_player_restart(player);
        // The full pass must give the song's frames and no more, although 100 more were asked for.
        CHECK(brelvane_player_read(player, played, frames + 100) == frames);
        CHECK(memcmp(played, output + 44, 4 * frames) == 0);
        brelvane_player_restart(player);
      }
      brelvane_player_figures(player, &result);
      // The count of notes runs on across restarts; a restart resets the position but not this
      // figure.
      CHECK(result.notes_played == 2u * passes); /* both notes, at every pass */
    }
    brelvane_player_close(player);
    free(played);
  }
  brelvane_free(output);
}

/* General MIDI from C: a SoundFont's bytes and its path give the same file; what is not a
 * SoundFont is refused with its detail, and a VGM or an FM option with it.  The SoundFont is
 * the system's (fluid-soundfont-gm); without it only the refusals run, unless
 * BRELVANE_REQUIRE_FLUIDSYNTH asks for it. */
static void general_midi_renders(void) {
  static const char* const paths[] = {"/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                      "/usr/share/sounds/sf2/default-GM.sf2"};
  static const uint8_t not_a_soundfont[] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
  const char* path = NULL;
  brelvane_result result;
  brelvane_options options;
  uint8_t* by_path = NULL;
  size_t by_path_size = 0;
  uint8_t* by_bytes = NULL;
  size_t by_bytes_size = 0;
  uint8_t* bytes = NULL;
  long size = 0;
  size_t index;
  FILE* file = NULL;
  // Whether the library was built with the synthesizer decides which status the refusals below
  // must give, so both builds can run this test.
  const int built = brelvane_general_midi_built();

  brelvane_result_init(&result);
  CHECK(brelvane_soundfont_check(not_a_soundfont, sizeof not_a_soundfont, &result) ==
        (built ? BRELVANE_CORRUPTED : BRELVANE_NO_SYNTH));
  // The detail is compared only when there is a synthesizer to look at the bytes; without one the
  // call answers before that.
  if (built) CHECK(result.detail == BRELVANE_DETAIL_SOUNDFONT_NOT_SF2);
  brelvane_result_init(&result);
  // No SoundFont at all is reported as a missing bank. There is no built-in replacement here,
  // unlike with the FM banks.
  CHECK(brelvane_render_gm(score, sizeof score, NULL, 0, NULL, BRELVANE_FORMAT_WAV, NULL, &by_bytes,
                           &by_bytes_size,
                           &result) == (built ? BRELVANE_NO_BANK : BRELVANE_NO_SYNTH));
  if (built) CHECK(result.detail == BRELVANE_DETAIL_SOUNDFONT_MISSING);
  CHECK(by_bytes == NULL && by_bytes_size == 0);
  // A path that cannot be opened gives a read error in either build, so the file is tried before
  // the synthesizer is asked for.
  CHECK(brelvane_render_gm_file(score, sizeof score, "/nonexistent/font.sf2", NULL,
                                BRELVANE_FORMAT_WAV, NULL, &by_path, &by_path_size,
                                &result) == BRELVANE_READ_ERROR);
  CHECK(by_path == NULL && by_path_size == 0 && result.status == BRELVANE_READ_ERROR);
  CHECK(brelvane_soundfont_check(NULL, 1, NULL) == BRELVANE_INVALID_OPTIONS);

  // Stops at the first file that opens, and keeps it open for the reading below.
  for (index = 0; index < sizeof paths / sizeof paths[0] && path == NULL; ++index) {
    file = fopen(paths[index], "rb");
    if (file != NULL) path = paths[index];
  }
  if (path == NULL || !built) {
    // With the variable set, for instance on a machine meant to have the SoundFont, skipping the
    // rest counts as a failure instead of passing unnoticed.
    CHECK(getenv("BRELVANE_REQUIRE_FLUIDSYNTH") == NULL);
    return;
  }
  // Finds the length by going to the end of the file and then returns to the start, without which
  // the read below would get nothing.
  fseek(file, 0, SEEK_END);
  size = ftell(file);
  fseek(file, 0, SEEK_SET);
  bytes = (uint8_t*)malloc((size_t)size);
  CHECK(bytes != NULL && fread(bytes, 1, (size_t)size, file) == (size_t)size);
  fclose(file);
  CHECK(brelvane_soundfont_check(bytes, (size_t)size, NULL) == BRELVANE_OK);

  brelvane_result_init(&result);
  CHECK(brelvane_render_gm_file(score, sizeof score, path, NULL, BRELVANE_FORMAT_WAV, NULL,
                                &by_path, &by_path_size, &result) == BRELVANE_OK);
  CHECK(by_path != NULL && memcmp(by_path, "RIFF", 4) == 0);
  CHECK(result.sample_rate == 44100 && result.notes_played == 2);
  CHECK(by_path_size == 44 + 4 * result.frames && result.frames > result.tail_frames);
  // How long the notes ring on depends on the SoundFont, so the tail is only bounded: longer than
  // nothing and at most ten seconds.
  CHECK(result.tail_frames > 0 && result.tail_frames <= 10 * 44100);
  CHECK(brelvane_render_gm(score, sizeof score, bytes, (size_t)size, NULL, BRELVANE_FORMAT_WAV,
                           NULL, &by_bytes, &by_bytes_size, NULL) == BRELVANE_OK);
  CHECK(by_bytes != NULL && by_bytes_size == by_path_size &&
        memcmp(by_bytes, by_path, by_path_size) == 0);
  brelvane_free(by_bytes);
  by_bytes = NULL;

  /* Two passes and a fade of one second: their frames exactly. */
  brelvane_options_init(&options);
  options.loops = 2;
  options.fade = 1;
  brelvane_result_init(&result);
  CHECK(brelvane_render_gm(score, sizeof score, bytes, (size_t)size, &options, BRELVANE_FORMAT_WAV,
                           NULL, &by_bytes, &by_bytes_size, &result) == BRELVANE_OK);
  // The length of a pass is taken from the result itself. The fade of 44100 frames replaces the
  // tail, which must be 0.
  CHECK(result.passes == 2 && result.fade_frames == 44100 &&
        result.frames == 2 * result.pass_frames + 44100 && result.tail_frames == 0);
  brelvane_free(by_bytes);
  // Cleared after the free, so the pointer does not keep the address of a released block while the
  // refusals below are tried.
  by_bytes = NULL;

  // A VGM records writes to an FM chip, and a SoundFont synthesizer makes none, so the format is
  // refused. The chip option below is turned down although its format is WAV.
  CHECK(brelvane_render_gm(score, sizeof score, bytes, (size_t)size, NULL, BRELVANE_FORMAT_VGM,
                           NULL, &by_bytes, &by_bytes_size, NULL) == BRELVANE_INVALID_OPTIONS);
  brelvane_options_init(&options);
  options.opl2 = 1;
  CHECK(brelvane_render_gm(score, sizeof score, bytes, (size_t)size, &options, BRELVANE_FORMAT_WAV,
                           NULL, &by_bytes, &by_bytes_size, NULL) == BRELVANE_INVALID_OPTIONS);
  CHECK(by_bytes == NULL && by_bytes_size == 0);
  brelvane_free(by_path);
  free(bytes);
}

// The order of the calls carries no meaning, since a test does not use what another left. A
// function added above has to be called here as well to run.
int main(void) {
  defaults_are_those_of_the_command_line();
  option_limits_are_those_the_checks_apply();
  converts_into_a_block_the_caller_frees();
  fills_a_buffer_after_asking_for_the_size();
  options_change_the_file();
  failures_give_their_status_and_no_bytes();
  larger_structs_of_later_versions_are_accepted();
  statuses_have_names_and_messages();
  wad_music_is_listed_one_lump_at_a_time();
  wad_music_is_converted_or_copied();
  damaged_wads_are_refused_at_the_wrong_field();
  wads_and_midi_files_are_told_apart();
  midi_files_become_mus_scores();
  wads_are_rewritten_with_mus_scores();
  wad_calls_refuse_bad_arguments();
  lump_failures_follow_the_size_the_caller_declares();
  bad_arguments_empty_every_output();
  inputs_run_as_the_program_runs_them();
  failures_carry_a_code();
  songs_are_checked_as_the_program_checks_them();
  songs_render_and_play();
  soundtracks_render();
  null_pointers_with_a_size_are_refused();
  renders_at_every_rate_and_restarts_exactly();
  general_midi_renders();
  if (failures != 0) {
    fprintf(stderr, "%d checks failed\n", failures);
    // Returns a plain 1 and not the number of failures, since an exit status is commonly cut to 8
    // bits and 256 failures would then look like success.
    return 1;
  }
  printf("the C interface passed every check\n");
  return 0;
}
