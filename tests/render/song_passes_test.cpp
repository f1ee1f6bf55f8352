// A soundtrack's render: what the options ask for, the passes' and the fade's lengths exact to
// the frame, the passes as one continuous play of the chip (the first sample for sample the
// render of one pass), the fade's curve, the WAV's loop over the first pass, a VGM's passes
// written out, the player, and a song that takes no time.
#include "render/song_passes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "opl/opl3.hpp"
#include "support/audio_readers.hpp"
#include "support/genmidi_builder.hpp"
#include "support/mus_builder.hpp"
#include "support/vgm_reader.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

constexpr std::uint64_t vgm_rate = 44100;
constexpr std::uint64_t chip_rate = 49716;

// A score of 3 seconds and 30 ticks (450 ticks at 140 a second: 141,750 VGM samples), whose
// notes go on sounding past its end: what a loop carries into the next pass.
Bytes looping_score() {
  MusBuilder score;
  score.primary_channels = 2;
  for (int i = 0; i < 15; ++i) {
    score.play(0, 48 + i % 7, 110).play(1, 60 + i % 5, 90).delay(20);
    score.release(0, 48 + i % 7).delay(10);
  }
  return score.end().build();
}
constexpr std::uint64_t score_time = 450 * vgm_rate / 140;

// A VGM file's register writes at their times.
struct TimedWrite {
  std::uint64_t time = 0;
  int port = 0;
  std::uint8_t reg = 0;
  std::uint8_t value = 0;
};

std::vector<TimedWrite> timed_writes(const ParsedVgm& vgm) {
  EXPECT_EQ(vgm.error, "");
  std::vector<TimedWrite> writes;
  std::uint64_t time = 0;
  for (const Command& command : vgm.commands) {
    if (command.is_wait) {
      time += command.samples;
    } else {
      writes.push_back({time, command.port, command.reg, command.value});
    }
  }
  return writes;
}

const Bytes& bank() {
  static const Bytes bytes = GenmidiBuilder{}.build();
  return bytes;
}

ConversionOptions passes_of(std::uint32_t loops, double fade, std::uint32_t rate) {
  ConversionOptions options;
  options.loops = loops;
  options.fade = fade;
  options.sample_rate = rate;
  return options;
}

// The output frames of the VGM time `time` at `rate`: the chip's frames before it (the timing
// rule), resampled, every frame whose time is before their end.
std::uint64_t frames_of(std::uint64_t time, std::uint64_t rate) {
  const std::uint64_t chip = time * chip_rate / vgm_rate;
  return (chip * rate + chip_rate - 1) / chip_rate;
}

// The fade's gain on frame `n` of `fade`, as docs/audio.md gives it, in units of 2^-32.
std::int64_t fade_gain(std::uint64_t n, std::uint64_t fade) {
  const auto ramp = static_cast<std::int64_t>(((fade - 1 - n) << 16) / fade);
  return ramp * ramp;
}

std::int16_t faded(std::int16_t sample, std::int64_t gain) {
  const std::int64_t magnitude = std::abs(std::int64_t{sample});
  const std::int64_t scaled = (magnitude * gain + (std::int64_t{1} << 31)) >> 32;
  return static_cast<std::int16_t>(sample < 0 ? -scaled : scaled);
}

TEST(PassChoice, LoopsPlayTheirPassesAndTheFadeInWholeMilliseconds) {
  struct Case {
    std::uint32_t loops;
    double fade;
    std::uint32_t passes;
    std::uint32_t fade_ms;
  };
  const Case cases[] = {{0, 10, 0, 0},     {0, 2.5, 0, 0},       {3, 10, 3, 10000},
                        {1, 0, 1, 0},      {2, 2.5, 2, 2500},    {2, 0.0004, 2, 0},
                        {2, 0.0005, 2, 1}, {2, 1.2345, 2, 1235}, {100, 600, 100, 600000}};
  for (const Case& c : cases) {
    ConversionOptions options;
    options.loops = c.loops;
    options.fade = c.fade;
    const PassChoice choice = pass_choice(options);
    EXPECT_EQ(choice.passes, c.passes) << c.loops << " " << c.fade;
    EXPECT_EQ(choice.fade_ms, c.fade_ms) << c.loops << " " << c.fade;
    EXPECT_EQ(choice.asked(), c.passes != 0);
  }
}

