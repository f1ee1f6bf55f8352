// Renders of a song: the one timing rule (the writes of score tick t at VGM time
// floor(t * 44100 / rate), and on the chip before sample floor(T * 49716 / 44100)), each note at
// its time with the frequency of its pitch, the WAV at the chip's rate against the chip fed with
// the VGM's writes by the test itself, the tail and the loop, the incremental player, the banks;
// and every song of the Freedoom WADs, with their own banks.
// Tests: render/bank.cpp, render/song_events.cpp, render/song_renderer.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "audio/resampler.hpp"
#include "brelvane/brelvane.hpp"
#include "opl/opl3.hpp"
#include "support/audio_readers.hpp"
#include "support/game_data.hpp"
#include "support/genmidi_builder.hpp"
#include "support/midi_builder.hpp"
#include "support/mus_builder.hpp"
#include "support/opl_decoder.hpp"
#include "support/test_files.hpp"
#include "support/vgm_reader.hpp"
#include "support/wad_builder.hpp"

namespace brelvane::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t vgm_rate = 44100;
constexpr std::uint32_t chip_rate = 49716;
constexpr std::uint64_t tail = 2 * vgm_rate;  // two seconds

// A bank whose instrument 1 plays an octave down, whose instrument 2 is a double-voice one
// detuned by a quarter of a semitone, and whose percussion instruments play their fixed notes.
Bytes composed_bank() {
  GenmidiBuilder bank;
  bank.instruments[1].voices[0].note_offset = -12;
  bank.instruments[2].flags = 0x0004;
  bank.instruments[2].fine_tuning = 128 + 16;
  for (std::size_t index = 128; index < 175; ++index) {
    bank.instruments[index].flags = 0x0001;
    bank.instruments[index].fixed_note = static_cast<std::uint8_t>(40 + index % 20);
  }
  return bank.build();
}

// A note the test expects: its score tick, MUS channel, and the pitch it must sound at.
struct Expected {
  std::uint32_t tick;
  double pitch;
};

// Notes at ticks that do not divide evenly into VGM samples, on two instruments, and a drum.
MusBuilder composed_score(std::vector<Expected>& expected) {
  MusBuilder score;
  score.primary_channels = 2;
  score.controller(1, 0, 1).play(0, 60, 100).play(1, 64, 90).delay(37);
  expected.push_back({0, 60});
  expected.push_back({0, 64 - 12});
  score.release(0, 60).play(15, 38).delay(101);  // percussion note 38: instrument 131
  expected.push_back({37, 40 + 131 % 20});
  score.release(1, 64).controller(0, 0, 2).play(0, 67).delay(3);
  expected.push_back({138, 67});
  expected.push_back({138, 67 + 0.25});  // the second voice, detuned
  score.release(0, 67).play(0, 72).delay(140);
  expected.push_back({141, 72});
  expected.push_back({141, 72 + 0.25});
  score.release(0, 72).release(15, 38);
  return score.end();
}

ConversionOptions at(std::uint32_t sample_rate, std::uint32_t tick_rate = 0, bool loop = false) {
  ConversionOptions options;
  options.sample_rate = sample_rate;
  options.tick_rate = tick_rate;
  options.loop = loop;
  return options;
}

// The writes of a VGM file at their VGM times.
struct TimedWrite {
  std::uint64_t time;
  OplWrite write;
};

std::vector<TimedWrite> writes_of(const ParsedVgm& vgm) {
  std::vector<TimedWrite> writes;
  std::uint64_t time = 0;
  for (const Command& command : vgm.commands) {
    if (command.is_wait) {
      time += command.samples;
    } else {
      writes.push_back(
          {time, {static_cast<std::uint16_t>(command.port << 8 | command.reg), command.value}});
    }
  }
  return writes;
}

