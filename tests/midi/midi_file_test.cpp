// The chunks of the MIDI file: header, title track, channel tracks and their lengths.
#include "midi/midi_file.hpp"

#include <gtest/gtest.h>

#include "brelvane/brelvane.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {
namespace {

// A score whose channel-0 track holds `notes` play-note events: 4 bytes for the first, 3 for
// each after it thanks to running status.
MusBuilder notes_on_one_channel(int notes, int channel = 0) {
  MusBuilder score;
  // The notes cycle through 40 to 79, so they stay valid data bytes however many are asked for. No
  // velocity is given, which makes each event two bytes in the score.
  for (int i = 0; i < notes; ++i) score.play(channel, 40 + i % 40);
  return score.end();
}

TEST(MidiFile, ScoreWithoutEventsHoldsHeaderAndTitleTrackOnly) {
  const ConversionResult result = convert_kept(MusBuilder{});
  ASSERT_EQ(result.status, ConversionStatus::Ok);
  EXPECT_EQ(result.bytes, midi_file({}));
  // 14 bytes of header chunk and 51 of title track; channels without events add no chunk.
  EXPECT_EQ(result.bytes.size(), 65u);
  EXPECT_EQ(result.output_size, 65u);
  EXPECT_EQ(result.track_count, 0);
}

TEST(MidiFile, HeaderAndTitleTrackBytes) {
  ConversionOptions options;
  // The two bytes differ, so a swapped byte order would show in the header.
  options.ticks_per_quarter = 0x1234;
  const ConversionResult result = convert_kept(notes_on_one_channel(1), options);
  const Bytes& midi = result.bytes;
  EXPECT_EQ(Bytes(midi.begin(), midi.begin() + header_chunk_size),
            (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x12, 0x34}));
  EXPECT_EQ(Bytes(midi.begin() + header_chunk_size, midi.begin() + first_channel_track),
            title_track(631578));
  EXPECT_EQ(big_endian(midi, tempo_offset, 3), 631578u);  // 09 A3 1A
}

TEST(MidiFile, NoticeAndTitleIdentifyTheProgramAndItsVersion) {
  EXPECT_EQ(expected_notice().size(), 22u);
  EXPECT_EQ(expected_title().size(), 29u);
  const ConversionResult result = convert_kept(notes_on_one_channel(1));
  const std::string file(result.bytes.begin(), result.bytes.end());
  // The 4 skips the delta, the 0xFF, the meta type and the one-byte length in front of the text.
  EXPECT_EQ(file.substr(header_chunk_size + chunk_header_size + 4, 22), expected_notice());
  EXPECT_EQ(file.substr(first_channel_track + chunk_header_size + 4, 29), expected_title());
  EXPECT_NE(expected_notice().find("Brelvane " + std::string(version())), std::string::npos);
  EXPECT_NE(expected_title().find("Brelvane " + std::string(version())), std::string::npos);
}

TEST(MidiFile, ChunkLengthsCountTheNameEventOnTheFirstTrackOnly) {
  MusBuilder score;
  score.play(0, 60, 100)
      .release(0, 60)
      .play(0, 61, 90)  // 10 bytes on track 0
      .play(1, 60, 100)
      .release(1, 60)
      .play(1, 61, 90)  // 10 bytes on track 1
      .end();
  const Bytes midi = convert_kept(score).bytes;
  // 10 bytes of events, 33 for the name event (4 + 29 characters) and 4 for the end of track.
  EXPECT_EQ(big_endian(midi, first_channel_track + 4, 4), 47u);
  // The second chunk starts after the first one's 8-byte header and 47 bytes, with its length 4
  // bytes in. It has no name event, so 10 + 4 = 14.
  EXPECT_EQ(big_endian(midi, first_channel_track + 8 + 47 + 4, 4), 14u);
  EXPECT_EQ(midi.size(), first_channel_track + 8 + 47 + 8 + 14);
}

TEST(MidiFile, TrackOfExactlyTheCapacityIsAcceptedOneMoreEventIsNot) {
  ConversionOptions options;
  options.track_buffer_kb = 1;
  ConversionResult fits = convert_kept(notes_on_one_channel(341), options);  // 4 + 340 * 3 = 1024
  ASSERT_EQ(fits.status, ConversionStatus::Ok);
  // The capacity bounds only the event data: the name event and the end of track come on top of
  // the full 1024 bytes.
  EXPECT_EQ(big_endian(fits.bytes, first_channel_track + 4, 4), 1024u + 33 + 4);

  const MusBuilder over = notes_on_one_channel(342);
  const ConversionResult full = convert_kept(over, options);
  EXPECT_EQ(full.status, ConversionStatus::TrackBufferFull);
  // The offset is the start of the event that did not fit: 16 bytes of score header, then 341
  // events of two bytes.
  EXPECT_EQ(full.error_offset, 16u + 341 * 2);
  // A failed conversion hands back no partial file.
  EXPECT_TRUE(full.bytes.empty());
}

TEST(MidiFile, DefaultCapacityIs64KB) {
  // 4 + 21844 * 3 = 65536, exactly the limit; one more note needs 3 further bytes.
  EXPECT_EQ(convert_kept(notes_on_one_channel(21845)).status, ConversionStatus::Ok);  // 65536 bytes
  EXPECT_EQ(convert_kept(notes_on_one_channel(21846)).status, ConversionStatus::TrackBufferFull);
  EXPECT_EQ(ConversionOptions{}.track_buffer_kb, 64u);
}

TEST(MidiFile, LargerCapacityGivesTracksBeyond64KBWithExactLengths) {
  ConversionOptions options;
  options.track_buffer_kb = 128;
  const ConversionResult result = convert_kept(notes_on_one_channel(30000, 3), options);
  ASSERT_EQ(result.status, ConversionStatus::Ok);
  // 90001 bytes, more than 16 bits can count, so a length kept in 16 bits would come out wrong.
  const std::uint32_t data = 4 + 29999 * 3;
  EXPECT_EQ(big_endian(result.bytes, first_channel_track + 4, 4), data + 33 + 4);
  EXPECT_EQ(result.bytes.size(), first_channel_track + 8 + data + 33 + 4);
  // Track 0 is the title track. The two events beyond the notes are the name and the end of track.
  EXPECT_EQ(parse_midi(result.bytes).tracks.at(1).events.size(), 30000u + 2);
}

TEST(MidiFile, EveryEventAfterAnotherWithoutDelayHasDeltaZero) {
  MusBuilder score;
  // Different event types follow one another here, so the zero delta is checked across changes of
  // status as well.
  score.play(0, 60).pitch_wheel(0, 100).controller(0, 3, 1).system(0, 11).release(0, 60).end();
  const Bytes midi = convert_kept(score).bytes;
  const fuzz::SmfFile file = parse_midi(midi);
  ASSERT_EQ(file.tracks.size(), 2u);
  for (const fuzz::SmfEvent& event : file.tracks[1].events) EXPECT_EQ(event.tick, 0u);
}

}  // namespace
}  // namespace brelvane::test
