// How MUS events become MIDI channel messages: channel allocation, every event type, running
// status, velocities, timing and the end of the input.
#include "convert/translate.hpp"

#include <gtest/gtest.h>

#include "brelvane/brelvane.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {
namespace {

// The channel tracks of a score that must convert.
std::vector<Bytes> tracks_of(const MusBuilder& score, ConversionOptions options = {}) {
  // Conversion goes through convert_kept with the caller's options, and the finished file is then
  // taken apart into tracks, so the tests compare bytes as they stand in the output.
  const ConversionResult result = convert_kept(score, options);
  // A failed status is recorded without leaving the function, since the fatal ASSERT macros need a
  // function that returns void.
  EXPECT_EQ(result.status, ConversionStatus::Ok);
  return channel_track_data(result.bytes);
}

// The status byte of each channel track's first event (its delta is one byte).
std::vector<int> first_status_bytes(const MusBuilder& score) {
  std::vector<int> statuses;
  // Byte 0 is the delta and byte 1 the status. A first delta of 128 or more would take two bytes
  // and put its second byte here, so the scores given to this helper have no delay. A track that
  // is too short makes at() throw.
  for (const Bytes& track : tracks_of(score)) statuses.push_back(track.at(1));
  return statuses;
}

TEST(ChannelAllocation, PercussionTakesNineWithoutShiftingOthers) {
  MusBuilder score;
  // Percussion, MUS channel 15, comes between two melodic channels. It gets MIDI channel 9, and
  // MUS channel 1 still gets the next melodic number, 1, as if percussion had not come between.
  // The tracks stand in order of first appearance.
  score.play(0, 60).play(15, 35).play(1, 62).end();
  EXPECT_EQ(first_status_bytes(score), (std::vector<int>{0x90, 0x99, 0x91}));
}

TEST(ChannelAllocation, MelodicChannelsSkipNineInOrderOfFirstAppearance) {
  MusBuilder score;
  // All fifteen melodic channels appear in a scrambled order, so a translation that reused the MUS
  // number would fail: MUS channel 3 comes first and must become MIDI channel 0.
  for (int channel : {3, 0, 7, 1, 2, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14}) score.play(channel, 60);
  score.play(15, 35).end();
  EXPECT_EQ(first_status_bytes(score),
            (std::vector<int>{0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x9A, 0x9B,
                              0x9C, 0x9D, 0x9E, 0x9F, 0x99}));
}

TEST(ChannelAllocation, TenMelodicChannelsGetZeroToEightThenTen) {
  MusBuilder score;
  for (int channel = 0; channel < 10; ++channel) score.play(channel, 60);
  score.end();
  const std::vector<int> statuses = first_status_bytes(score);
  // The tenth melodic channel would be number 9 by plain counting. That number belongs to
  // percussion, so it moves to 10 (status 0x9A).
  EXPECT_EQ(statuses.back(), 0x9A);
  EXPECT_EQ(statuses.size(), 10u);
}

TEST(ChannelAllocation, NextFreeChannelFollowsTheHighestAssigned) {
  // The table is indexed by MUS channel and holds the MIDI channel given to it. A fresh table has
  // no channel assigned, so the first answer is 0.
  ChannelTable channels;
  EXPECT_EQ(next_free_midi_channel(channels), 0);
  channels.midi_channel[15] = 9;  // percussion does not count
  EXPECT_EQ(next_free_midi_channel(channels), 0);
  channels.midi_channel[4] = 0;
  EXPECT_EQ(next_free_midi_channel(channels), 1);
  // The highest assigned channel is now 8, and its successor 9 is reserved, so the answer is 10.
  // Channels 1 to 7 are unused but are not offered.
  channels.midi_channel[2] = 8;
  EXPECT_EQ(next_free_midi_channel(channels), 10);
  // A jump to 12 leaves 10 and 11 unused and the answer is 13: the search looks at the highest
  // assigned number, not for gaps.
  channels.midi_channel[7] = 12;
  EXPECT_EQ(next_free_midi_channel(channels), 13);
}

struct EventCase {
  const char* name;
  MusBuilder score;
  Bytes track;  // the one channel track, MIDI channel 0
};

std::vector<EventCase> event_cases() {
  std::vector<EventCase> cases;
  // Builds one case: compose adds its events to the score held in the case, then the score end is
  // appended here, so the lambdas below must not add their own.
  auto add = [&](const char* name, auto compose, Bytes track) {
    EventCase c{name, MusBuilder{}, std::move(track)};
    compose(c.score);
    c.score.end();
    cases.push_back(std::move(c));
  };
  add("release note is a note-on of velocity 0", [](MusBuilder& s) { s.release(0, 60); },
      {0x00, 0x90, 60, 0});
  // 0x85 is binary 1000 0101, and dropping bit 7 leaves 0x05.
  add("release note keeps the low 7 bits of its number", [](MusBuilder& s) { s.release(0, 0x85); },
      {0x00, 0x90, 0x05, 0});
  // In a play note, bit 7 of the number announces a velocity byte. If a release were read the same
  // way, the event byte of the following play note would be swallowed as a velocity and the rest
  // of the score misread.
  add("a release whose number has bit 7 set takes no velocity byte",
      [](MusBuilder& s) { s.release(0, 0x85).play(0, 60); }, {0x00, 0x90, 0x05, 0, 0x00, 60, 64});
  add("play note without velocity uses 64", [](MusBuilder& s) { s.play(0, 60); },
      {0x00, 0x90, 60, 64});
  add("play note with velocity", [](MusBuilder& s) { s.play(0, 60, 100); }, {0x00, 0x90, 60, 100});
  // Velocity 100 carries over to note 62, then 30 replaces it and carries over to note 65. The
  // status 0x90 is written once because of running status.
  add("a velocity is remembered for later notes",
      [](MusBuilder& s) { s.play(0, 60, 100).play(0, 62).play(0, 64, 30).play(0, 65); },
      {0x00, 0x90, 60, 100, 0x00, 62, 100, 0x00, 64, 30, 0x00, 65, 30});
  // The second note shows that the limited value is what is stored: it repeats 127, not 200.
  add("velocity above 127 is written as 127 and remembered",
      [](MusBuilder& s) { s.play(0, 60, 200).play(0, 61); }, {0x00, 0x90, 60, 127, 0x00, 61, 127});
  // The position is multiplied by 64 to fill MIDI's 14 bits, sent low 7 bits first: 128 x 64 =
  // 8192, which splits into 0x00 and 0x40.
  add("pitch wheel centre", [](MusBuilder& s) { s.pitch_wheel(0, 128); }, {0x00, 0xE0, 0x00, 0x40});
  // 255 x 64 = 16320 = 127 x 128 + 64, so the low byte is 0x40 and the high byte 0x7F. The top
  // position stays 63 below the MIDI maximum of 16383.
  add("pitch wheel top", [](MusBuilder& s) { s.pitch_wheel(0, 255); }, {0x00, 0xE0, 0x40, 0x7F});
  add("pitch wheel bottom", [](MusBuilder& s) { s.pitch_wheel(0, 0); }, {0x00, 0xE0, 0x00, 0x00});
  // 1 x 64 = 64 still fits the low 7 bits. An odd position is what sets 0x40 in the low byte.
  add("pitch wheel odd position", [](MusBuilder& s) { s.pitch_wheel(0, 1); },
      {0x00, 0xE0, 0x40, 0x00});
  add("system event 10 is all sounds off", [](MusBuilder& s) { s.system(0, 10); },
      {0x00, 0xB0, 120, 0});
  // System event 12 is absent because its data byte depends on the score header;
  // MonoModeCarriesTheMelodicChannelCountPlusOne covers it.
  add("system events 11 to 14", [](MusBuilder& s) { s.system(0, 11).system(0, 13).system(0, 14); },
      {0x00, 0xB0, 123, 0, 0x00, 127, 0, 0x00, 121, 0});
  // Change controller 0 is the one that leaves the controller message: a program change has a
  // single data byte, so this track is three bytes long.
  add("instrument change is a program change", [](MusBuilder& s) { s.controller(0, 0, 33); },
      {0x00, 0xC0, 33});
  add("program above 127 is written as 127", [](MusBuilder& s) { s.controller(0, 0, 200); },
      {0x00, 0xC0, 127});
  add("controllers 1 to 9 map to MIDI controllers",
      [](MusBuilder& s) {
        // The values 11 to 19 all differ, so two swapped entries of the mapping would show in the
        // expected bytes.
        for (int c = 1; c <= 9; ++c) s.controller(0, c, 10 + c);
      },
      {0x00, 0xB0, 0,    11, 0x00, 1,    12, 0x00, 7,    13, 0x00, 10,   14, 0x00,
       11,   15,   0x00, 91, 16,   0x00, 93, 17,   0x00, 64, 18,   0x00, 67, 19});
  add("controller value above 127 is written as 127",
      [](MusBuilder& s) { s.controller(0, 3, 255); }, {0x00, 0xB0, 7, 127});
  return cases;
}

TEST(EventTranslation, EveryEventTypeWritesItsMessage) {
  for (const EventCase& c : event_cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<Bytes> tracks = tracks_of(c.score);
    // Fatal, because the next line indexes the first track.
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0], c.track);
  }
}