// Each note's pitch is checked as the chip plays it (its phase rule, opl_hertz), against what
// the voicing must write: the engines' F-number for a whole note, the nearest the chip plays for a
// detuned one (expected_frequency).
TEST(Render, EveryNoteStartsAtItsTicksVgmTimeWithThePitchTheEnginesWrote) {
  double worst = 0;
  const Bytes bank = composed_bank();
  for (const std::uint32_t tick_rate : {0u, 70u, 333u}) {
    SCOPED_TRACE(tick_rate);
    std::vector<Expected> expected;
    const Bytes score = composed_score(expected).build();
    const ConversionResult vgm =
        render_song(score, bank, at(44100, tick_rate), AudioFormat::vgm, "Composed");
    ASSERT_EQ(vgm.status, ConversionStatus::Ok);
    const ParsedVgm parsed = parse(vgm.bytes);
    ASSERT_EQ(parsed.error, "");
    OplDecoder chip;
    for (const TimedWrite& timed : writes_of(parsed)) {
      chip.apply(timed.write, static_cast<std::uint32_t>(timed.time));
    }
    const std::uint32_t rate = tick_rate == 0 ? 140 : tick_rate;
    ASSERT_EQ(chip.key_ons.size(), expected.size());
    for (const Expected& note : expected) {
      const auto time = static_cast<std::uint32_t>(std::uint64_t{note.tick} * vgm_rate / rate);
      const ExpectedFrequency wanted = expected_frequency(note.pitch);
      const auto found =
          std::find_if(chip.key_ons.begin(), chip.key_ons.end(), [&](const KeyOn& on) {
            return on.tick == time && on.hertz() == opl_hertz(wanted.f_number, wanted.block);
          });
      EXPECT_NE(found, chip.key_ons.end()) << "no key-on at " << time << " of pitch " << note.pitch;
      if (found == chip.key_ons.end()) continue;
      const double cents = cents_between(found->hertz(), note_hertz(note.pitch));
      if (std::abs(cents) > std::abs(worst)) worst = cents;
    }
    // The song lasts 281 ticks; the file ends with the release tail.
    const std::uint64_t end = std::uint64_t{281} * vgm_rate / rate;
    EXPECT_EQ(parsed.waited, end + tail);
    EXPECT_EQ(le32(vgm.bytes, 0x18), end + tail);  // total samples
    EXPECT_EQ(le32(vgm.bytes, 0x5C), 14318180u);   // the YMF262's clock
    EXPECT_EQ(le32(vgm.bytes, 0x08), 0x151u);      // version 1.51
    EXPECT_EQ(le32(vgm.bytes, 0x1C), 0u);          // no loop
    EXPECT_EQ(parsed.tags[0], u"Composed");
    EXPECT_EQ(vgm.most_voices, 3u);  // the double voice at its peak: two voices and the drum
    EXPECT_EQ(vgm.notes_played, 5u);
  }
  EXPECT_LT(std::abs(worst), 3.0);
  std::printf("the notes as the chip plays them: worst %.2f cents from equal temperament\n", worst);
}

// The three chips the engines played on, as the render plays them: an OPL2 (9 voices, mono),
// the default OPL3 used as two OPL2s (18 voices, mono, the OPL2's four waveforms) and the OPL3 in
// stereo (18 voices, the pan heard, eight waveforms).  Twelve notes at once, panned hard left,
// of an instrument whose carrier asks for waveform 5.
TEST(Render, TheThreeModesHaveTheirVoicesOutputsAndWaveforms) {
  GenmidiBuilder composed;
  composed.instruments[0].voices[0].carrier[3] = 0x05;
  const Bytes bank = composed.build();
  MusBuilder score;
  score.controller(0, 4, 0);
  for (int i = 0; i < 12; ++i) score.play(0, 48 + 2 * i, 127);
  score.delay(70);
  for (int i = 0; i < 12; ++i) score.release(0, 48 + 2 * i);
  const Bytes song = score.end().build();
  struct Case {
    const char* name;
    bool opl2;
    bool stereo;
    unsigned voices;
  };
  for (const Case c : {Case{"OPL2", true, false, 9}, Case{"OPL3 as two OPL2s", false, false, 12},
                       Case{"OPL3 in stereo", false, true, 12}}) {
    SCOPED_TRACE(c.name);
    ConversionOptions options = at(chip_rate);
    options.opl2 = c.opl2;
    options.stereo = c.stereo;
    const ConversionResult wav = render_song(song, bank, options, AudioFormat::wav);
    const ConversionResult vgm = render_song(song, bank, options, AudioFormat::vgm);
    ASSERT_EQ(wav.status, ConversionStatus::Ok);
    ASSERT_EQ(vgm.status, ConversionStatus::Ok);
    EXPECT_EQ(wav.most_voices, c.voices);
    EXPECT_EQ(wav.notes_cut, 12 - c.voices);
    bool second_set = false, opl3_mode = false;
    unsigned waveforms = 0;  // the bits of the waveform registers written
    unsigned outputs = 0;    // the output bits of the channels' 0xC0 registers, the last ones
    for (const TimedWrite& timed : writes_of(parse(vgm.bytes))) {
      const unsigned address = timed.write.address;
      second_set = second_set || address >= 0x100;
      if (address == 0x105) opl3_mode = (timed.write.value & 1) != 0;
      if ((address & 0xE0) == 0xE0) waveforms |= timed.write.value;
      if ((address & 0xFF) >= 0xC0 && (address & 0xFF) <= 0xC8) {
        outputs |= timed.write.value & 0x30u;
      }
    }
    EXPECT_EQ(second_set, !c.opl2);
    EXPECT_EQ(opl3_mode, c.stereo);
    EXPECT_EQ(waveforms, c.stereo ? 0x05u : 0x01u);  // 5 masked to the OPL2's 1
    EXPECT_EQ(outputs, c.stereo ? 0x10u : 0x30u);    // the left alone with the pan heard
    // Each side's power: the same in a mono mode (within 1 %: the chip's right output takes some
    // operators a sample later than its left, so frames differ), the left's alone with the pan
    // heard.
    double left = 0, right = 0;
    const std::vector<std::int16_t> samples = samples_of(wav.bytes);
    for (std::size_t at = 0; at + 1 < samples.size(); at += 2) {
      left += static_cast<double>(samples[at]) * samples[at];
      right += static_cast<double>(samples[at + 1]) * samples[at + 1];
    }
    EXPECT_GT(left, 1e6 * static_cast<double>(samples.size()));
    if (c.stereo) {
      EXPECT_LT(right, 1e-6 * left);  // the silent operators' -1s
    } else {
      EXPECT_NEAR(right / left, 1.0, 1e-2);
    }
  }
}

