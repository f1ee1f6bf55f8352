// Playing MUS scores on the chip: the register writes of composed scores decoded apart from the
// player (support/opl_decoder.hpp), against the pitches, voices and levels the scores ask for.
// Tests: fm/fm_voices.cpp.
#include "fm/fm_player.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/genmidi_builder.hpp"
#include "support/mus_builder.hpp"
#include "support/opl_decoder.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The instruments of the test bank.
constexpr int plain = 0;        // one voice, no offset, frequency modulation
constexpr int octave_down = 1;  // base note offset -12
constexpr int doubled = 2;      // double voice: the second an octave up and half a semitone sharp
constexpr int fixed = 3;        // fixed pitch: note 50, offset +2
constexpr int additive = 4;     // both operators sound; carrier level 5
constexpr int bass_drum = 36;   // percussion: fixed note 40
constexpr int snare = 38;       // percussion, double voice: fixed note 70, the second a semitone up
constexpr std::uint8_t plain_modulator_level = 0x10;

GenmidiBank read_bank(const GenmidiBuilder& composed) {
  GenmidiBank bank;
  EXPECT_TRUE(read_genmidi(composed.build(), bank).ok());
  return bank;
}

const GenmidiBank& test_bank() {
  static const GenmidiBank bank = [] {
    GenmidiBuilder b;
    for (std::size_t i = 0; i < 175; ++i) {
      // The modulator's 0x20 value tells which instrument, and which of its voices, sounds.
      b.instruments[i].voices[0].modulator[0] = static_cast<std::uint8_t>(i);
      b.instruments[i].voices[1].modulator[0] = static_cast<std::uint8_t>(255 - i);
    }
    b.instruments[octave_down].voices[0].note_offset = -12;
    b.instruments[doubled].flags = 0x0004;
    b.instruments[doubled].fine_tuning = 128 + 32;
    b.instruments[doubled].voices[1].note_offset = 12;
    b.instruments[fixed].flags = 0x0001;
    b.instruments[fixed].fixed_note = 50;
    b.instruments[fixed].voices[0].note_offset = 2;
    b.instruments[additive].voices[0].feedback = 0x07;
    b.instruments[additive].voices[0].carrier[5] = 5;
    b.instruments[128 + bass_drum - 35].fixed_note = 40;
    b.instruments[128 + snare - 35].flags = 0x0004;
    b.instruments[128 + snare - 35].fixed_note = 70;
    b.instruments[128 + snare - 35].fine_tuning = 128 + 64;
    return read_bank(b);
  }();
  return bank;
}

unsigned voices_of(OplMode mode) {
  return mode == OplMode::opl2 ? 9 : 18;
}

std::vector<KeyOn> key_ons_at(const OplDecoder& chip, std::uint32_t tick) {
  std::vector<KeyOn> found;
  for (const KeyOn& key : chip.key_ons) {
    if (key.tick == tick) found.push_back(key);
  }
  return found;
}

// The notes keyed on are those expected (fractional notes, any order), each at the pitch the
// voicing must write for it as the chip plays it (expected_frequency: the engines' F-number for
// a whole note, the nearest for a detuned one).
void expect_notes(std::vector<KeyOn> keys, std::vector<double> notes) {
  ASSERT_EQ(keys.size(), notes.size());
  std::sort(keys.begin(), keys.end(),
            [](const KeyOn& a, const KeyOn& b) { return a.hertz() < b.hertz(); });
  std::sort(notes.begin(), notes.end());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const ExpectedFrequency wanted = expected_frequency(notes[i]);
    EXPECT_EQ(keys[i].hertz(), opl_hertz(wanted.f_number, wanted.block))
        << "note " << notes[i] << " on channel " << keys[i].channel << ": F-number "
        << keys[i].f_number << " block " << keys[i].block;
  }
}

PlayedScore play(const MusBuilder& score, OplMode mode = OplMode::opl2,
                 const GenmidiBank& bank = test_bank()) {
  static std::vector<Bytes> kept;  // the player's view of the score outlives the call
  kept.push_back(score.build());
  return play_score(kept.back(), bank, mode);
}

class EachMode : public ::testing::TestWithParam<OplMode> {};

INSTANTIATE_TEST_SUITE_P(Modes, EachMode,
                         ::testing::Values(OplMode::opl2, OplMode::dual_opl2, OplMode::opl3),
                         [](const auto& mode) {
                           return mode.param == OplMode::opl3        ? std::string("Opl3")
                                  : mode.param == OplMode::dual_opl2 ? std::string("DualOpl2")
                                                                     : std::string("Opl2");
                         });

TEST_P(EachMode, SetupSilencesEveryChannelOfTheMode) {
  MusBuilder score;
  score.end();
  const PlayedScore played = play(score, GetParam());
  ASSERT_EQ(played.start, ConversionStatus::Ok);
  const OplDecoder& chip = played.chip;
  if (GetParam() == OplMode::opl3) {
    EXPECT_EQ(played.setup.front(), (OplWrite{0x105, 0x01}));  // OPL3 mode, before the rest
    EXPECT_EQ(chip.registers[0x104], 0);                       // no four-operator channels
  } else if (GetParam() == OplMode::dual_opl2) {
    // Two OPL2s: the second set's channels too, OPL3 mode never enabled.
    EXPECT_GE(chip.highest_address, 0x100);
    EXPECT_TRUE(std::none_of(played.setup.begin(), played.setup.end(),
                             [](const OplWrite& write) { return write.address == 0x105; }));
  } else {
    EXPECT_LT(chip.highest_address, 0x100);  // an OPL2 has no second set
  }
  EXPECT_NE(chip.registers[0x01] & 0x20, 0);  // waveform select
  EXPECT_EQ(chip.registers[0xBD], 0);         // melodic mode
  for (unsigned channel = 0; channel < voices_of(GetParam()); ++channel) {
    SCOPED_TRACE(channel);
    EXPECT_FALSE(chip.keyed[channel]);
    EXPECT_EQ(chip.carrier_level(channel), 63u);
    EXPECT_EQ(chip.modulator_level(channel), 63u);
    EXPECT_EQ(chip.carrier_register(channel, 0x80) & 0x0F, 0x0F);  // the fastest release
  }
  EXPECT_TRUE(chip.key_ons.empty());
}