TEST(EventTranslation, MonoModeCarriesTheMelodicChannelCountPlusOne) {
  MusBuilder score;
  // The count comes from the header field, not from the channels in use: this score touches one
  // channel, yet the data byte is 5 + 1 = 6.
  score.primary_channels = 5;
  score.system(0, 12).end();
  EXPECT_EQ(tracks_of(score).at(0), (Bytes{0x00, 0xB0, 126, 6}));
}

TEST(EventTranslation, ControllerThreeIsVolume) {
  MusBuilder score;
  score.controller(0, 3, 100).end();
  EXPECT_EQ(tracks_of(score).at(0), (Bytes{0x00, 0xB0, 7, 100}));
}

TEST(RunningStatus, RepeatedStatusIsWrittenOnceAndCounted) {
  MusBuilder score;
  // A release is a note-on of velocity 0, so it shares the status 0x90 with the two notes before
  // it. Five events then need two status bytes, 0x90 and 0xB0, and three are saved.
  score.play(0, 60).play(0, 62).release(0, 60).controller(0, 3, 90).controller(0, 4, 10).end();
  const ConversionResult result = convert_kept(score);
  ASSERT_EQ(result.status, ConversionStatus::Ok);
  EXPECT_EQ(
      channel_track_data(result.bytes).at(0),
      (Bytes{0x00, 0x90, 60, 64, 0x00, 62, 64, 0x00, 60, 0, 0x00, 0xB0, 7, 90, 0x00, 10, 10}));
  EXPECT_EQ(result.saved_status_bytes, 3u);
}

