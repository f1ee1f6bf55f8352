// Reading GENMIDI banks: a bank composed here read back field for field and written back byte
// for byte, and each kind of damage refused with its error at the offset of its field.
#include "fm/genmidi.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/genmidi_builder.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Holds the GENMIDI reader and writer to banks made by a builder, so the expected values don't
// come from the reader itself. The round trip compares every field through expect_operator, which
// runs four times per instrument, for the modulator and carrier of two voices, then writes the
// bank back and compares bytes. The damage test spoils a plain lump at offsets given by the
// helpers below and matches the error and its offset against a table row.
void expect_operator(const GenmidiOperator& read, const std::array<std::uint8_t, 6>& composed) {
  EXPECT_EQ(read.characteristic, composed[0]);
  EXPECT_EQ(read.attack_decay, composed[1]);
  EXPECT_EQ(read.sustain_release, composed[2]);
  EXPECT_EQ(read.waveform, composed[3]);
  EXPECT_EQ(read.key_scale, composed[4]);
  EXPECT_EQ(read.level, composed[5]);
}

TEST(GenmidiReader, ComposedBankReadsBackFieldForField) {
  const GenmidiBuilder composed = distinct_bank();
  const Bytes lump = composed.build();
  // 8 signature bytes, 175 instruments of 36 bytes and 175 names of 32 bytes: 8 + 6300 + 5600 =
  // 11908.
  ASSERT_EQ(lump.size(), 11908u);
  GenmidiBank bank;
  const GenmidiCheck check = read_genmidi(lump, bank);
  // Stops the test on failure, since the loop below would otherwise compare a bank that was never
  // filled.
  ASSERT_TRUE(check.ok()) << genmidi_error_text(check.error) << " at " << check.error_offset;
  for (std::size_t i = 0; i < 175; ++i) {
    SCOPED_TRACE(i);
    const GenmidiInstrument& read = bank.instruments[i];
    const GenmidiBuilder::Instrument& expected = composed.instruments[i];
    EXPECT_EQ(read.flags, expected.flags);
    // Bit 0 of the flags is fixed pitch and bit 2 is double voice; both accessors must agree with
    // the raw flags.
    EXPECT_EQ(read.fixed_pitch(), (expected.flags & 1) != 0);
    EXPECT_EQ(read.double_voice(), (expected.flags & 4) != 0);
    EXPECT_EQ(read.fine_tuning, expected.fine_tuning);
    EXPECT_EQ(read.fixed_note, expected.fixed_note);
    for (std::size_t v = 0; v < 2; ++v) {
      const GenmidiVoice& voice = read.voices[v];
      const GenmidiBuilder::Voice& expected_voice = expected.voices[v];
      expect_operator(voice.modulator, expected_voice.modulator);
      expect_operator(voice.carrier, expected_voice.carrier);
      EXPECT_EQ(voice.feedback, expected_voice.feedback);
      EXPECT_EQ(voice.unused, expected_voice.unused);
      EXPECT_EQ(voice.note_offset, expected_voice.note_offset);
    }
    const std::string& name = composed.names[i];
    // A name ends at its first NUL. Without one, find returns npos and substr keeps all 32
    // characters, as for instrument 5.
    EXPECT_EQ(genmidi_name(bank, i), name.substr(0, name.find('\0')));
  }
  EXPECT_EQ(genmidi_name(bank, 5), std::string(32, 'N'));  // no NUL at all
  EXPECT_EQ(genmidi_name(bank, 6), "Short");
}

TEST(GenmidiReader, ABankWritesBackTheBytesItWasReadFrom) {
  const Bytes lump = distinct_bank().build();
  GenmidiBank bank;
  ASSERT_TRUE(read_genmidi(lump, bank).ok());
  std::array<std::uint8_t, genmidi_size> written{};
  write_genmidi(bank, written);
  // With both end iterators given, std::equal compares the lengths too, so a lump of another size
  // would fail.
  EXPECT_TRUE(std::equal(written.begin(), written.end(), lump.begin(), lump.end()));

  // Bytes after the last name are left out, the bank being whole.
  Bytes longer = lump;
  longer.insert(longer.end(), {1, 2, 3});
  GenmidiBank from_longer;
  ASSERT_TRUE(read_genmidi(longer, from_longer).ok());
  write_genmidi(from_longer, written);
  EXPECT_TRUE(std::equal(written.begin(), written.end(), lump.begin(), lump.end()));
}

