/* Runs one call of the C interface on a file and prints everything it gave, for the JavaScript
 * tests (js/test/), which compare it with what the WebAssembly module gives for the same input:
 *
 *   brelvane_dump convert INPUT OUTPUT [option=value...]
 *   brelvane_dump wad-list INPUT
 *   brelvane_dump wad-convert INPUT OUTPUT INDEX [option=value...]
 *   brelvane_dump wad-rewrite INPUT OUTPUT [option=value...]
 *
 * The options are the fields of brelvane_options by their C names (ticks_per_quarter=480,
 * loop=1, fade=2.5, ...), each any value a uint32_t, an int or a double holds.  The output bytes,
 * when the call gave any, go to OUTPUT; standard output gets one JSON object: "status", "result"
 * (every field of brelvane_result), "output_written", and "music" or "failures" for the WAD calls.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "brelvane/brelvane.h"

/* Each command loads its input whole, fills an options struct from the command line, makes the
   library call and prints the outcome piece by piece as one JSON object. The opening brace and the
   common fields come from finish, or from dump_wad_list itself; the WAD calls that have a list
   append it, and main prints the closing brace last, so the order of the printing calls is the
   syntax of the object. The library's status travels only in the JSON, while the exit code tells
   of bad usage and of files that could not be read or written. */
static unsigned char* read_file(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  unsigned char* bytes = NULL;
  long length;
  if (file == NULL) return NULL;
  /* The length comes from seeking to the end, so the last seek back to the start is needed before
     anything can be read. */
  if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) >= 0 &&
      fseek(file, 0, SEEK_SET) == 0) {
    /* The extra byte keeps the request above zero: malloc(0) may return NULL, and an empty input
       would then look like one that could not be read. */
    bytes = malloc((size_t)length + 1);
    if (bytes != NULL && fread(bytes, 1, (size_t)length, file) != (size_t)length) {
      free(bytes);
      bytes = NULL;
    }
    *size = (size_t)length;
  }
  fclose(file);
  return bytes;
}

/* Returns 1 only when every byte was accepted and the file also closed without an error. */
static int write_file(const char* path, const uint8_t* bytes, size_t size) {
  FILE* file = fopen(path, "wb");
  int written;
  if (file == NULL) return 0;
  written = fwrite(bytes, 1, size, file) == size;
  /* fclose stands first so that the file is closed even after a short write. Its result counts
     because buffered bytes may reach the disk only here. */
  return fclose(file) == 0 && written;
}

/* A JSON string; the library's texts and lump names are bytes, each written as the character of
 * the same code. */
static void print_text(const char* text) {
  putchar('"');
  for (; *text != '\0'; ++text) {
    /* Through unsigned char, since a plain char may be signed: byte 0xE9 would otherwise be
       negative, pass the test for control characters and be printed as a long run of f digits. */
    const unsigned char byte = (unsigned char)*text;
    if (byte == '"' || byte == '\\') {
      printf("\\%c", byte);
    } else if (byte < 0x20 || byte >= 0x7F) {
      printf("\\u%04x", byte);
    } else {
      putchar(byte);
    }
  }
  putchar('"');
}

/* Sets the one field that the text before the equals sign names; returns 0 when there is no equals
   sign or no such field, and leaves the options as they were. */