TEST(RunningStatus, NoCompressionWritesEveryStatusAndCountsNothing) {
  MusBuilder score;
  score.play(0, 60).play(0, 62).release(0, 60).end();
  ConversionOptions options;
  // With running status off, the release repeats 0x90 as well, and the count of saved bytes has to
  // stay 0.
  options.running_status = false;
  const ConversionResult result = convert_kept(score, options);
  ASSERT_EQ(result.status, ConversionStatus::Ok);
  EXPECT_EQ(channel_track_data(result.bytes).at(0),
            (Bytes{0x00, 0x90, 60, 64, 0x00, 0x90, 62, 64, 0x00, 0x90, 60, 0}));
  EXPECT_EQ(result.saved_status_bytes, 0u);
}

TEST(RunningStatus, IsKeptPerTrack) {
  MusBuilder score;
  // The two channels alternate, so a single status shared by all tracks would change at each event
  // and save nothing. Kept per track, the second note of each channel saves one byte, two in all.
  score.play(0, 60).play(1, 60).play(0, 62).play(1, 62).end();
  const ConversionResult result = convert_kept(score);
  EXPECT_EQ(
      channel_track_data(result.bytes),
      (std::vector<Bytes>{{0x00, 0x90, 60, 64, 0x00, 62, 64}, {0x00, 0x91, 60, 64, 0x00, 62, 64}}));
  EXPECT_EQ(result.saved_status_bytes, 2u);
}

