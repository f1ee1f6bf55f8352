// Track buffers: variable-length quantities and the capacity limit.
#include "midi/channel_track.hpp"

#include <gtest/gtest.h>

#include "support/midi_expect.hpp"

namespace brelvane::test {
namespace {

// Builds tracks through the track_put functions and checks their bytes, their length and the
// status returned. The caller passes the byte limit on each call, since the track itself only
// knows its current room. A put that is refused must leave length unchanged, so a caller can go on
// using the track.
Bytes vlq(std::uint32_t value) {
  ChannelTrack track;
  EXPECT_EQ(track_put_vlq(track, value, 64), ConversionStatus::Ok);
  return Bytes(track.data.get(), track.data.get() + track.length);
}

TEST(VariableLengthQuantity, MostSignificantGroupFirst) {
  EXPECT_EQ(vlq(0), (Bytes{0x00}));
  EXPECT_EQ(vlq(127), (Bytes{0x7F}));
  EXPECT_EQ(vlq(128), (Bytes{0x81, 0x00}));
  EXPECT_EQ(vlq(16383), (Bytes{0xFF, 0x7F}));
  EXPECT_EQ(vlq(16384), (Bytes{0x81, 0x80, 0x00}));
  EXPECT_EQ(vlq(2097151), (Bytes{0xFF, 0xFF, 0x7F}));
  EXPECT_EQ(vlq(2097152), (Bytes{0x81, 0x80, 0x80, 0x00}));
  EXPECT_EQ(vlq((1u << 28) - 1), (Bytes{0xFF, 0xFF, 0xFF, 0x7F}));
}

TEST(VariableLengthQuantity, ValuesOfTwoToThe28AndMoreAreRefused) {
  // A length holds at most four groups of seven bits, 28 in all, so 1 << 28 is the smallest value
  // needing a fifth.
  for (std::uint32_t value : {1u << 28, 0xFFFFFFFFu}) {
    ChannelTrack track;
    EXPECT_EQ(track_put_vlq(track, value, 64), ConversionStatus::Corrupted);
    EXPECT_EQ(track.length, 0u);
  }
}

TEST(TrackCapacity, ExactlyTheCapacityFitsOneMoreByteDoesNot) {
  ChannelTrack track;
  const std::uint32_t capacity = 10000;  // more than one allocation step
  for (std::uint32_t i = 0; i < capacity; ++i) {
    // The modulus 251 shares no factor with powers of two, so a block copied to the wrong place
    // while growing would show.
    ASSERT_EQ(track_put_byte(track, static_cast<std::uint8_t>(i % 251), capacity),
              ConversionStatus::Ok);
  }
  EXPECT_EQ(track_put_byte(track, 1, capacity), ConversionStatus::TrackBufferFull);
  ASSERT_EQ(track.length, capacity);
  // Growth stops at the limit instead of overshooting to a whole step.
  EXPECT_LE(track.room, capacity);
  for (std::uint32_t i = 0; i < capacity; ++i) {
    ASSERT_EQ(track.data.get()[i], i % 251) << i;  // growing kept every byte
  }
}

TEST(TrackCapacity, ABlockThatDoesNotFitLeavesTheTrackAsItWas) {
  ChannelTrack track;
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  ASSERT_EQ(track_put_bytes(track, bytes, 4, 6), ConversionStatus::Ok);
  // 4 + 3 is 7, past the limit of 6; the block is refused whole, and 4 + 2 still fits below.
  EXPECT_EQ(track_put_bytes(track, bytes, 3, 6), ConversionStatus::TrackBufferFull);
  EXPECT_EQ(track.length, 4u);
  EXPECT_EQ(track_put_bytes(track, bytes, 2, 6), ConversionStatus::Ok);
  EXPECT_EQ(track.length, 6u);
}

}  // namespace
}  // namespace brelvane::test
