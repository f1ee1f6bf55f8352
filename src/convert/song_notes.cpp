/*
 * Turns a song into a list of notes with start and end times, first in score ticks, then in
 * seconds. song_notes checks the options, makes a MIDI file into a score in memory and hands the
 * score to read_notes, which pairs plays with releases in one pass. Failures come back in the
 * result's status; notes read before an undefined event are kept.
 */
#include "convert/song_notes.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "common/limits.hpp"
#include "convert/error_details.hpp"
#include "convert/midi_to_mus.hpp"
#include "convert/options.hpp"
#include "convert/out_of_memory.hpp"
#include "convert/translate.hpp"
#include "mus/mus_reader.hpp"

namespace brelvane {

namespace {

// The score's events, each note from its play to its release (or to the next play of the same
// key on its channel, or to the score's end).
void read_notes(std::span<const std::uint8_t> mus, SongNotes& notes) {
  const ScoreStart start = read_score_start(mus);
  notes.status = start.status;
  notes.error_offset = start.error_offset;
  if (start.status != ConversionStatus::Ok) return;
  ScoreReader reader = score_reader(start.events);
  std::array<std::uint8_t, channel_count> velocity{};
  // A play that brings no velocity takes its channel's last one, so each channel needs a value
  // before its first play.
  velocity.fill(initial_velocity);
  // The note sounding on each channel and key: its index in `notes.notes`.
  std::array<std::array<std::optional<std::size_t>, 128>, channel_count> sounding{};
  std::uint32_t tick = 0;
  const auto end_note = [&](unsigned channel, unsigned key) {
    std::optional<std::size_t>& note = sounding[channel][key];
    // An index is kept rather than a pointer because push_back may move the notes. Releasing a key
    // that is not sounding changes nothing.
    if (note) notes.notes[*note].end_tick = tick;
    note.reset();
  };
  ScoreEvent event;
  while (read_score_event(reader, event)) {
    if (event.type == mus_release_note) end_note(event.channel, event.note());
    if (event.type == mus_play_note) {
      // Must come before the new index replaces the old one, or the earlier note of this key would
      // never get its end.
      end_note(event.channel, event.note());
      if (event.with_velocity()) velocity[event.channel] = event.second & 0x7F;
      sounding[event.channel][event.note()] = notes.notes.size();
      notes.notes.push_back({.channel = static_cast<std::uint8_t>(event.channel),
                             .key = static_cast<std::uint8_t>(event.note()),
                             .velocity = velocity[event.channel],
                             .percussion = event.channel == mus_percussion_channel,
                             .start_tick = tick});
      notes.channels = static_cast<std::uint16_t>(notes.channels | (1u << event.channel));
    }
    // The delay counts after the event: a play at tick 10 with a delay of 5, then its release,
    // gives a note from 10 to 15.
    tick += event.delay;
  }
  // Runs before the end of the score is judged, so notes left open by an undefined event get an
  // end too.
  for (std::size_t channel = 0; channel < sounding.size(); ++channel) {
    for (std::size_t key = 0; key < sounding[channel].size(); ++key) {
      end_note(static_cast<unsigned>(channel), static_cast<unsigned>(key));
    }
  }
  notes.elapsed_ticks = tick;
  if (reader.end == ScoreEnd::undefined) {
    notes.status = ConversionStatus::Corrupted;
    notes.error_offset = event.offset;
  }
}

}  // namespace

inline namespace BRELVANE_ABI_NAMESPACE {

SongNotes song_notes(std::span<const std::uint8_t> song, const ConversionOptions& options) {
  return unless_out_of_memory(
      [&] {
        SongNotes notes;
        notes.tick_rate = options.tick_rate == 0 ? mus_ticks_per_second : options.tick_rate;
        if (find_option_problem(options, false).any()) {
          notes.status = ConversionStatus::InvalidOptions;
          return notes;
        }
        // Declared outside the branch because `song` becomes a view of score.bytes, which must
        // live until read_notes is done.
        ConversionResult score;
        if (detect_input(song) == InputKind::Midi) {
          std::size_t event_bytes = 0;
          score = convert_midi_score(song, options, true, event_bytes);
          if (!score.ok()) {
            notes.status = score.status;
            notes.error_offset = score.error_offset;
            notes.detail = score.detail;
            return notes;
          }
          song = score.bytes;
        }
        read_notes(song, notes);
        // A tick_rate option of 0 was replaced above and does not reach these divisions. At 140
        // ticks per second, tick 70 becomes 0.5 s.
        const double rate = notes.tick_rate;
        for (SongNote& note : notes.notes) {
          note.start = note.start_tick / rate;
          note.end = note.end_tick / rate;
        }
        notes.seconds = notes.elapsed_ticks / rate;
        return notes;
      },
      [] {
        SongNotes notes;
        notes.status = ConversionStatus::OutOfMemory;
        return notes;
      });
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