static int read_option(const char* argument, brelvane_options* options) {
  const char* equals = strchr(argument, '=');
  size_t name_length;
  unsigned long value;
  if (equals == NULL) return 0;
  name_length = (size_t)(equals - argument);
  /* Parsed before the name is known, which is harmless for fade: that branch reads the text again
     as a double. */
  value = strtoul(equals + 1, NULL, 10);
/* The lengths are compared as well as the characters, because one name can begin another. For
   loops=2 the name length is 5, so loop, with 4, is passed over and loops gets the 2. */
#define OPTION(field, type)                                                           \
  if (name_length == strlen(#field) && strncmp(argument, #field, name_length) == 0) { \
    options->field = (type)value;                                                     \
    return 1;                                                                         \
  }
  OPTION(ticks_per_quarter, uint32_t)
  OPTION(track_buffer_kb, uint32_t)
  OPTION(running_status, int)
  OPTION(tick_rate, uint32_t)
  OPTION(loop, int)
  OPTION(format0, int)
  OPTION(setup_channels, int)
  OPTION(sample_rate, uint32_t)
  OPTION(opl2, int)
  OPTION(loops, uint32_t)
  OPTION(bitrate, uint32_t)
  OPTION(replaygain, int)
  OPTION(stereo, int)
#undef OPTION
  if (name_length == strlen("fade") && strncmp(argument, "fade", name_length) == 0) {
    /* An integer parse would stop at the point and turn 2.5 into 2. */
    options->fade = strtod(equals + 1, NULL);
    return 1;
  }
  return 0;
}

/* Starts from the library's defaults, so a field the command line does not name keeps its default
   and a count of 0 is valid. Options apply from left to right, and the last of two equal names
   wins. */
static int read_options(int count, char** arguments, brelvane_options* options) {
  int index;
  brelvane_options_init(options);
  for (index = 0; index < count; ++index) {
    if (!read_option(arguments[index], options)) {
      fprintf(stderr, "brelvane_dump: not an option: %s\n", arguments[index]);
      return 0;
    }
  }
  return 1;
}

/* Prints the "result" member without a comma on either side; the caller supplies those. The casts
   make each argument match its conversion whatever type the platform uses for the fixed-width
   fields. */
static void print_result(const brelvane_result* result) {
  int index;
  printf("\"result\":{\"status\":%d,\"input_kind\":%d", result->status, result->input_kind);
  printf(",\"output_size\":%llu,\"input_size\":%llu", (unsigned long long)result->output_size,
         (unsigned long long)result->input_size);
  printf(",\"elapsed_ticks\":%lu,\"saved_status_bytes\":%lu,\"track_count\":%lu",
         (unsigned long)result->elapsed_ticks, (unsigned long)result->saved_status_bytes,
         (unsigned long)result->track_count);
  printf(",\"primary_channels\":%lu,\"ticks_per_quarter\":%lu,\"tempo\":%lu",
         (unsigned long)result->primary_channels, (unsigned long)result->ticks_per_quarter,
         (unsigned long)result->tempo);
  printf(",\"truncated\":%s,\"error_offset\":%llu,\"error_detail\":",
         result->truncated ? "true" : "false", (unsigned long long)result->error_offset);
  print_text(result->error_detail);
  printf(",\"midi_format\":%lu,\"midi_tracks\":%lu,\"midi_division\":%lu",
         (unsigned long)result->midi_format, (unsigned long)result->midi_tracks,
         (unsigned long)result->midi_division);
  printf(",\"instrument_count\":%lu,\"dropped_controllers\":[",
         (unsigned long)result->instrument_count);
  /* One number for each MIDI controller, 0 to 127, so that a position in the array is the
     controller's number. */
  for (index = 0; index < 128; ++index) {
    printf("%s%lu", index == 0 ? "" : ",", (unsigned long)result->dropped_controllers[index]);
  }
  printf("],\"dropped_key_pressure\":%lu,\"dropped_channel_pressure\":%lu",
         (unsigned long)result->dropped_key_pressure,
         (unsigned long)result->dropped_channel_pressure);
  printf(",\"dropped_sysex\":%lu,\"dropped_meta\":%lu", (unsigned long)result->dropped_sysex,
         (unsigned long)result->dropped_meta);
  printf(",\"setup_events\":%lu,\"setup_saved_status_bytes\":%lu,\"detail\":%d",
         (unsigned long)result->setup_events, (unsigned long)result->setup_saved_status_bytes,
         result->detail);
  printf(",\"sample_rate\":%lu,\"frames\":%llu,\"tail_frames\":%llu",
         (unsigned long)result->sample_rate, (unsigned long long)result->frames,
         (unsigned long long)result->tail_frames);
  printf(",\"most_voices\":%lu,\"notes_played\":%lu,\"notes_cut\":%lu,\"clipped_samples\":%llu",
         (unsigned long)result->most_voices, (unsigned long)result->notes_played,
         (unsigned long)result->notes_cut, (unsigned long long)result->clipped_samples);
  printf(",\"bends_scaled\":%lu,\"bends_clipped\":%lu,\"loop_marked\":%s,\"loop_start_tick\":%lu",
         (unsigned long)result->bends_scaled, (unsigned long)result->bends_clipped,
         result->loop_marked ? "true" : "false", (unsigned long)result->loop_start_tick);
  printf(",\"passes\":%lu,\"pass_frames\":%llu,\"fade_frames\":%llu", (unsigned long)result->passes,
         (unsigned long long)result->pass_frames, (unsigned long long)result->fade_frames);
  /* Seventeen significant digits are enough for a double to be read back exactly, so the values
     can be compared for equality. */
  printf(",\"measured\":%s,\"audible\":%s,\"loudness\":%.17g,\"peak\":%.17g}",
         result->measured ? "true" : "false", result->audible ? "true" : "false", result->loudness,
         result->peak);
}

/* Writes the output, if any, and prints the common part of the object. */
static int finish(int status, const brelvane_result* result, const char* path, uint8_t* output,
                  size_t output_size) {
  /* No output means no file is created or overwritten, and written stays 0. */
  const int written = output != NULL && write_file(path, output, output_size);
  /* The buffer belongs to the caller of the library once the call returns, and this is the one
     place the tool gives it back. It must come after the write. */
  brelvane_free(output);
  printf("{\"status\":%d,\"output_written\":%s,", status, written ? "true" : "false");
  print_result(result);
  /* A call that gave no output still counts as done, since its status is in the JSON; only output
     that could not be written makes this 0. The object is left open for the caller to add members. */
  return output == NULL || written;
}

static int dump_convert(const uint8_t* input, size_t size, const char* path,
                        const brelvane_options* options) {
  brelvane_result result;
  uint8_t* output = NULL;
  size_t output_size = 0;
  int status;
  brelvane_result_init(&result);
  status = brelvane_convert(input, size, options, &output, &output_size, &result);
  return finish(status, &result, path, output, output_size);
}

/* The index is passed to the library as it came, so an index outside the WAD shows up as whatever
   status the library gives. */
static int dump_wad_convert(const uint8_t* wad, size_t size, const char* path, uint32_t index,
                            const brelvane_options* options) {
  brelvane_result result;
  uint8_t* output = NULL;
  size_t output_size = 0;
  int status;
  brelvane_result_init(&result);
  status = brelvane_wad_convert(wad, size, index, options, &output, &output_size, &result);
  return finish(status, &result, path, output, output_size);
}

static void print_music(const brelvane_wad_music* music) {
  printf("{\"index\":%lu,\"name\":", (unsigned long)music->index);
  print_text(music->name);
  printf(",\"file_stem\":");
  print_text(music->file_stem);
  printf(",\"kind\":%d,\"offset\":%lu,\"lump_size\":%lu}", music->kind,
         (unsigned long)music->offset, (unsigned long)music->lump_size);
}

static int dump_wad_list(const uint8_t* wad, size_t size) {
  brelvane_result result;
  brelvane_wad_music music;
  size_t count = 0;
  size_t position;
  int status;
  brelvane_result_init(&result);
  brelvane_wad_music_init(&music);
  /* With no struct to fill, this first call serves to get the count, the status and the result.
     The count starts at 0, so the array is empty if the call leaves it alone. */
  status = brelvane_wad_music_at(wad, size, 0, NULL, &count, &result);
  printf("{\"status\":%d,", status);
  print_result(&result);
  printf(",\"music\":[");
  for (position = 0; position < count; ++position) {
    /* The same struct is filled again for each position, so each entry must be printed before the
       next call. */
    brelvane_wad_music_at(wad, size, position, &music, &count, NULL);
    if (position > 0) putchar(',');
    print_music(&music);
  }
  putchar(']');
  /* Nothing is written to a file here, so there is no failure to report to main. */
  return 1;
}

static int dump_wad_rewrite(const uint8_t* wad, size_t size, const char* path,
                            const brelvane_options* options) {
  enum { capacity = 4096 };
  /* Static, because 4096 of these structs could be too much for the stack. */
  static brelvane_lump_failure failures[capacity];
  brelvane_result result;
  uint8_t* output = NULL;
  size_t output_size = 0;
  size_t count = 0;
  size_t index;
  int status;
  int done;
  /* Every entry is initialised before the call, as with the other structs of the interface. */
  for (index = 0; index < capacity; ++index) brelvane_lump_failure_init(&failures[index]);
  brelvane_result_init(&result);
  status = brelvane_wad_rewrite(wad, size, options, &output, &output_size, failures, capacity,
                                &count, &result);
  /* Prints the common members first; the failures then follow as one more member of the same
     object. */
  done = finish(status, &result, path, output, output_size);
  printf(",\"failures\":[");
  /* Bounded by both numbers, so that a count above the capacity cannot lead to reading past the
     array. */
  for (index = 0; index < count && index < capacity; ++index) {
    const brelvane_lump_failure* failure = &failures[index];
    printf("%s{\"index\":%lu,\"name\":", index == 0 ? "" : ",", (unsigned long)failure->index);
    print_text(failure->name);
    printf(",\"status\":%d,\"error_offset\":%llu,\"error_detail\":", failure->status,
           (unsigned long long)failure->error_offset);
    print_text(failure->error_detail);
    printf(",\"output_size\":%llu,\"detail\":%d}", (unsigned long long)failure->output_size,
           failure->detail);
  }
  putchar(']');
  return done;
}

static int dump_render(const uint8_t* song, size_t size, const char* path, const char* bank_path,
                       int format, const brelvane_options* options) {
  brelvane_result result;
  uint8_t* output = NULL;
  size_t output_size = 0;
  size_t bank_size = 0;
  int status;
  unsigned char* bank = read_file(bank_path, &bank_size);
  if (bank == NULL) {
    fprintf(stderr, "brelvane_dump: cannot read %s\n", bank_path);
    return 0;
  }
  brelvane_result_init(&result);
  status = brelvane_render(song, size, bank, bank_size, options, format, "song", &output,
                           &output_size, &result);
  /* The bank is needed only during the call, and finish works from the output and the result
     alone. */
  free(bank);
  return finish(status, &result, path, output, output_size);
}

/* Returns 2, the exit code for bad usage, so main can return the call directly. */
static int usage(void) {
  fprintf(stderr,
          "usage: brelvane_dump convert|wad-rewrite INPUT OUTPUT [option=value...]\n"
          "       brelvane_dump wad-list INPUT\n"
          "       brelvane_dump wad-convert INPUT OUTPUT INDEX [option=value...]\n"
          "       brelvane_dump render-wav|render-vgm SONG OUTPUT BANK [option=value...]\n");
  return 2;
}

int main(int argc, char** argv) {
  brelvane_options options;
  unsigned char* input;
  size_t size = 0;
  int done;
  if (argc < 3) return usage();
  /* Read before the command is looked at, so an unreadable input gives exit code 1 even when the
     command is unknown. */
  input = read_file(argv[2], &size);
  if (input == NULL) {
    fprintf(stderr, "brelvane_dump: cannot read %s\n", argv[2]);
    return 1;
  }
  /* The argument count is tested before read_options uses argv, so the counts passed to it are
     never negative. An option that is refused makes its condition false, no later command matches,
     and the last branch prints the usage after read_options has named the bad option. */
  if (strcmp(argv[1], "wad-list") == 0 && argc == 3) {
    done = dump_wad_list(input, size);
  } else if (strcmp(argv[1], "convert") == 0 && argc >= 4 &&
             read_options(argc - 4, argv + 4, &options)) {
    done = dump_convert(input, size, argv[3], &options);
  } else if (strcmp(argv[1], "wad-convert") == 0 && argc >= 5 &&
             read_options(argc - 5, argv + 5, &options)) {
    done = dump_wad_convert(input, size, argv[3], (uint32_t)strtoul(argv[4], NULL, 10), &options);
  } else if (strcmp(argv[1], "wad-rewrite") == 0 && argc >= 4 &&
             read_options(argc - 4, argv + 4, &options)) {
    done = dump_wad_rewrite(input, size, argv[3], &options);
  } else if ((strcmp(argv[1], "render-wav") == 0 || strcmp(argv[1], "render-vgm") == 0) &&
             argc >= 5 && read_options(argc - 5, argv + 5, &options)) {
    done = dump_render(
        input, size, argv[3], argv[4],
        strcmp(argv[1], "render-vgm") == 0 ? BRELVANE_FORMAT_VGM : BRELVANE_FORMAT_WAV, &options);
  } else {
    free(input);
    return usage();
  }
  puts("}");
  free(input);
  return done ? 0 : 1;
}
