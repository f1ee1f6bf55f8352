// MIDI to MUS: what a file's events become, their times in MUS ticks, the channels, the
// instrument list, the limits of the format, damaged files, and the round trip from MUS to MIDI
// and back.
// Tests: convert/bend_range.cpp.
#include "convert/midi_to_mus.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "brelvane/brelvane.hpp"
#include "convert/error_details.hpp"
#include "midi/smf_reader.hpp"
#include "support/midi_builder.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"

namespace brelvane::test {
namespace {

// The MIDI bytes of a MUS-to-MIDI result.
const Bytes& midi_of(const ConversionResult& result) {
  return result.bytes;
}

// At 70 ticks per quarter note and the tempo of a file that sets none (half a second per quarter
// note), one MIDI tick lasts one MUS tick at 140 ticks per second.
MidiBuilder tick_for_tick(std::uint16_t format = 1) {
  MidiBuilder midi;
  midi.format = format;
  midi.division = 70;
  return midi;
}

ConversionResult to_mus(const MidiBytes& midi, std::uint32_t tick_rate = 0) {
  ConversionOptions options;
  options.tick_rate = tick_rate;
  return convert_midi(midi, options);
}

// The MUS file of a MIDI file that must convert.
Bytes mus_of(const MidiBytes& midi, std::uint32_t tick_rate = 0) {
  const ConversionResult result = to_mus(midi, tick_rate);
  EXPECT_EQ(result.status, ConversionStatus::Ok) << result.error_detail;
  EXPECT_EQ(result.output_size, result.bytes.size());
  return result.bytes;
}

// A MUS score of one melodic channel that plays instrument 0.
MusBuilder one_channel() {
  MusBuilder score;
  score.primary_channels = 1;
  score.instruments = {0};
  return score;
}

// The absolute times, in MUS ticks, of the channel messages a MUS file holds: read back through
// the MUS-to-MIDI conversion with one MIDI tick per MUS tick.
std::vector<std::uint64_t> mus_event_ticks(const Bytes& mus) {
  ConversionOptions options;
  options.tick_rate = 140;
  const ConversionResult result = convert_mus(mus, options);
  EXPECT_EQ(result.status, ConversionStatus::Ok);
  std::vector<std::uint64_t> ticks;
  const Bytes& midi = midi_of(result);
  for (const fuzz::SmfEvent& event : channel_events_in_time_order(parse_midi(midi))) {
    ticks.push_back(event.tick);
  }
  return ticks;
}

TEST(MidiReading, RunningStatusSysexMetaAndUnknownChunksLeaveOnlyTheNotes) {
  MidiTrackBuilder conductor;
  conductor.meta(0, 0x03, {'s', 'o', 'n', 'g'})
      .sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
      .tempo(0, 500000)
      .meta(0, 0x58, {4, 2, 24, 8})
      .end();
  MidiTrackBuilder notes;
  notes.running_status = true;
  notes.on(0, 0, 60, 100).on(10, 0, 60, 0).sysex(0, {0x01}, 0xF7).on(0, 0, 62, 100).off(5, 0, 62);
  notes.end();
  MidiBuilder midi = tick_for_tick();
  midi.chunk("XYZW", {0x90, 0x3C, 0x40}).track(conductor).chunk("MTrK", {}).track(notes);
  midi.track_count = 2;
  const ConversionResult result = to_mus(midi.build());
  ASSERT_EQ(result.status, ConversionStatus::Ok) << result.error_detail;
  MusBuilder expected = one_channel();
  expected.play(0, 60, 100).delay(10).release(0, 60).play(0, 62).delay(5).release(0, 62).end();
  EXPECT_EQ(result.bytes, expected.build());
  EXPECT_EQ(result.dropped.sysex, 2u);
  EXPECT_EQ(result.dropped.meta, 2u);
  EXPECT_EQ(result.dropped.total(), 4u);
  EXPECT_EQ(result.midi_format, 1);
  EXPECT_EQ(result.midi_tracks, 2);
  EXPECT_EQ(result.midi_division, 70);
  EXPECT_EQ(result.input_size, midi.build().size());
}

TEST(MidiReading, FormatZeroConvertsAndFormatTwoIsRefused) {
  MidiTrackBuilder track;
  track.on(0, 0, 60, 100).on(0, 1, 64, 100).off(20, 0, 60).off(0, 1, 64).end();
  MusBuilder expected;
  expected.primary_channels = 2;
  expected.instruments = {0};
  expected.play(0, 60, 100).play(1, 64, 100).delay(20).release(0, 60).release(1, 64).end();
  EXPECT_EQ(mus_of(tick_for_tick(0).track(track).build()), expected.build());

  const ConversionResult refused = to_mus(tick_for_tick(2).track(track).build());
  EXPECT_EQ(refused.status, ConversionStatus::UnsupportedMidi);
  EXPECT_EQ(refused.midi_format, 2);
  EXPECT_TRUE(refused.bytes.empty());
  EXPECT_EQ(refused.output_size, 0u);
}

TEST(MidiReading, ADamagedFileIsCorruptedAtItsOffsetWithItsReason) {
  struct Case {
    MidiBytes bytes;
    std::size_t offset;
    const char* detail;
  };
  MidiTrackBuilder cut;
  cut.on(0, 0, 60, 100).raw({0x10, 0x90, 61});
  MidiTrackBuilder no_status;
  no_status.raw({0x00, 61, 100});
  MidiBuilder missing = tick_for_tick();
  missing.track_count = 3;
  const std::vector<Case> cases = {
      {{'M', 'U', 'S', 0x1A}, 0, detail_text(ErrorDetail::midi_no_header)},
      {tick_for_tick().track(cut).build(), 14 + 8 + 7, detail_text(ErrorDetail::midi_cut_in_event)},
      {tick_for_tick().track(no_status).build(), 14 + 8 + 1,
       detail_text(ErrorDetail::midi_no_running_status)},
      {missing.track(MidiTrackBuilder{}.end()).build(), 14 + 12,
       detail_text(ErrorDetail::midi_missing_tracks)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    const ConversionResult result = to_mus(c.bytes);
    EXPECT_EQ(result.status, ConversionStatus::Corrupted);
    EXPECT_EQ(result.error_offset, c.offset);
    EXPECT_STREQ(result.error_detail, c.detail);
    EXPECT_TRUE(result.bytes.empty());
    EXPECT_EQ(result.output_size, 0u);
  }
}

TEST(Options, TickRateOutsideItsRangeIsRefused) {
  const MidiBytes midi = tick_for_tick().track(MidiTrackBuilder{}.on(0, 0, 60, 1)).build();
  for (const std::uint32_t rate : {max_tick_rate + 1, 0xFFFFFFFFu}) {
    const ConversionResult result = to_mus(midi, rate);
    EXPECT_EQ(result.status, ConversionStatus::InvalidOptions);
    EXPECT_TRUE(result.bytes.empty());
  }
}

TEST(Timing, TempoChangesOnAnotherTrackTimeEveryTrack) {
  MidiTrackBuilder conductor;
  // From tick 70 twice as fast, from 140 four times as fast; at 210 two changes at one tick, the
  // later of which holds; then a change on the notes' own track.
  conductor.tempo(70, 250000).tempo(70, 125000).tempo(70, 1000000).tempo(0, 250000).end(70);
  MidiTrackBuilder notes;
  notes.on(0, 0, 60, 100).on(70, 0, 61, 100).on(70, 0, 62, 100).on(70, 0, 63, 100);
  notes.tempo(35, 500000).on(35, 0, 64, 100).end();
  const ConversionResult result = to_mus(tick_for_tick().track(conductor).track(notes).build());
  ASSERT_EQ(result.status, ConversionStatus::Ok) << result.error_detail;
  // 0, 70, 70 + 35, 105 + 17.5 (122.5, rounded up), then 17.5 at half a quarter note a second
  // (the second change at tick 210) and 35 at the normal tempo: 175, where both tracks end.
  EXPECT_EQ(mus_event_ticks(result.bytes), (std::vector<std::uint64_t>{0, 70, 105, 123, 175}));
  EXPECT_EQ(result.elapsed_ticks, 175u);
}

TEST(Timing, SmpteDivisionTimesTicksByFramesAndIgnoresTempo) {
  struct Case {
    std::uint16_t division;
    std::uint32_t tick;
    std::uint64_t mus_tick;
  };
  const Case cases[] = {
      {0xE728, 1000, 140},    // 25 frames of 40 ticks: 1000 ticks a second
      {0xE728, 3, 0},         // 0.42
      {0xE728, 4, 1},         // 0.56
      {0xE728, 25, 4},        // 3.5: halves up
      {0xE250, 24000, 1400},  // 30 frames of 80 ticks
      {0xE364, 30000, 1401},  // 29.97 frames of 100 ticks: 10.01 seconds, 1401.4
      {0xE864, 2400, 140},    // 24 frames of 100 ticks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.division);
    SCOPED_TRACE(c.tick);
    MidiTrackBuilder track;
    track.tempo(0, 100000).on(0, 0, 60, 100).on(c.tick, 0, 61, 100).end();
    MidiBuilder midi;
    midi.division = c.division;
    const ConversionResult result = to_mus(midi.track(track).build());
    ASSERT_EQ(result.status, ConversionStatus::Ok) << result.error_detail;
    EXPECT_EQ(mus_event_ticks(result.bytes), (std::vector<std::uint64_t>{0, c.mus_tick}));
    EXPECT_EQ(result.midi_division, c.division);
  }
}

TEST(Timing, EveryTickRoundsToTheNearestHalvesUp) {
  struct Case {
    std::uint32_t tempo;  // at 70 ticks per quarter note: tempo / 500000 MUS ticks per tick
    std::vector<std::uint64_t> mus_ticks;  // of MIDI ticks 0 to 5
  };
  const Case cases[] = {
      {250000, {0, 1, 1, 2, 2, 3}},  // 0.5 a tick: 0.5 rounds up, 1.5 to 2, 2.5 to 3
      {200000, {0, 0, 1, 1, 2, 2}},  // 0.4: 0.4, 0.8, 1.2, 1.6, 2.0
      {300000, {0, 1, 1, 2, 2, 3}},  // 0.6: 0.6, 1.2, 1.8, 2.4, 3.0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tempo);
    MidiTrackBuilder track;
    track.tempo(0, c.tempo);
    for (int note = 0; note < 6; ++note) track.on(note == 0 ? 0 : 1, 0, 60 + note, 100);
    const Bytes mus = mus_of(tick_for_tick().track(track.end()).build());
    EXPECT_EQ(mus_event_ticks(mus), c.mus_ticks);
  }
}

TEST(Timing, RoundingDoesNotAccumulateOverALongSong) {
  // 96 ticks per quarter note at 120 beats a minute: 140/192 MUS ticks a MIDI tick.  Each note
  // is 7 ticks after the last, 5.104 MUS ticks; rounding each delay would give 5 every time.
  MidiTrackBuilder track;
  track.running_status = true;
  constexpr int notes = 12000;
  for (int i = 0; i < notes; ++i) track.on(i == 0 ? 0 : 7, 0, 60, 100);
  track.end(200000000);  // far off, so that its time needs more than 32 bits of microseconds
  MidiBuilder midi;
  midi.division = 96;
  const ConversionResult result = to_mus(midi.track(track).build());
  ASSERT_EQ(result.status, ConversionStatus::Ok) << result.error_detail;
  const std::vector<std::uint64_t> ticks = mus_event_ticks(result.bytes);
  ASSERT_EQ(ticks.size(), static_cast<std::size_t>(notes));
  for (int i = 0; i < notes; i += 997) {
    const std::uint64_t midi_tick = 7u * static_cast<std::uint64_t>(i);
    EXPECT_EQ(ticks[static_cast<std::size_t>(i)], (midi_tick * 140 * 2 + 192) / 384) << i;
  }
  EXPECT_EQ(ticks.back(), 61245u);  // 83993 MIDI ticks: 61245.1; rounding each delay gives 59995
  const std::uint64_t end_tick = 7u * (notes - 1) + 200000000u;
  EXPECT_EQ(result.elapsed_ticks, (end_tick * 140 * 2 + 192) / 384);
}

TEST(Timing, TheTickRateScalesEveryTime) {
  MidiTrackBuilder track;
  track.on(0, 0, 60, 100).on(70, 0, 61, 100).end(35);
  const MidiBytes midi = tick_for_tick().track(track).build();
  struct Case {
    std::uint32_t rate;
    std::uint32_t note;  // the second note's tick
    std::uint32_t end;
  };
  for (const Case& c : {Case{0, 70, 105}, Case{140, 70, 105}, Case{70, 35, 53},
                        Case{1000, 500, 750}, Case{1, 1, 1}}) {
    SCOPED_TRACE(c.rate);
    MusBuilder expected = one_channel();
    expected.play(0, 60, 100).delay(c.note).play(0, 61).delay(c.end - c.note).end();
    if (c.end == c.note) {
      expected = one_channel();
      expected.play(0, 60, 100).delay(c.note).play(0, 61).end();
    }
    const ConversionResult result = to_mus(midi, c.rate);
    EXPECT_EQ(result.bytes, expected.build());
    EXPECT_EQ(result.elapsed_ticks, c.end);
  }
}

TEST(Timing, EventsAtOneTickKeepTrackOrderThenFileOrder) {
  MidiTrackBuilder first;
  first.on(10, 0, 60, 100).on(0, 0, 50, 100).off(0, 0, 40).end();
  MidiTrackBuilder second;
  second.on(5, 1, 70, 100).on(5, 1, 71, 100).on(0, 1, 72, 100).end();
  MidiTrackBuilder third;
  third.on(10, 0, 80, 100).end();
  MusBuilder expected;
  expected.primary_channels = 2;
  expected.instruments = {0};
  expected.release(1, 0).delay(5).play(1, 70, 100).delay(5);  // the silence before the first note
  expected.play(0, 60, 100).play(0, 50).release(0, 40).play(1, 71).play(1, 72).play(0, 80).end();
  EXPECT_EQ(mus_of(tick_for_tick().track(first).track(second).track(third).build()),
            expected.build());
}

TEST(Channels, PercussionBecomesFifteenAndMelodicChannelsAreNumberedInAscendingOrder) {
  MidiTrackBuilder track;
  // Channels 12, 9, 5 and 2 in order of time; channel 3 has only an event MUS has no place for.
  track.on(0, 12, 60, 100).on(1, 9, 36, 100).channel_pressure(0, 3, 10).on(1, 5, 62, 100);
  track.controller(1, 2, 7, 90).end();
  const ConversionResult result = to_mus(tick_for_tick().track(track).build());
  ASSERT_EQ(result.status, ConversionStatus::Ok) << result.error_detail;
  MusBuilder expected;
  expected.primary_channels = 3;
  expected.instruments = {0, 136};
  expected.play(2, 60, 100).delay(1).play(15, 36, 100).delay(1).play(1, 62, 100).delay(1);
  expected.controller(0, 3, 90).end();
  EXPECT_EQ(result.bytes, expected.build());
  EXPECT_EQ(result.primary_channels, 3);
}

TEST(Channels, FifteenMelodicChannelsTakeZeroToFourteen) {
  MidiTrackBuilder track;
  for (int channel = 15; channel >= 0; --channel) track.on(0, channel, 60, 100);
  MusBuilder expected;
  expected.primary_channels = 15;
  expected.instruments = {0, 160};
  for (int channel = 15; channel >= 0; --channel) {
    if (channel == 9) {
      expected.play(15, 60, 100);
    } else {
      expected.play(channel > 9 ? channel - 1 : channel, 60, 100);
    }
  }
  EXPECT_EQ(mus_of(tick_for_tick().track(track.end()).build()), expected.end().build());
}

TEST(Events, AVelocityIsCarriedOnlyWhenItChangesOnItsChannel) {
  MidiTrackBuilder track;
  track
      .on(0, 0, 60, 64)   // the first play always carries one, even the MUS default
      .on(0, 0, 61, 64)   // same: none
      .off(0, 0, 60, 99)  // a release, whatever its velocity, changes nothing
      .on(0, 0, 62, 0)    // nor does a note-on of velocity 0
      .on(0, 1, 63, 64)   // another channel has its own
      .on(0, 0, 64, 100)  // changed
      .on(0, 0, 65, 64)   // changed back
      .on(0, 1, 66, 64);  // unchanged on channel 1
  MusBuilder expected;
  expected.primary_channels = 2;
  expected.instruments = {0};
  expected.play(0, 60, 64).play(0, 61).release(0, 60).release(0, 62).play(1, 63, 64);
  expected.play(0, 64, 100).play(0, 65, 64).play(1, 66).end();
  EXPECT_EQ(mus_of(tick_for_tick().track(track.end()).build()), expected.build());
}

TEST(Events, PitchBendRoundsToTheNearestWheelStepAndStopsAt255) {
  const std::pair<int, int> cases[] = {
      {0, 0},       {31, 0},      {32, 1},      {95, 1},      {96, 2},      {8159, 127},
      {8160, 128},  {8192, 128},  {8223, 128},  {8224, 129},  {16287, 254}, {16288, 255},
      {16319, 255}, {16320, 255}, {16352, 255}, {16383, 255},
  };
  MidiTrackBuilder track;
  MusBuilder expected = one_channel();
  expected.instruments.clear();
  for (const auto& [bend, position] : cases) {
    track.bend(0, 0, bend);
    expected.pitch_wheel(0, position);
  }
  EXPECT_EQ(mus_of(tick_for_tick().track(track.end()).build()), expected.end().build());
}

// --- The pitch-bend range: registered parameter 0, and each bend scaled to the score's. ---

// A bend of the 14-bit value `bend` on a channel whose range is `range_cents`, on a score's
// wheel: (bend - 8192) / 8192 of the range, in semitones, at 64 wheel steps a semitone from the
// centre 128, to the nearest step (halves up), kept within 0 to 255; clipped when the bend goes
// past 2 semitones either way.  In floating point, exact for the ranges of the tests (2, 2.5,
// 12 and 24 semitones).
struct WheelStep {
  int position;
  bool clipped;
};

WheelStep expected_wheel_step(int bend, int range_cents) {
  const double semitones = (bend - 8192) / 8192.0 * (range_cents / 100.0);
  const double position = 128 + std::floor(semitones * 64 + 0.5);
  return {static_cast<int>(std::clamp(position, 0.0, 255.0)), std::fabs(semitones) > 2};
}

// Bends that every range meets: both ends, the centre and its neighbours, halves of a step at 2.5
// semitones (8192 +- 128: +-2.5 steps) and at 12 (8192 +- 16: +-1.5 steps), and at 12 semitones
// the last bends within 2 semitones (9557, 6827) and the first beyond them (9558, 6826).
constexpr int bends_of_every_range[] = {0,    1,    4000, 6826, 6827, 8064, 8176,  8191,
                                        8192, 8193, 8208, 8320, 9557, 9558, 12000, 16383};

TEST(BendRange, AHalfStepRoundsUpOnBothSidesOfTheCentre) {
  // The rounding the table below expects, on its own: +1.5 steps to 2, -1.5 to -1.
  EXPECT_EQ(expected_wheel_step(8208, 1200).position, 130);
  EXPECT_EQ(expected_wheel_step(8176, 1200).position, 127);
  EXPECT_EQ(expected_wheel_step(8320, 250).position, 131);
  EXPECT_EQ(expected_wheel_step(8064, 250).position, 126);
}

// One step of a channel's events: a controller change, or the bends of `bends_of_every_range`,
// each of which the channel must play at `range_cents`.
struct RangeStep {
  int channel;
  int controller;  // -1: the bends
  int value;       // a controller's value, or the bends' range in cents
};

RangeStep set(int channel, int controller, int value) {
  return {channel, controller, value};
}
RangeStep bends_at(int channel, int range_cents) {
  return {channel, -1, range_cents};
}

TEST(BendRange, EachChannelFollowsRegisteredParameterZeroAndItsBendsAreScaled) {
  struct Case {
    const char* name;
    std::vector<RangeStep> steps;
    std::vector<std::pair<int, std::uint32_t>> dropped;  // controller, count
  };
  const std::vector<Case> cases = {
      {"12 semitones", {set(0, 101, 0), set(0, 100, 0), set(0, 6, 12), bends_at(0, 1200)}, {}},
      {"24 semitones and 0 cents, the low parameter number first",
       {set(0, 100, 0), set(0, 101, 0), set(0, 6, 24), set(0, 38, 0), bends_at(0, 2400)},
       {}},
      {"2 semitones: as if never set",
       {bends_at(0, 200), set(0, 101, 0), set(0, 100, 0), set(0, 6, 2), set(0, 38, 0),
        bends_at(0, 200)},
       {}},
      {"2 semitones and 50 cents, the cents alone",
       {set(0, 101, 0), set(0, 100, 0), set(0, 38, 50), bends_at(0, 250)},
       {}},
      {"on one channel only",
       {set(1, 101, 0), set(1, 100, 0), set(1, 6, 12), bends_at(0, 200), bends_at(1, 1200),
        bends_at(0, 200)},
       {}},
      {"reset all controllers: the range and the selection",
       {set(0, 101, 0), set(0, 100, 0), set(0, 6, 24), bends_at(0, 2400), set(0, 121, 0),
        bends_at(0, 200), set(0, 6, 12), bends_at(0, 200)},
       {{6, 1}}},
      {"another registered parameter: fine tuning, then coarse tuning",
       {set(0, 101, 0), set(0, 100, 1), set(0, 6, 64), set(0, 38, 0), set(0, 100, 2), set(0, 6, 12),
        bends_at(0, 200)},
       {{101, 1}, {100, 2}, {6, 2}, {38, 1}}},
      {"no parameter selected after the range",
       {set(0, 101, 0), set(0, 100, 0), set(0, 6, 12), set(0, 101, 127), set(0, 100, 127),
        set(0, 6, 24), set(0, 38, 50), bends_at(0, 1200)},
       {{101, 1}, {100, 1}, {6, 1}, {38, 1}}},
      {"a non-registered parameter selected after it, then registered parameter 0 again",
       {set(0, 101, 0), set(0, 100, 0), set(0, 99, 1), set(0, 98, 0), set(0, 6, 24),
        bends_at(0, 200), set(0, 101, 0), set(0, 6, 12), bends_at(0, 1200)},
       {{101, 1}, {99, 1}, {98, 1}, {6, 1}}},
      {"a non-registered parameter, then the low half of registered parameter 0 alone",
       {set(0, 101, 0), set(0, 100, 0), set(0, 99, 1), set(0, 98, 0), set(0, 6, 24),
        bends_at(0, 200), set(0, 100, 0), set(0, 6, 12), bends_at(0, 1200)},
       {{100, 1}, {99, 1}, {98, 1}, {6, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTrackBuilder track;
    MusBuilder expected;
    expected.primary_channels = 0;
    std::uint32_t scaled = 0;
    std::uint32_t clipped = 0;
    std::array<bool, 2> used{};
    for (const RangeStep& step : c.steps) {
      if (step.controller >= 0) {
        track.controller(0, step.channel, step.controller, step.value);
        if (step.controller == 121) expected.system(step.channel, 14);
        continue;
      }
      used[static_cast<std::size_t>(step.channel)] = true;
      for (const int bend : bends_of_every_range) {
        track.bend(0, step.channel, bend);
        const WheelStep wheel = expected_wheel_step(bend, step.value);
        expected.pitch_wheel(step.channel, wheel.position);
        scaled += step.value != 200 ? 1 : 0;
        clipped += wheel.clipped ? 1 : 0;
      }
    }
    expected.primary_channels = static_cast<std::uint16_t>(used[0] + used[1]);
    const ConversionResult result = to_mus(tick_for_tick().track(track.end()).build());
    ASSERT_EQ(result.status, ConversionStatus::Ok) << result.error_detail;
    EXPECT_EQ(result.bytes, expected.end().build());
    EXPECT_EQ(result.bends_scaled, scaled);
    EXPECT_EQ(result.bends_clipped, clipped);
    DroppedEvents dropped;
    for (const auto& [controller, count] : c.dropped) {
      dropped.controllers[static_cast<std::size_t>(controller)] = count;
    }
    EXPECT_EQ(result.dropped.controllers, dropped.controllers);
  }
}

TEST(BendRange, AtTwoSemitonesEveryBendIsTheWheelPositionOfAFileThatSetsNoRange) {
  // Every bend, in a file that never sets the range and in files that set it to 2 semitones as
  // the channel setup of MUS to MIDI writes it (and as 1 semitone and 100 cents).
  auto file = [](std::vector<std::pair<int, int>> setup) {
    MidiTrackBuilder track;
    track.running_status = true;
    for (const auto& [controller, value] : setup) track.controller(0, 0, controller, value);
    for (int bend = 0; bend < 16384; ++bend) track.bend(1, 0, bend);
    return tick_for_tick().track(track.end()).build();
  };
  const ConversionResult plain = to_mus(file({}));
  ASSERT_EQ(plain.status, ConversionStatus::Ok);
  EXPECT_EQ(plain.bends_scaled, 0u);
  const std::vector<std::vector<std::pair<int, int>>> setups = {
      {{101, 0}, {100, 0}, {6, 2}, {38, 0}, {101, 127}, {100, 127}},
      {{101, 0}, {100, 0}, {6, 1}, {38, 100}},
  };
  for (const auto& setup : setups) {
    const ConversionResult set = to_mus(file(setup));
    ASSERT_EQ(set.status, ConversionStatus::Ok);
    EXPECT_EQ(set.bytes, plain.bytes);
    EXPECT_EQ(set.bends_scaled, 0u);
    EXPECT_EQ(set.bends_clipped, 0u);
    EXPECT_EQ(set.dropped.total(), setup.size() == 6 ? 2u : 0u);  // the closing 101 and 100
  }
}

TEST(Events, ProgramChangeIsTheInstrumentController) {
  MidiTrackBuilder track;
  track.program(0, 4, 0).program(0, 4, 127).on(0, 4, 60, 100);
  MusBuilder expected = one_channel();
  expected.instruments = {0, 127};
  expected.controller(0, 0, 0).controller(0, 0, 127).play(0, 60, 100).end();
  EXPECT_EQ(mus_of(tick_for_tick().track(track.end()).build()), expected.build());
}

TEST(Events, EveryControllerMusHasIsKeptAndEveryOtherEventIsDroppedAndCounted) {
  // The MUS controller numbers of the MIDI controllers, as the format defines them.
  const std::pair<int, int> kept[] = {{0, 1},  {1, 2},  {7, 3},  {10, 4}, {11, 5},
                                      {91, 6}, {93, 7}, {64, 8}, {67, 9}};
  const std::pair<int, int> system[] = {{120, 10}, {123, 11}, {126, 12}, {127, 13}, {121, 14}};
  MidiTrackBuilder track;
  MusBuilder expected = one_channel();
  expected.instruments.clear();
  for (int controller = 0; controller < 128; ++controller) {
    track.controller(0, 0, controller, controller / 2 + 1);
    for (const auto& [midi, mus] : kept) {
      if (midi == controller) expected.controller(0, mus, controller / 2 + 1);
    }
    for (const auto& [midi, mus] : system) {
      if (midi == controller) expected.system(0, mus);
    }
  }
  track.controller(0, 0, 32, 1).controller(0, 0, 101, 0).controller(0, 0, 6, 2);  // twice
  track.key_pressure(0, 0, 60, 10).key_pressure(0, 0, 61, 10);
  track.channel_pressure(0, 0, 1).channel_pressure(0, 0, 2).channel_pressure(0, 0, 3);
  track.sysex(0, {0x43, 0x10, 0xF7}).sysex(0, {0x01}, 0xF7);
  track.meta(0, 0x01, {'x'}).meta(0, 0x06, {'m'}).meta(0, 0x59, {0, 0}).meta(0, 0x7F, {});
  track.tempo(0, 500000);
  const ConversionResult result = to_mus(tick_for_tick().track(track.end()).build());
  ASSERT_EQ(result.status, ConversionStatus::Ok) << result.error_detail;
  EXPECT_EQ(result.bytes, expected.end().build());

  const DroppedEvents& dropped = result.dropped;
  std::uint32_t controllers = 0;
  for (int controller = 0; controller < 128; ++controller) {
    const bool has_place = std::any_of(std::begin(kept), std::end(kept),
                                       [&](auto pair) { return pair.first == controller; }) ||
                           std::any_of(std::begin(system), std::end(system),
                                       [&](auto pair) { return pair.first == controller; });
    const std::uint32_t sent = controller == 32 || controller == 101 || controller == 6 ? 2 : 1;
    EXPECT_EQ(dropped.controllers[static_cast<std::size_t>(controller)], has_place ? 0 : sent)
        << controller;
    controllers += dropped.controllers[static_cast<std::size_t>(controller)];
  }
  EXPECT_EQ(controllers, 128u - 14 + 3);
  EXPECT_EQ(dropped.key_pressure, 2u);
  EXPECT_EQ(dropped.channel_pressure, 3u);
  EXPECT_EQ(dropped.sysex, 2u);
  EXPECT_EQ(dropped.meta, 4u);
  EXPECT_EQ(dropped.total(), controllers + 2 + 3 + 2 + 4);
}

TEST(End, TheLastEventKeepsTheTimeToTheLatestEndOfTrack) {
  MidiTrackBuilder first;
  first.on(0, 0, 60, 100).off(50, 0, 60).end(10);
  MidiTrackBuilder second;
  second.on(20, 1, 60, 100).end(200);  // ends last, 220
  MidiTrackBuilder third;
  third.meta(300, 0x01, {'t'});  // no end of track: it ends at its last event, 300
  MusBuilder expected;
  expected.primary_channels = 2;
  expected.instruments = {0};
  expected.play(0, 60, 100).delay(20).play(1, 60, 100).delay(30).release(0, 60).delay(170).end();
  const ConversionResult result = to_mus(tick_for_tick().track(first).track(second).build());
  EXPECT_EQ(result.bytes, expected.build());
  EXPECT_EQ(result.elapsed_ticks, 220u);

  const ConversionResult later =
      to_mus(tick_for_tick().track(first).track(second).track(third).build());
  EXPECT_EQ(later.elapsed_ticks, 300u);
}

// A score's first event plays at once; the silence before the file's first note is kept by a
// release of a note that does not play, at tick 0 on that note's channel.
TEST(Timing, SilenceBeforeTheFirstEventIsKept) {
  MidiTrackBuilder conductor;
  conductor.tempo(50, 250000).end(100);
  MidiTrackBuilder notes;
  notes.on(100, 0, 60, 100).off(50, 0, 60).end();  // ticks 100 and 150, at half the time from 50
  MusBuilder expected = one_channel();
  expected.release(0, 0).delay(75).play(0, 60, 100).delay(25).release(0, 60).end();
  const ConversionResult result = to_mus(tick_for_tick().track(conductor).track(notes).build());
  EXPECT_EQ(result.bytes, expected.build());
  EXPECT_EQ(result.elapsed_ticks, 100u);
  // Read back, the note starts where it did.
  ConversionOptions exact;
  exact.tick_rate = 140;
  const Bytes midi = convert_mus(result.bytes, exact).bytes;
  const fuzz::SmfFile file = parse_midi(midi);
  std::vector<std::uint64_t> note_on_ticks;
  for (const fuzz::SmfEvent& event : file.tracks.at(1).events) {
    if ((event.status & 0xF0) == 0x90 && event.data[1] > 0) note_on_ticks.push_back(event.tick);
  }
  EXPECT_EQ(note_on_ticks, (std::vector<std::uint64_t>{75}));
}

TEST(End, AFileWithNothingToPlayIsAnEmptyScore) {
  MidiTrackBuilder track;
  track.channel_pressure(0, 0, 5).meta(10, 0x01, {'x'}).end(500);
  const ConversionResult result = to_mus(tick_for_tick().track(track).build());
  ASSERT_EQ(result.status, ConversionStatus::Ok) << result.error_detail;
  MusBuilder expected;
  expected.primary_channels = 0;
  expected.end();
  EXPECT_EQ(result.bytes, expected.build());
  EXPECT_EQ(result.elapsed_ticks, 0u);
  EXPECT_EQ(result.instrument_count, 0);
  EXPECT_EQ(convert_mus(result.bytes).status, ConversionStatus::Ok);
}

TEST(Instruments, EveryProgramPlayedAndEveryPercussionNoteOnceInAscendingOrder) {
  MidiTrackBuilder track;
  track.on(0, 0, 60, 100).program(0, 0, 5).on(0, 0, 61, 100);  // 0 before the change, then 5
  track.program(0, 1, 33).controller(0, 1, 7, 100);            // 33 never plays
  track.program(0, 2, 7).on(0, 2, 60, 100).program(0, 2, 40);  // 7, and 40 changed to
  track.program(0, 3, 105).on(0, 3, 60, 100);                  // 105
  track.program(0, 9, 5).on(0, 9, 38, 100).on(0, 9, 35, 100);  // 138 and 135
  track.on(0, 9, 5, 100).on(0, 9, 38, 100);                    // 105 again, 138 again
  track.on(0, 4, 60, 0).off(0, 4, 60);                         // releases only: no instrument
  const ConversionResult result = to_mus(tick_for_tick().track(track.end()).build());
  ASSERT_EQ(result.status, ConversionStatus::Ok) << result.error_detail;
  const std::vector<std::uint16_t> expected = {0, 5, 7, 40, 105, 135, 138};
  ASSERT_GE(result.bytes.size(), 16 + 2 * expected.size());
  EXPECT_EQ(result.bytes[12], expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(result.bytes[16 + 2 * i] | result.bytes[17 + 2 * i] << 8, expected[i]) << i;
  }
  EXPECT_EQ(result.instrument_count, expected.size());
  EXPECT_EQ(result.primary_channels, 5);
}

TEST(LoopMarks, TheFirstLoopStartMarkedIsFoundAtItsScoreTick) {
  auto text = [](const std::string& word) { return MidiBytes(word.begin(), word.end()); };
  struct Case {
    const char* name;
    MidiTrackBuilder marks;  // a second track, beside a note from tick 0 to 1000
    std::uint16_t division;
    bool marked;
    std::uint32_t start;  // MUS tick
  };
  const Case cases[] = {
      {"loopStart at 480", MidiTrackBuilder{}.meta(480, 0x06, text("loopStart")), 70, true, 480},
      {"loopStart at 0, loopEnd at 900",
       MidiTrackBuilder{}.meta(0, 0x06, text("loopStart")).meta(900, 0x06, text("loopEnd")), 70,
       true, 0},
      {"loopEnd alone", MidiTrackBuilder{}.meta(700, 0x06, text("loopEnd")), 70, true, 0},
      {"controller 111 at 300", MidiTrackBuilder{}.controller(300, 3, 111, 0), 70, true, 300},
      {"in capitals", MidiTrackBuilder{}.meta(20, 0x06, text("LOOPSTART")), 70, true, 20},
      {"the first of both kinds",
       MidiTrackBuilder{}.meta(100, 0x06, text("loopStart")).controller(100, 0, 111, 0), 70, true,
       100},
      {"at 96 ticks per quarter note: 480 ticks are 350 MUS ticks",
       MidiTrackBuilder{}.meta(480, 0x06, text("loopStart")), 96, true, 350},
      {"a text event is no marker", MidiTrackBuilder{}.meta(480, 0x01, text("loopStart")), 70,
       false, 0},
      {"another marker", MidiTrackBuilder{}.meta(480, 0x06, text("loopStarts")), 70, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTrackBuilder notes;
    notes.on(0, 0, 60, 100).off(1000, 0, 60).end();
    MidiTrackBuilder marks = c.marks;
    MidiBuilder file;
    file.division = c.division;
    const MidiBytes midi = file.track(notes).track(marks.end()).build();
    const ConversionResult result = to_mus(midi);
    ASSERT_EQ(result.status, ConversionStatus::Ok) << result.error_detail;
    EXPECT_EQ(result.loop_marked, c.marked);
    EXPECT_EQ(result.loop_start_tick, c.start);
    // The marks have no place in the score: it is the one of the notes alone.
    MidiBuilder alone;
    alone.division = c.division;
    MidiTrackBuilder end_only;
    end_only.end(1000);
    EXPECT_EQ(result.bytes, to_mus(alone.track(notes).track(end_only).build()).bytes);
  }
}

// A file of `plays` notes at tick 0 on one channel at one velocity, and `controllers` volume
// changes: a stream of 3 + 2 (plays - 1) + 3 controllers + 1 bytes.
MidiBytes many_events(int plays, int controllers) {
  MidiTrackBuilder track;
  track.running_status = true;
  for (int i = 0; i < plays; ++i) track.on(0, 0, i % 128, 100);
  for (int i = 0; i < controllers; ++i) track.controller(0, 0, 7, 100);
  return tick_for_tick().track(track.end()).build();
}

TEST(Limits, TheEventStreamFillsSixteenBitsAndNoMore) {
  const ConversionResult full = to_mus(many_events(32765, 1));
  ASSERT_EQ(full.status, ConversionStatus::Ok);
  EXPECT_EQ(full.bytes.size(), 16 + 2 + 65535u);
  EXPECT_EQ(full.bytes[4] | full.bytes[5] << 8, 65535);
  ConversionOptions room;
  room.track_buffer_kb = 1024;
  EXPECT_EQ(convert_mus(full.bytes, room).status, ConversionStatus::Ok);

  const ConversionResult over = to_mus(many_events(32767, 0));
  EXPECT_EQ(over.status, ConversionStatus::ScoreTooLong);
  EXPECT_EQ(over.output_size, 65536u);
  EXPECT_STREQ(over.error_detail, detail_text(ErrorDetail::score_too_many_bytes));
  EXPECT_TRUE(over.bytes.empty());
}

TEST(Limits, TheScoreLastsLessThan2To28Ticks) {
  constexpr std::uint32_t last = (1u << 28) - 1;
  MidiTrackBuilder longest;
  longest.on(0, 0, 60, 100).off(last, 0, 60).end();
  const ConversionResult result = to_mus(tick_for_tick().track(longest).build());
  ASSERT_EQ(result.status, ConversionStatus::Ok) << result.error_detail;
  EXPECT_EQ(result.elapsed_ticks, last);
  ConversionOptions loop;
  loop.loop = true;
  EXPECT_EQ(convert_mus(result.bytes, loop).status, ConversionStatus::Ok);

  MidiTrackBuilder longer = longest;
  longer.body.resize(longer.body.size() - 4);  // its end of track, then one tick more
  longer.end(1);
  const ConversionResult refused = to_mus(tick_for_tick().track(longer).build());
  EXPECT_EQ(refused.status, ConversionStatus::ScoreTooLong);
  EXPECT_STREQ(refused.error_detail, detail_text(ErrorDetail::score_too_long_in_time));
  EXPECT_TRUE(refused.bytes.empty());
}

TEST(Clock, TimesBeyondSixtyFourBitsOfMicrosecondsAreExact) {
  SmfFile file;
  file.division.ticks_per_quarter = 1;
  const MidiClock clock = make_midi_clock(file, 1000);
  // 2^60 ticks of half a second: 2^59 seconds, 2^59 x 1000 MUS ticks, past 64 bits: capped.
  EXPECT_EQ(mus_tick_of(clock, std::uint64_t{1} << 60), ~std::uint64_t{0});
  // 2^46 ticks: 2^45 x 1000 MUS ticks exactly, from a time of 2^64.9 microseconds.
  EXPECT_EQ(mus_tick_of(clock, std::uint64_t{1} << 46), (std::uint64_t{1} << 45) * 1000);
}

// --- The round trip: MUS to MIDI at 140 ticks per second, back to MUS, and to MIDI again. ---

// MUS to MIDI to MUS to MIDI: the second MIDI file must be the first, byte for byte, and one
// more MIDI-to-MUS pass must give the same score again.
void expect_round_trip(const MusBuilder& score, ConversionOptions options, bool keep) {
  options.tick_rate = 140;
  const ConversionResult first =
      keep ? convert_kept(score, options) : convert_mus(score.build(), options);
  ASSERT_EQ(first.status, ConversionStatus::Ok);
  const ConversionResult mus = convert_midi(midi_of(first));
  ASSERT_EQ(mus.status, ConversionStatus::Ok) << mus.error_detail;
  const ConversionResult second = convert_mus(mus.bytes, options);
  ASSERT_EQ(second.status, ConversionStatus::Ok);
  EXPECT_EQ(midi_of(second), midi_of(first));
  EXPECT_EQ(second.elapsed_ticks, mus.elapsed_ticks);
  EXPECT_FALSE(second.truncated);
  EXPECT_EQ(convert_midi(midi_of(second)).bytes, mus.bytes);
}

std::vector<ConversionOptions> round_trip_options() {
  std::vector<ConversionOptions> all(5);
  all[1].loop = true;
  all[2].format0 = true;
  all[3].format0 = true;
  all[3].loop = true;
  all[4].running_status = false;
  return all;
}

// Scores composed for the round trip: each header announces the melodic channels it plays.
std::vector<std::pair<std::string, MusBuilder>> composed_scores() {
  std::vector<std::pair<std::string, MusBuilder>> scores;
  auto add = [&](const char* name, int primary, auto compose) {
    MusBuilder score;
    score.primary_channels = static_cast<std::uint16_t>(primary);
    compose(score);
    scores.emplace_back(name, std::move(score));
  };
  add("a tune", 1, [](MusBuilder& s) {
    s.controller(0, 0, 19).controller(0, 3, 100);
    for (int note : {60, 64, 67, 72}) s.play(0, note, 100).delay(35).release(0, note);
    s.play(0, 67).delay(20).release(0, 67).delay(70).end();
  });
  add("a band with percussion first", 4, [](MusBuilder& s) {
    s.play(15, 36, 120).delay(3);
    for (int ch : {3, 0, 7, 1}) s.controller(ch, 0, ch * 9).controller(ch, 4, 20 * ch).play(ch, 50);
    s.delay(140).pitch_wheel(7, 0).pitch_wheel(0, 255).pitch_wheel(3, 129).play(15, 38).delay(1);
    for (int c = 1; c <= 9; ++c) s.controller(1, c, 200 - c);  // values above 127 too
    for (int c = 10; c <= 14; ++c) s.system(3, c);
    s.system(0, 3).controller(7, 11, 0);  // a system event 1 to 9; a controller 10 to 14 at 0
    s.release(0, 50).release(1, 50).release(3, 0xB2).delay(0x4000).release(7, 50).end();
  });
  add("velocities, 0 among them", 2, [](MusBuilder& s) {
    s.play(5, 60).play(5, 61, 0).play(5, 62).delay(9).play(5, 63, 90).play(6, 40, 90).delay(1);
    s.play(5, 64, 200).play(5, 65).release(5, 60).release(6, 40).delay(7).end();
  });
  add("long delays and every channel", 15, [](MusBuilder& s) {
    for (int ch = 0; ch < 16; ++ch) s.play(ch, 30 + ch, ch * 8).delay(ch == 15 ? 0x7FFFF : 1);
    for (int ch = 15; ch >= 0; --ch) s.release(ch, 30 + ch).delay(0x3FFF);
    s.end();
  });
  add("only percussion", 0, [](MusBuilder& s) {
    s.play(15, 35).delay(70).release(15, 35).play(15, 81, 1).delay(2).end();
  });
  add("a score without its end", 1, [](MusBuilder& s) { s.play(0, 60, 100).delay(5); });
  return scores;
}

TEST(RoundTrip, ComposedScoresComeBackByteForByte) {
  for (const auto& [name, score] : composed_scores()) {
    for (const ConversionOptions& options : round_trip_options()) {
      SCOPED_TRACE(name + (options.loop ? " loop" : "") + (options.format0 ? " format 0" : "") +
                   (!options.running_status ? " no compression" : ""));
      expect_round_trip(score, options, true);
    }
  }
}

// The MUS file of a score converted to MIDI at 140 ticks per second and back is the score,
// byte for byte, when its header is what the conversion into MUS writes (the melodic channels
// used, the instruments played), the events at each tick come channel by channel in the order
// the channels first play (as a format-1 file's tracks give them back), and no note sounds at
// its end (with `loop` a MIDI file releases it there): every wheel position on two channels,
// notes and percussion among them.
TEST(RoundTrip, AScoreOfEveryWheelPositionComesBackAsItsOwnBytes) {
  MusBuilder score;
  score.primary_channels = 2;
  score.instruments = {0, 136};
  score.play(0, 60, 100);
  for (int group = 0; group < 256; group += 4) {
    for (int position = group; position < group + 4; ++position) score.pitch_wheel(0, position);
    if (group == 0) score.play(15, 36, 90);
    for (int position = group; position < group + 4; ++position) {
      score.pitch_wheel(1, 255 - position);
    }
    score.delay(static_cast<std::uint32_t>(1 + group % 7));
  }
  score.release(0, 60).release(15, 36).end();
  for (ConversionOptions options : round_trip_options()) {
    SCOPED_TRACE(std::string(options.loop ? " loop" : "") + (options.format0 ? " format 0" : ""));
    options.tick_rate = 140;
    const ConversionResult midi = convert_kept(score, options);
    ASSERT_EQ(midi.status, ConversionStatus::Ok);
    const ConversionResult back = convert_midi(midi_of(midi));
    ASSERT_EQ(back.status, ConversionStatus::Ok) << back.error_detail;
    EXPECT_EQ(back.bytes, score.build());
    EXPECT_EQ(back.bends_scaled, 0u);
    EXPECT_EQ(back.loop_marked, options.loop);  // its own marks, from tick 0
    EXPECT_EQ(back.loop_start_tick, 0u);
  }
}

// `midi` without the registered-parameter events of its channel setups (a pitch-bend range of 2
// semitones, then no parameter: controllers 101, 100, 6, 38, 101, 100), which follow each
// channel's reset-all-controllers event at tick 0, with running status or without it.
Bytes without_bend_range_setup(const Bytes& midi) {
  std::vector<Bytes> patterns = {
      {0x00, 101, 0, 0x00, 100, 0, 0x00, 6, 2, 0x00, 38, 0, 0x00, 101, 127, 0x00, 100, 127}};
  for (std::uint8_t channel = 0; channel < 16; ++channel) {
    Bytes full;
    for (std::size_t at = 0; at < patterns[0].size(); at += 3) {
      const std::uint8_t status = static_cast<std::uint8_t>(0xB0 | channel);
      full.insert(full.end(), {patterns[0][at], status, patterns[0][at + 1], patterns[0][at + 2]});
    }
    patterns.push_back(full);
  }
  Bytes out(midi.begin(), midi.begin() + header_chunk_size);
  for (std::size_t at = header_chunk_size; at < midi.size();) {
    const std::size_t length = big_endian(midi, at + 4, 4);
    Bytes body(midi.begin() + static_cast<std::ptrdiff_t>(at + 8),
               midi.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    for (const Bytes& pattern : patterns) {
      for (auto found = std::search(body.begin(), body.end(), pattern.begin(), pattern.end());
           found != body.end();
           found = std::search(body.begin(), body.end(), pattern.begin(), pattern.end())) {
        body.erase(found, found + static_cast<std::ptrdiff_t>(pattern.size()));
      }
    }
    const Bytes chunk = track_chunk(body);
    out.insert(out.end(), chunk.begin(), chunk.end());
    at += 8 + length;
  }
  return out;
}

// The channel setup sets each channel's range to 2 semitones, the score's own: the score read
// back from such a file is the one read back from the file without those events (each channel's
// reset all controllers is there in both), and only the closing selection of no parameter is
// dropped.
TEST(RoundTrip, TheChannelSetupsRangeOfTwoSemitonesChangesNoByteOfTheScore) {
  for (const auto& [name, score] : composed_scores()) {
    for (ConversionOptions options : round_trip_options()) {
      SCOPED_TRACE(name + (options.loop ? " loop" : "") + (options.format0 ? " format 0" : "") +
                   (!options.running_status ? " no compression" : ""));
      options.tick_rate = 140;
      options.setup_channels = true;
      const ConversionResult midi = convert_kept(score, options);
      ASSERT_EQ(midi.status, ConversionStatus::Ok);
      const Bytes stripped = without_bend_range_setup(midi_of(midi));
      ASSERT_EQ(stripped.size(),
                midi.bytes.size() - (options.running_status ? 18u : 24u) * midi.track_count);
      const ConversionResult back = convert_midi(midi_of(midi));
      ASSERT_EQ(back.status, ConversionStatus::Ok) << back.error_detail;
      const ConversionResult plain = convert_midi(stripped);
      ASSERT_EQ(plain.status, ConversionStatus::Ok) << plain.error_detail;
      EXPECT_EQ(back.bytes, plain.bytes);
      EXPECT_EQ(back.bends_scaled, 0u);
      EXPECT_EQ(back.dropped.total(), plain.dropped.total() + 2u * midi.track_count);
      EXPECT_EQ(back.dropped.controllers[101], midi.track_count);
      EXPECT_EQ(back.dropped.controllers[100], midi.track_count);
    }
  }
}

// A random score: up to 15 melodic MUS channels picked at random and sometimes percussion, every
// event type with values over their whole range, delays of 0 to 3 bytes, less than a million
// ticks in all.  The header announces the melodic channels played.  Left out: a change of
// controller 10 to 14 with a value other than 0, and of controller 12 (mono) at all, which the
// MIDI file gives as the system event, whose value is the header's channel count plus one.
MusBuilder random_score(std::mt19937& random) {
  auto pick = [&](std::uint32_t count) { return static_cast<int>(random() % count); };
  std::vector<int> channels;
  for (int ch = 0; ch < 16; ++ch) {
    if (pick(3) == 0) channels.push_back(ch);
  }
  if (channels.empty()) channels.push_back(pick(16));
  MusBuilder score;
  score.primary_channels =
      static_cast<std::uint16_t>(channels.size() - (channels.back() == 15 ? 1 : 0));
  const int events = 1 + pick(400);
  std::uint32_t total = 0;
  for (int i = 0; i < events; ++i) {
    const int ch =
        channels[static_cast<std::size_t>(pick(static_cast<std::uint32_t>(channels.size())))];
    switch (pick(10)) {
      case 0:
      case 1: score.release(ch, pick(128)); break;
      case 2: score.play(ch, pick(128)); break;
      case 3:
      case 4: score.play(ch, pick(128), pick(6) == 0 ? pick(256) : pick(128)); break;
      case 5: score.pitch_wheel(ch, pick(256)); break;
      case 6: score.system(ch, 10 + pick(5)); break;
      case 7: score.controller(ch, pick(10), pick(5) == 0 ? pick(256) : pick(128)); break;
      case 8:
        score.controller(ch, std::array{10, 11, 13, 14}[static_cast<std::size_t>(pick(4))], 0);
        break;
      default: score.system(ch, pick(10)); break;
    }
    std::uint32_t delay = 0;
    switch (pick(8)) {
      case 0: delay = static_cast<std::uint32_t>(pick(0x10000)); break;
      case 1:
      case 2: delay = static_cast<std::uint32_t>(pick(0x4000)); break;
      case 3:
      case 4: delay = static_cast<std::uint32_t>(pick(0x80)); break;
      default: break;
    }
    if (delay != 0 && total + delay < 1000000) {
      score.delay(delay);
      total += delay;
    }
  }
  // Every channel opens with an event, so that none is left out of the header's count.
  MusBuilder opened = score;
  opened.events.clear();
  for (int ch : channels) opened.play(ch, 60, 1);
  opened.events.insert(opened.events.end(), score.events.begin(), score.events.end());
  return opened.end();
}

TEST(RoundTrip, RandomScoresComeBackByteForByte) {
  std::mt19937 random(20240611);
  for (int i = 0; i < 300; ++i) {
    const MusBuilder score = random_score(random);
    for (const ConversionOptions& options : round_trip_options()) {
      SCOPED_TRACE(i);
      expect_round_trip(score, options, i % 50 == 0);
      if (HasFailure()) return;
    }
  }
}

// The MIDI file's tempo, 635,714 microseconds for 89 ticks, is 2/7 of a microsecond short of
// 1/140 s a tick: 40 parts in 89 million.  Read back, a time of t ticks is t - 40 t / 89,000,000;
// from 1,112,501 ticks (more than 2 hours 12 minutes) on, that rounds to one tick less.
TEST(RoundTrip, PastTwoHoursTheFilesRoundedTempoShowsAsOneTickEarly) {
  const std::pair<std::uint32_t, std::uint64_t> cases[] = {{1112500, 1112500}, {1112501, 1112500}};
  for (const auto& [tick, back] : cases) {
    MusBuilder score = one_channel();
    score.play(0, 60, 100).delay(tick).release(0, 60).end();
    ConversionOptions options;
    options.tick_rate = 140;
    const ConversionResult midi = convert_mus(score.build(), options);
    ASSERT_EQ(midi.status, ConversionStatus::Ok);
    EXPECT_EQ(mus_event_ticks(mus_of(midi_of(midi))), (std::vector<std::uint64_t>{0, back}));
  }
}

TEST(RoundTrip, AHeaderThatAnnouncesOtherChannelsChangesOnlyTheMonoValue) {
  MusBuilder score;
  score.primary_channels = 5;
  score.play(0, 60, 100).system(0, 12).play(1, 62).delay(10).system(1, 12).end();
  ConversionOptions options;
  options.tick_rate = 140;
  const ConversionResult first = convert_kept(score, options);
  const ConversionResult mus = convert_midi(midi_of(first));
  ASSERT_EQ(mus.status, ConversionStatus::Ok);
  EXPECT_EQ(mus.primary_channels, 2);
  Bytes expected = midi_of(first);
  for (std::size_t at = 0; at + 2 < expected.size(); ++at) {
    if ((expected[at] & 0xF0) == 0xB0 && expected[at + 1] == 126) expected[at + 2] = 3;
  }
  EXPECT_EQ(midi_of(convert_mus(mus.bytes, options)), expected);
  EXPECT_NE(expected, midi_of(first));
}

}  // namespace
}  // namespace brelvane::test
