// The library calls: figures, options, tick rate, loop length, format 0 and the file overload.
#include <gtest/gtest.h>

#include <thread>

#include "brelvane/brelvane.hpp"
#include "io/output_file.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {
namespace {

// Two channels that end at different times, then 20 ticks of silence before the score's end.
MusBuilder two_endings() {
  MusBuilder score;
  score.play(0, 60, 90).play(1, 50).delay(10).release(0, 60).delay(20).end();
  return score;
}

TEST(Figures, DescribeTheConversion) {
  MusBuilder score;
  score.primary_channels = 2;
  score.play(0, 60).play(0, 62).delay(300).release(0, 60).play(15, 35).delay(40);
  const ConversionResult result = convert_kept(score);
  EXPECT_EQ(result.status, ConversionStatus::Ok);
  EXPECT_EQ(result.input_size, score.build().size());
  EXPECT_EQ(result.output_size, result.bytes.size());
  EXPECT_EQ(result.elapsed_ticks, 340u);
  EXPECT_EQ(result.saved_status_bytes, 2u);
  EXPECT_EQ(result.track_count, 2);
  EXPECT_EQ(result.primary_channels, 2);
  EXPECT_EQ(result.ticks_per_quarter, 89);
  EXPECT_EQ(result.tempo, 631578u);
  EXPECT_TRUE(result.truncated);
  EXPECT_EQ(status_name(result.status), std::string("Ok"));
}

TEST(Options, DefaultsAreThoseOfTheCommandLine) {
  const ConversionOptions defaults;
  EXPECT_EQ(defaults.ticks_per_quarter, 89);
  EXPECT_EQ(defaults.track_buffer_kb, 64u);
  EXPECT_TRUE(defaults.running_status);
  EXPECT_EQ(defaults.tick_rate, 0u);
  EXPECT_FALSE(defaults.loop);
  EXPECT_FALSE(defaults.format0);
  EXPECT_EQ(check_options(defaults), ConversionStatus::Ok);
}

TEST(Options, OutOfRangeValuesAreRefusedBeforeAnythingIsRead) {
  std::vector<ConversionOptions> refused(8);
  refused[0].track_buffer_kb = 0;
  refused[1].track_buffer_kb = max_track_buffer_kb + 1;
  refused[2].ticks_per_quarter = 0;
  refused[3].ticks_per_quarter = 32768;
  refused[4].tick_rate = 1001;
  refused[5].tick_rate = 1;  // 89 000 000 microseconds per quarter note do not fit 24 bits
  refused[6].tick_rate = 5;
  refused[6].ticks_per_quarter = 100;
  refused[7].track_buffer_kb = 0xFFFFFFFF;
  for (const ConversionOptions& options : refused) {
    EXPECT_EQ(check_options(options), ConversionStatus::InvalidOptions);
    const ConversionResult result = convert_mus(std::vector<std::uint8_t>{'x'}, options);
    EXPECT_EQ(result.status, ConversionStatus::InvalidOptions);
    EXPECT_EQ(result.error_offset, 0u);
  }
  ConversionOptions limits;
  limits.track_buffer_kb = max_track_buffer_kb;
  limits.ticks_per_quarter = 32767;
  EXPECT_EQ(convert_kept(two_endings(), limits).status, ConversionStatus::Ok);
  limits.tick_rate = 1000;  // 32 767 000 microseconds per quarter note: too long
  EXPECT_EQ(convert_kept(two_endings(), limits).status, ConversionStatus::InvalidOptions);
  limits.ticks_per_quarter = 16777;
  EXPECT_EQ(convert_kept(two_endings(), limits).status, ConversionStatus::Ok);
}

TEST(TickRate, TempoMakesOneMidiTickLastOneScoreTick) {
  struct Case {
    std::uint16_t division;
    std::uint32_t rate;
    std::uint32_t tempo;
  };
  const Case cases[] = {
      {89, 140, 635714},        // 89 000 000 / 140 = 635 714.29
      {140, 140, 1000000},      // exactly a second per quarter note
      {89, 70, 1271429},        // 1 271 428.57 rounds up
      {96, 1000, 96000},        //
      {16, 1, 16000000},        // still fits 24 bits
      {16777, 1000, 16777000},  // the largest division that fits at 1000 ticks per second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tempo);
    ConversionOptions options;
    options.ticks_per_quarter = c.division;
    options.tick_rate = c.rate;
    const ConversionResult result = convert_kept(two_endings(), options);
    ASSERT_EQ(result.status, ConversionStatus::Ok);
    EXPECT_EQ(result.tempo, c.tempo);
    ConversionOptions without_rate = options;
    without_rate.tick_rate = 0;
    Bytes expected = convert_kept(two_endings(), without_rate).bytes;
    expected[tempo_offset] = static_cast<std::uint8_t>(c.tempo >> 16);
    expected[tempo_offset + 1] = static_cast<std::uint8_t>(c.tempo >> 8);
    expected[tempo_offset + 2] = static_cast<std::uint8_t>(c.tempo);
    EXPECT_EQ(result.bytes, expected);  // nothing but the three tempo bytes differs
  }
}

TEST(Loop, EveryChannelTrackEndsAtTheScoresEnd) {
  ConversionOptions options;
  options.loop = true;
  const ConversionResult result = convert_kept(two_endings(), options);
  ASSERT_EQ(result.status, ConversionStatus::Ok);
  const Bytes& midi = result.bytes;
  // Track 0 ends 20 ticks after its last event; track 1 still holds its note at the end,
  // which is released there, 30 ticks after it started, before its end of track.
  // The title track marks the loop, from tick 0 to the score's end, where it ends too.
  Bytes expected = midi_file({{0x00, 0x90, 60, 90, 10, 60, 0}, {0x00, 0x91, 50, 64, 30, 50, 0}});
  const std::size_t end0 = first_channel_event + 7;
  expected[end0] = 20;
  EXPECT_EQ(midi, with_loop_title(expected, 30));
  const fuzz::SmfFile file = parse_midi(midi);
  EXPECT_EQ(file.tracks.at(0).events.back().tick, 30u);
  EXPECT_EQ(file.tracks.at(1).events.back().tick, 30u);
  EXPECT_EQ(file.tracks.at(2).events.back().tick, 30u);
}

TEST(Loop, LongRemainingTimeTakesSeveralBytesInTheChunkLength) {
  MusBuilder score;
  score.play(0, 60).delay(1000).end();
  ConversionOptions options;
  options.loop = true;
  const Bytes midi = convert_kept(score, options).bytes;
  // The title track's "loopEnd" marker after 1000 ticks, two delta bytes: 51 + 24 + 1 bytes.
  const Bytes title = loop_title_track(1000);
  ASSERT_EQ(title.size(), title_track_size + 24 + 1);
  EXPECT_EQ(Bytes(midi.begin() + header_chunk_size, midi.begin() + header_chunk_size + 76), title);
  const std::size_t channel_track = header_chunk_size + title.size();
  EXPECT_EQ(big_endian(midi, channel_track + 4, 4), 33u + 4 + 4 + 4);
  // The note still sounding is released after 1000 ticks (two delta bytes), then the end.
  EXPECT_EQ(Bytes(midi.end() - 8, midi.end()), (Bytes{0x87, 0x68, 60, 0, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(Loop, RemainingTimeOfTwoToThe28TicksIsRefused) {
  MusBuilder score;
  score.play(0, 60).delay(1u << 28).end();
  ConversionOptions options;
  options.loop = true;
  EXPECT_EQ(convert_kept(score, options).status, ConversionStatus::Corrupted);
  EXPECT_EQ(convert_kept(score).status, ConversionStatus::Ok);  // without -loop the time is dropped
}

TEST(Loop, AScoreOf2To28TicksOrMoreHasNoRoomForItsLoopEndInAFormat1TitleTrack) {
  // Every channel track ends 2^27 ticks after its last event, but the title track's "loopEnd"
  // comes 2^28 ticks after its events at tick 0; the one track of format 0 holds it 2^27 ticks
  // after the last note.
  MusBuilder score;
  score.play(0, 60).delay(1u << 27).release(0, 60).delay(1u << 27).end();
  ConversionOptions options;
  options.loop = true;
  EXPECT_EQ(convert_kept(score, options).status, ConversionStatus::Corrupted);
  options.format0 = true;
  EXPECT_EQ(convert_kept(score, options).status, ConversionStatus::Ok);
  EXPECT_EQ(convert_kept(score).status, ConversionStatus::Ok);
}

// With `loop`, the loop's marks as a reader sees them: "loopStart" at tick 0 after the title
// events (and in format 0 the track name), "loopEnd" at the score's end, where the title track
// (the one track) ends; mido reads every file again (tests/tools/check_midi.py).  Without it,
// no mark.
TEST(Loop, TheTitleTrackMarksTheLoopFromTickZeroToTheScoresEnd) {
  MusBuilder held;  // a note still sounding at the end, released there
  held.play(0, 60).delay(1000).end();
  MusBuilder band;
  band.primary_channels = 3;
  band.play(15, 36).play(2, 40).delay(5).play(0, 50).release(2, 40).delay(200).release(15, 36);
  band.delay(7).end();
  const std::pair<const char*, MusBuilder> scores[] = {
      {"two endings", two_endings()}, {"held", held}, {"a band", band}, {"empty", MusBuilder{}}};
  for (const auto& [name, score] : scores) {
    for (const bool format0 : {false, true}) {
      for (const bool setup : {false, true}) {
        SCOPED_TRACE(std::string(name) + (format0 ? " format 0" : "") + (setup ? " -init" : ""));
        ConversionOptions options;
        options.format0 = format0;
        options.setup_channels = setup;
        const ConversionResult plain = convert_mus(score.build(), options);
        ASSERT_EQ(plain.status, ConversionStatus::Ok);
        keep_for_reader(plain.bytes, "{\"loop_end\": null}");
        options.loop = true;
        const ConversionResult looped = convert_mus(score.build(), options);
        ASSERT_EQ(looped.status, ConversionStatus::Ok);
        keep_for_reader(looped.bytes,
                        "{\"loop_end\": " + std::to_string(looped.elapsed_ticks) + "}");
        const fuzz::SmfFile file = parse_midi(looped.bytes);
        const std::vector<fuzz::SmfEvent>& events = file.tracks.at(0).events;
        const std::size_t start = format0 && looped.track_count > 0 ? 4 : 3;
        ASSERT_GE(events.size(), start + 3);
        const Bytes start_text = {'l', 'o', 'o', 'p', 'S', 't', 'a', 'r', 't'};
        const Bytes end_text = {'l', 'o', 'o', 'p', 'E', 'n', 'd'};
        EXPECT_TRUE(events[start].is_meta(0x06, 9));
        EXPECT_EQ(Bytes(events[start].meta_bytes.begin(), events[start].meta_bytes.end()),
                  start_text);
        EXPECT_EQ(events[start].tick, 0u);
        const fuzz::SmfEvent& end = events[events.size() - 2];
        EXPECT_TRUE(end.is_meta(0x06, 7));
        EXPECT_EQ(Bytes(end.meta_bytes.begin(), end.meta_bytes.end()), end_text);
        EXPECT_EQ(end.tick, looped.elapsed_ticks);
        EXPECT_EQ(events.back().tick, looped.elapsed_ticks);
        if (!format0) {
          EXPECT_EQ(events.size(), 6u);  // the title events, the marks, the end
        }
      }
    }
  }
}

// A score at tick 0 whose channel track holds exactly `bytes` of events (4 bytes each, 3 with
// running status; `bytes` = 4 mod 6), with no note sounding at its end: a pitch wheel, a
// controller, two pitch wheels (15 bytes), a play and a release (7), then plays and releases of
// the note (6 a pair).
MusBuilder score_of_track_bytes(std::size_t bytes) {
  MusBuilder score;
  score.pitch_wheel(0, 1).controller(0, 3, 100).pitch_wheel(0, 2).pitch_wheel(0, 3);
  score.play(0, 60).release(0, 60);
  for (std::size_t filled = 22; filled < bytes; filled += 6) score.play(0, 60).release(0, 60);
  return score.end();
}

TEST(Loop, TheMarksTakeNoRoomInTheTrackBuffer) {
  for (const bool format0 : {false, true}) {
    SCOPED_TRACE(format0 ? "format 0" : "format 1");
    const std::size_t capacity = format0 ? 16 * 1024 : 1024;
    ConversionOptions options;
    options.track_buffer_kb = 1;
    options.format0 = format0;
    const MusBuilder full = score_of_track_bytes(capacity);
    const ConversionResult plain = convert_kept(full, options);
    ASSERT_EQ(plain.status, ConversionStatus::Ok);
    // Format 1: a title track of 51 bytes, the channel track's header and name; format 0: the
    // header, the title events, the name, the end of track.
    const std::size_t fixed =
        format0 ? header_chunk_size + chunk_header_size + 39 + 33 + 4 : first_channel_event + 4;
    EXPECT_EQ(plain.bytes.size(), fixed + capacity);
    options.loop = true;
    const ConversionResult looped = convert_kept(full, options);
    ASSERT_EQ(looped.status, ConversionStatus::Ok);
    EXPECT_EQ(looped.bytes.size(), plain.bytes.size() + 24);  // both marks, at tick 0
    MusBuilder over = full;
    over.events.pop_back();  // its end
    over.play(0, 60).end();
    EXPECT_EQ(convert_kept(over, options).status, ConversionStatus::TrackBufferFull);
  }
}

TEST(Format0, MergesEveryChannelInScoreOrderWithSharedRunningStatus) {
  MusBuilder score;
  score.play(0, 60, 100)
      .play(1, 50)
      .play(1, 52)
      .delay(10)
      .play(0, 61)
      .release(1, 50)
      .release(1, 52)
      .delay(5)
      .release(0, 60)
      .end();
  ConversionOptions options;
  options.format0 = true;
  const ConversionResult result = convert_kept(score, options);
  ASSERT_EQ(result.status, ConversionStatus::Ok);
  EXPECT_EQ(result.bytes, format0_file({0x00, 0x90, 60, 100,  // channel 0
                                        0x00, 0x91, 50, 64,   // channel 1: its own velocity
                                        0x00, 52,   64,       // running status
                                        10,   0x90, 61, 100,  // channel 0 remembers 100
                                        0x00, 0x91, 50, 0,    //
                                        0x00, 52,   0,        //
                                        5,    0x90, 60, 0}));
  EXPECT_EQ(result.saved_status_bytes, 2u);
  EXPECT_EQ(result.track_count, 2);
}

TEST(Format0, SameEventsAtTheSameTimesAsFormat1) {
  MusBuilder score;
  score.primary_channels = 3;
  for (int step = 0; step < 40; ++step) {
    score.play(step % 3, 40 + step, 60 + step)
        .controller(15, 3, step)
        .delay(static_cast<std::uint32_t>(step % 4));
    score.release((step + 1) % 3, 40 + step).pitch_wheel(step % 2, step * 5);
    if (step % 5 == 0) score.delay(7);
  }
  score.delay(9).end();
  for (bool loop : {false, true}) {
    ConversionOptions one;
    one.format0 = true;
    one.loop = loop;
    ConversionOptions multi;
    multi.loop = loop;
    const Bytes merged_bytes = convert_kept(score, one).bytes;
    const Bytes separate_bytes = convert_kept(score, multi).bytes;
    const fuzz::SmfFile merged = parse_midi(merged_bytes);
    const fuzz::SmfFile separate = parse_midi(separate_bytes);
    ASSERT_EQ(merged.format, 0);
    ASSERT_EQ(merged.tracks.size(), 1u);
    ASSERT_EQ(separate.tracks.size(), 5u);
    auto key = [](const fuzz::SmfEvent& e) {
      return std::make_tuple(e.tick, e.status, e.data[0], e.data[1]);
    };
    std::vector<std::tuple<std::uint64_t, std::uint8_t, std::uint8_t, std::uint8_t>> a, b;
    for (const fuzz::SmfEvent& e : channel_events_in_time_order(merged)) a.push_back(key(e));
    for (const fuzz::SmfEvent& e : channel_events_in_time_order(separate)) b.push_back(key(e));
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
    // The tracks end at the last event, or with `loop` at the score's end.
    const std::uint64_t last_event = std::get<0>(b.back());
    const std::uint64_t score_end = convert_kept(score, one).elapsed_ticks;
    EXPECT_EQ(merged.tracks[0].events.back().tick, loop ? score_end : last_event);
  }
}

TEST(Format0, ScoreWithoutEventsIsTheTitleEventsAlone) {
  ConversionOptions options;
  options.format0 = true;
  EXPECT_EQ(convert_kept(MusBuilder{}, options).bytes, format0_file({}, 89, false));
}

TEST(Format0, TrackMayHoldWhatSixteenChannelTracksCould) {
  MusBuilder score;
  for (int i = 0; i < 400; ++i) score.play(i % 2, 60);  // 1600 bytes, 800 on each channel
  score.end();
  ConversionOptions options;
  options.track_buffer_kb = 1;
  EXPECT_EQ(convert_kept(score, options).status, ConversionStatus::Ok);
  options.format0 = true;
  EXPECT_EQ(convert_kept(score, options).status, ConversionStatus::Ok);
  MusBuilder huge;
  for (int i = 0; i < 6000; ++i) huge.play(i % 16, 60);  // 24 000 bytes > 16 KB
  options.track_buffer_kb = 1;
  EXPECT_EQ(convert_kept(huge.end(), options).status, ConversionStatus::TrackBufferFull);
}

TEST(Library, ConversionsOnSeveralThreadsGiveTheSameBytes) {
  MusBuilder score;
  for (int i = 0; i < 3000; ++i)
    score.play(i % 9, 30 + i % 50, i % 128)
        .delay(static_cast<std::uint32_t>(i % 3))
        .release(i % 9, 30 + i % 50);
  const Bytes mus = score.end().build();
  const Bytes expected = convert_mus(mus).bytes;
  std::vector<Bytes> outputs(8);
  std::vector<std::thread> threads;
  for (Bytes& out : outputs) {
    threads.emplace_back([&out, &mus] {
      for (int round = 0; round < 20; ++round) out = convert_mus(mus).bytes;
    });
  }
  for (std::thread& t : threads) t.join();
  for (const Bytes& out : outputs) EXPECT_EQ(out, expected);
}

TEST(FileOverload, WritesTheSameBytesAndPrintsNothing) {
  TempDir dir;
  const Bytes mus = two_endings().build();
  write_file(dir / "a.mus", mus);
  testing::internal::CaptureStdout();
  const ConversionResult result = convert_mus_file(dir / "a.mus", dir / "a.mid");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(result.status, ConversionStatus::Ok);
  EXPECT_TRUE(result.bytes.empty());
  EXPECT_EQ(read_file(dir / "a.mid"), convert_mus(mus).bytes);
  EXPECT_EQ(result.output_size, read_file(dir / "a.mid").size());
  EXPECT_EQ(result.input_size, mus.size());
}

TEST(FileOverload, FailuresGiveTheirStatus) {
  TempDir dir;
  write_file(dir / "bad.mus", {'M', 'U', 'S', 0x1A, 0});
  EXPECT_EQ(convert_mus_file(dir / "none.mus", dir / "a.mid").status, ConversionStatus::ReadError);
  EXPECT_EQ(convert_mus_file(dir / "bad.mus", dir / "a.mid").status, ConversionStatus::ReadError);
  EXPECT_EQ(convert_mus_file(dir / "bad.mus", dir.path).status, ConversionStatus::WriteError);
  ConversionOptions invalid;
  invalid.track_buffer_kb = 0;
  EXPECT_EQ(convert_mus_file(dir / "bad.mus", dir / "a.mid", invalid).status,
            ConversionStatus::InvalidOptions);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"bad.mus"}));
}

}  // namespace
}  // namespace brelvane::test

