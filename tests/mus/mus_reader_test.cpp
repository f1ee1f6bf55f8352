// Reading the MUS header and delays.
#include "mus/mus_reader.hpp"

#include <gtest/gtest.h>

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
  // Two instruments put the end of the header at 16 + 4 = 20, which the last two cases cut just
  // before and exactly at.
  score.instruments = {1, 2};
  score.play(0, 60).end();
  const Bytes good = score.build();
  struct Case {
    const char* name;
    Bytes bytes;
    ConversionStatus status;
    std::size_t offset;
  };
  // A short read gives the offset where the data ran out, a wrong signature gives 0. With the
  // header complete and no event after it the conversion still succeeds.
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
  }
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
