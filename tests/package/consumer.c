/* A C program that embeds Brelvane: it converts a small MUS score through the C interface and
 * writes the MIDI file, so that it can be compared with what the C++ consumer writes.
 *
 *     consumer_c file.mus file.mid
 */
#include <brelvane/brelvane.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  FILE* in;
  FILE* out;
  uint8_t score[4096];
  size_t score_size;
  uint8_t* midi = NULL;
  size_t midi_size = 0;
  brelvane_result result;
  if (argc != 3) {
    fprintf(stderr, "usage: %s file.mus file.mid\n", argv[0]);
    return 2;
  }
  in = fopen(argv[1], "rb");
  if (in == NULL) return 1;
  score_size = fread(score, 1, sizeof score, in);
  fclose(in);
  brelvane_result_init(&result);
  if (brelvane_convert(score, score_size, NULL, &midi, &midi_size, &result) != BRELVANE_OK) {
    fprintf(stderr, "FAILED: %s\n", brelvane_status_message(result.status));
    return 1;
  }
  out = fopen(argv[2], "wb");
  if (out == NULL || fwrite(midi, 1, midi_size, out) != midi_size || fclose(out) != 0) return 1;
  brelvane_free(midi);
  printf("consumer_c: Brelvane %s converted %u ticks\n", brelvane_version(),
         (unsigned)result.elapsed_ticks);
  return 0;
}