// The fade of a constant signal: the documented curve, frame for frame, falling to 0 at its
// last frame; the frames before it untouched.
TEST(Fade, FallsAsTheSquareOfTheTimeLeftToDigitalSilence) {
  for (const std::uint64_t fade : {1u, 7u, 255u, 256u, 44100u, 441000u}) {
    SCOPED_TRACE(fade);
    const PassFrames plan{.pass = 10, .fade_start = 10, .fade = fade};
    Samples frames(2 * (10 + fade));
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = i % 2 == 0 ? 32767 : -32768;
    apply_fade(frames, 0, plan);
    for (std::size_t frame = 0; frame < 10; ++frame) {
      EXPECT_EQ(frames[2 * frame], 32767);
      EXPECT_EQ(frames[2 * frame + 1], -32768);
    }
    for (std::uint64_t n = 0; n < fade; ++n) {
      const std::int64_t gain = fade_gain(n, fade);
      ASSERT_EQ(frames[2 * (10 + n)], faded(32767, gain)) << n;
      ASSERT_EQ(frames[2 * (10 + n) + 1], faded(-32768, gain)) << n;
    }
    EXPECT_EQ(frames[frames.size() - 2], 0);
    EXPECT_EQ(frames.back(), 0);
    // Halfway, a quarter of the amplitude (-12 dB); a tenth before the end, a hundredth.
    if (fade >= 44100) {
      EXPECT_NEAR(frames[2 * (10 + fade / 2)], 32767 / 4.0, 2.0);
      EXPECT_NEAR(frames[2 * (10 + fade * 9 / 10)], 32767 / 100.0, 2.0);
    }
  }
  // Given piece by piece, the same: the frames count from `first`.
  const PassFrames plan{.pass = 0, .fade_start = 3, .fade = 1000};
  Samples whole(2 * 1003, 20000);
  apply_fade(whole, 0, plan);
  Samples pieces(2 * 1003, 20000);
  for (std::size_t at = 0; at < 1003; at += 37) {
    const std::size_t count = std::min<std::size_t>(37, 1003 - at);
    apply_fade(std::span(pieces).subspan(2 * at, 2 * count), at, plan);
  }
  EXPECT_EQ(pieces, whole);
}

// The passes and the fade, exact to the frame, at several rates; the samples are those of the
// score played on and on by the chip (the player that loops, without a fade) with the fade's
// gain on the last of them.
TEST(RenderPasses, LengthsAreExactAndThePassesAreOneContinuousPlayFadedOut) {
  for (const std::uint32_t rate : {44100u, 49716u, 8000u, 96000u}) {
    for (const auto& [loops, fade_ms] :
         {std::pair{2u, 1500}, std::pair{1u, 0}, std::pair{3u, 2500}, std::pair{4u, 1}}) {
      SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(loops) + " loops, fade " +
                   std::to_string(fade_ms));
      const ConversionOptions options = passes_of(loops, fade_ms / 1000.0, rate);
      const ConversionResult render = render_song(looping_score(), bank(), options);
      ASSERT_EQ(render.status, ConversionStatus::Ok);
      const std::uint32_t passes = loops;
      const std::uint64_t fade = std::uint64_t(fade_ms) * rate / 1000;
      const std::uint64_t all_passes = frames_of(passes * score_time, rate);
      EXPECT_EQ(render.passes, passes);
      EXPECT_EQ(render.pass_frames, frames_of(score_time, rate));
      EXPECT_EQ(render.fade_frames, fade);
      EXPECT_EQ(render.frames, all_passes + fade);
      EXPECT_EQ(render.tail_frames, 0u);
      const Samples samples = samples_of(render.bytes);
      ASSERT_EQ(samples.size(), 2 * render.frames);

      ConversionOptions forever;
      forever.loop = true;
      forever.sample_rate = rate;
      SongPlayer player;
      ASSERT_EQ(open_player(player, looping_score(), bank(), forever), ConversionStatus::Ok);
      Samples played(samples.size());
      ASSERT_EQ(player_read(player, played), render.frames);
      close_player(player);
      for (std::uint64_t frame = 0; frame < render.frames; ++frame) {
        const std::int64_t gain =
            frame < all_passes ? std::int64_t{1} << 32 : fade_gain(frame - all_passes, fade);
        for (std::size_t channel = 0; channel < 2; ++channel) {
          const std::int16_t expected = frame < all_passes
                                            ? played[2 * frame + channel]
                                            : faded(played[2 * frame + channel], gain);
          ASSERT_EQ(samples[2 * frame + channel], expected) << frame;
        }
      }
      if (fade > 0) {
        EXPECT_EQ(samples.back(), 0);
      }
      // (The chip plays on: the second pass begins while the first one's notes still sound.)
      const auto second = static_cast<std::ptrdiff_t>(2 * render.pass_frames);
      if (passes > 1) {
        EXPECT_NE(Samples(samples.begin() + second, samples.begin() + second + 200),
                  Samples(samples.begin(), samples.begin() + 200));
      }
    }
  }
}