namespace brelvane::test {
namespace {

// The seven setup events of a channel's track, the first at `status` (running status after).
Bytes setup_bytes(std::uint8_t status, bool running_status = true) {
  Bytes bytes;
  const std::pair<std::uint8_t, std::uint8_t> events[] = {{121, 0}, {101, 0},   {100, 0},  {6, 2},
                                                          {38, 0},  {101, 127}, {100, 127}};
  bool first = true;
  for (const auto& [controller, value] : events) {
    bytes.push_back(0x00);
    if (first || !running_status) bytes.push_back(status);
    bytes.insert(bytes.end(), {controller, value});
    first = false;
  }
  return bytes;
}

Bytes joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ChannelSetup, EveryChannelTrackBeginsWithItAtTickZero) {
  MusBuilder score;
  score.play(0, 60).delay(10).play(1, 62).controller(1, 3, 100).end();
  ConversionOptions options;
  options.setup_channels = true;
  const ConversionResult result = convert_kept(score, options);
  ASSERT_EQ(result.status, ConversionStatus::Ok);
  // The second channel opens 10 ticks in: its setup is at tick 0 all the same, and its volume
  // change continues the setup's running status.
  EXPECT_EQ(result.bytes,
            midi_file({joined(setup_bytes(0xB0), {0x00, 0x90, 60, 64}),
                       joined(setup_bytes(0xB1), {10, 0x91, 62, 64, 0x00, 0xB1, 7, 100})}));
  EXPECT_EQ(result.setup_events, 14u);
  EXPECT_EQ(result.setup_saved_status_bytes, 12u);
  EXPECT_EQ(result.saved_status_bytes, 0u);  // the score's own events are counted apart

  options.running_status = false;
  const ConversionResult plain = convert_kept(score, options);
  EXPECT_EQ(plain.bytes,
            midi_file({joined(setup_bytes(0xB0, false), {0x00, 0x90, 60, 64}),
                       joined(setup_bytes(0xB1, false), {10, 0x91, 62, 64, 0x00, 0xB1, 7, 100})}));
  EXPECT_EQ(plain.setup_saved_status_bytes, 0u);
}

TEST(ChannelSetup, OneTrackHoldsEveryChannelsSetupFirstInTheOrderTheyPlay) {
  MusBuilder score;
  score.play(1, 62).delay(5).controller(0, 3, 90).play(0, 60).end();
  ConversionOptions options;
  options.setup_channels = true;
  options.format0 = true;
  const ConversionResult result = convert_kept(score, options);
  ASSERT_EQ(result.status, ConversionStatus::Ok);
  // MUS channel 1 plays first and has MIDI channel 0; MUS channel 0 has MIDI channel 1.
  Bytes events = joined(setup_bytes(0xB0), setup_bytes(0xB1));
  events = joined(events, {0x00, 0x90, 62, 64, 5, 0xB1, 7, 90, 0x00, 0x91, 60, 64});
  EXPECT_EQ(result.bytes, format0_file(events));
  EXPECT_EQ(result.setup_events, 14u);
}

TEST(ChannelSetup, WithoutItTheBytesAreThoseOfBefore) {
  MusBuilder score;
  score.play(0, 60).delay(10).release(0, 60).end();
  ConversionOptions options;
  options.setup_channels = false;
  EXPECT_EQ(convert_kept(score, options).bytes, midi_file({{0x00, 0x90, 60, 64, 10, 60, 0}}));
}

TEST(Loop, NotesStillSoundingAreReleasedAtTheEndChannelByChannelNoteByNote) {
  MusBuilder score;
  // Channel 0 holds 64 and 60 at the end (62 was released); channel 1 released its note by
  // playing it at velocity 0; the percussion channel holds 36.
  score.play(0, 64, 100).play(0, 60).play(0, 62).play(1, 50).play(15, 36).delay(10);
  score.release(0, 62).play(1, 50, 0).delay(30).end();
  ConversionOptions options;
  options.loop = true;
  const ConversionResult result = convert_kept(score, options);
  ASSERT_EQ(result.status, ConversionStatus::Ok);
  // Each channel has its own velocity: 64 for the ones that gave none.  Channel 1 holds
  // nothing at the end: its end of track comes 30 ticks after its last event.
  Bytes expected = midi_file(
      {{0x00, 0x90, 64, 100, 0x00, 60, 100, 0x00, 62, 100, 10, 62, 0, 30, 60, 0, 0x00, 64, 0},
       {0x00, 0x91, 50, 64, 10, 50, 0},
       {0x00, 0x99, 36, 64, 40, 36, 0}});
  expected[first_channel_event + 19 + 4 + chunk_header_size + 7] = 30;
  EXPECT_EQ(result.bytes, with_loop_title(expected, 40));
  EXPECT_EQ(result.elapsed_ticks, 40u);
  const fuzz::SmfFile file = parse_midi(result.bytes);
  for (std::size_t track = 1; track < file.tracks.size(); ++track) {
    EXPECT_EQ(file.tracks[track].events.back().tick, 40u) << track;  // all end together
  }

  options.format0 = true;
  const ConversionResult single = convert_kept(score, options);
  EXPECT_EQ(single.bytes, format0_file({0x00, 0x90, 64,   100, 0x00, 60,   100,  0x00, 62,
                                        100,  0x00, 0x91, 50,  64,   0x00, 0x99, 36,   64,  //
                                        10,   0x90, 62,   0,   0x00, 0x91, 50,   0,         //
                                        30,   0x90, 60,   0,   0x00, 64,   0,               //
                                        0x00, 0x99, 36,   0},
                                       89, true, 0));
}

}  // namespace
}  // namespace brelvane::test