// The WAV at the chip's own rate is what the chip makes of the VGM's writes, each taking
// effect before sample floor(T * 49716 / 44100): the test feeds the chip itself.
TEST(Render, WavAtTheChipsRateIsTheChipFedWithTheVgmsWrites) {
  const Bytes bank = composed_bank();
  std::vector<Expected> expected;
  const Bytes score = composed_score(expected).build();
  const ConversionResult wav = render_song(score, bank, at(chip_rate), AudioFormat::wav);
  const ConversionResult vgm = render_song(score, bank, at(chip_rate), AudioFormat::vgm);
  ASSERT_EQ(wav.status, ConversionStatus::Ok);
  const ParsedVgm parsed = parse(vgm.bytes);
  const std::uint64_t frames = parsed.waited * chip_rate / vgm_rate;
  Opl3Chip chip;
  opl3_reset(chip);
  std::vector<std::int16_t> samples(2 * frames);
  std::uint64_t made = 0;
  for (const TimedWrite& timed : writes_of(parsed)) {
    const std::uint64_t before = timed.time * chip_rate / vgm_rate;
    opl3_generate(chip, samples.data() + 2 * made, before - made);
    made = before;
    opl3_write(chip, timed.write.address, timed.write.value);
  }
  opl3_generate(chip, samples.data() + 2 * made, frames - made);
  EXPECT_EQ(wav.frames, frames);
  EXPECT_EQ(wav.sample_rate, chip_rate);
  EXPECT_EQ(samples_of(wav.bytes), samples);
  const auto peak = *std::max_element(samples.begin(), samples.end());
  EXPECT_GT(peak, 1000);
  keep_for_readers("render_chip_rate", wav.bytes, chip_rate, false, frames, [&] {
    int left = 0;
    for (std::size_t at = 0; at < samples.size(); at += 2) left = std::max<int>(left, samples[at]);
    return left;
  }());
}

TEST(Render, WithoutLoopATailOfTwoSecondsWithLoopTheSongAsItsLoop) {
  const Bytes bank = composed_bank();
  std::vector<Expected> expected;
  const Bytes score = composed_score(expected).build();
  const std::uint64_t end = std::uint64_t{281} * vgm_rate / 140;
  for (const std::uint32_t rate : {44100u, 22050u, 8000u, 192000u}) {
    SCOPED_TRACE(rate);
    const ConversionResult plain = render_song(score, bank, at(rate), AudioFormat::wav);
    const ConversionResult looped = render_song(score, bank, at(rate, 0, true), AudioFormat::wav);
    ASSERT_EQ(plain.status, ConversionStatus::Ok);
    ASSERT_EQ(looped.status, ConversionStatus::Ok);
    EXPECT_EQ(plain.frames, resampled_frame_count((end + tail) * chip_rate / vgm_rate, rate));
    EXPECT_EQ(looped.frames, resampled_frame_count(end * chip_rate / vgm_rate, rate));
    EXPECT_EQ(plain.frames - plain.tail_frames, looped.frames);
    EXPECT_EQ(plain.bytes.size(), 44 + 4 * plain.frames);
    EXPECT_EQ(looped.bytes.size(), 112 + 4 * looped.frames);  // with its "smpl" chunk
    EXPECT_EQ(plain.clipped_samples, 0u);
  }
  const ConversionResult looped = render_song(score, bank, at(22050, 0, true), AudioFormat::wav);
  const std::vector<std::int16_t> samples = samples_of(looped.bytes);
  int left = 0;
  for (std::size_t at = 0; at < samples.size(); at += 2) left = std::max<int>(left, samples[at]);
  keep_for_readers("render_loop_22050", looped.bytes, 22050, true, looped.frames, left);
  // A looping VGM returns to the song's start, after the setup, and loops over all of it.
  const ConversionResult vgm = render_song(score, bank, at(44100, 0, true), AudioFormat::vgm);
  const ParsedVgm parsed = parse(vgm.bytes);
  EXPECT_EQ(parsed.waited, end);
  EXPECT_EQ(le32(vgm.bytes, 0x20), end);  // loop samples
  const std::size_t loop_offset = 0x1C + le32(vgm.bytes, 0x1C);
  const auto first_song_command =
      std::find_if(parsed.commands.begin(), parsed.commands.end(),
                   [](const Command& command) { return command.is_wait; });
  ASSERT_NE(first_song_command, parsed.commands.end());
  EXPECT_LE(loop_offset, first_song_command->offset);
  EXPECT_GT(loop_offset, parsed.commands.front().offset);
}