// Notes 35 to 81 map onto instruments 128 to 174, so note 60 gives 60 - 35 + 128 = 153. Notes on
// either side of that range give null. Addresses are compared, so the result must point into the
// bank itself and not at a copy.
TEST(GenmidiReader, PercussionNotesHaveTheirInstruments) {
  GenmidiBank bank;
  ASSERT_TRUE(read_genmidi(distinct_bank().build(), bank).ok());
  EXPECT_EQ(percussion_instrument(bank, 34), nullptr);
  EXPECT_EQ(percussion_instrument(bank, 35), &bank.instruments[128]);
  EXPECT_EQ(percussion_instrument(bank, 60), &bank.instruments[153]);
  EXPECT_EQ(percussion_instrument(bank, 81), &bank.instruments[174]);
  EXPECT_EQ(percussion_instrument(bank, 82), nullptr);
  EXPECT_EQ(percussion_instrument(bank, 127), nullptr);
}

// One row of the damage table. The offset is compared only when an error is expected, so accepted
// rows carry 0.
struct DamageCase {
  const char* name;
  std::function<void(Bytes&)> damage;
  GenmidiError error;
  std::size_t offset;
};

// Stores the low byte first. The cast wraps negative values to two's complement: -129 becomes
// 0xFF7F and is stored as 7F FF.
void set16(Bytes& bytes, std::size_t at, int value) {
  const auto field = static_cast<std::uint16_t>(value);
  bytes[at] = static_cast<std::uint8_t>(field & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(field >> 8);
}

// The note follows two bytes of flags and one of fine tuning. For instrument 7 that is 8 + 7 * 36
// + 3 = 263.
std::size_t fixed_note_at(std::size_t instrument) {
  return GenmidiBuilder::instrument_at(instrument) + 3;
}

// The offset fills the last two bytes of a 16-byte voice. For instrument 3, voice 0, that is 8 + 3
// * 36 + 4 + 14 = 134.
std::size_t note_offset_at(std::size_t instrument, std::size_t voice) {
  return GenmidiBuilder::voice_at(instrument, voice) + 14;
}

// A plain bank: no flags, so that each case sets the ones it needs.
Bytes plain_lump() {
  return GenmidiBuilder{}.build();
}

TEST(GenmidiReader, EachDamageIsRefusedWithItsErrorAtItsField) {
  using E = GenmidiError;
  // The returned closures capture by value, because they run long after the parameter they were
  // made from is gone.
  const auto resize = [](std::size_t size) { return [size](Bytes& b) { b.resize(size); }; };
  const auto replace = [](Bytes with) { return [with](Bytes& b) { b = with; }; };
  const std::size_t double_voice_instrument = 20;
  // A short lump whose bytes agree with the signature so far is cut short, with its own length as
  // the offset; one whose bytes differ, such as "MUS", is not GENMIDI at all, reported at 0.
  const DamageCase cases[] = {
      {"sound", [](Bytes&) {}, E::none, 0},
      {"empty", resize(0), E::cut_short, 0},
      {"part of the signature", resize(5), E::cut_short, 5},
      {"signature only", resize(8), E::cut_short, 8},
      {"cut in the instruments", resize(100), E::cut_short, 100},
      {"cut in the names", resize(7000), E::cut_short, 7000},
      {"last byte missing", resize(11907), E::cut_short, 11907},
      {"other signature", [](Bytes& b) { b[7] = '$'; }, E::not_genmidi, 0},
      {"short, other bytes", replace({'M', 'U', 'S'}), E::not_genmidi, 0},
      {"a WAD", replace({'I', 'W', 'A', 'D', 0, 0, 0, 0, 12, 0, 0, 0}), E::not_genmidi, 0},
      {"fixed note 128 played",
       [](Bytes& b) {
         // The fixed note of a melodic instrument counts only when bit 0 of its flags is set, and
         // then 127 is the highest accepted. Percussion instruments, from 128 on, have it checked
         // without the flag.
         b[GenmidiBuilder::instrument_at(7)] = 0x01;
         b[fixed_note_at(7)] = 128;
       },
       E::fixed_note_out_of_range, fixed_note_at(7)},
      {"fixed note 127 played",
       [](Bytes& b) {
         b[GenmidiBuilder::instrument_at(7)] = 0x01;
         b[fixed_note_at(7)] = 127;
       },
       E::none, 0},
      {"first percussion fixed note 255 without the flag",
       [](Bytes& b) { b[fixed_note_at(128)] = 255; }, E::fixed_note_out_of_range,
       fixed_note_at(128)},
      {"last melodic fixed note 200 never played", [](Bytes& b) { b[fixed_note_at(127)] = 200; },
       E::none, 0},
      {"note offset 128", [](Bytes& b) { set16(b, note_offset_at(3, 0), 128); },
       E::note_offset_out_of_range, note_offset_at(3, 0)},
      {"note offset -129", [](Bytes& b) { set16(b, note_offset_at(3, 0), -129); },
       E::note_offset_out_of_range, note_offset_at(3, 0)},
      {"note offsets 127 and -128",
       [](Bytes& b) {
         // Both ends of the accepted range; the two rows above go one step past each end.
         set16(b, note_offset_at(3, 0), 127);
         set16(b, note_offset_at(4, 0), -128);
       },
       E::none, 0},
      {"second voice's offset 1000 played",
       [&](Bytes& b) {
         // Bit 2 brings the second voice into use, so its offset is checked. The next row puts the
         // same 1000 in instrument 21, whose flags are clear, and is accepted.
         b[GenmidiBuilder::instrument_at(double_voice_instrument)] = 0x04;
         set16(b, note_offset_at(double_voice_instrument, 1), 1000);
       },
       E::note_offset_out_of_range, note_offset_at(double_voice_instrument, 1)},
      {"second voice's offset 1000 never played",
       [](Bytes& b) { set16(b, note_offset_at(21, 1), 1000); }, E::none, 0},
      {"the first damage in the lump is the one named",
       [](Bytes& b) {
         // Damage is written from the back forwards, so the error must follow the position in the
         // lump: instrument 148 comes before 149 and 150.
         set16(b, note_offset_at(150, 0), 30000);
         b[fixed_note_at(149)] = 130;
         set16(b, note_offset_at(148, 0), -30000);
       },
       E::note_offset_out_of_range, note_offset_at(148, 0)},
      {"values the chip ignores",
       [](Bytes& b) {
         const std::size_t at = GenmidiBuilder::voice_at(11, 0);
         // 0xFFF8 leaves bits 0 to 2 clear, so the instrument has neither a fixed pitch nor a
         // second voice.
         set16(b, GenmidiBuilder::instrument_at(11), 0xFFF8);  // undefined flags
         b[at + 3] = 0xFF;                                     // waveform
         b[at + 4] = 0x3F;                                     // key scale level with low bits
         b[at + 5] = 0xFF;                                     // output level above 63
         b[at + 6] = 0xFF;                                     // feedback with the output bits
         b[at + 13] = 0xFF;                                    // unused
         b[GenmidiBuilder::instrument_at(11) + 2] = 0;         // fine tuning
         b[GenmidiBuilder::name_at(11)] = 0xFF;                // a name of any bytes
       },
       E::none, 0},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh lump for each row, so that no damage carries over to the next.
    Bytes lump = plain_lump();
    c.damage(lump);
    GenmidiBank bank;
    bank.instruments[0].fixed_note = 99;  // left as it is when the lump is refused
    const GenmidiCheck check = read_genmidi(lump, bank);
    EXPECT_EQ(check.error, c.error) << genmidi_error_text(check.error);
    EXPECT_EQ(check.ok(), c.error == E::none);
    if (c.error != E::none) {
      EXPECT_EQ(check.error_offset, c.offset);
      // The bound is inclusive because a lump that is cut short reports its own size, one past its
      // last byte.
      EXPECT_LE(check.error_offset, lump.size());
      EXPECT_EQ(bank.instruments[0].fixed_note, 99);
    } else {
      // 60 is the note a plain bank holds there, so an accepted lump must have overwritten the 99.
      EXPECT_EQ(bank.instruments[0].fixed_note, 60);
    }
  }
}

TEST(GenmidiReader, EveryErrorHasItsOwnText) {
  std::set<std::string> texts;
  // The value none is left out of the list because its text is empty, as checked after the loop.
  for (const GenmidiError error :
       {GenmidiError::not_genmidi, GenmidiError::cut_short, GenmidiError::fixed_note_out_of_range,
        GenmidiError::note_offset_out_of_range}) {
    const std::string text = genmidi_error_text(error);
    EXPECT_FALSE(text.empty());
    // insert reports false in second when the set already holds the text, which catches two errors
    // sharing one.
    EXPECT_TRUE(texts.insert(text).second) << text;
  }
  EXPECT_STREQ(genmidi_error_text(GenmidiError::none), "");
}

}  // namespace
}  // namespace brelvane::test
