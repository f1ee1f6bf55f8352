// Writing MUS scores: the header, the instrument list, every event type, groups and their
// delays, the sizes announced, the 16-bit limit, and what the MUS-to-MIDI conversion reads back.
#include "mus/mus_writer.hpp"

#include <gtest/gtest.h>

#include "brelvane/brelvane.hpp"
#include "common/vlq.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"

namespace brelvane::test {
namespace {

// Builds scores as lists of events, writes them with write_mus and compares the bytes with those
// of MusBuilder or with literal ones. The event and play helpers fill in the events, where a delay
// belongs to the event it follows. Sizes are checked against mus_score_length, which also counts
// the score-end event that write_mus adds by itself. An empty result means that the score was
// refused. The last test sends the output through convert_mus to see that it reads back.
MusEvent event(MusEventType type, int channel, int first, int second = 0, std::uint32_t delay = 0,
               bool with_velocity = false) {
  MusEvent e;
  e.type = type;
  e.channel = static_cast<std::uint8_t>(channel);
  e.first = static_cast<std::uint8_t>(first);
  e.second = static_cast<std::uint8_t>(second);
  e.delay = delay;
  e.with_velocity = with_velocity;
  return e;
}

MusEvent play(int channel, int note, int velocity, std::uint32_t delay = 0) {
  // Always asks for a velocity byte, even for 0; a play-note event without one is made with event
  // directly.
  return event(mus_play_note, channel, note, velocity, delay, true);
}

TEST(MusWriter, EveryEventTypeAndGroupIsWrittenAsTheFormatSays) {
  MusScore score;
  score.primary_channels = 2;
  score.instruments = {0, 33, 135};
  // A delay other than 0 closes the group, so events with delay 0 share the time of the next one
  // that has a delay.
  score.events = {
      event(mus_change_controller, 0, 0, 33),
      play(0, 60, 100),
      play(15, 35, 90, 35),  // closes the first group
      event(mus_release_note, 0, 60),
      play(1, 62, 0, 0x80),  // velocity 0 is still a velocity; a two-byte delay
      event(mus_pitch_wheel, 1, 255),
      event(mus_system_event, 1, 12, 0, 0x4000),  // a three-byte delay
      event(mus_play_note, 1, 64, 0, 1),          // no velocity
      event(mus_change_controller, 1, 3, 127),
  };
  MusBuilder expected;
  expected.primary_channels = 2;
  expected.instruments = {0, 33, 135};
  expected.controller(0, 0, 33).play(0, 60, 100).play(15, 35, 90).delay(35);
  expected.release(0, 60).play(1, 62, 0).delay(0x80);
  expected.pitch_wheel(1, 255).system(1, 12).delay(0x4000);
  expected.play(1, 64).delay(1).controller(1, 3, 127).end();
  const std::vector<std::uint8_t> bytes = write_mus(score);
  EXPECT_EQ(bytes, expected.build());
  EXPECT_EQ(bytes.size(), 16 + 2 * 3 + mus_score_length(score.events));
  // The length is stored low byte first; the shift binds tighter than the bitwise or, so no
  // parentheses are needed.
  EXPECT_EQ(bytes[4] | bytes[5] << 8, static_cast<int>(mus_score_length(score.events)));
  // The events start right after the instrument list, at 22.
  EXPECT_EQ(bytes[6] | bytes[7] << 8, 16 + 2 * 3);
}

TEST(MusWriter, AnEmptyScoreIsTheHeaderAndTheScoreEnd) {
  const std::vector<std::uint8_t> bytes = write_mus(MusScore{});
  // The length is 1 for the score end 0x60 alone, and the start is 16 as there are no instruments.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'M', 'U', 'S', 0x1A, 1, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0x60}));
}

TEST(MusWriter, DelaysUseAsManyBytesAsTheirValueNeeds) {
  // The values lie on both sides of 7, 14, 21 and 28 bits, where one more byte is needed.
  for (std::uint32_t ticks : {1u, 0x7Fu, 0x80u, 0x3FFFu, 0x4000u, 0x1FFFFFu, 0x200000u, 0xFFFFFFFu,
                              0x10000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(ticks);
    // Five groups of seven bits are enough for 32 bits.
    std::uint8_t out[5] = {};
    const std::size_t count = encode_vlq(ticks, out);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + count), mus_delay_bytes(ticks));
    const MusEvent e = event(mus_release_note, 0, 60, 0, ticks);
    // The event byte and the note come before the delay.
    EXPECT_EQ(mus_event_size(e), 2 + count);
  }
}

// A score of one channel whose event stream is exactly `length` bytes: two-byte release events
// and one three-byte change of controller when the length is even.
MusScore score_of_length(std::size_t length) {
  MusScore score;
  score.primary_channels = 1;
  // For 65535 this leaves 65534, which is 32767 releases. For 65536 it leaves 65535, which is one
  // controller change and 32766 releases. The length has to be 1, or 3 and more, or the
  // subtractions wrap.
  std::size_t left = length - 1;  // the score-end event
  if (left % 2 != 0) {
    score.events.push_back(event(mus_change_controller, 0, 3, 100));
    left -= 3;
  }
  score.events.resize(score.events.size() + left / 2, event(mus_release_note, 0, 60));
  return score;
}

TEST(MusWriter, TheStreamFillsItsSixteenBitLengthAndNoMore) {
  const MusScore full = score_of_length(max_mus_score_length);
  ASSERT_EQ(mus_score_length(full.events), 65535u);
  const std::vector<std::uint8_t> bytes = write_mus(full);
  ASSERT_EQ(bytes.size(), 16 + 65535u);
  EXPECT_EQ(bytes[4], 0xFF);
  EXPECT_EQ(bytes[5], 0xFF);
  EXPECT_EQ(bytes.back(), 0x60);

  const MusScore over = score_of_length(max_mus_score_length + 1);
  ASSERT_EQ(mus_score_length(over.events), 65536u);
  // One byte too many refuses the whole score instead of storing a wrapped length.
  EXPECT_TRUE(write_mus(over).empty());
}

TEST(MusWriter, AnInstrumentListThatPushesTheStreamPastSixteenBitsIsRefused) {
  MusScore score;
  // (65535 - 16) / 2 rounds down to 32759 instruments, so the events start at 16 + 65518 = 65534.
  // One more instrument would move the start to 65536, which 16 bits cannot hold.
  score.instruments.assign((0xFFFF - 16) / 2, 1);
  EXPECT_EQ(write_mus(score).size(), 0xFFFF - 1 + 1u);  // start 65,534, then the score end
  score.instruments.push_back(1);
  EXPECT_TRUE(write_mus(score).empty());
}

TEST(MusWriter, WhatItWritesConvertsWholeAndAsWritten) {
  MusScore score;
  score.primary_channels = 1;
  score.events = {play(0, 60, 100, 10), event(mus_release_note, 0, 60, 0, 5),
                  event(mus_pitch_wheel, 0, 64), play(15, 40, 1, 300)};
  const ConversionResult result = convert_mus(write_mus(score));
  ASSERT_EQ(result.status, ConversionStatus::Ok);
  EXPECT_FALSE(result.truncated);
  // 10 + 5 + 300: the delay after the last event counts too, although no event bytes follow it.
  EXPECT_EQ(result.elapsed_ticks, 315u);
  // The release becomes a note-on with velocity 0 under running status. Wheel 64 becomes 64 * 64 =
  // 4096, sent as 0x00 0x20 in two groups of seven bits. MUS channel 15 goes to MIDI channel 9,
  // and its first delta, 15, counts from the start of the score.
  EXPECT_EQ(channel_track_data(result.bytes),
            (std::vector<Bytes>{{0x00, 0x90, 60, 100, 10, 60, 0, 5, 0xE0, 0x00, 0x20},
                                {0x0F, 0x99, 40, 1}}));
}

}  // namespace
}  // namespace brelvane::test