// The first pass is the render of one pass, sample for sample: at the chip's rate all of it; at
// another rate all but the last frames, where the filter already hears the next pass.
TEST(RenderPasses, TheFirstPassIsTheRenderOfOnePass) {
  for (const std::uint32_t rate : {49716u, 44100u, 22050u}) {
    SCOPED_TRACE(rate);
    const ConversionResult passes = render_song(looping_score(), bank(), passes_of(2, 0, rate));
    ConversionOptions once;
    once.sample_rate = rate;
    const ConversionResult alone = render_song(looping_score(), bank(), once);
    ConversionOptions looped = once;
    looped.loop = true;
    const ConversionResult loop = render_song(looping_score(), bank(), looped);
    ASSERT_EQ(loop.frames, passes.pass_frames);
    const Samples a = samples_of(passes.bytes);
    const Samples b = samples_of(alone.bytes);
    const Samples c = samples_of(loop.bytes);
    // The filter reaches half its length (at most 400 frames of the chip) past a frame's time.
    const std::uint64_t reach = rate == chip_rate ? 0 : (400 * rate + chip_rate - 1) / chip_rate;
    const std::size_t same = 2 * (passes.pass_frames - reach);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(same), b.begin()));
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(same), c.begin()));
  }
}

// A WAV file's loop marks the first pass; its notes are the passes'.
TEST(RenderPasses, AWavFilesLoopMarksTheFirstPass) {
  const ConversionResult render = render_song(looping_score(), bank(), passes_of(3, 2, 44100));
  ASSERT_EQ(render.status, ConversionStatus::Ok);
  const Bytes& wav = render.bytes;
  ASSERT_GE(wav.size(), 112u);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "smpl");
  EXPECT_EQ(le32(wav, 80 + 8), 0u);                       // start
  EXPECT_EQ(le32(wav, 80 + 12), render.pass_frames - 1);  // end: the first pass's last frame
  EXPECT_EQ(le32(wav, 104 + 4), 4 * render.frames);       // the data chunk
  // Three passes and a fade of the score's notes, and the first's are one pass's.
  const ConversionResult once = render_song(looping_score(), bank(), {});
  EXPECT_GT(render.notes_played, 3 * once.notes_played);
}

// A VGM file holds the passes, written out and marked as one loop from the song's start (a VGM
// player fades as it loops): the chip fed with its writes makes the passes of a WAV file at the
// chip's rate, sample for sample.
TEST(RenderPasses, AVgmFileHoldsThePassesAndLoopsOverThem) {
  ConversionOptions looped;
  looped.loop = true;
  const ConversionResult one =
      render_song(looping_score(), bank(), looped, AudioFormat::vgm, "song");
  ASSERT_EQ(one.status, ConversionStatus::Ok);
  for (const std::uint32_t loops : {1u, 2u, 4u}) {
    SCOPED_TRACE(loops);
    const ConversionResult render =
        render_song(looping_score(), bank(), passes_of(loops, 10, 44100), AudioFormat::vgm, "song");
    ASSERT_EQ(render.status, ConversionStatus::Ok);
    EXPECT_EQ(render.frames, loops * score_time);
    EXPECT_EQ(render.passes, loops);
    EXPECT_EQ(render.pass_frames, score_time);
    EXPECT_EQ(render.fade_frames, 0u);
    EXPECT_EQ(le32(render.bytes, 0x18), loops * score_time);     // total samples
    EXPECT_EQ(le32(render.bytes, 0x20), loops * score_time);     // loop samples
    EXPECT_EQ(le32(render.bytes, 0x1C), le32(one.bytes, 0x1C));  // the loop starts as one pass's
    if (loops == 1) {
      EXPECT_EQ(render.bytes, one.bytes);
    }
    // The chip fed with the writes at their times, as the timing rule says.
    const ConversionResult wav = render_song(looping_score(), bank(), passes_of(loops, 0, 49716));
    const std::uint64_t frames = wav.frames;
    Opl3Chip chip;
    opl3_reset(chip);
    Samples samples(2 * frames);
    std::uint64_t made = 0;
    for (const TimedWrite& write : timed_writes(parse(render.bytes))) {
      const std::uint64_t before = std::min(write.time * chip_rate / vgm_rate, frames);
      opl3_generate(chip, samples.data() + 2 * made, before - made);
      made = before;
      opl3_write(chip, static_cast<std::uint16_t>(write.port << 8 | write.reg), write.value);
    }
    opl3_generate(chip, samples.data() + 2 * made, frames - made);
    EXPECT_EQ(samples_of(wav.bytes), samples);
  }
}