TEST_P(EachMode, NotesStartAtTheirTicksWithTheirPitchOffsetAndTuning) {
  MusBuilder score;
  score.controller(1, 0, octave_down).controller(2, 0, doubled).controller(3, 0, fixed);
  score.play(0, 60, 100).delay(10);
  score.play(1, 64, 100).delay(5);
  score.play(2, 67, 100).delay(20);
  score.play(3, 72, 100).release(0, 60).delay(1);
  score.play(0, 100).play(0, 20).delay(300);
  score.end();
  const PlayedScore played = play(score, GetParam());
  EXPECT_EQ(played.group_ticks, (std::vector<std::uint32_t>{0, 10, 15, 35, 36}));
  EXPECT_EQ(played.end_tick, 336u);
  expect_notes(key_ons_at(played.chip, 0), {60});
  expect_notes(key_ons_at(played.chip, 10), {64 - 12});
  // The second voice: 12 semitones up by its offset, and 32/64 of a semitone by fine tuning.
  expect_notes(key_ons_at(played.chip, 15), {67, 67 + 12 + 0.5});
  expect_notes(key_ons_at(played.chip, 35), {50 + 2});
  expect_notes(key_ons_at(played.chip, 36), {100, 20});
  EXPECT_EQ(played.chip.key_ons.size(), 7u);
  EXPECT_EQ(played.player.figures.notes_played, 6u);
  EXPECT_EQ(played.player.figures.most_voices_in_use, 6u);
  EXPECT_EQ(played.player.figures.notes_cut, 0u);
  EXPECT_EQ(played.player.status, ConversionStatus::Ok);
  EXPECT_FALSE(played.player.truncated);
}

TEST(FmPlayer, PercussionPlaysItsInstrumentsAtTheirFixedNotes) {
  MusBuilder score;
  score.pitch_wheel(15, 255).play(15, bass_drum, 100).delay(1);
  score.play(15, 60, 100).delay(1);  // a melodic note's number names an instrument here
  score.play(15, snare, 100).delay(1);
  score.play(15, 34, 100).play(15, 82, 100).delay(1);  // no instrument: silent
  score.play(15, 81, 100).delay(1);                    // the last instrument, 174
  score.end();
  const PlayedScore played = play(score);
  expect_notes(key_ons_at(played.chip, 0), {40});
  ASSERT_EQ(key_ons_at(played.chip, 1).size(), 1u);
  EXPECT_EQ(key_ons_at(played.chip, 1)[0].modulator_characteristic, 128 + 60 - 35);
  expect_notes(key_ons_at(played.chip, 2), {70, 71});
  EXPECT_TRUE(key_ons_at(played.chip, 3).empty());
  ASSERT_EQ(key_ons_at(played.chip, 4).size(), 1u);
  EXPECT_EQ(key_ons_at(played.chip, 4)[0].modulator_characteristic, 128 + 81 - 35);
  EXPECT_EQ(played.player.figures.notes_played, 4u);
}

// Percussion note 35 plays the first percussion instrument, 128: its first voice is operator set
// 256 of the bank, which a voice loads as any other, fresh, silenced or taken from another.
TEST(FmPlayer, TheFirstPercussionInstrumentIsLoadedAsAnyOther) {
  MusBuilder score;
  score.play(15, 35, 100).delay(1).system(15, 10).delay(1);      // fresh, then all sounds off
  for (int i = 0; i < 9; ++i) score.play(15, 35, 100).delay(1);  // every voice once silenced
  score.end();
  const PlayedScore played = play(score);
  ASSERT_EQ(played.chip.key_ons.size(), 10u);
  for (const KeyOn& key : played.chip.key_ons) {
    SCOPED_TRACE(key.tick);
    EXPECT_EQ(key.modulator_characteristic, 128);
    EXPECT_EQ(played.chip.carrier_register(key.channel, 0x80), 0x44);  // not the silent release
    EXPECT_EQ(played.chip.carrier_register(key.channel, 0x60), 0xF2);
  }
}

TEST(FmPlayer, FixedPitchInstrumentsIgnoreTheNoteAndTheWheel) {
  MusBuilder score;
  score.controller(0, 0, fixed).pitch_wheel(0, 0).play(0, 30, 100).delay(1);
  score.play(0, 90).delay(1).pitch_wheel(0, 255).delay(1).end();
  const PlayedScore played = play(score);
  expect_notes(key_ons_at(played.chip, 0), {52});
  expect_notes(key_ons_at(played.chip, 1), {52});
  for (const unsigned channel : {0u, 1u}) {
    EXPECT_NEAR(cents_between(opl_hertz(played.chip.f_number(channel), played.chip.block(channel)),
                              note_hertz(52)),
                0.0, 3.0);
  }
}

TEST(FmPlayer, ThePitchWheelBendsTwoSemitonesEitherWay) {
  struct Case {
    int position;
    double semitones;  // 2 semitones over 128 steps from the centre
  };
  for (const Case c : {Case{0, -2.0}, Case{64, -1.0}, Case{128, 0.0}, Case{255, 127.0 / 64}}) {
    SCOPED_TRACE(c.position);
    MusBuilder score;
    score.pitch_wheel(0, c.position).play(0, 60, 100).delay(1).end();
    expect_notes(key_ons_at(play(score).chip, 0), {60 + c.semitones});
  }
  // A note already sounding follows the wheel, without a new key-on.
  MusBuilder score;
  score.controller(0, 0, doubled).play(0, 60, 100).delay(1).pitch_wheel(0, 255).delay(1);
  score.pitch_wheel(0, 0).delay(1).end();
  const OplDecoder& chip = play(score).chip;
  ASSERT_EQ(chip.key_ons.size(), 2u);
  const auto sounding = [&](unsigned channel) {
    return opl_hertz(chip.f_number(channel), chip.block(channel));
  };
  EXPECT_TRUE(chip.keyed[0] && chip.keyed[1]);
  EXPECT_NEAR(cents_between(sounding(0), note_hertz(58)), 0.0, 3.0);
  EXPECT_NEAR(cents_between(sounding(1), note_hertz(58 + 12.5)), 0.0, 3.0);
}

