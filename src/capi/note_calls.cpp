// The C interface's notes of a song.
#include <memory>
#include <vector>

#include "brelvane/brelvane.h"
#include "capi/struct_versions.hpp"
#include "convert/error_details.hpp"
#include "convert/out_of_memory.hpp"

// What brelvane_song_notes hands out: the notes as the C structs give them.
struct brelvane_notes {
  // Already in the C layout, so that reading one by index needs no conversion.
  std::vector<brelvane_note> notes;
  double seconds = 0;
  std::uint32_t channels = 0;
};

extern "C" {

// Sets the size that brelvane_note_at checks; a note left at size 0 is refused there.
void brelvane_note_init(brelvane_note* note) {
  if (note == nullptr) return;
  *note = brelvane_note{};
  note->size = sizeof(brelvane_note);
}

int brelvane_song_notes(const uint8_t* song, size_t song_size, const brelvane_options* options,
                        brelvane_notes** notes, brelvane_result* result) {
  brelvane::ConversionResult outcome;
  brelvane::ConversionOptions cpp_options;
  // Cleared before the checks, so that every failure below leaves the caller with null.
  if (notes != nullptr) *notes = nullptr;
  if (notes == nullptr || (song == nullptr && song_size != 0) ||
      !brelvane::read_options(options, cpp_options)) {
    outcome.status = brelvane::ConversionStatus::InvalidOptions;
    brelvane::write_result(outcome, BRELVANE_INPUT_UNKNOWN, result);
    return static_cast<int>(outcome.status);
  }
  const int kind = brelvane::input_kind_of({song, song_size});
  // The lambda returns the status instead of setting it in outcome, since this assignment would
  // overwrite it. It covers reading the song and building the list, both of which allocate.
  outcome.status = brelvane::unless_out_of_memory([&] {
    const brelvane::SongNotes read = brelvane::song_notes({song, song_size}, cpp_options);
    // Copied before the status is tested, so that a song that gives no notes still reports where
    // and why it failed.
    outcome.error_offset = read.error_offset;
    brelvane::set_detail(outcome, read.detail);
    outcome.elapsed_ticks = read.elapsed_ticks;
    outcome.input_size = song_size;
    // A corrupted song still hands out the notes that were read, along with its Corrupted status.
    // The caller then owns a list to free even though the call did not return BRELVANE_OK.
    if (read.status != brelvane::ConversionStatus::Ok &&
        read.status != brelvane::ConversionStatus::Corrupted) {
      return read.status;
    }
    // Held by a unique_ptr until the list is complete, so running out of memory while it fills
    // releases it; ownership passes to the caller only at the end.
    auto made = std::make_unique<brelvane_notes>();
    made->seconds = read.seconds;
    made->channels = read.channels;
    made->notes.reserve(read.notes.size());
    for (const brelvane::SongNote& note : read.notes) {
      // The values are matched to the fields of brelvane_note by position, so a change in that
      // struct's order must be followed here.
      made->notes.push_back({sizeof(brelvane_note), note.channel, note.key, note.velocity,
                             note.percussion ? 1 : 0, note.start_tick, note.end_tick, note.start,
                             note.end});
    }
    *notes = made.release();
    return read.status;
  });
  brelvane::write_result(outcome, kind, result);
  return static_cast<int>(outcome.status);
}

// A null list counts as empty, so a loop up to this count simply does not run.
size_t brelvane_note_count(const brelvane_notes* notes) {
  return notes == nullptr ? 0 : notes->notes.size();
}

double brelvane_notes_seconds(const brelvane_notes* notes) {
  return notes == nullptr ? 0 : notes->seconds;
}

uint32_t brelvane_notes_channels(const brelvane_notes* notes) {
  return notes == nullptr ? 0 : notes->channels;
}

// The caller's note must carry its size before the call. Valid indexes run from 0 to the count
// less one: with 3 notes, index 3 is refused and the note is left untouched.
int brelvane_note_at(const brelvane_notes* notes, size_t index, brelvane_note* note) {
  if (notes == nullptr || note == nullptr || note->size < sizeof(brelvane_note) ||
      index >= notes->notes.size()) {
    return BRELVANE_INVALID_OPTIONS;
  }
  brelvane::give(notes->notes[index], note);
  return BRELVANE_OK;
}

// Matches the release() in brelvane_song_notes; deleting null does nothing.
void brelvane_notes_free(brelvane_notes* notes) {
  delete notes;
}

}  // extern "C"