TEST(Timing, ChannelThatStartsLateKeepsItsPlaceInTime) {
  MusBuilder score;
  // The second channel's track begins at time 0 too, so its first delta holds the whole wait: 700
  // = 5 x 128 + 60, written as 0x85 0x3C.
  score.play(0, 60).delay(700).play(1, 62).end();
  EXPECT_EQ(tracks_of(score),
            (std::vector<Bytes>{{0x00, 0x90, 60, 64}, {0x85, 0x3C, 0x91, 62, 64}}));
}

TEST(Timing, SilentTrackGathersEveryDelayUntilItsNextEvent) {
  MusBuilder score;
  // The second track sits silent through three delays and writes 10 + 20 + 5 = 35 before its
  // release. The first track writes 10 and 20, and the final 5 is lost to it because no event of
  // that channel follows.
  score.play(0, 60)
      .play(1, 40)
      .delay(10)
      .release(0, 60)
      .delay(20)
      .play(0, 62)
      .delay(5)
      .release(1, 40)
      .end();
  EXPECT_EQ(tracks_of(score), (std::vector<Bytes>{{0x00, 0x90, 60, 64, 10, 60, 0, 20, 62, 64},
                                                  {0x00, 0x91, 40, 64, 35, 40, 0}}));
}

TEST(Timing, DeltasTakeOneMoreByteAtEachSevenBits) {
  const std::pair<std::uint32_t, Bytes> cases[] = {
      {127, {0x7F}},
      {128, {0x81, 0x00}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x81, 0x80, 0x00}},
  };
  for (const auto& [ticks, delta] : cases) {
    SCOPED_TRACE(ticks);
    MusBuilder score;
    score.play(0, 60).delay(ticks).release(0, 60).end();
    // The release after the delta has no status byte, since it runs on from the 0x90 of the first
    // note.
    Bytes expected = {0x00, 0x90, 60, 64};
    expected.insert(expected.end(), delta.begin(), delta.end());
    expected.insert(expected.end(), {60, 0});
    EXPECT_EQ(tracks_of(score).at(0), expected);
  }
}

TEST(Timing, LongDelaysUseSeveralDeltaBytesAndSum) {
  MusBuilder score;
  // The second channel uses up 0x3FFF ticks, the largest two-byte delta. The first one waits a
  // tick longer, 0x4000, and so needs three bytes.
  score.play(0, 60).delay(0x3FFF).play(1, 50).delay(1).release(0, 60).end();
  const ConversionResult result = convert_kept(score);
  EXPECT_EQ(channel_track_data(result.bytes),
            (std::vector<Bytes>{{0x00, 0x90, 60, 64, 0x81, 0x80, 0x00, 60, 0},
                                {0xFF, 0x7F, 0x91, 50, 64}}));
  EXPECT_EQ(result.elapsed_ticks, 0x4000u);
}

TEST(Timing, TimeAfterTheLastEventOfATrackIsDropped) {
  MusBuilder score;
  score.play(0, 60).delay(100).end();
  const ConversionResult result = convert_kept(score);
  EXPECT_EQ(result.bytes, midi_file({{0x00, 0x90, 60, 64}}));
  // The 100 ticks count as elapsed time although no track carries them.
  EXPECT_EQ(result.elapsed_ticks, 100u);
}

TEST(Timing, DeltaOfTwoToThe28TicksIsRefused) {
  MusBuilder fits;
  // 2^28 - 1 is the largest number that fits four bytes of 7 bits, the longest delta MIDI allows.
  fits.play(0, 60).delay((1u << 28) - 1).release(0, 60).end();
  EXPECT_EQ(tracks_of(fits).at(0), (Bytes{0x00, 0x90, 60, 64, 0xFF, 0xFF, 0xFF, 0x7F, 60, 0}));

  MusBuilder score;
  score.play(0, 60).delay(1u << 28).release(0, 60).end();
  const ConversionResult result = convert_kept(score);
  EXPECT_EQ(result.status, ConversionStatus::Corrupted);
  // The error points at the event that needs the delta, not at the delay: 16 header bytes, 2 for
  // the note and 5 for a delay of 29 bits come before it.
  EXPECT_EQ(result.error_offset, 16u + 2u + 5u);
}