// The player of a soundtrack gives the render's samples, then ends.
TEST(RenderPasses, ThePlayerPlaysThePassesAndTheFadeThenEnds) {
  const ConversionOptions options = passes_of(2, 0.7, 32000);
  const ConversionResult render = render_song(looping_score(), bank(), options);
  const Samples samples = samples_of(render.bytes);
  SongPlayer player;
  ASSERT_EQ(open_player(player, looping_score(), bank(), options), ConversionStatus::Ok);
  Samples played;
  Samples chunk(2 * 997);
  for (std::size_t got; (got = player_read(player, chunk)) > 0;) {
    played.insert(played.end(), chunk.begin(),
                  chunk.begin() + static_cast<std::ptrdiff_t>(2 * got));
  }
  EXPECT_EQ(played, samples);
  // Again from the start, the same.
  player_restart(player);
  Samples again(samples.size() + 20);
  EXPECT_EQ(player_read(player, again), render.frames);
  again.resize(samples.size());
  EXPECT_EQ(again, samples);
  close_player(player);
}

// A song that takes no time has no pass to repeat: the fade is all its file (no loop marked),
// and a player that loops it ends instead of repeating nothing for ever.
TEST(RenderPasses, ASongThatTakesNoTimeIsNotRepeatedForEver) {
  const Bytes empty = MusBuilder{}.end().build();
  const ConversionResult wav = render_song(empty, bank(), passes_of(5, 1, 44100));
  ASSERT_EQ(wav.status, ConversionStatus::Ok);
  EXPECT_EQ(wav.pass_frames, 0u);
  EXPECT_EQ(wav.frames, 44100u);
  EXPECT_EQ(std::string(wav.bytes.begin() + 36, wav.bytes.begin() + 40), "data");  // no smpl
  const ConversionResult vgm =
      render_song(empty, bank(), passes_of(5, 10, 44100), AudioFormat::vgm, "");
  ASSERT_EQ(vgm.status, ConversionStatus::Ok);
  EXPECT_EQ(vgm.frames, 0u);
  ConversionOptions forever;
  forever.loop = true;
  SongPlayer player;
  ASSERT_EQ(open_player(player, empty, bank(), forever), ConversionStatus::Ok);
  Samples frames(2 * 1000);
  EXPECT_LT(player_read(player, frames), 1000u);
  close_player(player);
}

TEST(RenderPasses, OptionsOutOfRangeOrTogetherWithLoopAreRefused) {
  ConversionOptions loop_and_loops = passes_of(2, 10, 44100);
  loop_and_loops.loop = true;
  ConversionOptions loop_and_fade = passes_of(0, 0.5, 44100);
  loop_and_fade.loop = true;
  ConversionOptions low_bitrate;
  low_bitrate.bitrate = min_bitrate - 1;
  ConversionOptions high_bitrate;
  high_bitrate.bitrate = max_bitrate + 1;
  for (const ConversionOptions& options :
       {passes_of(max_loops + 1, 10, 44100), passes_of(2, max_fade_seconds + 0.001, 44100),
        passes_of(2, -0.001, 44100), loop_and_loops, low_bitrate, high_bitrate}) {
    EXPECT_EQ(check_options(options), ConversionStatus::InvalidOptions);
    EXPECT_EQ(render_song(looping_score(), bank(), options).status,
              ConversionStatus::InvalidOptions);
  }
  EXPECT_EQ(check_options(passes_of(max_loops, max_fade_seconds, 44100)), ConversionStatus::Ok);
  // Without loops the fade is nothing to a render, nor to -loop.
  EXPECT_EQ(check_options(loop_and_fade), ConversionStatus::Ok);
}

}  // namespace
}  // namespace brelvane::test
