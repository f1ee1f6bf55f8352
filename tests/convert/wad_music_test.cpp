// The music of a WAD: kinds of input, the listing of music lumps with their stems, the
// conversion of one lump, and the rewrite of a WAD with a converter of MIDI lumps.
// Tests: convert/detect_input.cpp.
#include "convert/wad_music.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"
#include "support/test_files.hpp"
#include "support/wad_builder.hpp"

namespace brelvane::test {
namespace {

Bytes melody() {
  MusBuilder score;
  score.play(0, 60, 100).delay(70).release(0, 60).delay(10).end();
  return score.build();
}

// Forty rounds of 10 ticks over channels 0 and 1 and the percussion channel 15. The velocities run
// from 60 to 99 and the keys from 50 to 61, all within MIDI's limit of 127.
Bytes band() {
  MusBuilder score;
  score.primary_channels = 2;
  for (int i = 0; i < 40; ++i) {
    score.play(i % 2, 50 + i % 12, 60 + i).play(15, 35 + i % 5).delay(7);
    score.release(i % 2, 50 + i % 12).controller(1, 3, i).delay(3);
  }
  score.end();
  return score.build();
}

// A score with an undefined event after its first note.
Bytes damaged_score() {
  MusBuilder score;
  // The two raw bytes are the last of the score, so the damage starts at its size less 2; the
  // conversion test counts on that.
  score.play(0, 60, 100).delay(5).raw({0x50, 0x00});
  return score.build();
}

// What the listing must say of one lump.
struct Expected {
  // The number of the lump's directory entry, not its place in the listing: the third music lump
  // is entry 4.
  std::uint32_t index;
  std::string name;
  std::string stem;
  InputKind kind;
};

// A WAD of music lumps, other lumps and lumps that only look like music, under names that
// repeat, differ only in case, or hold bytes no file name should.
WadBuilder sound_wad(const std::string& identification = "PWAD", bool directory_first = false) {
  WadBuilder wad;
  wad.identification = identification;
  wad.directory_first = directory_first;
  // The numbers beside the lumps are their entry indexes. sound_wad_music and several tests below
  // name lumps by them or by their place in the listing, so a lump added anywhere but at the end
  // shifts those as well.
  wad.lump("PLAYPAL", {0, 0, 0, 255, 255, 255})      // 0
      .lump("D_E1M1", melody())                      // 1
      .lump("D_INTRO", small_midi(60))               // 2
      .lump("F_START")                               // 3: empty
      .lump("D_E1M1", band())                        // 4: the name again
      .lump("d_e1m1", small_midi(61))                // 5: in lower case
      .lump("MUS", bytes_of("MUS"))                  // 6: too short for the signature
      .lump("MTHD", bytes_of("MThx\0\0\0\6"))        // 7
      .lump("../EVIL", small_midi(62))               // 8
      .lump(".HIDDEN", melody())                     // 9
      .lump("A B\xff", band())                       // 10
      .lump("ABCDEFGH", small_midi(63))              // 11: all 8 bytes
      .lump("", melody())                            // 12: no name
      .lump(std::string("\0GARBAGE", 8), melody())   // 13: no name, bytes after the NUL
      .lump("D_LOWER", bytes_of("mus\x1a\0\0\0\0"))  // 14: the signature in lower case
      .lump("D_BAD", damaged_score())                // 15
      .lump("D_E1M1~2", melody())                    // 16: '~' is no stem byte
      .lump("D_E1M1", small_midi(64));               // 17: the third of the name
  return wad;
}

// Each byte a stem cannot hold becomes one '_', so "../EVIL" gives "___EVIL", and an empty name
// becomes "_". A stem already taken gets "~2", then "~3". As '~' is itself replaced, the lump
// named "D_E1M1~2" becomes "D_E1M1_2" and cannot clash with the suffixed stem of entry 4. Names
// that differ only in case count as different, so "d_e1m1" gets no suffix.
const std::vector<Expected>& sound_wad_music() {
  static const std::vector<Expected> music = {
      {1, "D_E1M1", "D_E1M1", InputKind::Mus},
      {2, "D_INTRO", "D_INTRO", InputKind::Midi},
      {4, "D_E1M1", "D_E1M1~2", InputKind::Mus},
      {5, "d_e1m1", "d_e1m1", InputKind::Midi},
      {8, "../EVIL", "___EVIL", InputKind::Midi},
      {9, ".HIDDEN", "_HIDDEN", InputKind::Mus},
      {10, "A B\xff", "A_B_", InputKind::Mus},
      {11, "ABCDEFGH", "ABCDEFGH", InputKind::Midi},
      {12, "", "_", InputKind::Mus},
      {13, "", "_~2", InputKind::Mus},
      {15, "D_BAD", "D_BAD", InputKind::Mus},
      {16, "D_E1M1~2", "D_E1M1_2", InputKind::Mus},
      {17, "D_E1M1", "D_E1M1~3", InputKind::Midi},
  };
  return music;
}

// Set 0, like any number but 1 and 2, is the defaults. Sets 1 and 2 change different fields, so
// that options lost on the way to the converter show up in the output.
ConversionOptions option_set(int which) {
  ConversionOptions options;
  if (which == 1) {
    options.format0 = true;
    options.tick_rate = 140;
    options.ticks_per_quarter = 140;
  } else if (which == 2) {
    options.running_status = false;
    options.loop = true;
    options.track_buffer_kb = 1;
  }
  return options;
}

// The details are compared as text, since two equal messages need not share one pointer.
void expect_same_result(const ConversionResult& result, const ConversionResult& expected) {
  EXPECT_EQ(result.status, expected.status);
  EXPECT_EQ(result.bytes, expected.bytes);
  EXPECT_EQ(result.output_size, expected.output_size);
  EXPECT_EQ(result.input_size, expected.input_size);
  EXPECT_EQ(result.elapsed_ticks, expected.elapsed_ticks);
  EXPECT_EQ(result.track_count, expected.track_count);
  EXPECT_EQ(result.saved_status_bytes, expected.saved_status_bytes);
  EXPECT_EQ(result.error_offset, expected.error_offset);
  EXPECT_STREQ(result.error_detail, expected.error_detail);
}

TEST(DetectInput, TellsTheKindByTheFirstBytes) {
  // The kind rests on the first four bytes, in exact case and at the very start: "MUS" is one byte
  // short, "pwad" has the wrong case and " IWAD" starts one byte late. "MTrk" opens a track within
  // a MIDI file, not the file itself.
  const std::vector<std::pair<std::string, InputKind>> cases = {
      {"MUS\x1a", InputKind::Mus},       {"MUS\x1a\x10\x00", InputKind::Mus},
      {"MThd\0\0\0\6", InputKind::Midi}, {"IWAD", InputKind::Wad},
      {"PWAD\0\0\0\0", InputKind::Wad},  {"MUS", InputKind::Unknown},
      {"MUS\x1b", InputKind::Unknown},   {"MTrk", InputKind::Unknown},
      {"pwad", InputKind::Unknown},      {"WAD2", InputKind::Unknown},
      {"", InputKind::Unknown},          {" IWAD", InputKind::Unknown},
  };
  for (const auto& [input, kind] : cases) {
    EXPECT_EQ(detect_input(bytes_of(input)), kind) << input;
  }
}

TEST(WadListing, GivesEveryMusicLumpInOrderWithAUniqueSafeStem) {
  for (const std::string identification : {"IWAD", "PWAD"}) {
    // Both layouts must give the same listing but for the offsets, which are compared with those
    // the builder works out for the layout in use.
    for (const bool directory_first : {false, true}) {
      SCOPED_TRACE(identification + (directory_first ? ", directory first" : ""));
      const WadBuilder wad = sound_wad(identification, directory_first);
      const WadListing listing = list_wad_music(wad.build());
      ASSERT_EQ(listing.status, ConversionStatus::Ok) << listing.error_detail;
      EXPECT_EQ(listing.iwad, identification == "IWAD");
      EXPECT_EQ(listing.lump_count, wad.lumps.size());
      const std::vector<Expected>& expected = sound_wad_music();
      ASSERT_EQ(listing.music.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        const WadMusic& music = listing.music[i];
        SCOPED_TRACE("lump " + std::to_string(expected[i].index));
        EXPECT_EQ(music.index, expected[i].index);
        EXPECT_EQ(music.name, expected[i].name);
        EXPECT_EQ(music.file_stem, expected[i].stem);
        EXPECT_EQ(music.kind, expected[i].kind);
        // The builder is asked by entry index, not by i: the listing leaves out lumps that are not
        // music, so i = 2 is entry 4.
        EXPECT_EQ(music.offset, wad.data_offset(music.index));
        EXPECT_EQ(music.size, wad.lumps[music.index].data.size());
      }
    }
  }
}

// A WAD with no lumps, or with none that is music, is still a sound WAD: the status is Ok and only
// the list is empty. The kind of WAD and the lump count are reported all the same.
TEST(WadListing, OfAnEmptyWadHasNoMusic) {
  for (const std::string identification : {"IWAD", "PWAD"}) {
    WadBuilder wad;
    wad.identification = identification;
    const WadListing listing = list_wad_music(wad.build());
    EXPECT_EQ(listing.status, ConversionStatus::Ok);
    EXPECT_EQ(listing.iwad, identification == "IWAD");
    EXPECT_EQ(listing.lump_count, 0u);
    EXPECT_TRUE(listing.music.empty());
  }
  WadBuilder no_music;
  no_music.lump("PLAYPAL", {1, 2, 3}).lump("F_START");
  const WadListing listing = list_wad_music(no_music.build());
  EXPECT_EQ(listing.status, ConversionStatus::Ok);
  EXPECT_EQ(listing.lump_count, 2u);
  EXPECT_TRUE(listing.music.empty());
}

// Inputs refused whole: the listing gives their status and where, and nothing else.
struct Refused {
  const char* what;
  Bytes input;
  ConversionStatus status;
  // Counted from the start of the whole input, and pointing at the header or directory field at
  // fault rather than at a lump's data.
  std::size_t offset;
  std::string detail;
};

std::vector<Refused> refused_inputs() {
  const WadBuilder wad = sound_wad("IWAD");
  const Bytes sound = wad.build();
  std::vector<Refused> refused;
  // An input that is no WAD at all has the status NotMus, offset 0 and no detail; Corrupted is
  // kept for inputs that begin as a WAD does.
  refused.push_back({"a MUS score", melody(), ConversionStatus::NotMus, 0, ""});
  refused.push_back({"nothing", {}, ConversionStatus::NotMus, 0, ""});
  // A WAD header is 12 bytes: the identification, the lump count at 4 and the directory's offset
  // at 8. Ten bytes hold the first two whole and cut the third, hence offset 8.
  Bytes cut(sound.begin(), sound.begin() + 10);
  refused.push_back({"cut header", cut, ConversionStatus::Corrupted, 8, "the header is cut short"});
  Bytes count = sound;
  // The count is a signed number, so with all its bits set it reads as -1.
  set_field(count, 4, 0xFFFFFFFF);
  refused.push_back(
      {"negative count", count, ConversionStatus::Corrupted, 4, "the lump count is negative"});
  // The last entry only is wrong: every music lump before it is sound, and still not listed.
  Bytes last = sound;
  // An entry holds the data's offset, then its size 4 bytes on, then the name. A size as large as
  // the whole file runs past the end from any offset above 0, and the error points at this size
  // field.
  const std::size_t last_size = wad.entry_offset(wad.lumps.size() - 1) + 4;
  set_field(last, last_size, static_cast<std::uint32_t>(sound.size()));
  refused.push_back({"last lump past the end", last, ConversionStatus::Corrupted, last_size,
                     "a lump runs past the end of the file"});
  Bytes directory = sound;
  // In the default layout the directory ends the file, so dropping one byte cuts its last entry.
  // The error points at the lump count, at offset 4, which asks for more entries than fit.
  directory.pop_back();
  refused.push_back({"directory cut short", directory, ConversionStatus::Corrupted, 4,
                     "the directory runs past the end of the file"});
  return refused;
}

// A listing is all or nothing. Several of these inputs begin with "IWAD" and hold sound music
// lumps, yet even the iwad flag and the lump count stay at their defaults once the input is
// refused.
TEST(WadListing, OfAnInputThatIsNotASoundWadHoldsNothing) {
  for (const Refused& input : refused_inputs()) {
    SCOPED_TRACE(input.what);
    const WadListing listing = list_wad_music(input.input);
    EXPECT_EQ(listing.status, input.status);
    EXPECT_EQ(listing.error_offset, input.offset);
    EXPECT_EQ(std::string(listing.error_detail), input.detail);
    EXPECT_TRUE(listing.music.empty());
    EXPECT_EQ(listing.lump_count, 0u);
    EXPECT_FALSE(listing.iwad);
  }
}

TEST(ConvertWadMusic, ConvertsAScoreAsConvertMusAndCopiesAMidiFile) {
  const Bytes wad = sound_wad().build();
  const WadListing listing = list_wad_music(wad);
  ASSERT_TRUE(listing.ok());
  for (int which = 0; which < 3; ++which) {
    const ConversionOptions options = option_set(which);
    for (const WadMusic& music : listing.music) {
      SCOPED_TRACE(music.file_stem + ", options " + std::to_string(which));
      // The lump is cut out of the WAD by the listing's own offset and size, so a wrong range in
      // the listing would show up here too.
      const Bytes lump(wad.begin() + music.offset, wad.begin() + music.offset + music.size);
      const ConversionResult result = convert_wad_music(wad, music, options);
      // D_BAD comes through here as well, so a failure must match that of convert_mus field by
      // field, not just a success.
      if (music.kind == InputKind::Mus) {
        expect_same_result(result, convert_mus(lump, options));
      } else {
        // A MIDI lump is copied whatever the options, so the same bytes are expected from all
        // three sets.
        EXPECT_EQ(result.status, ConversionStatus::Ok);
        EXPECT_EQ(result.bytes, lump);
        EXPECT_EQ(result.output_size, lump.size());
        EXPECT_EQ(result.input_size, lump.size());
      }
      if (result.ok()) keep_for_reader(result.bytes);
    }
  }
  // The damaged score fails where convert_mus says, counted within the lump.
  const WadMusic& bad = listing.music[10];
  ASSERT_EQ(bad.name, "D_BAD");
  const ConversionResult result = convert_wad_music(wad, bad);
  EXPECT_EQ(result.status, ConversionStatus::Corrupted);
  EXPECT_EQ(result.error_offset, damaged_score().size() - 2);
  EXPECT_TRUE(result.bytes.empty());
}

// A WadMusic is only a description that the caller hands back, perhaps changed or taken from
// another WAD. Its index, offset and size must all agree with the directory before any data is
// used.
TEST(ConvertWadMusic, RefusesALumpThatIsNotTheEntryItNames) {
  const WadBuilder builder = sound_wad();
  const Bytes wad = builder.build();
  const WadListing listing = list_wad_music(wad);
  ASSERT_TRUE(listing.ok());
  const WadMusic midi = listing.music[1];  // D_INTRO, entry 2
  ASSERT_EQ(midi.index, 2u);
  // Each case starts from a fresh copy of the right description, so exactly one field is wrong in
  // it.
  auto changed = [&](auto change) {
    WadMusic lump = midi;
    change(lump);
    return lump;
  };
  // The entries run from 0 to 17, so the lump count, 18, is the first index past the end. Entry 1
  // does hold music, but its offset and size are not the ones given.
  const std::vector<std::pair<const char*, WadMusic>> wrong = {
      {"no such entry", changed([&](WadMusic& l) { l.index = listing.lump_count; })},
      {"largest index", changed([](WadMusic& l) { l.index = 0xFFFFFFFF; })},
      {"another entry", changed([](WadMusic& l) { l.index = 1; })},
      {"another offset", changed([](WadMusic& l) { l.offset += 1; })},
      {"another size", changed([](WadMusic& l) { l.size -= 1; })},
      {"outside the WAD", changed([&](WadMusic& l) { l.offset = std::uint32_t(wad.size()); })},
  };
  for (const auto& [what, lump] : wrong) {
    SCOPED_TRACE(what);
    const ConversionResult result = convert_wad_music(wad, lump);
    EXPECT_EQ(result.status, ConversionStatus::InvalidOptions);
    EXPECT_TRUE(result.bytes.empty());
  }

  // An entry that holds no music, named rightly.
  WadMusic palette = midi;
  // The index, offset and size all match entry 0, so the check of the entry passes. The kind
  // copied from D_INTRO still says Midi, so the refusal must come from the lump's own bytes.
  palette.index = 0;
  palette.offset = static_cast<std::uint32_t>(builder.data_offset(0));
  palette.size = static_cast<std::uint32_t>(builder.lumps[0].data.size());
  EXPECT_EQ(convert_wad_music(wad, palette).status, ConversionStatus::NotMus);

  // Options out of range fail even a lump that would only be copied.
  ConversionOptions options;
  options.ticks_per_quarter = 0;
  EXPECT_EQ(convert_wad_music(wad, midi, options).status, ConversionStatus::InvalidOptions);

  // The WAD is judged as a whole before the lump: where only the last entry is wrong, D_INTRO's
  // own entry is still right, yet the conversion is refused with the status and offset that the
  // listing gives.
  for (const Refused& input : refused_inputs()) {
    SCOPED_TRACE(input.what);
    const ConversionResult result = convert_wad_music(input.input, midi);
    EXPECT_EQ(result.status, input.status);
    EXPECT_EQ(result.error_offset, input.offset);
    EXPECT_EQ(std::string(result.error_detail), input.detail);
    EXPECT_TRUE(result.bytes.empty());
  }
}

// A converter of MIDI lumps that makes a "score" of each lump's bytes, and fails those it is
// told to, as a real one would (with a status, offset, detail and size, and stray bytes).
struct FakeConverter {
  // A failure is chosen by the lump's bytes, not its name or index, because bytes and options are
  // all that a converter is given.
  struct Failure {
    Bytes lump;
    ConversionResult result;
  };
  std::vector<Failure> failures;
  // The lumps and options of each call, in order, those that fail included.
  std::vector<Bytes> seen;
  std::vector<ConversionOptions> options_seen;