TEST(Render, ThePlayerGivesTheFramesOfTheFileAndLoopsOnRequest) {
  const Bytes bank = composed_bank();
  std::vector<Expected> expected;
  const Bytes score = composed_score(expected).build();
  const ConversionResult wav = render_song(score, bank, at(48000), AudioFormat::wav);
  SongPlayer player;
  ASSERT_EQ(open_player(player, score, bank, at(48000)), ConversionStatus::Ok);
  std::vector<std::int16_t> played;
  std::vector<std::int16_t> block(2 * 777);
  for (std::size_t count; (count = player_read(player, block)) > 0;) {
    played.insert(played.end(), block.begin(),
                  block.begin() + static_cast<std::ptrdiff_t>(2 * count));
  }
  EXPECT_EQ(played, samples_of(wav.bytes));
  EXPECT_EQ(player_figures(player).notes_played, 5u);
  // Played to its end and restarted, it plays the song again, as long and as loud.
  player_restart(player);
  std::vector<std::int16_t> again;
  for (std::size_t count; (count = player_read(player, block)) > 0;) {
    again.insert(again.end(), block.begin(),
                 block.begin() + static_cast<std::ptrdiff_t>(2 * count));
  }
  // (Within a frame: the second pass starts at the chip's frame, not on the VGM's clock.)
  EXPECT_LE(std::max(again.size(), played.size()) - std::min(again.size(), played.size()), 2u);
  EXPECT_EQ(player_figures(player).notes_played, 10u);
  const auto loudest = [](const std::vector<std::int16_t>& samples) {
    int most = 0;
    for (const std::int16_t sample : samples) most = std::max(most, std::abs(int{sample}));
    return most;
  };
  EXPECT_GT(loudest(again), loudest(played) / 2);
  close_player(player);

  // With a loop it goes on past the song's end, the score again from its start.
  ASSERT_EQ(open_player(player, score, bank, at(48000, 0, true)), ConversionStatus::Ok);
  std::vector<std::int16_t> long_block(2 * 48000 * 5);
  EXPECT_EQ(player_read(player, long_block), 48000u * 5);
  EXPECT_EQ(player_figures(player).notes_played, 5u * 3);  // 1.8 s a pass: three started
  player_restart(player);
  EXPECT_EQ(player_read(player, block), 777u);
  close_player(player);
  EXPECT_EQ(player_read(player, block), 0u);  // a closed player gives nothing
}

// A bank read once plays as its bytes do, in every player opened with it, after it is closed too.
TEST(Render, ABankReadOncePlaysAsItsBytes) {
  static_assert(!std::is_copy_constructible_v<InstrumentBank>);
  static_assert(std::is_nothrow_move_constructible_v<InstrumentBank>);
  const Bytes lump = composed_bank();
  std::vector<Expected> expected;
  const Bytes score = composed_score(expected).build();
  WadBuilder wad;
  wad.lump("PLAYPAL", {1, 2, 3}).lump("GENMIDI", lump);
  InstrumentBank bank;
  ASSERT_TRUE(open_bank(bank, wad.build()).ok());
  const std::vector<std::int16_t> wav = samples_of(render_song(score, lump, at(22050)).bytes);
  std::vector<std::int16_t> frames(2 * 30000);
  for (int round = 0; round < 2; ++round) {
    SongPlayer player;
    ASSERT_EQ(open_player_with(player, score, bank, at(22050)), ConversionStatus::Ok);
    frames.resize(2 * 30000);
    const std::size_t count = player_read(player, frames);
    frames.resize(2 * count);
    EXPECT_EQ(frames, std::vector<std::int16_t>(
                          wav.begin(), wav.begin() + static_cast<std::ptrdiff_t>(2 * count)));
  }
  InstrumentBank moved = std::move(bank);
  SongPlayer player;
  EXPECT_EQ(open_player_with(player, score, bank, at(22050)), ConversionStatus::InvalidOptions);
  EXPECT_EQ(open_player_with(player, score, moved, at(22050)), ConversionStatus::Ok);
  close_bank(moved);
  EXPECT_GT(player_read(player, frames), 0u);  // the player keeps what it copied

  const Bytes cut(lump.begin(), lump.end() - 40);
  const ConversionResult damaged = open_bank(bank, cut);
  EXPECT_EQ(damaged.status, ConversionStatus::Corrupted);
  EXPECT_EQ(damaged.detail, ErrorDetail::bank_cut_short);
  EXPECT_EQ(bank.read, nullptr);
  EXPECT_TRUE(open_bank(bank, {}).ok());  // the built-in bank
}