TEST_P(EachMode, VoicesNeverExceedTheModeAndNotesCutAreCounted) {
  const unsigned limit = voices_of(GetParam());
  MusBuilder score;
  for (int i = 0; i < 30; ++i) score.play(0, 40 + i, 100).delay(i < 29 ? 1 : 11);
  for (int i = 0; i < 30; ++i) score.release(0, 40 + i);
  score.delay(1).end();
  const PlayedScore played = play(score, GetParam());
  EXPECT_EQ(played.chip.most_keyed, limit);
  EXPECT_EQ(played.chip.key_ons.size(), 30u);  // each note past the limit takes a voice
  EXPECT_EQ(played.chip.keyed_count(), 0u);
  // One channel, one instrument: each takes the voice of the note before it, the channel's
  // voice taken most recently.
  for (std::uint32_t tick = limit; tick < 30; ++tick) {
    ASSERT_EQ(key_ons_at(played.chip, tick).size(), 1u);
    EXPECT_EQ(key_ons_at(played.chip, tick)[0].channel, limit - 1);
  }
  const FmFigures& figures = played.player.figures;
  EXPECT_EQ(figures.notes_played, 30u);
  EXPECT_EQ(figures.most_voices_in_use, limit);
  EXPECT_EQ(figures.notes_cut, 30 - limit);
  EXPECT_EQ(figures.most_voices_needed, 30u);
  EXPECT_TRUE(figures.voices_exceeded);
  EXPECT_EQ(figures.first_excess_tick, limit);  // the note after the last voice, one a tick
  EXPECT_EQ(figures.notes_at_first_excess, limit + 1);
}

TEST_P(EachMode, DoubleVoiceNotesCountTwoVoicesNeeded) {
  const unsigned limit = voices_of(GetParam());
  for (const unsigned notes : {limit / 2, limit / 2 + 1}) {
    SCOPED_TRACE(notes);
    MusBuilder score;
    score.controller(0, 0, doubled);
    for (unsigned i = 0; i < notes; ++i) score.play(0, static_cast<int>(50 + i), 100).delay(3);
    for (unsigned i = 0; i < notes; ++i) score.release(0, static_cast<int>(50 + i));
    score.delay(1).end();
    const PlayedScore played = play(score, GetParam());
    const FmFigures& figures = played.player.figures;
    EXPECT_EQ(figures.most_voices_needed, 2 * notes);
    EXPECT_EQ(figures.voices_exceeded, 2 * notes > limit);
    if (figures.voices_exceeded) {
      EXPECT_EQ(figures.first_excess_tick, 3 * (notes - 1));
      EXPECT_EQ(figures.notes_at_first_excess, notes);
    }
    EXPECT_EQ(figures.notes_cut, 0u);  // the last note plays on one voice
    EXPECT_EQ(figures.most_voices_in_use, std::min(2 * notes, limit));
    EXPECT_EQ(played.chip.most_keyed, std::min(2 * notes, limit));
    EXPECT_EQ(played.player.notes_held, 0u);
    EXPECT_EQ(played.player.voices_needed, 0u);
  }
}

TEST_P(EachMode, WaveformsAreThoseTheModeHas) {
  GenmidiBuilder composed;
  composed.instruments[0].voices[0].modulator[3] = 0xFF;
  composed.instruments[0].voices[0].carrier[3] = 0x06;
  const GenmidiBank bank = read_bank(composed);
  MusBuilder score;
  score.play(0, 60, 100).delay(1).end();
  const OplDecoder chip = play(score, GetParam(), bank).chip;
  // An OPL2 has 4 waveforms (2 bits), an OPL3 in OPL3 mode 8 (3 bits).
  EXPECT_EQ(chip.modulator_register(0, 0xE0), GetParam() == OplMode::opl3 ? 0x07 : 0x03);
  EXPECT_EQ(chip.carrier_register(0, 0xE0), GetParam() == OplMode::opl3 ? 0x06 : 0x02);
}

// Whether the voice `channel` of the chip was keyed off at `tick`.
bool keyed_off_at(const OplDecoder& chip, unsigned channel, std::uint32_t tick) {
  return std::any_of(chip.key_offs.begin(), chip.key_offs.end(),
                     [&](const KeyOff& off) { return off.channel == channel && off.tick == tick; });
}

// The voice keyed on at `tick` for the one note played then; -1 when not one.
int voice_keyed_at(const OplDecoder& chip, std::uint32_t tick) {
  const std::vector<KeyOn> keys = key_ons_at(chip, tick);
  return keys.size() == 1 ? static_cast<int>(keys[0].channel) : -1;
}

// OPL2: the 9 voices held by one note on each of channels 0 to 8, played in that order, so
// taking voices 0 to 8 in order: channel 1 plays instrument 20, channel 2 instrument 10, the
// others instrument 0.
MusBuilder full_of_single_notes() {
  MusBuilder score;
  score.controller(1, 0, 20).controller(2, 0, 10);
  for (int channel = 0; channel < 9; ++channel) score.play(channel, 50 + channel, 100);
  score.delay(1);
  return score;
}

