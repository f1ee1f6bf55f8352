// Reading the MUS header, the events of the stream and their delays.
#include "mus/mus_reader.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "brelvane/brelvane.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"

namespace brelvane::test {
namespace {

// Checks the header fields, the place where events start and the delay coding of MUS scores. The
// reading functions are called directly where the reader's position matters, and each call moves
// the same ByteReader forward. Whole conversions are used where the outcome is a status with an
// error offset. MusBuilder supplies the scores, with single header fields overridden to reach the
// limits.
TEST(ScoreHeader, FieldsAreReadLittleEndianAndTheInstrumentListSkipped) {
  MusBuilder score;
  score.score_length = 0x1234;
  score.primary_channels = 7;
  score.secondary_channels = 2;
  score.instruments = {0x0102, 0x0304, 0x0506};
  score.play(0, 60).end();
  const Bytes bytes = score.build();
  ByteReader in = make_reader(bytes);
  MusScoreHeader header;
  ASSERT_EQ(read_score_header(header, in), HeaderResult::ok);
  // 16 bytes of header and three instruments of 2 bytes each.
  EXPECT_EQ(header.score_start, 22);
  EXPECT_EQ(header.primary_channels, 7);
  EXPECT_EQ(header.instrument_count, 3);
  // The reader has moved past the instrument list and stands on the first event.
  EXPECT_EQ(reader_offset(in), 22u);
}

// Where a header goes wrong decides the status: a signature read that comes back short is a
// read error, a complete signature that is not "MUS" 0x1A is not a MUS file.
TEST(ScoreHeader, BadOrShortHeadersGiveTheirStatus) {
  MusBuilder score;
  score.instruments = {1, 2};
  score.play(0, 60).end();
  const Bytes good = score.build();
  struct Case {
    const char* name;
    Bytes bytes;
    ConversionStatus status;
    std::size_t offset;
  };
  const Case cases[] = {
      {"empty file", {}, ConversionStatus::ReadError, 0},
      {"three bytes of signature", {'M', 'U', 'S'}, ConversionStatus::ReadError, 3},
      {"other signature", {'M', 'T', 'h', 'd', 0, 0, 0, 6}, ConversionStatus::NotMus, 0},
      {"four bytes, wrong last", {'M', 'U', 'S', 0x1B}, ConversionStatus::NotMus, 0},
      {"signature only", {'M', 'U', 'S', 0x1A}, ConversionStatus::ReadError, 4},
      {"cut inside a field", Bytes(good.begin(), good.begin() + 9), ConversionStatus::ReadError, 9},
      {"cut inside the last field", Bytes(good.begin(), good.begin() + 15),
       ConversionStatus::ReadError, 15},
      {"cut in the instrument list", Bytes(good.begin(), good.begin() + 19),
       ConversionStatus::ReadError, 19},
      {"instrument list complete", Bytes(good.begin(), good.begin() + 20), ConversionStatus::Ok, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ConversionResult result = convert_mus(c.bytes);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error_offset, c.offset);
    // Every reader of a score checks its header in one place.
    const ScoreStart start = read_score_start(c.bytes);
    EXPECT_EQ(start.status, c.status);
    EXPECT_EQ(start.error_offset, c.offset);
    if (c.status == ConversionStatus::Ok) {
      EXPECT_EQ(reader_offset(start.events), 20u);
      EXPECT_EQ(start.header.instrument_count, 2);
    }
  }
}

TEST(ScoreHeader, TheStartOfAScoreGivesTheHeaderWhenItHasTooManyChannelsAndTheEventsWhenSound) {
  MusBuilder score;
  score.primary_channels = 16;
  score.score_start = 400;
  Bytes bytes = score.build();
  bytes.resize(16);  // the events start past the end: they are at the input's end
  const ScoreStart refused = read_score_start(bytes);
  EXPECT_EQ(refused.status, ConversionStatus::TooManyChannels);
  EXPECT_EQ(refused.error_offset, 8u);
  EXPECT_EQ(refused.header.primary_channels, 16);
  bytes[8] = 15;
  const ScoreStart sound = read_score_start(bytes);
  EXPECT_EQ(sound.status, ConversionStatus::Ok);
  EXPECT_EQ(sound.header.score_start, 400);
  EXPECT_EQ(reader_offset(sound.events), bytes.size());
  EXPECT_EQ(reader_left(sound.events), 0u);
}

TEST(ScoreHeader, FifteenMelodicChannelsAreAcceptedSixteenAreNot) {
  // 0 and 0xFFFF are the ends of the 16-bit field; the values around 15 show where the limit lies.
  for (const std::uint16_t channels : std::to_array<std::uint16_t>({0, 1, 15, 16, 17, 0xFFFF})) {
    SCOPED_TRACE(channels);
    MusBuilder score;
    score.primary_channels = channels;
    score.play(0, 60).end();
    const ConversionResult result = convert_mus(score.build());
    EXPECT_EQ(result.status,
              channels < 16 ? ConversionStatus::Ok : ConversionStatus::TooManyChannels);
    // The count is reported even when it is the reason for the refusal.
    EXPECT_EQ(result.primary_channels, channels);
    if (channels >= 16) {
      // The channel count follows the signature, the score length and the score start: 4 + 2 + 2 =
      // 8.
      EXPECT_EQ(result.error_offset, 8u);
    }
  }
}

TEST(ScoreHeader, EventsStartAtScoreStartWhereverItPoints) {
  MusBuilder score;
  score.score_start = 40;  // padding between the header and the events
  score.play(2, 70).end();
  // MUS channel 2 is the first one used and comes out as MIDI channel 0; the note had no velocity
  // and gets 64.
  EXPECT_EQ(channel_track_data(convert_mus(score.build()).bytes),
            (std::vector<Bytes>{{0x00, 0x90, 70, 64}}));

  MusBuilder backwards;  // an offset inside the header reads the header as events
  backwards.score_start = 0;
  const ConversionResult result = convert_mus(backwards.build());
  EXPECT_EQ(result.status, ConversionStatus::Ok);
  // The status stays Ok; only this flag tells that the score was not complete.
  EXPECT_TRUE(result.truncated);
  EXPECT_EQ(result.track_count, 3);  // 'M' opens MUS channel 13, 0x1A channel 10, 0x00 channel 0
}

// What the reader gives of each event: its offset, type, channel, data bytes, last-event bit
// and delay.
struct Read {
  std::size_t offset;
  unsigned type;
  unsigned channel;
  unsigned first;
  unsigned second;
  bool last;
  std::uint32_t delay;
  bool operator==(const Read&) const = default;
};

void PrintTo(const Read& read, std::ostream* out) {
  *out << "{at " << read.offset << ", type " << read.type << ", channel " << read.channel
       << ", data " << read.first << " " << read.second << (read.last ? ", last" : "") << ", delay "
       << read.delay << "}";
}

struct Stream {
  std::vector<Read> events;
  ScoreEnd end = ScoreEnd::none;
  std::size_t offset_after = 0;  // where the reader stands once the stream has ended
  ScoreEvent last_read;          // what the last call left in the event
};

Stream read_stream(const Bytes& bytes) {
  const ScoreStart start = read_score_start(bytes);
  EXPECT_EQ(start.status, ConversionStatus::Ok);
  ScoreReader reader = score_reader(start.events);
  Stream stream;
  ScoreEvent event;
  while (read_score_event(reader, event)) {
    stream.events.push_back({event.offset, event.type, event.channel, event.first, event.second,
                             event.last, event.delay});
  }
  stream.end = reader.end;
  stream.offset_after = reader_offset(reader.in);
  stream.last_read = event;
  EXPECT_FALSE(read_score_event(reader, event)) << "the reader reads on after the stream's end";
  EXPECT_EQ(reader.end, stream.end);
  return stream;
}

TEST(ScoreEvents, EachEventGivesItsDataBytesLastEventBitAndDelay) {
  MusBuilder score;  // the events begin at offset 16
  score.play(3, 60, 100).play(3, 62).release(15, 36).pitch_wheel(2, 200).delay(1);
  score.system(1, 11).controller(0, 3, 130).delay(200);
  score.raw({0x00, 0xBC});  // a release whose note byte has bit 7 set
  score.end().raw({0x50, 0x70});
  const Stream stream = read_stream(score.build());
  EXPECT_EQ(stream.events, (std::vector<Read>{
                               {16, mus_play_note, 3, 0xBC, 100, false, 0},
                               {19, mus_play_note, 3, 62, 0, false, 0},
                               {21, mus_release_note, 15, 36, 0, false, 0},
                               {23, mus_pitch_wheel, 2, 200, 0, true, 1},
                               {26, mus_system_event, 1, 11, 0, false, 0},
                               {28, mus_change_controller, 0, 3, 130, true, 200},
                               {33, mus_release_note, 0, 0xBC, 0, false, 0},
                           }));
  // The score-end event ends the stream, past its byte; what follows it is not read.
  EXPECT_EQ(stream.end, ScoreEnd::score_end);
  EXPECT_EQ(stream.offset_after, 36u);
  EXPECT_EQ(stream.last_read.offset, 35u);
  EXPECT_EQ(stream.last_read.type, mus_score_end);
}

TEST(ScoreEvents, TheNoteAndTheVelocityFlagOfANote) {
  ScoreEvent event;
  event.type = mus_play_note;
  event.first = 0xBC;
  EXPECT_EQ(event.note(), 60u);
  EXPECT_TRUE(event.with_velocity());
  event.first = 0x3C;
  EXPECT_FALSE(event.with_velocity());
  event.type = mus_release_note;  // a release never gives a velocity
  event.first = 0xBC;
  EXPECT_EQ(event.note(), 60u);
  EXPECT_FALSE(event.with_velocity());
}

// The one rule for a score cut short: wherever the input ends, the bytes it no longer has read
// as 0, a delay counts what it has, and the stream ends there, cut short.
TEST(ScoreEvents, AScoreCutShortReadsTheMissingBytesAsZeroAndEndsThere) {
  MusBuilder score;  // play note 60 at velocity 100, 300 ticks (0x82 0x2C), program 5 on channel 1
  score.play(0, 60, 100).delay(300).controller(1, 0, 5);
  const Bytes whole = score.build();
  ASSERT_EQ(whole.size(), 24u);
  const Read played = {16, mus_play_note, 0, 0xBC, 100, true, 300};
  struct Case {
    std::size_t size;
    std::vector<Read> events;
  };
  const Case cases[] = {
      {17, {{16, mus_play_note, 0, 0, 0, true, 0}}},       // the event byte alone
      {18, {{16, mus_play_note, 0, 0xBC, 0, true, 0}}},    // the velocity missing
      {19, {{16, mus_play_note, 0, 0xBC, 100, true, 0}}},  // the delay missing
      {20, {{16, mus_play_note, 0, 0xBC, 100, true, 2}}},  // the delay's first byte alone
      {21, {played}},
      {22, {played, {21, mus_change_controller, 1, 0, 0, false, 0}}},
      {23, {played, {21, mus_change_controller, 1, 0, 0, false, 0}}},
      {24, {played, {21, mus_change_controller, 1, 0, 5, false, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const Stream stream =
        read_stream(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.size)));
    EXPECT_EQ(stream.events, c.events);
    EXPECT_EQ(stream.end, ScoreEnd::cut_short);
    EXPECT_EQ(stream.offset_after, c.size);
  }
}

TEST(ScoreEvents, AStreamWithoutAByteIsEmptyNotCutShort) {
  for (const std::uint16_t start : std::to_array<std::uint16_t>({16, 400})) {
    SCOPED_TRACE(start);
    MusBuilder score;
    score.score_start = start;
    Bytes bytes = score.build();
    bytes.resize(16);
    const Stream stream = read_stream(bytes);
    EXPECT_TRUE(stream.events.empty());
    EXPECT_EQ(stream.end, ScoreEnd::empty);
  }
}

// An undefined event (type 5 or 7) ends the stream: nothing says how long it is.
TEST(ScoreEvents, AnUndefinedEventEndsTheStreamAndSaysWhereItIs) {
  for (const std::uint8_t byte : std::to_array<std::uint8_t>({0x52, 0x7F, 0xD0, 0xF3})) {
    SCOPED_TRACE(static_cast<int>(byte));
    MusBuilder score;
    score.play(0, 60).delay(5).raw({byte, 1, 2}).play(0, 62).end();
    const Stream stream = read_stream(score.build());
    EXPECT_EQ(stream.events, (std::vector<Read>{{16, mus_play_note, 0, 60, 0, true, 5}}));
    EXPECT_EQ(stream.end, ScoreEnd::undefined);
    EXPECT_EQ(stream.last_read.offset, 19u);
    EXPECT_EQ(stream.last_read.type, (byte >> 4) & 7u);
    EXPECT_EQ(stream.last_read.channel, byte & 15u);
    EXPECT_EQ(stream.offset_after, 20u);
  }
}

TEST(ScoreEvents, ARewoundReaderReadsTheStreamAgain) {
  MusBuilder score;
  score.play(0, 60, 100).delay(3).release(0, 60);
  const Bytes bytes = score.build();
  const ScoreStart start = read_score_start(bytes);
  ScoreReader reader = score_reader(start.events);
  ScoreEvent event;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_TRUE(read_score_event(reader, event));
    EXPECT_EQ(event.delay, 3u);
    ASSERT_TRUE(read_score_event(reader, event));
    EXPECT_EQ(event.type, mus_release_note);
    EXPECT_FALSE(read_score_event(reader, event));
    EXPECT_EQ(reader.end, ScoreEnd::cut_short);
    rewind_score(reader);
    EXPECT_EQ(reader.end, ScoreEnd::none);
  }
}

// The conversion reads the events in a loop of its own, for speed, with the reader's rules:
// wherever a score is cut, it ends where and as the reader ends, after the same delays, and
// writes one message for each event that names something.
TEST(ScoreEvents, TheConversionEndsEveryCutOfAScoreAsTheReaderReadsIt) {
  MusBuilder score;
  score.controller(0, 0, 20).play(0, 60, 100).delay(1000).system(1, 11).system(1, 15);
  score.pitch_wheel(2, 7).delay(3).controller(2, 20, 5).release(0, 60).play(15, 36).delay(130);
  score.end();
  const Bytes whole = score.build();
  for (std::size_t size = 16; size <= whole.size(); ++size) {
    SCOPED_TRACE(size);
    const Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    const Stream stream = read_stream(bytes);
    std::uint32_t ticks = 0;
    std::size_t messages = 0;
    for (const Read& event : stream.events) {
      ticks += event.delay;
      if (event.type < mus_system_event || event.first <= last_mus_controller) ++messages;
    }
    const ConversionResult result = convert_mus(bytes);
    ASSERT_EQ(result.status, ConversionStatus::Ok);
    EXPECT_EQ(result.truncated, stream.end == ScoreEnd::cut_short);
    EXPECT_EQ(result.elapsed_ticks, ticks);
    EXPECT_EQ(channel_events_in_time_order(parse_midi(result.bytes)).size(), messages);
  }
}

TEST(Delay, ReadsSevenBitsPerByteMostSignificantFirst) {
  struct Case {
    Bytes bytes;
    std::uint32_t value;
    std::size_t consumed;
  };
  // A clear top bit ends the delay, so 0x55 after 0x7F stays unread. 0x81 0x00 is 1 * 128 + 0. In
  // the wrapping case 0x10 is shifted by 28 bits out of the 32, which leaves the final 1.
  const Case cases[] = {
      {{0x00}, 0, 1},
      {{0x7F, 0x55}, 127, 1},
      {{0x81, 0x00}, 128, 2},
      {{0xFF, 0x7F}, 16383, 2},
      {{0x81, 0x80, 0x80, 0x00}, 1u << 21, 4},
      {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFFu, 5},
      {{0x90, 0x80, 0x80, 0x80, 0x01}, 1u, 5},  // wraps at 32 bits
      {{0x81, 0x82}, 0x82u, 2},                 // cut short: what was gathered
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ByteReader in = make_reader(c.bytes);
    EXPECT_EQ(read_delay(in), c.value);
    // Must come after read_delay, as it measures how far that call moved the reader.
    EXPECT_EQ(reader_offset(in), c.consumed);
  }
}

}  // namespace
}  // namespace brelvane::test