TEST(Render, TheBankComesFromAGenmidiLumpOrAWadAndItsDamageIsNamed) {
  const Bytes lump = composed_bank();
  std::vector<Expected> expected;
  const Bytes score = composed_score(expected).build();
  const ConversionResult alone = render_song(score, lump, at(22050), AudioFormat::wav);
  WadBuilder wad;
  wad.lump("PLAYPAL", {1, 2, 3}).lump("GENMIDI", lump);
  const Bytes wad_bytes = wad.build();
  EXPECT_EQ(render_song(score, wad_bytes, at(22050), AudioFormat::wav).bytes, alone.bytes);

  WadBuilder without;
  without.lump("PLAYPAL", {1, 2, 3});
  const ConversionResult none = render_song(score, without.build(), at(22050));
  EXPECT_EQ(none.status, ConversionStatus::NoBank);
  EXPECT_EQ(none.detail, ErrorDetail::bank_missing);
  // (No bank at all is the built-in one: builtin_bank_test.cpp.)

  const Bytes cut(lump.begin(), lump.end() - 40);
  const ConversionResult damaged = render_song(score, cut, at(22050));
  EXPECT_EQ(damaged.status, ConversionStatus::Corrupted);
  EXPECT_EQ(damaged.detail, ErrorDetail::bank_cut_short);
  EXPECT_EQ(damaged.error_offset, cut.size());
  WadBuilder damaged_wad;
  damaged_wad.lump("GENMIDI", cut);
  const ConversionResult in_wad = render_song(score, damaged_wad.build(), at(22050));
  EXPECT_EQ(in_wad.detail, ErrorDetail::bank_cut_short);
  EXPECT_EQ(in_wad.error_offset, damaged_wad.data_offset(0) + cut.size());

  // The song's own failures, as its conversion gives them; options out of range or at odds.
  EXPECT_EQ(render_song(Bytes{'M', 'U', 'S', 0x1B, 0}, lump).status, ConversionStatus::NotMus);
  EXPECT_EQ(render_song(score, lump, at(7999)).status, ConversionStatus::InvalidOptions);
  EXPECT_EQ(render_song(score, lump, at(192001)).status, ConversionStatus::InvalidOptions);
  ConversionOptions stereo_opl2;  // stereo is an OPL3's
  stereo_opl2.opl2 = stereo_opl2.stereo = true;
  EXPECT_EQ(render_song(score, lump, stereo_opl2).status, ConversionStatus::InvalidOptions);
}

// Every percussion note from 35, the first with an instrument, sounds: each about as loud as its
// neighbour (the composed bank gives them one sound at neighbouring fixed notes).
TEST(Render, EveryPercussionNoteSoundsTheFirstToo) {
  const Bytes bank = composed_bank();
  const auto peak_of = [&](int note) {
    MusBuilder score;
    score.play(15, note, 127).delay(70).release(15, note).end();
    const ConversionResult wav = render_song(score.build(), bank, at(22050), AudioFormat::wav);
    EXPECT_EQ(wav.status, ConversionStatus::Ok);
    int peak = 0;
    for (const std::int16_t sample : samples_of(wav.bytes)) peak = std::max(peak, std::abs(sample));
    return peak;
  };
  const int bass_drum = peak_of(36);
  EXPECT_GT(bass_drum, 1000);
  for (const int note : {35, 37, 81}) {
    SCOPED_TRACE(note);
    const int peak = peak_of(note);
    EXPECT_GT(peak, bass_drum / 2);
    EXPECT_LT(peak, bass_drum * 2);
  }
}