TEST(FmPlayer, ANoteTakesTheVoiceOfALowerPriorityInstrumentTakenMostRecently) {
  MusBuilder score = full_of_single_notes();
  score.controller(11, 0, 15).controller(3, 0, 0).controller(9, 0, 0).controller(10, 0, 0);
  // Instrument 15: only instrument 20 (channel 1's, voice 1) ranks lower.
  score.play(11, 80, 100).delay(1);
  // Instrument 0: instruments 10 (voice 2) and 15 (voice 1, taken just now) rank lower; the
  // voice taken most recently goes.
  score.play(9, 81, 100).delay(1);
  score.play(9, 82, 100).delay(1);  // then voice 2, instrument 10
  // Nothing ranks lower than instrument 0: a voice of the note's own channel.
  score.play(3, 83, 100).delay(1);
  // Nothing of the note's channel either (channel 10 holds none): the voice taken longest ago,
  // channel 0's.
  score.play(10, 84, 100).delay(1);
  score.end();
  const PlayedScore played = play(score);
  const int expected[] = {1, 1, 2, 3, 0};
  for (std::uint32_t tick = 1; tick <= 5; ++tick) {
    SCOPED_TRACE(tick);
    EXPECT_EQ(voice_keyed_at(played.chip, tick), expected[tick - 1]);
    // The voice taken was keyed off first, at the tick of the note that took it.
    EXPECT_TRUE(keyed_off_at(played.chip, static_cast<unsigned>(expected[tick - 1]), tick));
  }
  EXPECT_EQ(played.player.figures.notes_cut, 5u);
  EXPECT_EQ(played.chip.most_keyed, 9u);
}

TEST(FmPlayer, PercussionGivesUpItsVoicesFirstAndADoubleVoiceNoteFindingNoneFreePlaysOne) {
  MusBuilder score;
  for (int channel = 0; channel < 8; ++channel) score.play(channel, 50 + channel, 100);
  score.play(15, bass_drum, 100).delay(1);  // voice 8, the percussion instrument 129
  score.play(8, 70, 100).delay(1);          // instrument 0 takes the drum's voice
  // The double-voice snare (instrument 131): nothing ranks lower, percussion holds no voice,
  // so the voice taken longest ago, voice 0; it plays its first voice alone.
  score.play(15, snare, 100).delay(1);
  score.end();
  const PlayedScore played = play(score);
  EXPECT_EQ(voice_keyed_at(played.chip, 1), 8);
  EXPECT_EQ(key_ons_at(played.chip, 1)[0].modulator_characteristic, 0u);
  ASSERT_EQ(voice_keyed_at(played.chip, 2), 0);
  EXPECT_EQ(key_ons_at(played.chip, 2)[0].modulator_characteristic, 128u + snare - 35);
  EXPECT_EQ(played.player.figures.notes_cut, 2u);
  EXPECT_EQ(played.chip.most_keyed, 9u);
}

// OPL2: a double-voice note on channel 0 (voices 0 and 1) and 7 notes on channel 1 hold the 9
// voices.
MusBuilder full_with_a_double_voice_note() {
  MusBuilder score;
  score.controller(0, 0, doubled).play(0, 60, 100).delay(1);
  for (int i = 0; i < 7; ++i) score.play(1, 40 + i, 100);
  score.delay(1);
  return score;
}

TEST(FmPlayer, ADoubleVoiceNoteThatLosesItsSecondVoiceSoundsOn) {
  MusBuilder score = full_with_a_double_voice_note();
  // Instrument 0: the double-voice instrument ranks lower; its second voice was taken last.
  score.play(2, 80, 100).delay(1);
  score.play(2, 81, 100).delay(1);  // then its first voice: the note ends
  score.end();
  const PlayedScore played = play(score);
  const std::vector<KeyOn> first = key_ons_at(played.chip, 0);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].modulator_characteristic, 255u - doubled);  // the second voice
  EXPECT_EQ(voice_keyed_at(played.chip, 2), static_cast<int>(first[1].channel));
  expect_notes(key_ons_at(played.chip, 2), {80});
  EXPECT_EQ(voice_keyed_at(played.chip, 3), static_cast<int>(first[0].channel));
  // Only the note that lost its first voice is cut.
  EXPECT_EQ(played.player.figures.notes_cut, 1u);
  EXPECT_EQ(played.chip.most_keyed, 9u);
}

// A second voice taken by another note is that note's alone: when the note it doubled loses
// its first voice too, the other note sounds on.
TEST(FmPlayer, ASecondVoiceTakenBelongsToItsNewNoteAlone) {
  MusBuilder score;
  score.controller(8, 0, doubled).play(8, 60, 100).delay(1);  // voices 0 and 1
  for (int i = 0; i < 7; ++i) score.play(1, 40 + i, 100);
  score.delay(1);
  // Channel 8's instrument is the highest: its voices go first, the most recent (the second)
  // before the other.
  score.play(2, 80, 100).delay(1);  // takes the second voice of channel 8's note
  score.play(1, 81, 100).delay(1);  // takes its first voice
  score.end();
  const PlayedScore played = play(score);
  const std::vector<KeyOn> doubled_note = key_ons_at(played.chip, 0);
  ASSERT_EQ(doubled_note.size(), 2u);
  const std::vector<KeyOn> taking = key_ons_at(played.chip, 2);
  ASSERT_EQ(taking.size(), 1u);
  expect_notes(taking, {80});
  const std::vector<KeyOn> taking_first = key_ons_at(played.chip, 3);
  ASSERT_EQ(taking_first.size(), 1u);
  expect_notes(taking_first, {81});
  EXPECT_NE(taking_first[0].channel, taking[0].channel);
  EXPECT_TRUE(played.chip.keyed[taking[0].channel]);  // note 80 sounds on
  EXPECT_TRUE(played.chip.keyed[taking_first[0].channel]);
  EXPECT_EQ(played.chip.keyed_count(), 9u);
  EXPECT_EQ(played.player.figures.notes_cut, 1u);  // channel 8's note alone
}