TEST(UnknownControllers, AreSkippedButOpenTheirTrackAndKeepTheirDelay) {
  // The unknown controller at tick 3 opens the second track but writes nothing, and the one at
  // tick 7 leaves the first track's clock running. Both notes at tick 12 therefore carry a delta
  // of 12, counted from the last written event or from the start.
  MusBuilder score;
  score.play(0, 60)
      .delay(3)
      .system(1, 15)
      .delay(4)
      .controller(0, 200, 1)
      .delay(5)
      .play(1, 62)
      .play(0, 64)
      .end();
  const ConversionResult result = convert_kept(score);
  EXPECT_EQ(channel_track_data(result.bytes),
            (std::vector<Bytes>{{0x00, 0x90, 60, 64, 12, 64, 64}, {12, 0x91, 62, 64}}));
  EXPECT_EQ(result.elapsed_ticks, 12u);
  EXPECT_EQ(result.track_count, 2);
}

TEST(UnknownControllers, ThatOpenATrackLeaveItEmpty) {
  MusBuilder score;
  score.controller(3, 15, 0).end();
  const ConversionResult result = convert_kept(score);
  // One track without events is expected, which differs from the file without channel tracks that
  // an empty score gives.
  EXPECT_EQ(result.bytes, midi_file({{}}));
}

TEST(UndefinedEvents, RefuseTheScoreAtTheEvent) {
  // Event types 5 and 7 sit in bits 4 to 6. The last two values also have bit 7 set, which marks
  // the end of a group, so the type has to be judged without that bit.
  for (const std::uint8_t event : std::to_array<std::uint8_t>({0x50, 0x71, 0xD2, 0xF3})) {
    SCOPED_TRACE(static_cast<int>(event));
    MusBuilder score;
    score.play(0, 60).raw({event, 0x00}).end();
    const ConversionResult result = convert_kept(score);
    EXPECT_EQ(result.status, ConversionStatus::Corrupted);
    EXPECT_EQ(result.error_offset, 16u + 2u);
    EXPECT_TRUE(result.bytes.empty());
  }
}

TEST(UndefinedEvents, ThatCannotWriteTheirDeltaFillTheTrack) {
  // The first note takes 4 bytes and each later one 3 (running status): 4 + 3 x 340 = 1024,
  // exactly the capacity of 1 KB; one note fewer leaves room for the undefined event's delta.
  for (const auto& [notes, status] : {std::pair{340, ConversionStatus::TrackBufferFull},
                                      std::pair{339, ConversionStatus::Corrupted}}) {
    SCOPED_TRACE(notes);
    MusBuilder score;
    score.play(0, 60);
    // The count here is of notes after the first one, which is already in the score.
    for (int i = 0; i < notes; ++i) score.play(0, 60);
    // The status depends on the order of work: the delta is written before the event type is
    // judged, so a full buffer is reported ahead of the undefined event.
    score.raw({0x50}).end();
    ConversionOptions options;
    options.track_buffer_kb = 1;
    EXPECT_EQ(convert_kept(score, options).status, status);
  }
}

TEST(EndOfInput, ScoreEndStopsReadingEvenWithBytesAfterIt) {
  MusBuilder score;
  // The bytes after the end include 0x50, an undefined event that would make the score corrupted
  // if it were read.
  score.play(0, 60).end().raw({0x50, 0x70, 0x12});
  const ConversionResult result = convert_kept(score);
  EXPECT_EQ(result.status, ConversionStatus::Ok);
  EXPECT_FALSE(result.truncated);
  EXPECT_EQ(result.bytes, midi_file({{0x00, 0x90, 60, 64}}));
}

TEST(EndOfInput, MissingScoreEndStillConvertsAndIsReported) {
  MusBuilder score;
  score.play(0, 60).delay(10).release(0, 60);
  const ConversionResult result = convert_kept(score);
  EXPECT_EQ(result.status, ConversionStatus::Ok);
  EXPECT_TRUE(result.truncated);
  EXPECT_EQ(result.bytes, midi_file({{0x00, 0x90, 60, 64, 10, 60, 0}}));
}

