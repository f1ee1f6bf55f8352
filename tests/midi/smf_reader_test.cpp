// Reading a Standard MIDI File: header and division, chunks, running status, system-exclusive
// and meta events, the end of a track, and every kind of damage with the offset where it is.
#include "midi/smf_reader.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "convert/error_details.hpp"
#include "support/midi_builder.hpp"

namespace brelvane::test {
namespace {

// Reads MIDI files assembled in memory and compares the parsed tracks, ticks and bytes with what
// was put in. The builders produce the bytes, read_ok unwraps a reading that must succeed, and
// messages_of reduces a track to plain tuples for comparison. Bad input goes through a table of
// damaged files instead, where status, offset and reason are checked together. Event payloads view
// the input bytes, so a test that looks at them must keep those bytes alive.
SmfFile read_ok(const MidiBytes& bytes) {
  SmfReadResult result = read_smf(bytes);
  // ASSERT macros need a function returning void, so a failure is only recorded here and the
  // caller goes on with whatever file came back.
  EXPECT_EQ(result.status, SmfReadStatus::ok)
      << detail_text(result.detail) << " at " << result.error_offset;
  return std::move(result.file);
}

// A channel message as (tick, status, first data byte, second data byte).
struct Message {
  std::uint64_t tick;
  int status;
  int first;
  int second;
  // Lets whole vectors of messages be compared with EXPECT_EQ.
  bool operator==(const Message&) const = default;
};

std::vector<Message> messages_of(const SmfTrack& track) {
  std::vector<Message> messages;
  for (const SmfEvent& event : track.events) {
    // Fit only for tracks of channel messages: a sysex or meta event fails the check.
    EXPECT_EQ(event.kind, SmfEventKind::channel);
    // A message with one data byte gives 0 as its second, as the program change {10, 0xC3, 5, 0}
    // below shows.
    messages.push_back({event.tick, event.status, event.data[0], event.data[1]});
  }
  return messages;
}

TEST(SmfHeader, FieldsTracksAndPlacesOfEvents) {
  MidiTrackBuilder first;
  // The deltas add up: note-on at 0, note-off at 96, end of track at 96 + 4 = 100.
  first.on(0, 0, 60, 100).off(96, 0, 60).end(4);
  MidiTrackBuilder second;
  second.program(10, 3, 5).end();
  MidiBuilder midi;
  midi.division = 480;
  const SmfFile file = read_ok(midi.track(first).track(second).build());
  EXPECT_EQ(file.format, 1);
  EXPECT_EQ(file.announced_tracks, 2);
  EXPECT_EQ(file.stored_division, 480);
  EXPECT_FALSE(file.division.smpte);
  EXPECT_EQ(file.division.ticks_per_quarter, 480);
  ASSERT_EQ(file.tracks.size(), 2u);
  // The note-off was built without a velocity and carries the builder's 64.
  EXPECT_EQ(messages_of(file.tracks[0]),
            (std::vector<Message>{{0, 0x90, 60, 100}, {96, 0x80, 60, 64}}));
  EXPECT_EQ(file.tracks[0].end_tick, 100u);
  EXPECT_TRUE(file.tracks[0].has_end);
  EXPECT_EQ(messages_of(file.tracks[1]), (std::vector<Message>{{10, 0xC3, 5, 0}}));
  const SmfEvent& program = file.tracks[1].events[0];
  // Tracks count from 0, and the index restarts in each track, so the pair identifies an event
  // within the file.
  EXPECT_EQ(program.track, 1);
  EXPECT_EQ(program.index, 0u);
  EXPECT_EQ(file.tracks[0].events[1].index, 1u);
}

TEST(SmfHeader, SmpteDivisionGivesFramesPerSecondAndTicksPerFrame) {
  // The rate is the fraction frames / per_seconds, which keeps 30000 / 1001 exact where a rounded
  // number would drift.
  struct Case {
    std::uint16_t division;
    std::uint32_t frames;
    std::uint32_t per_seconds;
    int ticks_per_frame;
  };
  // The high byte is the negated frame rate in two's complement, the low byte the ticks per frame:
  // 0xE8 is 232 - 256 = -24 and 0x50 is 80. The last case shows that the low byte is unsigned,
  // 0xFF being 255.
  const Case cases[] = {
      {0xE850, 24, 1, 80},       // -24
      {0xE728, 25, 1, 40},       // -25
      {0xE304, 30000, 1001, 4},  // -29: 29.97 frames per second
      {0xE2FF, 30, 1, 255},      // -30
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.division);
    MidiBuilder midi;
    midi.division = c.division;
    const SmfFile file = read_ok(midi.track(MidiTrackBuilder{}.end()).build());
    EXPECT_TRUE(file.division.smpte);
    EXPECT_EQ(file.stored_division, c.division);
    EXPECT_EQ(file.division.frames, c.frames);
    EXPECT_EQ(file.division.per_seconds, c.per_seconds);
    EXPECT_EQ(file.division.ticks_per_frame, c.ticks_per_frame);
  }
}

TEST(SmfHeader, FormatTwoIsReadAsItIs) {
  MidiBuilder midi;
  midi.format = 2;
  // The track has no end-of-track event either, and the reading still succeeds.
  const SmfReadResult result = read_smf(midi.track(MidiTrackBuilder{}.on(0, 0, 60, 1)).build());
  EXPECT_EQ(result.status, SmfReadStatus::ok);
  EXPECT_EQ(result.file.format, 2);
}

TEST(SmfRunningStatus, CarriesAcrossNoteOnAndOffUntilAStatusChangesIt) {
  MidiTrackBuilder track;
  // Makes the builder leave out a status byte equal to the one before it.
  track.running_status = true;
  track.on(0, 2, 60, 100)
      .on(10, 2, 62, 90)
      .on(0, 2, 60, 0)
      .off(5, 2, 62)
      .off(0, 2, 64)
      .on(1, 2, 65, 1);
  // Checked first, and fatally, so that the reading below is known to start from bytes with the
  // repeated statuses missing.
  ASSERT_EQ(track.body, (MidiBytes{0,    0x92, 60, 100, 10, 62, 90, 0,    60, 0, 5,
                                   0x82, 62,   64, 0,   64, 64, 1,  0x92, 65, 1}));
  const SmfFile file = read_ok(MidiBuilder{}.track(track).build());
  // Ticks are running sums of the deltas 0, 10, 0, 5, 0, 1. The note-on with velocity 0 stays
  // 0x92: the reader does not turn it into a note-off.
  EXPECT_EQ(messages_of(file.tracks[0]), (std::vector<Message>{{0, 0x92, 60, 100},
                                                               {10, 0x92, 62, 90},
                                                               {10, 0x92, 60, 0},
                                                               {15, 0x82, 62, 64},
                                                               {15, 0x82, 64, 64},
                                                               {16, 0x92, 65, 1}}));
  EXPECT_FALSE(file.tracks[0].has_end);
  EXPECT_EQ(file.tracks[0].end_tick, 16u);  // no end-of-track: the last event ends it
}

TEST(SmfRunningStatus, OneDataByteMessagesRunToo) {
  MidiTrackBuilder track;
  track.running_status = true;
  // The reader must take a single data byte for 0xC4 and 0xD4; taking two would swallow the next
  // delta and shift the rest of the track.
  track.program(0, 4, 10).program(3, 4, 11).channel_pressure(0, 4, 50).channel_pressure(2, 4, 51);
  const SmfFile file = read_ok(MidiBuilder{}.track(track).build());
  EXPECT_EQ(messages_of(file.tracks[0]),
            (std::vector<Message>{
                {0, 0xC4, 10, 0}, {3, 0xC4, 11, 0}, {3, 0xD4, 50, 0}, {5, 0xD4, 51, 0}}));
}

TEST(SmfSysexAndMeta, AreReadWithTheirBytesAndTheirTimes) {
  MidiTrackBuilder track;
  // The third argument of sysex replaces the status, giving the 0xF7 form. The length 200 is
  // written as 0x81 0x48, since 200 = 1 * 128 + 72.
  track.sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
      .sysex(20, {0x01, 0x02}, 0xF7)
      .meta(1, 0x03, {'a', 'b', 'c'})
      .tempo(0, 400000)
      .meta(0x4000, 0x7F, MidiBytes(200, 0x55))  // a two-byte length
      .end();
  const MidiBytes bytes = MidiBuilder{}.track(track).build();  // the payloads point into it
  const SmfFile file = read_ok(bytes);
  const std::vector<SmfEvent>& events = file.tracks.at(0).events;
  // Six events were built; the end of track sets end_tick and is not stored in the list.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].kind, SmfEventKind::sysex);
  EXPECT_EQ(events[0].status, 0xF0);
  EXPECT_EQ(MidiBytes(events[0].payload.begin(), events[0].payload.end()),
            (MidiBytes{0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  EXPECT_EQ(events[1].status, 0xF7);
  EXPECT_EQ(events[1].tick, 20u);
  EXPECT_EQ(events[2].kind, SmfEventKind::meta);
  EXPECT_EQ(events[2].data[0], 0x03);
  EXPECT_EQ(events[2].payload.size(), 3u);
  // For a meta event data[0] is its type, here the tempo, whose payload is three bytes with the
  // highest first: 400000 is 0x061A80.
  EXPECT_EQ(events[3].data[0], 0x51);
  EXPECT_EQ(MidiBytes(events[3].payload.begin(), events[3].payload.end()),
            (MidiBytes{0x06, 0x1A, 0x80}));
  // 20 + 1 + 0 + 0x4000: sysex and meta events move the time on like any other.
  EXPECT_EQ(events[4].tick, 21u + 0x4000);
  EXPECT_EQ(events[4].payload.size(), 200u);
  EXPECT_EQ(file.tracks[0].end_tick, 21u + 0x4000);
}

TEST(SmfChunks, UnknownChunksAndExtraHeaderBytesAreSkipped) {
  MidiTrackBuilder first;
  first.on(7, 0, 60, 100).end();
  MidiTrackBuilder second;
  second.on(9, 1, 61, 100).end();
  MidiBuilder midi;
  // Four bytes more than the six of the known fields; the next chunk is found by the announced
  // length, not at a fixed offset of 14.
  midi.header_length = 10;
  // An unknown chunk whose bytes look like a track, before and between the track chunks.
  midi.chunk("XFIH", MidiTrackBuilder{}.on(0, 5, 1, 1).end().body)
      .track(first)
      .chunk("MTrx", {0x00, 0xFF, 0x2F})
      .track(second);
  // Counts the track chunks alone. MTrx differs from a track tag in its last letter only, so all
  // four have to be compared.
  midi.track_count = 2;
  const SmfFile file = read_ok(midi.build());
  ASSERT_EQ(file.tracks.size(), 2u);
  EXPECT_EQ(messages_of(file.tracks[0]), (std::vector<Message>{{7, 0x90, 60, 100}}));
  EXPECT_EQ(messages_of(file.tracks[1]), (std::vector<Message>{{9, 0x91, 61, 100}}));
}

TEST(SmfChunks, OnlyTheAnnouncedTracksAreRead) {
  MidiBuilder midi;
  midi.track_count = 1;
  midi.track(MidiTrackBuilder{}.on(0, 0, 60, 1).end());
  midi.track(MidiTrackBuilder{}.on(0, 1, 60, 1).end());
  midi.chunks.push_back({'M', 'T'});  // nor whatever comes after
  // The two stray bytes would be a chunk cut short if the reader went on looking after the first
  // track.
  EXPECT_EQ(read_ok(midi.build()).tracks.size(), 1u);
}

TEST(SmfEndOfTrack, EndsTheTrackAndWhatFollowsInTheChunkIsNotRead) {
  MidiTrackBuilder track;
  track.on(0, 0, 60, 1).end(50).raw({0x00, 0xF4, 0xFF});  // bytes no reader would accept
  const SmfFile file = read_ok(MidiBuilder{}.track(track).build());
  EXPECT_EQ(file.tracks[0].events.size(), 1u);
  // The delta of the end-of-track event counts, so the track lasts 50 ticks past its only note.
  EXPECT_EQ(file.tracks[0].end_tick, 50u);
}

TEST(SmfEndOfTrack, AnEmptyTrackEndsAtZero) {
  const SmfFile file = read_ok(MidiBuilder{}.track(MidiTrackBuilder{}).build());
  ASSERT_EQ(file.tracks.size(), 1u);
  EXPECT_TRUE(file.tracks[0].events.empty());
  // A chunk of length 0 is no damage: without events or an end-of-track event the time stays at
  // its start.
  EXPECT_EQ(file.tracks[0].end_tick, 0u);
}

// A damaged file: the offset of the first byte that cannot be read, and the reason.
struct Damage {
  // Shown with a failure, to tell which row of the table it belongs to.
  const char* name;
  MidiBytes bytes;
  std::size_t offset;
  // The text of the expected reason, compared by content and not by pointer.
  const char* detail;
};

// A format-1 file of one track whose body is `body`.
MidiBytes with_track(const MidiBytes& body) {
  MidiTrackBuilder track;
  // The bytes go in as given, with no end-of-track event added, so a body can stop in the middle
  // of an event.
  track.body = body;
  return MidiBuilder{}.track(track).build();
}

// The header chunk takes 14 bytes, 8 of tag and length and 6 of fields; the track's own tag and
// length take 8. Offsets built on it hold only while the track directly follows a header of that
// size.
constexpr std::size_t body_at = 14 + 8;  // offset of the first track's body

std::vector<Damage> damages() {
  std::vector<Damage> cases;
  // Applies one change to the header fields of an otherwise good file with a single empty track,
  // so the change is the only damage.
  auto header = [](std::function<void(MidiBuilder&)> change) {
    MidiBuilder midi;
    change(midi);
    return midi.track(MidiTrackBuilder{}.end()).build();
  };
  // A good body, so that the spoiled tag is the only thing wrong.
  MidiBytes riff = with_track({0x00, 0xFF, 0x2F, 0x00});
  riff[0] = 'R';
  cases.push_back({"no header tag", riff, 0, detail_text(ErrorDetail::midi_no_header)});
  cases.push_back({"empty file", {}, 0, detail_text(ErrorDetail::midi_no_header)});
  // Two of the four length bytes are there; the offset is the end of the data, where the third was
  // expected.
  cases.push_back({"only the tag",
                   {'M', 'T', 'h', 'd', 0, 0},
                   6,
                   detail_text(ErrorDetail::midi_header_cut_short)});
  // The length field is at 4, and 5 is less than the six bytes the fields need.
  cases.push_back({"header length 5", header([](MidiBuilder& m) { m.header_length = 5; }), 4,
                   detail_text(ErrorDetail::midi_header_too_short)});
  MidiBytes header_cut = with_track({});
  // The length still says 6 with only 4 bytes left, so the length field is blamed and not the end
  // of the data.
  header_cut.resize(12);
  cases.push_back(
      {"header fields cut", header_cut, 4, detail_text(ErrorDetail::midi_header_past_end)});
  // The fields sit at fixed places: format at 8, track count at 10, division at 12.
  cases.push_back({"format 3", header([](MidiBuilder& m) { m.format = 3; }), 8,
                   detail_text(ErrorDetail::midi_unknown_format)});
  cases.push_back({"division 0", header([](MidiBuilder& m) { m.division = 0; }), 12,
                   detail_text(ErrorDetail::midi_zero_ticks_per_quarter)});
  // 0xE4 is 228 - 256 = -28, not one of the known rates.
  cases.push_back({"SMPTE -28", header([](MidiBuilder& m) { m.division = 0xE450; }), 12,
                   detail_text(ErrorDetail::midi_unknown_frame_rate)});
  // 0xE7 is the valid rate -25, so the fault lies in the low byte, at 13.
  cases.push_back({"SMPTE 0 ticks per frame", header([](MidiBuilder& m) { m.division = 0xE700; }),
                   13, detail_text(ErrorDetail::midi_zero_ticks_per_frame)});
  // The first track's body is its 4-byte end of track, so the file ends at 26, where the second
  // chunk should start.
  cases.push_back({"one track of two announced", header([](MidiBuilder& m) { m.track_count = 2; }),
                   14 + 8 + 4, detail_text(ErrorDetail::midi_missing_tracks)});
  MidiBytes cut_chunk_header = header([](MidiBuilder& m) { m.track_count = 2; });
  // Five bytes of an eight-byte chunk header. The offset is where that chunk starts, 26, not where
  // the data stops.
  cut_chunk_header.insert(cut_chunk_header.end(), {'M', 'T', 'r', 'k', 0});
  cases.push_back({"chunk header cut", cut_chunk_header, 14 + 12,
                   detail_text(ErrorDetail::midi_chunk_header_cut_short)});
  MidiBytes long_track = with_track({0x00, 0xFF, 0x2F, 0x00});
  // The low byte of the chunk length, raised from 4 to 5; the offset is the start of the length
  // field.
  long_track[14 + 7] = 5;
  cases.push_back({"track chunk longer than the file", long_track, 14 + 4,
                   detail_text(ErrorDetail::midi_track_past_end)});
  MidiBuilder junk;
  junk.track_count = 1;  // looked for after the unknown chunk
  // No track follows, but the bad length is met first, while skipping this chunk, and so decides
  // the reason.
  MidiBytes long_chunk = junk.chunk("JUNK", {1, 2, 3}).build();
  long_chunk[14 + 7] = 4;
  cases.push_back({"unknown chunk longer than the file", long_chunk, 14 + 4,
                   detail_text(ErrorDetail::midi_chunk_past_end)});
  // The fourth byte still has its top bit set, which already makes the delta too long. The offset
  // is its first byte, just after the 4-byte note-on.
  cases.push_back({"delta of 5 bytes",
                   with_track({0x00, 0x90, 60, 1, 0x81, 0x80, 0x80, 0x80, 0x00}), body_at + 4,
                   detail_text(ErrorDetail::midi_delta_too_long)});
  // When the bytes run out inside a delta, the offset is the end of the body, not the start of the
  // delta.
  cases.push_back({"cut within a delta", with_track({0x00, 0x90, 60, 1, 0x81, 0x80}), body_at + 6,
                   detail_text(ErrorDetail::midi_cut_in_delta)});
  cases.push_back({"cut after a delta", with_track({0x00, 0x90, 60, 1, 0x05}), body_at + 5,
                   detail_text(ErrorDetail::midi_cut_in_event)});
  cases.push_back({"cut within a message", with_track({0x00, 0x90, 60}), body_at + 3,
                   detail_text(ErrorDetail::midi_cut_in_event)});
  // 0x80 has its top bit set, so it cannot be the velocity that the note-on still needs.
  cases.push_back({"status byte for a data byte", with_track({0x00, 0x90, 60, 0x80, 0x00}),
                   body_at + 3, detail_text(ErrorDetail::midi_data_byte_expected)});
  cases.push_back({"data byte first", with_track({0x00, 60, 100}), body_at + 1,
                   detail_text(ErrorDetail::midi_no_running_status)});
  // The sysex takes bytes 4 to 7 and clears the running status, so 61 at byte 9 has no status to
  // go with, although a note-on came earlier.
  cases.push_back({"running status after a sysex",
                   with_track({0x00, 0x90, 60, 1, 0x00, 0xF0, 0x01, 0xF7, 0x00, 61, 1}),
                   body_at + 9, detail_text(ErrorDetail::midi_no_running_status)});
  cases.push_back({"running status after a meta event",
                   with_track({0x00, 0x90, 60, 1, 0x00, 0xFF, 0x01, 0x00, 0x00, 61, 1}),
                   body_at + 9, detail_text(ErrorDetail::midi_no_running_status)});
  // The file format has no place for system messages other than sysex, so the status byte itself
  // is the error.
  cases.push_back({"song position message", with_track({0x00, 0xF2, 0x00, 0x00}), body_at + 1,
                   detail_text(ErrorDetail::midi_system_message)});
  cases.push_back({"timing clock", with_track({0x00, 0xF8}), body_at + 1,
                   detail_text(ErrorDetail::midi_system_message)});
  cases.push_back({"sysex length of 5 bytes",
                   with_track({0x00, 0xF0, 0x81, 0x80, 0x80, 0x80, 0x00}), body_at + 2,
                   detail_text(ErrorDetail::midi_length_too_long)});
  // The length asks for 5 bytes and 2 are left; the offset is the length, not the end of the
  // chunk.
  cases.push_back({"sysex past the chunk", with_track({0x00, 0xF0, 0x05, 0x01, 0x02}), body_at + 2,
                   detail_text(ErrorDetail::midi_event_past_end)});
  // The length 0x81 0x00 is 128, with one byte left. It starts at 3, after the delta, 0xFF and the
  // type.
  cases.push_back({"meta past the chunk", with_track({0x00, 0xFF, 0x01, 0x81, 0x00, 0x41}),
                   body_at + 3, detail_text(ErrorDetail::midi_event_past_end)});
  cases.push_back({"meta cut before its type", with_track({0x00, 0xFF}), body_at + 2,
                   detail_text(ErrorDetail::midi_cut_in_event)});
  cases.push_back({"meta cut in its length", with_track({0x00, 0xFF, 0x01, 0x81}), body_at + 4,
                   detail_text(ErrorDetail::midi_cut_in_event)});
  // A tempo must be exactly three bytes, so a length of 2 is refused even though both bytes are
  // present.
  cases.push_back({"tempo of 2 bytes", with_track({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}),
                   body_at + 3, detail_text(ErrorDetail::midi_tempo_length)});
  // Damage in a later track is found at its own offset.
  MidiBuilder two;
  two.track(MidiTrackBuilder{}.on(0, 0, 60, 1).end());
  MidiTrackBuilder bad;
  bad.body = {0x00, 0x91, 60, 0xFF};
  // The first track's body is 8 bytes, a note-on and an end of track of 4 each, then come 8 of
  // chunk header; the bad byte is the fourth of the second body.
  cases.push_back({"second track", two.track(bad).build(), body_at + 8 + 8 + 3,
                   detail_text(ErrorDetail::midi_data_byte_expected)});
  return cases;
}

TEST(SmfDamage, EveryKindIsFoundWithItsOffsetAndReason) {
  for (const Damage& damage : damages()) {
    SCOPED_TRACE(damage.name);
    const SmfReadResult result = read_smf(damage.bytes);
    EXPECT_EQ(result.status, SmfReadStatus::damaged);
    EXPECT_EQ(result.error_offset, damage.offset);
    EXPECT_STREQ(detail_text(result.detail), damage.detail);
    // Nothing is kept from a damaged file, not even a good track read before the damage.
    EXPECT_TRUE(result.file.tracks.empty());
  }
}

TEST(SmfDamage, EveryCutOfAGoodFileIsDamaged) {
  MidiTrackBuilder track;
  track.running_status = true;
  // Mixes deltas of one, two and four bytes, running status, a sysex and a meta event, so that the
  // cuts fall in many different places.
  track.on(0, 0, 60, 100).on(300, 0, 60, 0).sysex(0, {1, 2}).tempo(0x200000, 500000).end();
  const MidiBytes bytes = MidiBuilder{}.track(track).build();
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    SCOPED_TRACE(size);
    // The view ends at the cut, so the reader is given only the bytes before it.
    const SmfReadResult result = read_smf(std::span<const std::uint8_t>(bytes.data(), size));
    EXPECT_EQ(result.status, SmfReadStatus::damaged);
    // The offset may equal the size, when the first missing byte is the one just past the end.
    EXPECT_LE(result.error_offset, size);
  }
  // The uncut file reads well, so the failures above come from the cuts alone.
  EXPECT_EQ(read_smf(bytes).status, SmfReadStatus::ok);
}

}  // namespace
}  // namespace brelvane::test