TEST_P(EachMode, ANewNoteTakesTheFreeVoiceReleasedLongestAgo) {
  const unsigned limit = voices_of(GetParam());
  MusBuilder score;
  for (unsigned i = 0; i < limit; ++i) score.play(0, static_cast<int>(40 + i), 100);
  score.delay(1);
  // Released in this order: the 5th note, the 2nd, the 8th.
  score.release(0, 44).delay(1).release(0, 41).delay(1).release(0, 47).delay(1);
  score.play(0, 90, 100).delay(1).play(0, 91, 100).delay(1).play(0, 92, 100).delay(1).end();
  const PlayedScore played = play(score, GetParam());
  const std::vector<KeyOn> first = key_ons_at(played.chip, 0);
  ASSERT_EQ(first.size(), limit);
  for (unsigned i = 0; i < limit; ++i) {
    EXPECT_EQ(first[i].channel, i);  // unused voices in their order
  }
  const auto channel_at = [&](std::uint32_t tick) {
    const std::vector<KeyOn> keys = key_ons_at(played.chip, tick);
    return keys.size() == 1 ? static_cast<int>(keys[0].channel) : -1;
  };
  EXPECT_EQ(channel_at(4), 4);
  EXPECT_EQ(channel_at(5), 1);
  EXPECT_EQ(channel_at(6), 7);
}

// Every sounding operator keeps 1.5 dB of headroom (two steps of the output level) beside its
// instrument's level, so that a score's loudest chords stay within the chip's 16 bits.
constexpr unsigned headroom = 2;

TEST(FmPlayer, VelocityVolumeAndExpressionAttenuateTheCarrier) {
  // The level keyed on for a note, after the given events on channel 0.
  const auto carrier_of = [](int instrument, int velocity, int volume, int expression) {
    MusBuilder score;
    score.controller(0, 0, instrument).controller(0, 3, volume).controller(0, 5, expression);
    score.play(0, 60, velocity).delay(1).end();
    const OplDecoder chip = play(score).chip;
    EXPECT_EQ(chip.key_ons.size(), 1u);
    return chip.key_ons.empty() ? KeyOn{} : chip.key_ons[0];
  };
  // At full velocity, volume and expression the instrument's own levels.
  EXPECT_EQ(carrier_of(plain, 127, 127, 127).carrier_level, headroom);
  EXPECT_EQ(carrier_of(plain, 127, 127, 127).modulator_level, plain_modulator_level);
  EXPECT_EQ(carrier_of(additive, 127, 127, 127).carrier_level, 5u + headroom);
  for (const int instrument : {plain, additive}) {
    SCOPED_TRACE(instrument);
    unsigned previous = carrier_of(instrument, 127, 127, 127).carrier_level;
    for (const int value : {100, 64, 32, 16}) {
      SCOPED_TRACE(value);
      const KeyOn by_velocity = carrier_of(instrument, value, 127, 127);
      EXPECT_GT(by_velocity.carrier_level, previous);
      EXPECT_EQ(carrier_of(instrument, 127, value, 127).carrier_level, by_velocity.carrier_level);
      EXPECT_EQ(carrier_of(instrument, 127, 127, value).carrier_level, by_velocity.carrier_level);
      // The modulator shapes the timbre in frequency modulation, and sounds when additive.
      if (instrument == plain) {
        EXPECT_EQ(by_velocity.modulator_level, plain_modulator_level);
      } else {
        EXPECT_GT(by_velocity.modulator_level, plain_modulator_level);
      }
      previous = by_velocity.carrier_level;
    }
    EXPECT_EQ(carrier_of(instrument, 1, 127, 127).carrier_level, 63u);  // the most there is
    // Both lower together attenuate more than either.
    EXPECT_GT(carrier_of(instrument, 64, 64, 127).carrier_level,
              carrier_of(instrument, 64, 127, 127).carrier_level);
  }
}

TEST(FmPlayer, AVolumeChangeReachesTheNotesSounding) {
  MusBuilder score;
  score.controller(0, 3, 127).play(0, 60, 127).delay(1).controller(0, 3, 40).delay(1);
  score.controller(0, 5, 127).controller(0, 3, 127).delay(1).end();
  MusBuilder without;  // the same, stopped after the change
  without.controller(0, 3, 127).play(0, 60, 127).delay(1).controller(0, 3, 40).delay(1).end();
  const OplDecoder quieter = play(without).chip;
  EXPECT_GT(quieter.carrier_level(0), 0u);
  EXPECT_TRUE(quieter.keyed[0]);
  EXPECT_EQ(play(score).chip.carrier_level(0), headroom);
}

// A volume or expression change levels each note sounding by its own velocity, not by the
// channel's last: each ends at the level it would have had if played after the change.
TEST(FmPlayer, AVolumeOrExpressionChangeKeepsEachNotesOwnVelocity) {
  for (const int controller : {3, 5}) {
    SCOPED_TRACE(controller);
    const auto level_of = [](const OplDecoder& chip, double note) {
      for (const KeyOn& key : chip.key_ons) {
        if (std::abs(cents_between(key.hertz(), note_hertz(note))) < 3) {
          return chip.carrier_level(key.channel);
        }
      }
      ADD_FAILURE() << "no note " << note;
      return 0u;
    };
    MusBuilder changed;
    changed.controller(0, controller, 64).play(0, 60, 127).play(0, 64, 20).delay(1);
    changed.controller(0, controller, 120).delay(1).end();
    MusBuilder after;  // the same notes, played after the change
    after.controller(0, controller, 120).play(0, 60, 127).play(0, 64, 20).delay(1).end();
    const OplDecoder chip = play(changed).chip;
    const OplDecoder expected = play(after).chip;
    EXPECT_EQ(level_of(chip, 60), level_of(expected, 60));
    EXPECT_EQ(level_of(chip, 64), level_of(expected, 64));
    EXPECT_LT(level_of(chip, 60), level_of(chip, 64));
  }
}