// A restart is a fresh start: nothing of the old position is kept (not a frame the resampler
// held, not a note the chip still sounded), and the figures go on.
TEST(Render, ThePlayersRestartStartsAtTheStartExactly) {
  const Bytes bank = composed_bank();
  std::vector<Expected> expected;
  const Bytes score = composed_score(expected).build();
  const std::vector<std::int16_t> song = samples_of(render_song(score, bank, at(44100)).bytes);
  for (const std::size_t before : {std::size_t{1}, std::size_t{777}, song.size() / 4}) {
    SCOPED_TRACE(before);
    SongPlayer player;
    ASSERT_EQ(open_player(player, score, bank, at(44100)), ConversionStatus::Ok);
    std::vector<std::int16_t> block(2 * before);
    ASSERT_EQ(player_read(player, block), before);
    player_restart(player);
    std::vector<std::int16_t> again(song.size() + 2 * 4096);
    EXPECT_EQ(player_read(player, again), song.size() / 2);
    again.resize(song.size());
    EXPECT_EQ(again, song);
    EXPECT_EQ(player_figures(player).frames, before + song.size() / 2);
    close_player(player);
  }
}

// A render writes no MIDI tempo: every tick rate renders, whatever the division, timed as any
// other (the writes of tick t at VGM time t * 44100 / rate).
TEST(Render, EveryTickRateRendersWhateverTheDivision) {
  const Bytes bank = composed_bank();
  std::vector<Expected> expected;
  const Bytes score = composed_score(expected).build();
  for (const std::uint32_t rate : {1u, 2u, 5u, 128u, 1000u}) {
    SCOPED_TRACE(rate);
    for (const std::uint16_t division : {std::uint16_t{89}, std::uint16_t{32767}}) {
      ConversionOptions options = at(8000, rate);
      options.ticks_per_quarter = division;
      const ConversionResult vgm = render_song(score, bank, options, AudioFormat::vgm);
      ASSERT_EQ(vgm.status, ConversionStatus::Ok);
      EXPECT_EQ(le32(vgm.bytes, 0x18), std::uint64_t{281} * vgm_rate / rate + tail);
      if (rate >= 128) {  // (a slow rate makes a long file: the VGM says its timing)
        const ConversionResult wav = render_song(score, bank, options, AudioFormat::wav);
        ASSERT_EQ(wav.status, ConversionStatus::Ok);
        EXPECT_EQ(wav.frames,
                  resampled_frame_count(
                      (std::uint64_t{281} * vgm_rate / rate + tail) * chip_rate / vgm_rate, 8000));
      }
      SongPlayer player;
      EXPECT_EQ(open_player(player, score, bank, options), ConversionStatus::Ok);
      close_player(player);
    }
  }
  // The tempo of a MIDI file still bounds the MIDI conversion of the same options.
  ConversionOptions midi = at(44100, 5);
  EXPECT_EQ(convert_mus(score, midi).status, ConversionStatus::InvalidOptions);
}

// A file too long for its format is refused before the render, with the length it would need:
// a WAV file holds at most 1,073,741,814 frames (its sizes count 32 bits of bytes), a VGM file
// 2^32 - 1 samples of 1/44,100 s.
TEST(Render, ASongTooLongForItsFileIsRefusedWithTheLengthItWouldNeed) {
  const Bytes bank = composed_bank();
  // A note held seven hours; a delay of 2^27 ticks (266 hours).
  MusBuilder seven_hours;
  seven_hours.play(0, 60, 100).delay(3528000).release(0, 60);
  MusBuilder delay;
  delay.play(0, 60, 100).delay(1u << 27).release(0, 60);
  const std::uint64_t wav_frames = resampled_frame_count(
      (std::uint64_t{3528000} * vgm_rate / 140 + tail) * chip_rate / vgm_rate, 44100);
  const Bytes seven = seven_hours.end().build();
  const Bytes delayed = delay.end().build();
  const ConversionResult wav = render_song(seven, bank, at(44100));
  EXPECT_EQ(wav.status, ConversionStatus::ScoreTooLong);
  EXPECT_EQ(wav.detail, ErrorDetail::render_too_long);
  EXPECT_EQ(wav.frames, wav_frames);
  EXPECT_GT(wav.frames, 1073741814u);
  EXPECT_EQ(wav.sample_rate, 44100u);
  EXPECT_TRUE(wav.bytes.empty());
  for (const AudioFormat format : {AudioFormat::wav, AudioFormat::vgm}) {
    const ConversionResult long_one = render_song(delayed, bank, at(44100), format, "long");
    EXPECT_EQ(long_one.status, ConversionStatus::ScoreTooLong);
    EXPECT_EQ(long_one.detail, ErrorDetail::render_too_long);
  }
  const ConversionResult vgm = render_song(delayed, bank, at(44100), AudioFormat::vgm, "long");
  EXPECT_EQ(vgm.frames, (std::uint64_t{1} << 27) * vgm_rate / 140 + tail);
  EXPECT_EQ(vgm.sample_rate, vgm_rate);
  // Seven hours fit a VGM file.
  EXPECT_EQ(render_song(seven, bank, at(44100), AudioFormat::vgm).status, ConversionStatus::Ok);
}

