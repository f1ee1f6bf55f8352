// General MIDI renders of composed songs with a composed SoundFont: every event at its frame,
// what the MIDI conversion writes arriving as a General MIDI card would take it, the end and its
// tail, the passes, the figures, and the same frames however they are read.
#include "gm/gm_renderer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>

#include "audio/wav_file.hpp"
#include "support/general_midi.hpp"
#include "support/midi_builder.hpp"
#include "support/mus_builder.hpp"
#include "support/soundfont_builder.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {
namespace {

namespace fs = std::filesystem;
using Frames = std::vector<std::int16_t>;

// The composed SoundFont: program 0 the sine at its own pitch, program 5 a fifth higher, the
// drum kit (bank 128) an octave higher.
std::shared_ptr<const SoundFont> composed_soundfont(std::int16_t release = -2400) {
  SoundFontBuilder font;
  font.release = release;
  font.presets.push_back({0, 5, 7, false});
  font.presets.push_back({128, 0, 12, true});
  const SoundFontLoad load = load_soundfont(font.build());
  EXPECT_TRUE(load.ok());
  return load.soundfont;
}

std::size_t frame_at(double seconds) {
  return static_cast<std::size_t>(seconds * gm_sample_rate);
}

double rms(const Frames& frames, double from, double to, int side) {
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t f = frame_at(from); f < frame_at(to) && 2 * f + 1 < frames.size(); ++f) {
    const double sample = frames[2 * f + static_cast<std::size_t>(side)];
    sum += sample * sample;
    ++count;
  }
  return count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
}

double decibels(double level, double reference) {
  return 20 * std::log10(level / reference);
}