TEST(FmPlayer, NotesWithoutAVelocityKeepTheChannelsLastAndVelocityZeroReleases) {
  MusBuilder score;
  score.play(0, 60, 32).delay(1).play(0, 62).delay(1).play(0, 60, 0).delay(1).end();
  const PlayedScore played = play(score);
  ASSERT_EQ(played.chip.key_ons.size(), 2u);
  EXPECT_EQ(played.chip.key_ons[1].carrier_level, played.chip.key_ons[0].carrier_level);
  EXPECT_GT(played.chip.key_ons[0].carrier_level, 0u);
  ASSERT_EQ(played.chip.key_offs.size(), 1u);
  EXPECT_EQ(played.chip.key_offs[0].channel, played.chip.key_ons[0].channel);
  EXPECT_EQ(played.chip.key_offs[0].tick, 2u);
}

TEST_P(EachMode, PanChoosesTheOutputsInOpl3Mode) {
  const bool opl3 = GetParam() == OplMode::opl3;
  // The bank's 0xC0 byte with output bits of its own, as Freedoom's have: the pan decides.
  GenmidiBuilder composed;
  composed.instruments[0].voices[0].feedback = 0xF6;
  const GenmidiBank bank = read_bank(composed);
  struct Case {
    int pan;
    std::uint8_t outputs;  // bits 4 (left) and 5 (right) of register 0xC0
  };
  for (const Case c :
       {Case{0, 0x10}, Case{40, 0x10}, Case{64, 0x30}, Case{90, 0x20}, Case{127, 0x20}}) {
    SCOPED_TRACE(c.pan);
    MusBuilder score;
    score.controller(0, 4, c.pan).play(0, 60, 100).delay(1).end();
    const OplDecoder chip = play(score, GetParam(), bank).chip;
    ASSERT_EQ(chip.key_ons.size(), 1u);
    EXPECT_EQ(chip.key_ons[0].feedback_connection & 0xF0, opl3 ? c.outputs : 0x30);
    EXPECT_EQ(chip.key_ons[0].feedback_connection & 0x0F, 0x06);  // the instrument's own bits
  }
  // A note sounding moves with the pan.
  MusBuilder score;
  score.play(0, 60, 100).delay(1).controller(0, 4, 0).delay(1).end();
  EXPECT_EQ(play(score, GetParam()).chip.feedback_connection(0) & 0xF0, opl3 ? 0x10 : 0x30);
}

TEST(FmPlayer, AnInstrumentChangeTakesEffectWithTheNextNote) {
  MusBuilder score;
  score.play(0, 60, 100).delay(1).controller(0, 0, octave_down).delay(1);
  score.play(0, 64, 100).delay(1).end();
  const PlayedScore played = play(score);
  ASSERT_EQ(played.chip.key_ons.size(), 2u);
  EXPECT_EQ(played.chip.key_ons[0].modulator_characteristic, plain);
  EXPECT_EQ(played.chip.key_ons[1].modulator_characteristic, octave_down);
  expect_notes(key_ons_at(played.chip, 2), {64 - 12});
  // The first note sounds on as it began.
  EXPECT_TRUE(played.chip.keyed[0]);
  EXPECT_NEAR(
      cents_between(opl_hertz(played.chip.f_number(0), played.chip.block(0)), note_hertz(60)), 0.0,
      3.0);
  EXPECT_EQ(played.chip.modulator_register(0, 0x20), plain);
  // Values above 127 are taken as 127, as in the MIDI conversion.
  MusBuilder high;
  high.controller(0, 0, 200).play(0, 60, 100).delay(1).end();
  EXPECT_EQ(play(high).chip.key_ons.at(0).modulator_characteristic, 127);
}

TEST(FmPlayer, AVoiceTakenUpByAnotherInstrumentIsLoadedWithIt) {
  GenmidiBuilder composed;
  composed.instruments[1].voices[0].modulator = {0x21, 0x31, 0x41, 0x02, 0x80, 0x11};
  composed.instruments[1].voices[0].carrier = {0x22, 0x32, 0x42, 0x03, 0x40, 0x00};
  const GenmidiBank bank = read_bank(composed);
  MusBuilder score;
  score.controller(0, 3, 127);
  for (int i = 0; i < 9; ++i) score.play(0, 40 + i, 127);  // every voice
  score.delay(1).release(0, 40).delay(1);
  score.controller(0, 0, 1).play(0, 62, 127).delay(1).end();  // the one voice free
  const OplDecoder chip = play(score, OplMode::opl2, bank).chip;
  ASSERT_EQ(chip.key_ons.size(), 10u);
  ASSERT_EQ(chip.key_ons[9].channel, chip.key_ons[0].channel);
  const unsigned channel = chip.key_ons[9].channel;
  const GenmidiBuilder::Voice& sound = composed.instruments[1].voices[0];
  const std::pair<unsigned, std::size_t> registers[] = {{0x20, 0}, {0x60, 1}, {0x80, 2}, {0xE0, 3}};
  for (const auto& [base, byte] : registers) {
    SCOPED_TRACE(base);
    EXPECT_EQ(chip.modulator_register(channel, base), sound.modulator[byte]);
    EXPECT_EQ(chip.carrier_register(channel, base), sound.carrier[byte]);
  }
  // Key-scale level and output level joined in 0x40, at full velocity and volume.
  EXPECT_EQ(chip.modulator_register(channel, 0x40), 0x80 | 0x11);
  EXPECT_EQ(chip.carrier_register(channel, 0x40), 0x40 | headroom);
}

TEST(FmPlayer, AReleaseKeysItsNoteOffAtItsTick) {
  MusBuilder score;
  score.controller(1, 0, doubled).play(0, 60, 100).play(1, 62, 100).delay(5);
  score.release(0, 61).delay(1);  // no such note: nothing
  score.release(1, 62).delay(2).release(0, 60).delay(1).end();
  const PlayedScore played = play(score);
  const std::vector<KeyOff>& offs = played.chip.key_offs;
  ASSERT_EQ(offs.size(), 3u);
  EXPECT_EQ(offs[0].tick, 6u);  // both voices of the double-voice note
  EXPECT_EQ(offs[1].tick, 6u);
  EXPECT_EQ(offs[2].tick, 8u);
  EXPECT_EQ(offs[2].channel, 0u);
  EXPECT_EQ(played.chip.keyed_count(), 0u);
  // The release keeps the frequency: only the key-on bit changes.
  EXPECT_NEAR(
      cents_between(opl_hertz(played.chip.f_number(0), played.chip.block(0)), note_hertz(60)), 0.0,
      3.0);
}