// A score that ends without its score-end event renders what it holds, and says so.
TEST(Render, AScoreCutShortRendersAndSaysSo) {
  const Bytes bank = composed_bank();
  MusBuilder song;
  song.play(0, 60, 100).delay(140).release(0, 60);
  const Bytes cut = song.build();
  const Bytes ended = song.end().build();
  for (const AudioFormat format : {AudioFormat::wav, AudioFormat::vgm}) {
    const ConversionResult result = render_song(cut, bank, at(44100), format);
    ASSERT_EQ(result.status, ConversionStatus::Ok);
    EXPECT_TRUE(result.truncated);
    EXPECT_EQ(result.elapsed_ticks, 140u);
    const ConversionResult whole = render_song(ended, bank, at(44100), format);
    EXPECT_FALSE(whole.truncated);
    EXPECT_EQ(whole.elapsed_ticks, 140u);
  }
}

// A loop over a song that takes no time is no loop: a player would repeat it for ever without a
// sample passing.  The WAV has no "smpl" chunk, the VGM no loop point, and its tag says why.
TEST(Render, ASongThatTakesNoTimeIsNotMarkedAsALoop) {
  const Bytes bank = composed_bank();
  const Bytes empty = MusBuilder{}.end().build();
  const ConversionResult wav = render_song(empty, bank, at(44100, 0, true));
  ASSERT_EQ(wav.status, ConversionStatus::Ok);
  EXPECT_EQ(wav.frames, 0u);
  EXPECT_EQ(wav.bytes.size(), 44u);
  EXPECT_EQ(Bytes(wav.bytes.begin() + 36, wav.bytes.begin() + 40), bytes_of("data"));
  const ConversionResult vgm = render_song(empty, bank, at(44100, 0, true), AudioFormat::vgm, "e");
  ASSERT_EQ(vgm.status, ConversionStatus::Ok);
  EXPECT_EQ(le32(vgm.bytes, 0x1C), 0u);
  EXPECT_EQ(le32(vgm.bytes, 0x18), 0u);
  const ParsedVgm parsed = parse(vgm.bytes);
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.tags.back(), u"Not looped: the song takes no time.");
  // Without -loop, or over a song that takes time, nothing of that.
  EXPECT_EQ(parse(render_song(empty, bank, at(44100), AudioFormat::vgm).bytes).tags.back(), u"");
}

// A MIDI file whose score needs more than the 65,535 bytes of events a MUS score holds cannot
// become one, but it renders: every note of it, to its end.
TEST(Render, AMidiFileBeyondTheScoresLimitRendersWhole) {
  const Bytes bank = composed_bank();
  MidiTrackBuilder track;
  constexpr int notes = 20000;
  for (int i = 0; i < notes; ++i) track.on(0, 0, 40 + i % 40, 100).off(2, 0, 40 + i % 40);
  MidiBuilder file;
  file.format = 0;
  const Bytes midi = file.track(track.end()).build();
  const ConversionResult score = convert_midi(midi);
  ASSERT_EQ(score.status, ConversionStatus::ScoreTooLong);
  ASSERT_GT(score.output_size, 65535u);
  const ConversionResult vgm = render_song(midi, bank, at(44100), AudioFormat::vgm, "m");
  ASSERT_EQ(vgm.status, ConversionStatus::Ok);
  EXPECT_EQ(vgm.notes_played, static_cast<std::uint32_t>(notes));
  // 2 ticks of 96 a quarter note at 120 beats a minute each: 10.42 ms, 1.46 MUS ticks.
  const std::uint64_t ticks =
      (std::uint64_t{notes} * 2 * 500000 * 140 + 96 * 500000) / (96 * std::uint64_t{1000000});
  EXPECT_EQ(vgm.elapsed_ticks, ticks);
  EXPECT_EQ(le32(vgm.bytes, 0x18), ticks * vgm_rate / 140 + tail);
}

// A MIDI file renders as the MUS score it converts into renders.
TEST(Render, AMidiFileRendersAsItsScore) {
  const Bytes bank = composed_bank();
  const Bytes midi = small_midi(64, 120);
  ConversionOptions options = at(44100, 70);
  const ConversionResult score = convert_midi(midi, options);
  ASSERT_EQ(score.status, ConversionStatus::Ok);
  for (const AudioFormat format : {AudioFormat::wav, AudioFormat::vgm}) {
    const ConversionResult from_midi = render_song(midi, bank, options, format, "t");
    ASSERT_EQ(from_midi.status, ConversionStatus::Ok);
    EXPECT_EQ(from_midi.bytes, render_song(score.bytes, bank, options, format, "t").bytes);
    EXPECT_EQ(from_midi.midi_format, 0u);  // what was read is said
  }
}