// The frequency of the left channel over a stretch of steady tone: the mean distance between
// its rising zero crossings (interpolated between the samples on either side).
double frequency(const Frames& frames, double from, double to) {
  double first = -1;
  double last = -1;
  int crossings = 0;
  for (std::size_t f = frame_at(from); f + 1 < frame_at(to) && 2 * f + 2 < frames.size(); ++f) {
    const double a = frames[2 * f];
    const double b = frames[2 * f + 2];
    if (a < 0 && b >= 0) {
      const double at = static_cast<double>(f) + a / (a - b);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return gm_sample_rate * static_cast<double>(crossings - 1) / (last - first);
}

// A MUS score as the engines play it: converted to the MIDI file the conversion writes, then
// rendered.  At 140 ticks a second.
Frames render_score(const MusBuilder& score, ConversionResult& result,
                    const GmPlayback& playback = {}) {
  const ConversionResult midi = convert_mus(score.build());
  EXPECT_TRUE(midi.ok());
  return render_gm(midi.bytes, composed_soundfont(), result, playback);
}

Frames render_score(const MusBuilder& score) {
  ConversionResult result;
  return render_score(score, result);
}

// One note of `channel`, held a second, after what `before` puts on the channel at its start;
// half a second later the song ends with a change of the reverb send to what it already is (the
// conversion ends a channel's track at its last event).
template <typename Setup>
MusBuilder held_note(Setup before, int channel = 0, int note = 69) {
  MusBuilder score;
  before(score);
  score.play(channel, note, 100).delay(140).release(channel, note).delay(70);
  score.controller(channel, 6, 40).end();
  return score;
}

constexpr double expected_441 = SoundFontBuilder::sample_frequency;

TEST(GmRenderer, TheConversionsEventsArriveAsACardTookThem) {
  const auto nothing = [](MusBuilder&) {};
  const Frames plain = render_score(held_note(nothing));
  ASSERT_FALSE(plain.empty());
  EXPECT_NEAR(frequency(plain, 0.3, 0.9), expected_441, 1.0);

  // A program change, the percussion channel (MUS channel 15, MIDI channel 9: the drum kit).
  const Frames program = render_score(held_note([](MusBuilder& s) { s.controller(0, 0, 5); }));
  EXPECT_NEAR(frequency(program, 0.3, 0.9), expected_441 * std::pow(2, 7 / 12.0), 2.0);
  const Frames percussion = render_score(held_note(nothing, 15));
  EXPECT_NEAR(frequency(percussion, 0.3, 0.9), 2 * expected_441, 2.0);

  // Bends of 2 semitones at most.
  const Frames down = render_score(held_note([](MusBuilder& s) { s.pitch_wheel(0, 0); }));
  EXPECT_NEAR(frequency(down, 0.3, 0.9), expected_441 * std::pow(2, -2 / 12.0), 1.0);
  // The wheel's top, 255, is 127/128 of the range above the centre.
  const Frames up = render_score(held_note([](MusBuilder& s) { s.pitch_wheel(0, 255); }));
  EXPECT_NEAR(frequency(up, 0.3, 0.9), expected_441 * std::pow(2, 2 * 127 / 128.0 / 12), 1.0);

  // Volume and expression, on General MIDI's curve (40 log10 of the value).
  const double level = rms(plain, 0.3, 0.9, 0);
  const Frames volume = render_score(held_note([](MusBuilder& s) { s.controller(0, 3, 64); }));
  const Frames expression = render_score(held_note([](MusBuilder& s) { s.controller(0, 5, 64); }));
  const Frames both = render_score(held_note([](MusBuilder& s) {
    s.controller(0, 3, 64);
    s.controller(0, 5, 64);
  }));
  const double gm_curve = 40 * std::log10(64 / 127.0);
  const double plain_volume = 40 * std::log10(100 / 127.0);  // the channels' volume at first
  EXPECT_NEAR(decibels(rms(volume, 0.3, 0.9, 0), level), gm_curve - plain_volume, 0.5);
  EXPECT_NEAR(decibels(rms(expression, 0.3, 0.9, 0), level), gm_curve, 0.5);
  EXPECT_NEAR(decibels(rms(both, 0.3, 0.9, 0), level), 2 * gm_curve - plain_volume, 0.5);

  // Pan.
  const Frames left = render_score(held_note([](MusBuilder& s) { s.controller(0, 4, 0); }));
  const Frames right = render_score(held_note([](MusBuilder& s) { s.controller(0, 4, 127); }));
  EXPECT_NEAR(decibels(rms(plain, 0.3, 0.9, 0), rms(plain, 0.3, 0.9, 1)), 0, 0.5);
  EXPECT_GT(decibels(rms(left, 0.3, 0.9, 0), rms(left, 0.3, 0.9, 1)), 20);
  EXPECT_GT(decibels(rms(right, 0.3, 0.9, 1), rms(right, 0.3, 0.9, 0)), 20);

  // Sustain.
  const Frames sustained = render_score(held_note([](MusBuilder& s) { s.controller(0, 8, 127); }));
  // Released at 1 s: without the pedal the quarter-second release is over by 1.35 s; with it
  // the note sounds on until the song's end (1.5 s), where every pedal is lifted.
  EXPECT_LT(rms(plain, 1.35, 1.5, 0), level / 100);
  EXPECT_NEAR(decibels(rms(sustained, 1.35, 1.5, 0), level), 0, 1.0);
}

TEST(GmRenderer, SetsEveryChannelUpAsACardWasAtFirst) {
  // Reverb 40 and chorus 0 before the first event: the same frames as a file that sets them at
  // tick 0 itself, and others than one that turns the reverb off.
  auto with = [](std::initializer_list<std::pair<int, int>> controls) {
    MidiTrackBuilder track;
    for (const auto& [controller, value] : controls) track.controller(0, 0, controller, value);
    track.on(0, 0, 69, 100).off(96, 0, 69).end();
    ConversionResult result;
    return render_gm(MidiBuilder{}.track(track).build(), composed_soundfont(), result);
  };
  const Frames plain = with({});
  EXPECT_EQ(with({{91, 40}, {93, 0}}), plain);
  EXPECT_NE(with({{91, 0}}), plain);
  EXPECT_NE(with({{93, 40}}), plain);
}

TEST(GmRenderer, EverythingSoundsFromTheFirstBlockAtOrAfterItsFrame) {
  // At 500,000 microseconds a quarter note and 96 ticks to it, tick t is at frame
  // round(t * 229.6875); FluidSynth computes 64 frames at a time and starts a note at the first
  // block that begins at or after its frame.  The sine begins at 0 and the volume envelope's
  // attack at silence: the first sample that is not 0 comes a few frames into the block, the
  // same few for every note.
  std::set<std::size_t> into_block;
  for (const std::uint32_t tick : {0u, 1u, 2u, 3u, 7u, 100u, 317u}) {
    SCOPED_TRACE(tick);
    MidiTrackBuilder track;
    track.on(tick, 0, 69, 127).off(48, 0, 69).end();
    ConversionResult result;
    const Frames frames =
        render_gm(MidiBuilder{}.track(track).build(), composed_soundfont(), result);
    const auto frame = static_cast<std::size_t>(std::llround(tick * 229.6875));
    const std::size_t block = (frame + 63) / 64 * 64;
    std::size_t first = 0;
    while (2 * first < frames.size() && frames[2 * first] == 0) ++first;
    ASSERT_GE(first, block);
    into_block.insert(first - block);
  }
  ASSERT_EQ(into_block.size(), 1u);
  EXPECT_LT(*into_block.begin(), 8u);
}

TEST(GmRenderer, GivesTheSameFramesHoweverTheyAreRead) {
  MusBuilder score;
  score.controller(0, 0, 5).play(0, 60, 100).play(1, 64, 90).delay(13);
  score.pitch_wheel(0, 200).play(15, 38, 127).delay(50).release(0, 60).delay(7);
  score.controller(1, 4, 10).release(1, 64).delay(30).release(15, 38).delay(5).end();
  const ConversionResult midi = convert_mus(score.build());
  ASSERT_TRUE(midi.ok());
  const std::shared_ptr<const SoundFont> soundfont = composed_soundfont();
  ConversionResult result;
  const Frames expected = render_gm(midi.bytes, soundfont, result);
  ASSERT_FALSE(expected.empty());
  for (const std::size_t block : {1u, 2u, 63u, 64u, 65u, 1000u, 4096u, 100000u}) {
    SCOPED_TRACE(block);
    ConversionResult again;
    EXPECT_EQ(render_gm(midi.bytes, soundfont, again, {}, block), expected);
    EXPECT_EQ(again.frames, result.frames);
  }
}

MidiBytes one_note(int delta_off, bool end_with_pedal = false, bool release = true) {
  MidiTrackBuilder track;
  if (end_with_pedal) track.controller(0, 0, 64, 127);
  track.on(0, 0, 69, 100);
  if (release) {
    track.off(static_cast<std::uint32_t>(delta_off), 0, 69).end();
  } else {
    track.end(static_cast<std::uint32_t>(delta_off));
  }
  return MidiBuilder{}.track(track).build();
}

TEST(GmRenderer, EndsAtItsLongestTrackThenReleasesEverythingAndStopsOnceSilent) {
  // 96 ticks of 500,000 / 96 microseconds: the song lasts half a second, 22,050 frames, then
  // the quarter-second release dies away and the render ends at a block's end.
  struct Case {
    const char* name;
    MidiBytes midi;
  };
  const Case cases[] = {
      {"released", one_note(96)},
      {"held at the end", one_note(96, false, false)},
      {"sustained at the end", one_note(96, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionResult result;
    GmRendererPointer renderer = start_gm_renderer(c.midi, composed_soundfont(), {}, result);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(gm_song_frames(*renderer), 22050u);
    Frames frames(2 * 50000);
    const std::size_t count = read_gm_frames(*renderer, frames);
    frames.resize(2 * count);
    gm_figures(*renderer, result);
    EXPECT_EQ(result.frames, count);
    EXPECT_EQ(result.frames, 22050 + result.tail_frames);
    EXPECT_EQ(count % 64, 0u);
    EXPECT_GT(result.tail_frames, frame_at(0.1));
    EXPECT_LT(result.tail_frames, frame_at(0.6));
    EXPECT_EQ(read_gm_frames(*renderer, frames), 0u);
    // The last block is silence, the one before it is not.
    EXPECT_TRUE(std::all_of(frames.end() - 128, frames.end(), [](auto s) { return s == 0; }));
    EXPECT_FALSE(
        std::all_of(frames.end() - 256, frames.end() - 128, [](auto s) { return s == 0; }));
  }
  SCOPED_TRACE("the tempo map");
  MidiTrackBuilder track;
  track.on(0, 0, 69, 100).tempo(96, 250000).off(96, 0, 69).end();
  ConversionResult result;
  GmRendererPointer renderer =
      start_gm_renderer(MidiBuilder{}.track(track).build(), composed_soundfont(), {}, result);
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(gm_song_frames(*renderer), 33075u);
}

TEST(GmRenderer, StopsTheTailAtTenSeconds) {
  // A release of about 100 s (8000 timecents): the tail is cut at gm_max_tail_frames.
  ConversionResult result;
  const Frames frames = render_gm(one_note(96), composed_soundfont(8000), result);
  EXPECT_EQ(result.tail_frames, gm_max_tail_frames);
  EXPECT_EQ(frames.size(), 2 * (22050 + gm_max_tail_frames));
  EXPECT_GT(rms(frames, 10.4, 10.5, 0), 100);
}

TEST(GmRenderer, PlaysTheSongAsManyPassesAsAsked) {
  const MidiBytes midi = one_note(96);
  ConversionResult once;
  const Frames single = render_gm(midi, composed_soundfont(), once);
  ConversionResult twice;
  const Frames two = render_gm(midi, composed_soundfont(), twice, {2, true});
  EXPECT_EQ(twice.frames, 2 * 22050 + twice.tail_frames);
  EXPECT_TRUE(std::equal(single.begin(), single.begin() + 2 * 22050, two.begin()));
  // The second pass plays its note again.
  const double level = rms(single, 3000 / 44100.0, 20000 / 44100.0, 0);
  EXPECT_NEAR(decibels(rms(two, (22050 + 3000) / 44100.0, (22050 + 20000) / 44100.0, 0), level), 0,
              0.5);

  ConversionResult cut;
  EXPECT_EQ(render_gm(midi, composed_soundfont(), cut, {1, false}).size(), 2u * 22050);
  EXPECT_EQ(cut.tail_frames, 0u);

  SCOPED_TRACE("without end");
  ConversionResult result;
  GmRendererPointer endless = start_gm_renderer(midi, composed_soundfont(), {0, true}, result);
  ASSERT_NE(endless, nullptr);
  Frames frames(2 * 5 * 22050);
  EXPECT_EQ(read_gm_frames(*endless, frames), 5u * 22050);
  EXPECT_NEAR(
      decibels(rms(frames, (4 * 22050 + 3000) / 44100.0, (4 * 22050 + 20000) / 44100.0, 0), level),
      0, 0.5);
  // A song of no length is played once, not for ever.
  GmRendererPointer empty = start_gm_renderer(MidiBuilder{}.track(MidiTrackBuilder{}.end()).build(),
                                              composed_soundfont(), {0, true}, result);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(read_gm_frames(*empty, frames), 0u);
}

TEST(GmRenderer, CountsNotesVoicesAndClippedSamples) {
  MidiTrackBuilder track;
  track.on(0, 0, 60, 100).on(0, 0, 64, 100).on(0, 0, 67, 100).on(10, 0, 72, 0);
  track.off(86, 0, 60).off(0, 0, 64).off(0, 0, 67).end();
  ConversionResult result;
  render_gm(MidiBuilder{}.track(track).build(), composed_soundfont(), result);
  EXPECT_EQ(result.notes_played, 3u);
  EXPECT_EQ(result.most_voices, 3u);
  EXPECT_EQ(result.clipped_samples, 0u);
  EXPECT_EQ(result.sample_rate, gm_sample_rate);

  // Sixteen channels of eight loud notes each: far beyond 16 bits, clipped, not wrapped.
  MidiTrackBuilder loud;
  for (int channel = 0; channel < 16; ++channel) {
    loud.controller(0, channel, 7, 127).controller(0, channel, 11, 127);
    for (int note = 0; note < 8; ++note) loud.on(0, channel, 60 + note, 127);
  }
  loud.end(96);
  ConversionResult clipped;
  const Frames frames = render_gm(MidiBuilder{}.track(loud).build(), composed_soundfont(), clipped);
  EXPECT_GT(clipped.clipped_samples, 1000u);
  EXPECT_EQ(*std::max_element(frames.begin(), frames.end()), 32767);
  EXPECT_EQ(*std::min_element(frames.begin(), frames.end()), -32768);
}

TEST(GmRenderer, RefusesWhatItCannotPlay) {
  ConversionResult result;
  EXPECT_EQ(start_gm_renderer(one_note(96), nullptr, {}, result), nullptr);
  EXPECT_EQ(result.status, ConversionStatus::NoBank);
  EXPECT_EQ(result.detail, ErrorDetail::soundfont_missing);

  MidiBytes damaged = one_note(96);
  damaged.resize(damaged.size() - 3);
  ConversionResult cut;
  EXPECT_EQ(start_gm_renderer(damaged, composed_soundfont(), {}, cut), nullptr);
  EXPECT_EQ(cut.status, ConversionStatus::Corrupted);
  EXPECT_EQ(cut.detail, ErrorDetail::midi_track_past_end);
  EXPECT_EQ(cut.error_offset, 18u);

  MidiBuilder sequential;
  sequential.format = 2;
  ConversionResult format2;
  EXPECT_EQ(start_gm_renderer(sequential.track(MidiTrackBuilder{}.end()).build(),
                              composed_soundfont(), {}, format2),
            nullptr);
  EXPECT_EQ(format2.status, ConversionStatus::UnsupportedMidi);
}

TEST(GmRenderer, PlaysAComposedScoreAsTheFluidsynthProgramDoes) {
  // score_on_blocks: every event where the program starts it at the same block as the
  // renderer, one period later (tests/support/general_midi.hpp).
  const std::filesystem::path soundfont = installed_soundfont_path();
  if (soundfont.empty() || fluidsynth_program().empty()) {
    GTEST_SKIP() << "the fluidsynth program or a General MIDI SoundFont is missing";
  }
  ConversionOptions options;
  options.tick_rate = 1000;
  const ConversionResult midi = convert_mus(score_on_blocks(), options);
  ASSERT_TRUE(midi.ok());
  ConversionResult result;
  const Frames ours = render_gm(midi.bytes, installed_soundfont(), result);
  const Frames theirs = fluidsynth_render(with_channel_setup(midi.bytes), soundfont);
  ASSERT_FALSE(ours.empty());
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(best_shift(ours, theirs, 128, gm_sample_rate), 64);
  // Its samples are ours but for the dither it adds and for the chorus, whose oscillator runs
  // from the synth's start and so is one period ahead in the program: measured, the samples
  // 38.5 dB apart (54.7 dB without the chorus), the levels of 100 ms 0.0014 dB apart at the
  // median and 0.033 dB at the 99th percentile.
  const Closeness close = closeness(ours, theirs, 64);
  EXPECT_GT(close.signal_to_difference_db, 35);
  EXPECT_LT(close.median_level_db, 0.01);
  EXPECT_LT(close.p99_level_db, 0.1);
  // The program renders 2 s more after its last voice has ended; ours ends when the last voice
  // and its echoes have.
  const auto extra = static_cast<long>(theirs.size() / 2) - static_cast<long>(ours.size() / 2) -
                     2 * static_cast<long>(gm_sample_rate);
  EXPECT_GE(extra, -64);
  EXPECT_LE(extra, 192);
}

TEST(GmRenderer, WritesAWavFileThatOtherReadersRead) {
  // A short render kept as a WAV file for Python's wave module and sox (check_wav.py).
  MidiTrackBuilder track;
  track.on(0, 0, 69, 100).off(40, 0, 69).end();
  ConversionResult result;
  const Frames frames = render_gm(MidiBuilder{}.track(track).build(), composed_soundfont(), result);
  ByteSink sink;
  ASSERT_EQ(write_wav_header(sink, {gm_sample_rate, false}, result.frames), WavStatus::ok);
  write_wav_samples(sink, frames);
  const fs::path folder = BRELVANE_AUDIO_DUMP_DIR;
  fs::create_directories(folder);
  write_file(folder / "general_midi.wav", sink.bytes);
  std::ofstream description(folder / "general_midi.json");
  description << "{\"rate\": " << gm_sample_rate
              << ", \"loop\": false, \"frames\": " << result.frames
              << ", \"tone\": 441, \"samples\": [";
  for (std::size_t i = 0; i < frames.size(); ++i) description << (i ? ", " : "") << frames[i];
  description << "]}\n";
}

}  // namespace
}  // namespace brelvane::test