TEST(FmPlayer, ANotePlayedAgainWhileItSoundsIsOneKey) {
  MusBuilder score;
  score.play(0, 60, 100).delay(1).play(0, 60, 100).delay(1).release(0, 60).delay(1).end();
  const PlayedScore played = play(score);
  EXPECT_EQ(played.chip.key_ons.size(), 2u);
  EXPECT_EQ(played.chip.most_keyed, 1u);
  EXPECT_EQ(played.chip.keyed_count(), 0u);
  EXPECT_EQ(played.player.figures.most_voices_needed, 1u);
}

TEST(FmPlayer, SystemEventsReleaseSilenceAndReset) {
  // All notes off: the channel's notes are released, other channels' not.
  MusBuilder notes_off;
  notes_off.play(0, 60, 100).play(0, 64, 100).play(1, 67, 100).delay(1).system(0, 11).delay(1);
  notes_off.end();
  PlayedScore played = play(notes_off);
  EXPECT_EQ(played.chip.keyed_count(), 1u);
  EXPECT_EQ(played.chip.key_offs.size(), 2u);
  EXPECT_EQ(played.player.notes_held, 1u);

  // All sounds off: silent at once (the most attenuation, the fastest release).
  MusBuilder sounds_off;
  sounds_off.play(0, 60, 127).delay(1).system(0, 10).delay(1).end();
  played = play(sounds_off);
  EXPECT_EQ(played.chip.keyed_count(), 0u);
  EXPECT_EQ(played.chip.carrier_level(0), 63u);
  EXPECT_EQ(played.chip.carrier_register(0, 0x80) & 0x0F, 0x0F);
  // Every voice whose last note was on the channel is keyed off and silent, whatever its
  // instrument (the first percussion instrument's too) and whether it still sounded or was
  // releasing; the other channels' voices sound on.
  MusBuilder every;
  every.controller(0, 0, doubled).play(0, 60, 127).play(0, 64, 127).delay(1).release(0, 64);
  every.play(15, 35, 127).play(15, bass_drum, 127).play(15, snare, 127).play(1, 50, 127);
  every.delay(1).system(0, 10).system(15, 10).delay(1).end();
  played = play(every, OplMode::opl3);
  ASSERT_EQ(played.chip.key_ons.size(), 9u);
  for (const KeyOn& key : played.chip.key_ons) {
    SCOPED_TRACE(key.channel);
    if (&key == &played.chip.key_ons.back()) {  // channel 1's note, played last
      EXPECT_TRUE(played.chip.keyed[key.channel]);
      continue;
    }
    EXPECT_FALSE(played.chip.keyed[key.channel]);
    EXPECT_EQ(played.chip.carrier_level(key.channel), 63u);
    EXPECT_EQ(played.chip.modulator_level(key.channel), 63u);
    EXPECT_EQ(played.chip.carrier_register(key.channel, 0x80), 0xFF);
    EXPECT_EQ(played.chip.modulator_register(key.channel, 0x80), 0xFF);
  }
  EXPECT_EQ(played.chip.keyed_count(), 1u);
  EXPECT_EQ(played.player.notes_held, 1u);
  // The next note sounds with its instrument again.
  MusBuilder again = sounds_off;
  again.events.pop_back();  // the score-end event
  again.play(0, 62, 127).delay(1).end();
  played = play(again);
  EXPECT_EQ(played.chip.key_ons.back().carrier_level, played.chip.key_ons.front().carrier_level);
  EXPECT_EQ(played.chip.carrier_register(played.chip.key_ons.back().channel, 0x80), 0x44);

  // Reset all controllers: the wheel back to the centre and full expression, the volume kept.
  MusBuilder reset;
  reset.controller(0, 3, 127).controller(0, 5, 40).pitch_wheel(0, 0).play(0, 60, 127).delay(1);
  reset.system(0, 14).delay(1).end();
  played = play(reset);
  EXPECT_NEAR(
      cents_between(opl_hertz(played.chip.f_number(0), played.chip.block(0)), note_hertz(60)), 0.0,
      3.0);
  EXPECT_EQ(played.chip.carrier_level(0), headroom);
  EXPECT_EQ(played.chip.key_ons.size(), 1u);
}

TEST_P(EachMode, RestartReleasesEveryNoteAndPlaysTheScoreAgain) {
  MusBuilder score;
  score.controller(0, 0, doubled).pitch_wheel(0, 200).play(0, 60, 100).delay(3);
  score.play(1, 70, 90).delay(4).play(2, 40, 80).delay(2);
  // Left as the score ends: they must not reach its start again.
  score.pitch_wheel(1, 0).controller(2, 0, fixed).controller(1, 3, 10).end();
  const Bytes bytes = score.build();
  FmPlayer player;
  std::vector<OplWrite> writes;
  ASSERT_EQ(fm_player_start(player, bytes, test_bank(), GetParam(), writes), ConversionStatus::Ok);
  OplDecoder chip;
  chip.apply_all(writes, 0);
  std::uint32_t tick = 0;
  const auto play_through = [&] {
    std::size_t groups = 0;
    for (;;) {
      writes.clear();
      if (!fm_play_group(player, tick, writes)) break;
      chip.apply_all(writes, tick);
      ++groups;
    }
    EXPECT_TRUE(writes.empty());
    return groups;
  };
  EXPECT_EQ(play_through(), 4u);
  EXPECT_EQ(tick, 9u);
  const std::vector<KeyOn> first_time = chip.key_ons;
  ASSERT_EQ(chip.keyed_count(), 4u);

  writes.clear();
  fm_player_restart(player, writes);
  chip.apply_all(writes, 9);
  EXPECT_EQ(chip.keyed_count(), 0u);
  EXPECT_EQ(chip.key_offs.size(), 4u);
  chip.key_ons.clear();
  EXPECT_EQ(play_through(), 4u);
  // The channels start again as at the start: instrument, wheel and all.
  ASSERT_EQ(chip.key_ons.size(), first_time.size());
  for (std::size_t i = 0; i < first_time.size(); ++i) {
    EXPECT_EQ(chip.key_ons[i].tick, first_time[i].tick);
    EXPECT_EQ(chip.key_ons[i].f_number, first_time[i].f_number);
    EXPECT_EQ(chip.key_ons[i].block, first_time[i].block);
    EXPECT_EQ(chip.key_ons[i].modulator_characteristic, first_time[i].modulator_characteristic);
  }
  EXPECT_EQ(player.figures.notes_played, 6u);  // the figures add up over the loop
}