  // The signature followed by the lump's bytes in reverse, so a lump "MThd" would give "MUS", 0x1A
  // and then "dhTM". Each MIDI lump thus gets a score of its own, unlike its input, and 4 bytes
  // longer, so the rewrite has to move the lumps that follow and correct their offsets.
  static Bytes score_of(const Bytes& midi) {
    const Bytes signature = {'M', 'U', 'S', 0x1A};
    Bytes score(signature.size() + midi.size());
    std::copy(signature.begin(), signature.end(), score.begin());
    std::reverse_copy(midi.begin(), midi.end(), score.begin() + 4);
    return score;
  }

  // The function returned holds a pointer to this object, which must stay alive and in place for
  // as long as the function is used.
  LumpConverter converter() {
    return [this](std::span<const std::uint8_t> lump, const ConversionOptions& options) {
      const Bytes bytes(lump.begin(), lump.end());
      // Recorded before the failures are looked up, so that seen also counts the lumps that fail.
      seen.push_back(bytes);
      options_seen.push_back(options);
      for (const Failure& failure : failures) {
        if (failure.lump == bytes) return failure.result;
      }
      ConversionResult result;
      result.status = ConversionStatus::Ok;
      result.bytes = score_of(bytes);
      result.output_size = result.bytes.size();
      return result;
    };
  }
};

bool is_midi(const Bytes& data) {
  return detect_input(data) == InputKind::Midi;
}

TEST(WadRewrite, ReplacesEveryMidiLumpAndKeepsEverythingElse) {
  for (const std::string identification : {"IWAD", "PWAD"}) {
    for (const bool directory_first : {false, true}) {
      SCOPED_TRACE(identification + (directory_first ? ", directory first" : ""));
      const WadBuilder wad = sound_wad(identification, directory_first);
      // The same lumps under the same 8 name bytes, every MIDI lump's data replaced, in the
      // usual layout.
      WadBuilder expected = wad;
      // Whichever layout the input has, the rewrite puts the directory last, so the expected WAD
      // is built that way for both.
      expected.directory_first = false;
      std::vector<Bytes> midi_lumps;
      for (WadBuilder::Lump& lump : expected.lumps) {
        if (!is_midi(lump.data)) continue;
        midi_lumps.push_back(lump.data);
        // Only the data changes here; build() then works out the offsets and sizes for the longer
        // lumps.
        lump.data = FakeConverter::score_of(lump.data);
      }
      FakeConverter fake;
      ConversionOptions options;
      // A value set only to be recognised: each call of the converter must be handed the caller's
      // options and not the defaults.
      options.tick_rate = 70;
      const WadRewrite rewrite = rewrite_wad(wad.build(), options, fake.converter());
      ASSERT_EQ(rewrite.result.status, ConversionStatus::Ok) << rewrite.result.error_detail;
      // Comparing whole files also covers what a listing does not show, such as the bytes after
      // the NUL in the name of entry 13.
      EXPECT_EQ(rewrite.result.bytes, expected.build());
      EXPECT_EQ(rewrite.result.output_size, rewrite.result.bytes.size());
      EXPECT_EQ(rewrite.converted, midi_lumps.size());
      EXPECT_TRUE(rewrite.failures.empty());
      EXPECT_EQ(fake.seen, midi_lumps);  // the MIDI lumps only, in directory order
      for (const ConversionOptions& seen : fake.options_seen) EXPECT_EQ(seen.tick_rate, 70u);
    }
  }
}

TEST(WadRewrite, OfAWadWithoutMidiLumpsIsTheSameWad) {
  WadBuilder wad = sound_wad("IWAD");
  // With the MIDI lumps gone there is nothing to replace, and as the input already has its
  // directory last, the output must equal it byte for byte.
  std::erase_if(wad.lumps, [](const WadBuilder::Lump& lump) { return is_midi(lump.data); });
  const Bytes bytes = wad.build();
  FakeConverter fake;
  const WadRewrite rewrite = rewrite_wad(bytes, {}, fake.converter());
  EXPECT_EQ(rewrite.result.status, ConversionStatus::Ok);
  EXPECT_EQ(rewrite.result.bytes, bytes);
  EXPECT_EQ(rewrite.converted, 0u);
  EXPECT_TRUE(fake.seen.empty());
}

TEST(WadRewrite, ListsEveryMidiLumpThatCannotBeConvertedAndWritesNothing) {
  const WadBuilder wad = sound_wad();
  FakeConverter fake;
  ConversionResult corrupted;
  corrupted.status = ConversionStatus::Corrupted;
  corrupted.error_offset = 17;
  corrupted.error_detail = "a track runs past the end of the file";
  corrupted.bytes = {1, 2, 3};  // stray bytes of a failed conversion are not kept
  ConversionResult too_long;
  too_long.status = ConversionStatus::ScoreTooLong;
  too_long.output_size = 70000;
  fake.failures = {{small_midi(61), corrupted}, {small_midi(63), too_long}};

  const WadRewrite rewrite = rewrite_wad(wad.build(), {}, fake.converter());
  EXPECT_EQ(rewrite.result.status, ConversionStatus::Corrupted);
  // The result of the whole takes the first failure in directory order and counts its offset from
  // the start of the WAD: entry 5's data offset plus the 17 within the lump. The failure's own
  // record below keeps the plain 17.
  EXPECT_EQ(rewrite.result.error_offset, wad.data_offset(5) + 17);
  EXPECT_STREQ(rewrite.result.error_detail, "a track runs past the end of the file");
  EXPECT_TRUE(rewrite.result.bytes.empty());
  EXPECT_EQ(rewrite.result.output_size, 0u);
  // Three of the five MIDI lumps did convert, but as no WAD is written the count stays at 0.
  EXPECT_EQ(rewrite.converted, 0u);
  // The first failure does not end the run, so one call reports every lump that needs attention.
  EXPECT_EQ(fake.seen.size(), 5u);  // every MIDI lump was tried
  ASSERT_EQ(rewrite.failures.size(), 2u);
  EXPECT_EQ(rewrite.failures[0].index, 5u);
  EXPECT_EQ(rewrite.failures[0].name, "d_e1m1");
  EXPECT_EQ(rewrite.failures[0].result.status, ConversionStatus::Corrupted);
  EXPECT_EQ(rewrite.failures[0].result.error_offset, 17u);
  EXPECT_STREQ(rewrite.failures[0].result.error_detail, "a track runs past the end of the file");
  EXPECT_TRUE(rewrite.failures[0].result.bytes.empty());
  EXPECT_EQ(rewrite.failures[1].index, 11u);
  EXPECT_EQ(rewrite.failures[1].name, "ABCDEFGH");
  EXPECT_EQ(rewrite.failures[1].result.status, ConversionStatus::ScoreTooLong);
  // The size a failed conversion reports is kept in its own record, while the result of the whole
  // has size 0.
  EXPECT_EQ(rewrite.failures[1].result.output_size, 70000u);
}

TEST(WadRewrite, OfAnInputThatIsNotASoundWadConvertsNothing) {
  for (const Refused& input : refused_inputs()) {
    SCOPED_TRACE(input.what);
    FakeConverter fake;
    const WadRewrite rewrite = rewrite_wad(input.input, {}, fake.converter());
    EXPECT_EQ(rewrite.result.status, input.status);
    EXPECT_EQ(rewrite.result.error_offset, input.offset);
    EXPECT_EQ(std::string(rewrite.result.error_detail), input.detail);
    EXPECT_TRUE(rewrite.result.bytes.empty());
    EXPECT_TRUE(rewrite.failures.empty());
    // The directory is checked in full before the first lump is converted, so even a WAD whose
    // last entry alone is wrong never reaches the converter.
    EXPECT_TRUE(fake.seen.empty());
  }
  FakeConverter fake;
  ConversionOptions options;
  // Options out of range are refused before any lump is converted, as the empty list of seen lumps
  // at the end shows.
  options.track_buffer_kb = 0;
  EXPECT_EQ(rewrite_wad(sound_wad().build(), options, fake.converter()).result.status,
            ConversionStatus::InvalidOptions);
  // A LumpConverter that holds no function is reported as a status and is not called.
  EXPECT_EQ(rewrite_wad(sound_wad().build(), {}, LumpConverter{}).result.status,
            ConversionStatus::InvalidOptions);
  EXPECT_TRUE(fake.seen.empty());
}

}  // namespace
}  // namespace brelvane::test
