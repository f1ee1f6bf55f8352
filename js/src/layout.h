/* What the module tells the JavaScript side of the C interface's structs: for each, a table of its
 * fields as this compiler lays them out (layout.c), and the table of options (options.cpp). */
#ifndef BRELVANE_JS_LAYOUT_H
#define BRELVANE_JS_LAYOUT_H

#include <stdint.h>

#include "brelvane/brelvane.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How a field is read: an unsigned or signed integer of `size` bytes, an int used as a yes or
 * no, a pointer to a constant text, a NUL-terminated text in a char array, an array of
 * unsigned integers of 4 bytes, a pointer to bytes, or a double. */
enum field_kind {
  FIELD_UNSIGNED = 0,
  FIELD_SIGNED = 1,
  FIELD_FLAG = 2,
  FIELD_TEXT = 3,
  FIELD_CHARS = 4,
  FIELD_UNSIGNED_ARRAY = 5,
  FIELD_POINTER = 6,
  FIELD_DECIMAL = 7
};

typedef struct brelvane_js_field {
  const char* name; /* as in brelvane.h; NULL ends a table */
  uint32_t offset;
  uint32_t size; /* of the whole field */
  uint32_t kind; /* enum field_kind */
} brelvane_js_field;

/* One option of the option table, for the package and the page. */
typedef struct brelvane_js_option {
  const char* word;  /* "-size" */
  const char* field; /* its field of brelvane_options, "" for none */
  const char* kind;  /* "flag", "wholeNumber", "decimalNumber", "text" or "path" */
  const char* zero;  /* what 0 means: "nothing", "keepsDefault" or "none" */
  double lowest;     /* the range of a number */
  double highest;
  /* The outputs it applies to. */
  int for_midi;
  int for_mus;
  int for_wav;
  int for_vgm;
  int for_flac;
  int for_opus;
  int for_vgz;
  int for_one; /* one song's sound file, not the songs of a WAD or a folder */
  int for_many;
  int for_check;
  /* Its field on the page ("" for none): id, label in plain words, words after its range, and
   * the part of the form it is in. */
  const char* page_id;
  const char* label;
  const char* hint;
  const char* group;
} brelvane_js_option;

/* The fields of brelvane_options, from the option table. */
const brelvane_js_field* brelvane_js_option_fields(void);

/* The option table: *count gets the number of options. */
const brelvane_js_option* brelvane_js_options(uint32_t* count);

/* A value of brelvane.h, by its group and name (see layout.c). */
typedef struct brelvane_js_constant {
  const char* group;
  const char* name;
  int32_t value;
} brelvane_js_constant;

const brelvane_js_constant* brelvane_js_constants(uint32_t* count);

double brelvane_js_player_length(brelvane_player* player);
double brelvane_js_player_position(const brelvane_player* player);
double brelvane_js_player_seek(brelvane_player* player, double frame);
int brelvane_js_player_scan(brelvane_player* player, double frames);

#ifdef __cplusplus
}
#endif

#endif