TEST(EndOfInput, EmptyEventStreamIsNotCutShort) {
  for (const std::uint16_t start : std::to_array<std::uint16_t>({16, 17, 400, 0xFFFF})) {
    SCOPED_TRACE(start);
    MusBuilder score;
    // The start lies exactly at the end of the 16 bytes kept below, or beyond it. Either way there
    // are no events to read, and that counts as an empty score, not as a truncated one.
    score.score_start = start;
    std::vector<std::uint8_t> bytes = score.build();
    bytes.resize(16);
    const ConversionResult result = convert_mus(bytes);
    EXPECT_EQ(result.status, ConversionStatus::Ok);
    EXPECT_FALSE(result.truncated);
    EXPECT_EQ(result.bytes, midi_file({}));
  }
}

// An event byte that is the last byte of the input still opens its track and writes its delta
// and status; its missing data bytes read as 0.
TEST(EndOfInput, MissingDataBytesReadAsZero) {
  struct Case {
    std::uint8_t last_byte;
    Bytes track;
  };
  const Case cases[] = {
      {0x01, {0x00, 0x91, 0, 0}},   // release note
      {0x11, {0x00, 0x91, 0, 64}},  // play note
      {0x21, {0x00, 0xE1, 0, 0}},   // pitch wheel
      {0x31, {0x00, 0xB1, 0, 0}},   // system event 0 (bank select)
      {0x41, {0x00, 0xC1, 0}},      // change controller 0: program change
      {0xA1, {0x00, 0xE1, 0, 0}},   // with a delay that is missing too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.last_byte));
    MusBuilder score;
    // The first note takes MIDI channel 0, so the cut event on MUS channel 1 opens a second track
    // on MIDI channel 1. For a play note the missing number reads as 0 with bit 7 clear, hence the
    // default velocity 64.
    score.play(0, 60).raw({c.last_byte});
    const ConversionResult result = convert_kept(score);
    EXPECT_EQ(result.status, ConversionStatus::Ok);
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(channel_track_data(result.bytes),
              (std::vector<Bytes>{{0x00, 0x90, 60, 64}, c.track}));
  }
}

// The last bytes of the input are the data of an event that closes its group: the delay that
// should follow has no byte, and nothing past the input is read (the byte after it here would
// make a delay of 5).
TEST(EndOfInput, EventThatClosesItsGroupWithItsLastDataByteReadsNoFurther) {
  MusBuilder score;
  // 0xA1 is a pitch wheel with the group bit set and 0x40 is its position: 64 x 64 = 4096, sent as
  // 0x00 0x20.
  score.raw({0xA1, 0x40, 0x05});
  const Bytes bytes = score.build();
  const ConversionResult result =
      convert_mus(std::span<const std::uint8_t>(bytes.data(), bytes.size() - 1));
  ASSERT_EQ(result.status, ConversionStatus::Ok);
  EXPECT_TRUE(result.truncated);
  EXPECT_EQ(result.elapsed_ticks, 0u);
  EXPECT_EQ(channel_track_data(result.bytes), (std::vector<Bytes>{{0x00, 0xE0, 0x00, 0x20}}));
}

TEST(EndOfInput, VelocityByteMissingReadsAsZero) {
  MusBuilder score;
  // 0xBC is note 0x3C with bit 7 set, which promises a velocity. The missing byte reads as 0, and
  // the default of 64 does not step in.
  score.raw({0x10, 0xBC});
  EXPECT_EQ(tracks_of(score).at(0), (Bytes{0x00, 0x90, 0x3C, 0}));
}

TEST(EndOfInput, DelayCutShortCountsWhatWasRead) {
  // 0x91 closes its group, and 0x81 is a delay byte whose bit 7 promises another. Its low 7 bits,
  // 1, still count.
  MusBuilder score;
  score.play(0, 60).raw({0x91, 62, 0x81});
  const ConversionResult result = convert_kept(score);
  EXPECT_TRUE(result.truncated);
  EXPECT_EQ(result.elapsed_ticks, 1u);
}

}  // namespace
}  // namespace brelvane::test