// The player ends a damaged or cut score where the MIDI conversion ends it, with its status,
// offset, truncation flag and length.
TEST_P(EachMode, DamagedAndCutScoresEndAsTheConversionEndsThem) {
  MusBuilder good;
  good.play(0, 60, 100).delay(3).play(1, 62, 100).delay(200).release(0, 60).delay(1);
  good.pitch_wheel(1, 20).delay(2).end();
  const Bytes whole = good.build();
  struct Case {
    const char* name;
    Bytes bytes;
  };
  std::vector<Case> cases;
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    cases.push_back(
        {"cut", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size))});
  }
  for (const std::uint8_t type : std::to_array<std::uint8_t>({0x50, 0x70, 0xD0, 0xF3})) {
    MusBuilder damaged;
    damaged.play(0, 60, 100).delay(3).raw({type, 1, 2}).play(0, 64).delay(1).end();
    cases.push_back({"undefined event", damaged.build()});
  }
  const std::uint32_t longest = (1u << 28) - 1;  // the longest delta a MIDI file holds
  MusBuilder far;  // channel 0's second note comes 2^28 ticks after its first
  far.play(0, 60, 100).delay(1).play(1, 30, 100).delay(longest).play(0, 61).delay(1).end();
  cases.push_back({"delta too long", far.build()});
  MusBuilder not_written;  // system events the conversion does not write are not checked
  not_written.system(1, 15).delay(longest).system(2, 15).delay(1).system(1, 15).delay(1).end();
  cases.push_back({"long delta before an event not written", not_written.build()});
  MusBuilder channels;
  channels.primary_channels = 16;
  channels.play(0, 60).end();
  cases.push_back({"sixteen channels", channels.build()});
  MusBuilder past;
  past.score_start = 400;
  past.play(0, 60).end();
  cases.push_back({"events past the end", past.build()});
  cases.push_back({"not MUS", {'M', 'T', 'h', 'd', 0, 0, 0, 6}});
  MusBuilder gap;  // the events begin where the header says, after bytes that are none
  gap.score_start = 20;
  gap.play(0, 60, 100).delay(1).end();
  Bytes gap_bytes = gap.build();
  std::fill(gap_bytes.begin() + 16, gap_bytes.begin() + 20, std::uint8_t{0x50});
  cases.push_back({"events after a gap", gap_bytes});
  MusBuilder end_in_group;  // score end inside a group: the events before it play
  end_in_group.play(0, 60, 100).raw({0x60}).play(0, 62).delay(1);
  cases.push_back({"score end within a group", end_in_group.build()});

  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << ", " << c.bytes.size() << " bytes");
    ConversionOptions options;
    options.track_buffer_kb = 1024;
    const ConversionResult converted = convert_mus(c.bytes, options);
    const PlayedScore played = play_score(c.bytes, test_bank(), GetParam());
    if (played.start != ConversionStatus::Ok) {
      EXPECT_EQ(played.start, converted.status);
      EXPECT_EQ(played.player.error_offset, converted.error_offset);
      EXPECT_TRUE(played.setup.empty());
      continue;
    }
    EXPECT_EQ(played.player.status, converted.status);
    EXPECT_TRUE(played.player.ended);
    if (converted.ok()) {
      EXPECT_EQ(played.player.truncated, converted.truncated);
      EXPECT_EQ(played.end_tick, converted.elapsed_ticks);
    } else {
      EXPECT_EQ(played.player.error_offset, converted.error_offset);
    }
    // Ending again gives nothing more.
    FmPlayer player = played.player;
    std::vector<OplWrite> writes;
    std::uint32_t tick = 0;
    EXPECT_FALSE(fm_play_group(player, tick, writes));
    EXPECT_TRUE(writes.empty());
  }
}

TEST(FmPlayer, TheEventsBeforeDamageArePlayed) {
  MusBuilder damaged;
  damaged.play(0, 60, 100).delay(3).play(0, 64, 100).raw({0x50}).play(0, 67, 100).delay(1).end();
  const PlayedScore played = play(damaged);
  EXPECT_EQ(played.player.status, ConversionStatus::Corrupted);
  EXPECT_EQ(played.group_ticks, (std::vector<std::uint32_t>{0, 3}));
  EXPECT_EQ(played.chip.key_ons.size(), 2u);
  // A cut score plays to its last complete event, and a play event cut before its velocity
  // reads it as 0: a release, as in the MIDI conversion.
  MusBuilder cut;
  cut.play(0, 60, 100).delay(3).play(0, 64, 100);
  Bytes bytes = cut.build();
  bytes.pop_back();
  const PlayedScore cut_played = play_score(bytes, test_bank(), OplMode::opl2);
  EXPECT_TRUE(cut_played.player.truncated);
  EXPECT_EQ(cut_played.chip.key_ons.size(), 1u);
}

}  // namespace
}  // namespace brelvane::test
