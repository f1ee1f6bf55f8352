// The notes of a song, for a piano roll: each from its play to its release, the next play of its
// key or the score's end, with the velocity its channel carries; the times in ticks and seconds
// at the song's tick rate; a MIDI file's notes those of its score; a damaged score's those before
// the damage.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "support/midi_builder.hpp"
#include "support/mus_builder.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Expected {
  unsigned channel, key, velocity;
  std::uint32_t start, end;
};

void expect_notes(const SongNotes& read, const std::vector<Expected>& expected) {
  ASSERT_EQ(read.notes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const SongNote& note = read.notes[i];
    EXPECT_EQ(note.channel, expected[i].channel);
    EXPECT_EQ(note.key, expected[i].key);
    EXPECT_EQ(note.velocity, expected[i].velocity);
    EXPECT_EQ(note.percussion, expected[i].channel == 15);
    EXPECT_EQ(note.start_tick, expected[i].start);
    EXPECT_EQ(note.end_tick, expected[i].end);
    EXPECT_DOUBLE_EQ(note.start, expected[i].start / double(read.tick_rate));
    EXPECT_DOUBLE_EQ(note.end, expected[i].end / double(read.tick_rate));
  }
}

Bytes score() {
  MusBuilder score;
  score.play(0, 60, 100).play(15, 36).delay(70);  // the drum takes channel 15's first velocity
  score.play(0, 60).release(15, 36).delay(10);    // key 60 again: the first one ends
  score.play(1, 72, 30).delay(20).release(0, 60).delay(40);  // 72 holds to the end
  return score.end().build();
}

TEST(SongNotes, EachNoteFromItsPlayToItsEnd) {
  const SongNotes read = song_notes(score());
  EXPECT_EQ(read.status, ConversionStatus::Ok);
  EXPECT_EQ(read.tick_rate, 140u);
  EXPECT_EQ(read.elapsed_ticks, 140u);
  EXPECT_DOUBLE_EQ(read.seconds, 1.0);
  EXPECT_EQ(read.channels, (1u << 0) | (1u << 1) | (1u << 15));
  expect_notes(
      read,
      {{0, 60, 100, 0, 70}, {15, 36, 64, 0, 70}, {0, 60, 100, 70, 100}, {1, 72, 30, 80, 140}});
  ConversionOptions slower;
  slower.tick_rate = 70;
  EXPECT_DOUBLE_EQ(song_notes(score(), slower).seconds, 2.0);
  slower.tick_rate = 1001;
  EXPECT_EQ(song_notes(score(), slower).status, ConversionStatus::InvalidOptions);
}

TEST(SongNotes, AMidiFilesNotesAreThoseOfItsScore) {
  MidiTrackBuilder track;
  track.on(0, 0, 60, 90)
      .on(0, 9, 38, 100)
      .off(96, 9, 38)
      .off(96, 0, 60)
      .on(0, 2, 64, 50)
      .off(48, 2, 64);
  MidiBuilder midi;
  midi.track(track);
  const Bytes file = midi.build();
  const SongNotes read = song_notes(file);
  ASSERT_EQ(read.status, ConversionStatus::Ok);
  const ConversionResult mus = convert_midi(file);
  ASSERT_TRUE(mus.ok());
  const SongNotes of_score = song_notes(mus.bytes);
  ASSERT_EQ(read.notes.size(), 3u);
  for (std::size_t i = 0; i < read.notes.size(); ++i) {
    EXPECT_EQ(read.notes[i].key, of_score.notes[i].key);
    EXPECT_EQ(read.notes[i].channel, of_score.notes[i].channel);
    EXPECT_EQ(read.notes[i].start_tick, of_score.notes[i].start_tick);
    EXPECT_EQ(read.notes[i].end_tick, of_score.notes[i].end_tick);
  }
  EXPECT_TRUE(read.notes[1].percussion);  // MIDI's channel 10 is the score's percussion
  EXPECT_EQ(read.notes[1].key, 38u);
}

TEST(SongNotes, ADamagedScoreHasTheNotesBeforeTheDamage) {
  MusBuilder damaged;
  damaged.play(0, 60, 100).delay(10).release(0, 60).raw({0x70});
  const SongNotes read = song_notes(damaged.build());
  EXPECT_EQ(read.status, ConversionStatus::Corrupted);
  EXPECT_EQ(read.notes.size(), 1u);
  EXPECT_EQ(song_notes(Bytes{'h', 'e', 'l', 'l', 'o'}).status, ConversionStatus::NotMus);
  EXPECT_TRUE(song_notes(Bytes{'h', 'e', 'l', 'l', 'o'}).notes.empty());
}

}  // namespace
}  // namespace brelvane::test