// Whether this build runs its code slowly (unoptimised or under a sanitizer): the songs are then
// rendered for their first seconds only.
constexpr bool slow_build() {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

class FreedoomRenders : public ::testing::TestWithParam<const char*> {};

TEST_P(FreedoomRenders, EverySongRendersWithItsWadsBankNotSilentAndWithoutClipping) {
  const Bytes wad = load_game_wad(GetParam());
  if (wad.empty()) GTEST_SKIP() << GetParam() << " is not installed";
  const WadListing listing = list_wad_music(wad);
  ASSERT_TRUE(listing.ok());
  ASSERT_GT(listing.music.size(), 30u);
  for (const WadMusic& lump : listing.music) {
    SCOPED_TRACE(lump.name);
    const std::span<const std::uint8_t> song(wad.data() + lump.offset, lump.size);
    ConversionResult result;
    int peak = 0;
    if (slow_build()) {
      SongPlayer player;
      ASSERT_EQ(open_player(player, song, wad, at(44100)), ConversionStatus::Ok);
      std::vector<std::int16_t> frames(2 * 44100 * 10);
      const std::size_t count = player_read(player, frames);
      for (std::size_t at = 0; at < 2 * count; ++at)
        peak = std::max(peak, std::abs(int{frames[at]}));
      result = player_figures(player);
      close_player(player);
    } else {
      result = render_song(song, wad, at(44100), AudioFormat::wav);
      ASSERT_EQ(result.status, ConversionStatus::Ok);
      const std::vector<std::int16_t> samples = samples_of(result.bytes);
      for (const std::int16_t sample : samples) peak = std::max(peak, std::abs(int{sample}));
    }
    // A whole song reaches at least -24 dBFS; its first ten seconds (what a slow build plays)
    // may open quietly, but not below -36 dBFS.
    EXPECT_GT(peak, slow_build() ? 500 : 2000) << "silent";
    EXPECT_EQ(result.clipped_samples, 0u);
    std::printf("%s:%s peak %d, %u voices at most, %u of %u notes cut\n", GetParam(),
                lump.name.c_str(), peak, result.most_voices, result.notes_cut, result.notes_played);
  }
}

INSTANTIATE_TEST_SUITE_P(Wads, FreedoomRenders, ::testing::ValuesIn(game_data_wads),
                         game_wad_test_name);

// A player owns its renderer: it is moved, never copied (a copy would close it twice), and it
// is closed when it goes.
static_assert(!std::is_copy_constructible_v<SongPlayer> && !std::is_copy_assignable_v<SongPlayer>);
static_assert(std::is_nothrow_move_constructible_v<SongPlayer> &&
              std::is_nothrow_move_assignable_v<SongPlayer>);

TEST(SongPlayer, MovesWhatItPlaysAndClosesItWhenItGoes) {
  const Bytes score = MusBuilder{}.play(0, 60, 100).delay(140).release(0, 60).end().build();
  const Bytes bank = GenmidiBuilder{}.build();
  std::vector<std::int16_t> expected(2 * 4000);
  {
    SongPlayer alone;
    ASSERT_EQ(open_player(alone, score, bank), ConversionStatus::Ok);
    ASSERT_EQ(player_read(alone, expected), 4000u);
  }
  SongPlayer first;
  ASSERT_EQ(open_player(first, score, bank), ConversionStatus::Ok);
  std::vector<std::int16_t> frames(2 * 1000);
  ASSERT_EQ(player_read(first, frames), 1000u);
  SongPlayer moved(std::move(first));
  EXPECT_EQ(first.renderer, nullptr);
  EXPECT_EQ(player_read(first, frames), 0u);
  // The moved player goes on where the first one was.
  std::vector<std::int16_t> rest(2 * 3000);
  ASSERT_EQ(player_read(moved, rest), 3000u);
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), expected.begin() + 2 * 1000));
  // A player moved over an open one closes that one (the sanitizers see a leak otherwise).
  SongPlayer other;
  ASSERT_EQ(open_player(other, score, bank), ConversionStatus::Ok);
  other = std::move(moved);
  EXPECT_EQ(moved.renderer, nullptr);
  EXPECT_EQ(player_figures(other).frames, 4000u);
}

}  // namespace
}  // namespace brelvane::test
