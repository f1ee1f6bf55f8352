// The C interface against the C++ one: the same inputs and options give the same status,
// bytes and figures, through both C calls.
// Tests: capi/check_calls.cpp, capi/convert_calls.cpp, capi/outputs.cpp, capi/render_calls.cpp,
//   capi/note_calls.cpp, capi/run_calls.cpp, capi/struct_versions.cpp, capi/wad_calls.cpp.
#include "brelvane/brelvane.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <thread>

#include "brelvane/brelvane.hpp"
#include "run/run_inputs.hpp"
#include "support/genmidi_builder.hpp"
#include "support/midi_builder.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"
#include "support/wad_builder.hpp"

namespace brelvane::test {
namespace {

// Runs each C call beside its C++ counterpart on the same input and expects equal statuses, bytes
// and figures, so an expected value mostly comes from the C++ side. Builders make small scores,
// WADs and banks in memory; inputs, wad_inputs and option_sets hand them out by value, and each
// test loops over the combinations. Results of the C side are set up with their init call,
// compared, and then released with the free call that belongs to them. Some tests also pin plain
// numbers, since two sides that agree could still both be wrong.
struct Input {
  const char* name;
  Bytes bytes;
};

// The order is part of the contract: tests take the band by front(), the plain MIDI file as
// element 1, the bending one as element 2 and the cut score as element 3. New inputs belong at the
// end.
std::vector<Input> inputs() {
  MusBuilder band;
  band.primary_channels = 3;
  // 200 rounds with delays of 1 to 5 ticks make 600 ticks, and the delay of 40 before the end
  // brings the band to 640. Channels stay within 0 to 2, as primary_channels says, apart from the
  // notes on channel 15.
  for (int i = 0; i < 200; ++i) {
    band.play(i % 3, 40 + i % 30, 50 + i % 70)
        .pitch_wheel(i % 2, i)
        .delay(static_cast<std::uint32_t>(1 + i % 5));
    // The release repeats the channel and key expressions of the play above, so it ends the note
    // of this same round. The remainder by 128 keeps the controller value within 0 to 127 although
    // i goes up to 199.
    band.release(i % 3, 40 + i % 30).play(15, 35 + i % 10).controller(1, 3, i % 128);
  }
  band.delay(40).end();
  MusBuilder cut;
  // No end() is called here or on the next score: the events stop right after the raw byte.
  cut.play(0, 60).delay(10).raw({0x11});
  MusBuilder corrupted;
  corrupted.play(0, 60).raw({0x70});
  MusBuilder crowded;
  crowded.primary_channels = 16;
  MidiTrackBuilder track;
  // The first argument of these calls is the delay since the event before, so the bend comes at
  // tick 10 + 5 + 3 + 40 = 58 and the track ends at 78.
  track.program(0, 0, 30).on(0, 0, 60, 100).controller(10, 0, 32, 1).on(5, 9, 36, 90);
  track.sysex(3, {0x7E, 0x7F, 0xF7}).off(40, 0, 60).bend(0, 1, 9000).end(20);
  MidiBuilder tune;
  tune.format = 0;
  tune.division = 70;
  // A pitch-bend range of 24 semitones, bends within 2 semitones and beyond, a loop from 40.
  MidiTrackBuilder bending;
  // Controllers 101 and 100 at 0 select the pitch-bend range, and controller 6 then sets it to 24
  // semitones. They must come before the bends, which are read by that range.
  bending.controller(0, 2, 101, 0).controller(0, 2, 100, 0).controller(0, 2, 6, 24);
  // The centre is 8192. At 24 semitones, 8500 is 308 / 8192 * 24, about 0.9 semitones up, which
  // fits into a range of 2; 16000 is about 22.9 up and 100 about 23.7 down, which do not.
  bending.on(0, 2, 60, 90).bend(5, 2, 8500).bend(5, 2, 16000).bend(5, 2, 100);
  bending.meta(25, 0x06, {'l', 'o', 'o', 'p', 'S', 't', 'a', 'r', 't'}).off(10, 2, 60).end();
  MidiBuilder bends;
  bends.division = 70;
  return {{"band", band.build()},
          {"a MIDI file", tune.track(track).build()},
          {"a MIDI file that bends and loops", bends.track(bending).build()},
          {"cut short", cut.build()},
          {"corrupted", corrupted.build()},
          {"too many channels", crowded.build()},
          {"not a score", {'R', 'I', 'F', 'F', 1, 2, 3}},
          {"empty", {}}};
}

// Each pair holds the same choice twice, once for each interface. A field set on one side alone
// would make the comparisons fail for a reason that has nothing to do with the calls.
std::vector<std::pair<brelvane_options, ConversionOptions>> option_sets() {
  std::vector<std::pair<brelvane_options, ConversionOptions>> sets;
  // Each set starts again from the defaults of both interfaces, so no change carries over from the
  // set before it.
  auto add = [&](auto change) {
    brelvane_options c;
    brelvane_options_init(&c);
    ConversionOptions cpp;
    change(c, cpp);
    sets.emplace_back(c, cpp);
  };
  // Nothing is changed here, which compares the defaults themselves: should brelvane_options_init
  // and ConversionOptions differ in a value that matters, this set shows it.
  add([](brelvane_options&, ConversionOptions&) {});
  add([](brelvane_options& c, ConversionOptions& cpp) {
    c.running_status = 0;
    cpp.running_status = false;
    c.loop = 1;
    cpp.loop = true;
  });
  add([](brelvane_options& c, ConversionOptions& cpp) {
    c.format0 = 1;
    cpp.format0 = true;
    c.tick_rate = 140;
    cpp.tick_rate = 140;
    c.ticks_per_quarter = 480;
    cpp.ticks_per_quarter = 480;
  });
  // The band has 1,000 events besides its delays, and each takes at least 3 bytes in a track even
  // with running status, so its track is well over 1 KB.
  add([](brelvane_options& c, ConversionOptions& cpp) {
    c.track_buffer_kb = 1;
    cpp.track_buffer_kb = 1;
  });
  // 40,000 does not fit into the 15 bits a MIDI file has for ticks per quarter, which end at
  // 32,767. This set takes the inputs down the path of refused options.
  add([](brelvane_options& c, ConversionOptions& cpp) {
    c.ticks_per_quarter = 40000;  // out of range for both
    cpp.ticks_per_quarter = 40000;
  });
  return sets;
}

// Compares field by field with EXPECT, so that one run shows every figure that differs. The output
// size is left out; callers that need it compare it themselves. A new figure in both result types
// needs a line here, or no test will see it differ.
void expect_same_figures(const brelvane_result& c, const ConversionResult& cpp) {
  EXPECT_EQ(c.status, static_cast<int>(cpp.status));
  EXPECT_EQ(c.input_size, cpp.input_size);
  EXPECT_EQ(c.elapsed_ticks, cpp.elapsed_ticks);
  EXPECT_EQ(c.saved_status_bytes, cpp.saved_status_bytes);
  EXPECT_EQ(c.track_count, cpp.track_count);
  EXPECT_EQ(c.primary_channels, cpp.primary_channels);
  EXPECT_EQ(c.ticks_per_quarter, cpp.ticks_per_quarter);
  EXPECT_EQ(c.tempo, cpp.tempo);
  // The C struct holds its flags as numbers; the comparison with 0 makes a bool of them, so any
  // value but 0 counts as true.
  EXPECT_EQ(c.truncated != 0, cpp.truncated);
  EXPECT_EQ(c.error_offset, cpp.error_offset);
  // Compares the characters, not the pointers. Two null pointers also count as equal, but null and
  // an empty string do not.
  EXPECT_STREQ(c.error_detail, cpp.error_detail);
  EXPECT_EQ(c.midi_format, cpp.midi_format);
  EXPECT_EQ(c.midi_tracks, cpp.midi_tracks);
  EXPECT_EQ(c.midi_division, cpp.midi_division);
  EXPECT_EQ(c.instrument_count, cpp.instrument_count);
  // One counter for each controller number, 0 to 127. The number is streamed into the message
  // because the failing line alone would not tell which counter differs.
  for (std::size_t number = 0; number < 128; ++number) {
    EXPECT_EQ(c.dropped_controllers[number], cpp.dropped.controllers[number]) << number;
  }
  EXPECT_EQ(c.dropped_key_pressure, cpp.dropped.key_pressure);
  EXPECT_EQ(c.dropped_channel_pressure, cpp.dropped.channel_pressure);
  EXPECT_EQ(c.dropped_sysex, cpp.dropped.sysex);
  EXPECT_EQ(c.dropped_meta, cpp.dropped.meta);
  EXPECT_EQ(c.bends_scaled, cpp.bends_scaled);
  EXPECT_EQ(c.bends_clipped, cpp.bends_clipped);
  EXPECT_EQ(c.loop_marked != 0, cpp.loop_marked);
  EXPECT_EQ(c.loop_start_tick, cpp.loop_start_tick);
}

TEST(CInterface, GivesWhatTheCppInterfaceGives) {
  // The figures of the MIDI file that bends and loops are not all 0.
  const ConversionResult bends = convert_midi(inputs()[2].bytes);
  // Three bends follow the range of 24 semitones, so three are scaled; 16000 and 100 still lie
  // beyond 2 semitones and are clipped. Clipped bends are therefore counted among the scaled ones
  // too.
  EXPECT_EQ(bends.bends_scaled, 3u);
  EXPECT_EQ(bends.bends_clipped, 2u);
  EXPECT_TRUE(bends.loop_marked);
  // The delays before the marker add up to 5 + 5 + 5 + 25 = 40.
  EXPECT_EQ(bends.loop_start_tick, 40u);
  for (const Input& input : inputs()) {
    for (const auto& [c_options, cpp_options] : option_sets()) {
      SCOPED_TRACE(std::string(input.name) + ", options " +
                   std::to_string(c_options.ticks_per_quarter) + "/" +
                   std::to_string(c_options.track_buffer_kb));
      // Whatever is not MIDI goes to convert_mus, the empty input and the bytes that are no score
      // included. The C call, which is not told the kind, must arrive at the same error for them.
      const ConversionResult expected = detect_input(input.bytes) == InputKind::Midi
                                            ? convert_midi(input.bytes, cpp_options)
                                            : convert_mus(input.bytes, cpp_options);

      brelvane_result result;
      brelvane_result_init(&result);
      std::uint8_t* out = nullptr;
      std::size_t out_size = 0;
      const int status = brelvane_convert(input.bytes.data(), input.bytes.size(), &c_options, &out,
                                          &out_size, &result);
      EXPECT_EQ(status, static_cast<int>(expected.status));
      expect_same_figures(result, expected);
      // If a failed conversion leaves out null and the size 0, this makes an empty vector, which
      // equals the empty bytes of the C++ result.
      EXPECT_EQ(Bytes(out, out + out_size), expected.bytes);
      EXPECT_EQ(result.output_size, expected.output_size);
      // The output was allocated by the library and belongs to the caller, so it goes back through
      // brelvane_free, and not before the comparison above has read it.
      brelvane_free(out);

      std::size_t needed = 0;
      brelvane_result sized;
      brelvane_result_init(&sized);
      // Asks for the size first: with a null buffer of capacity 0, the call can only report how
      // many bytes it needs.
      const int asked = brelvane_convert_into(input.bytes.data(), input.bytes.size(), &c_options,
                                              nullptr, 0, &needed, &sized);
      if (expected.ok()) {
        // A song that converts but has no room is told apart from one that fails: here the status
        // is the buffer's, and needed holds the full size for the second call.
        EXPECT_EQ(asked, BRELVANE_BUFFER_TOO_SMALL);
        EXPECT_EQ(needed, expected.bytes.size());
        Bytes buffer(needed);
        std::size_t written = 0;
        // The buffer has exactly the size asked for, so a call that wanted even one byte more
        // would fail here. The struct sized is passed again without a new init, so the figures
        // compared below must be those of this call and not of the first.
        EXPECT_EQ(brelvane_convert_into(input.bytes.data(), input.bytes.size(), &c_options,
                                        buffer.data(), buffer.size(), &written, &sized),
                  BRELVANE_OK);
        EXPECT_EQ(buffer, expected.bytes);
        expect_same_figures(sized, expected);
      } else {
        // A conversion that fails reports its own error rather than the small buffer, and needs 0
        // bytes. A caller thus never allocates for a song that cannot be converted.
        EXPECT_EQ(asked, static_cast<int>(expected.status));
        EXPECT_EQ(needed, 0u);
      }
    }
  }
}

// WADs that hold every kind of input above as lumps, a damaged one, an empty one, and inputs
// that are no WAD.
std::vector<Input> wad_inputs() {
  const std::vector<Input> scores = inputs();
  WadBuilder sound;
  sound.identification = "IWAD";
  sound.lump("PLAYPAL", {1, 2, 3}).lump("D_TUNE", small_midi());
  // Eight lumps share one name, entries 2 to 9 of the directory. A lump must therefore be found by
  // its index, as a search by name could not tell them apart.
  for (const Input& score : scores) sound.lump("D_E1M1", score.bytes);
  // Names that are awkward as file names: one with a path and a byte outside ASCII, one that fills
  // all 8 characters a WAD has for a name and so has no closing zero there, and an empty one. They
  // bring the directory to 13 entries.
  sound.lump("../X\xff", small_midi(70)).lump("ABCDEFGH", scores.front().bytes).lump("");
  Bytes damaged = sound.build();
  // The value is one more than the size of the whole WAD, so entry 4 reaches outside the file. The
  // change is made in a built copy; the builder still gives the sound WAD below.
  set_field(damaged, sound.entry_offset(4), static_cast<std::uint32_t>(damaged.size() + 1));
  return {{"sound", sound.build()},
          {"damaged", damaged},
          {"empty", WadBuilder().build()},
          {"a score", scores.front().bytes},
          {"nothing", {}}};
}

TEST(CInterface, ListsWadMusicAsTheCppInterface) {
  for (const Input& input : wad_inputs()) {
    SCOPED_TRACE(input.name);
    const WadListing expected = list_wad_music(input.bytes);
    // No WAD here has 99 entries, so a call that forgot to set the count would be noticed, which a
    // start at 0 would hide for the empty one.
    std::size_t count = 99;
    brelvane_result result;
    brelvane_result_init(&result);
    // With a null music pointer, position 0 asks for the status and the count alone. This must
    // agree with the listing even where there is no music at position 0.
    const int status =
        brelvane_wad_music_at(input.bytes.data(), input.bytes.size(), 0, nullptr, &count, &result);
    EXPECT_EQ(status, static_cast<int>(expected.status));
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.input_kind, static_cast<int>(detect_input(input.bytes)));
    EXPECT_EQ(result.error_offset, expected.error_offset);
    EXPECT_STREQ(result.error_detail, expected.error_detail);
    // An assertion that stops the test, because the loop below uses count to index expected.music.
    ASSERT_EQ(count, expected.music.size());
    for (std::size_t position = 0; position < count; ++position) {
      brelvane_wad_music music;
      brelvane_wad_music_init(&music);
      ASSERT_EQ(brelvane_wad_music_at(input.bytes.data(), input.bytes.size(), position, &music,
                                      &count, nullptr),
                BRELVANE_OK);
      const WadMusic& lump = expected.music[position];
      EXPECT_EQ(music.index, lump.index);
      EXPECT_EQ(std::string(music.name), lump.name);
      EXPECT_EQ(std::string(music.file_stem), lump.file_stem);
      EXPECT_EQ(music.kind, static_cast<int>(lump.kind));
      EXPECT_EQ(music.offset, lump.offset);
      EXPECT_EQ(music.lump_size, lump.size);
    }
  }
}

TEST(CInterface, ConvertsWadMusicAsTheCppInterface) {
  for (const Input& input : wad_inputs()) {
    const WadListing listing = list_wad_music(input.bytes);
    for (const auto& [c_options, cpp_options] : option_sets()) {
      // Every entry of the directory, and one past the last.
      for (std::uint32_t index = 0; index <= listing.lump_count; ++index) {
        SCOPED_TRACE(std::string(input.name) + ", entry " + std::to_string(index) + ", options " +
                     std::to_string(c_options.ticks_per_quarter));
        // The expected result is built in steps, later ones replacing earlier ones. It starts from
        // the index alone: in the sound WAD, entry 0 holds three bytes that are no score and gives
        // NotMus, while index 13 is one past the last and gives InvalidOptions.
        ConversionResult expected;
        expected.status = index < listing.lump_count ? ConversionStatus::NotMus
                                                     : ConversionStatus::InvalidOptions;
        // A WAD that cannot be listed comes first: its error stands whatever the index and the
        // options are. Converting an empty WadMusic yields that error. Only in a sound WAD do bad
        // options decide, and then even for entries that hold no music.
        if (!listing.ok()) {
          expected = convert_wad_music(input.bytes, WadMusic{}, cpp_options);
        } else if (check_options(cpp_options) != ConversionStatus::Ok) {
          expected.status = ConversionStatus::InvalidOptions;
        }
        // Runs last, so that an entry the listing names as music gets its real conversion in place
        // of the status set above.
        for (const WadMusic& music : listing.music) {
          if (music.index == index) expected = convert_wad_music(input.bytes, music, cpp_options);
        }
        brelvane_result result;
        brelvane_result_init(&result);
        std::uint8_t* out = nullptr;
        std::size_t out_size = 0;
        const int status = brelvane_wad_convert(input.bytes.data(), input.bytes.size(), index,
                                                &c_options, &out, &out_size, &result);
        EXPECT_EQ(status, static_cast<int>(expected.status));
        expect_same_figures(result, expected);
        EXPECT_EQ(Bytes(out, out + out_size), expected.bytes);
        EXPECT_EQ(result.output_size, expected.output_size);
        brelvane_free(out);
      }
    }
  }
}

// convert is brelvane_convert: every kind of input, WADs and what is no song among them.
TEST(CInterface, ConvertsByKindAsTheCppInterface) {
  std::vector<Input> all = inputs();
  for (Input& input : wad_inputs()) all.push_back(std::move(input));
  // A MUS file is known by four bytes, these three and 0x1A, so this input ends inside its
  // signature.
  all.push_back({"three bytes", {'M', 'U', 'S'}});
  for (const Input& input : all) {
    for (const auto& [c_options, cpp_options] : option_sets()) {
      SCOPED_TRACE(std::string(input.name) + ", options " +
                   std::to_string(c_options.ticks_per_quarter));
      const ConversionResult expected = convert(input.bytes, cpp_options);
      brelvane_result result;
      brelvane_result_init(&result);
      std::uint8_t* out = nullptr;
      std::size_t out_size = 0;
      EXPECT_EQ(brelvane_convert(input.bytes.data(), input.bytes.size(), &c_options, &out,
                                 &out_size, &result),
                static_cast<int>(expected.status));
      expect_same_figures(result, expected);
      EXPECT_EQ(Bytes(out, out + out_size), expected.bytes);
      brelvane_free(out);
      // By its kind, as the calls of each kind convert it.
      const InputKind kind = detect_input(input.bytes);
      // The comparison above would also hold if both interfaces chose the wrong converter. These
      // checks tie the choice to the kind that detect_input gives.
      if (kind == InputKind::Midi) {
        EXPECT_EQ(expected.bytes, convert_midi(input.bytes, cpp_options).bytes);
      }
      if (kind == InputKind::Mus) {
        EXPECT_EQ(expected.bytes, convert_mus(input.bytes, cpp_options).bytes);
      }
      if (kind == InputKind::Wad) {
        // A WAD is no single song, so convert refuses it, yet input_size still tells the size of
        // the whole file.
        EXPECT_EQ(expected.status, ConversionStatus::NotMus);
        EXPECT_EQ(expected.input_size, input.bytes.size());
      }
    }
  }
}

TEST(CInterface, ChecksBanksAsTheCppInterface) {
  const Bytes bank = GenmidiBuilder{}.build();
  // The first 100 bytes of a good bank, used both as a file of its own and as a lump inside a WAD
  // whose directory is in order.
  const Bytes cut(bank.begin(), bank.begin() + 100);
  const std::vector<Input> banks = {
      {"a GENMIDI lump", bank},
      {"a WAD holding one", WadBuilder{}.lump("D_ONE", small_midi()).lump("GENMIDI", bank).build()},
      {"a WAD holding none", WadBuilder{}.lump("D_ONE", small_midi()).build()},
      {"a WAD holding a damaged one",
       WadBuilder{}.lump("PLAYPAL", {1}).lump("GENMIDI", cut).build()},
      {"a lump cut short", cut},
      {"a score", inputs().front().bytes},
      {"nothing", {}}};
  // Gathered in the order of banks, so that the statuses can be compared with fixed ones at the
  // end and not just with each other.
  std::vector<ConversionStatus> statuses;
  for (const Input& input : banks) {
    SCOPED_TRACE(input.name);
    const ConversionResult expected = bank_check(input.bytes);
    brelvane_result result;
    brelvane_result_init(&result);
    EXPECT_EQ(brelvane_bank_check(input.bytes.data(), input.bytes.size(), &result),
              static_cast<int>(expected.status));
    EXPECT_EQ(result.input_kind, static_cast<int>(detect_input(input.bytes)));
    EXPECT_EQ(result.detail, static_cast<int>(expected.detail));
    EXPECT_EQ(result.error_offset, expected.error_offset);
    EXPECT_STREQ(result.error_detail, expected.error_detail);
    statuses.push_back(expected.status);
  }
  // NoBank is kept for the one case of a readable WAD without a bank. A file that is neither a WAD
  // nor a bank, the empty one included, is Corrupted.
  EXPECT_EQ(statuses, (std::vector<ConversionStatus>{
                          ConversionStatus::Ok, ConversionStatus::Ok, ConversionStatus::NoBank,
                          ConversionStatus::Corrupted, ConversionStatus::Corrupted,
                          ConversionStatus::Corrupted, ConversionStatus::Corrupted}));
}

// check_input is brelvane_check_input: the same songs and findings, each finding with the line
// the program prints for it.
TEST(CInterface, GivesTheNotesOfTheCppInterface) {
  for (const Input& input : inputs()) {
    SCOPED_TRACE(input.name);
    // The null options of the C call below stand for the defaults that song_notes takes here.
    const SongNotes expected = song_notes(input.bytes);
    brelvane_notes* notes = nullptr;
    brelvane_result result;
    brelvane_result_init(&result);
    const int status =
        brelvane_song_notes(input.bytes.data(), input.bytes.size(), nullptr, &notes, &result);
    EXPECT_EQ(status, static_cast<int>(expected.status));
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.elapsed_ticks, expected.elapsed_ticks);
    EXPECT_EQ(result.error_offset, expected.error_offset);
    // Also asked after a failed call, with whatever handle it left; the answers must still match
    // the C++ result. The seconds are compared without a tolerance, here and for each note, so
    // both sides must give the very same number.
    EXPECT_EQ(brelvane_notes_seconds(notes), expected.seconds);
    EXPECT_EQ(brelvane_notes_channels(notes), expected.channels);
    ASSERT_EQ(brelvane_note_count(notes), expected.notes.size());
    for (std::size_t index = 0; index < expected.notes.size(); ++index) {
      const SongNote& want = expected.notes[index];
      brelvane_note note;
      brelvane_note_init(&note);
      ASSERT_EQ(brelvane_note_at(notes, index, &note), BRELVANE_OK);
      EXPECT_EQ(note.channel, want.channel);
      EXPECT_EQ(note.key, want.key);
      EXPECT_EQ(note.velocity, want.velocity);
      EXPECT_EQ(note.percussion != 0, want.percussion);
      EXPECT_EQ(note.start_tick, want.start_tick);
      EXPECT_EQ(note.end_tick, want.end_tick);
      EXPECT_EQ(note.start, want.start);
      EXPECT_EQ(note.end, want.end);
    }
    brelvane_note note;
    brelvane_note_init(&note);
    // The last note has the index size - 1, so the size itself is the first index that must be
    // refused. For a song without notes this is index 0.
    EXPECT_EQ(brelvane_note_at(notes, expected.notes.size(), &note), BRELVANE_INVALID_OPTIONS);
    brelvane_notes_free(notes);
  }
  // A null pointer that claims 3 bytes must be refused before anything is read; the places for the
  // notes and the result are null too.
  EXPECT_EQ(brelvane_song_notes(nullptr, 3, nullptr, nullptr, nullptr), BRELVANE_INVALID_OPTIONS);
}

TEST(CInterface, ChecksInputsAsTheCppInterface) {
  const Bytes bank = GenmidiBuilder{}.build();
  MusBuilder loud;
  // A volume of 200 lies above 127, the highest velocity MIDI has, so this song gives the check
  // something to find.
  loud.play(0, 60, 200).delay(70).release(0, 60).end();
  std::vector<Input> all = {{"loud", loud.build()}};
  for (Input& input : inputs()) all.push_back(std::move(input));
  for (Input& input : wad_inputs()) all.push_back(std::move(input));
  std::size_t lines = 0;
  for (const Input& input : all) {
    // Each of the 14 inputs is checked four times: as a file of its own or as part of a WAD, and
    // with or without a bank.
    for (const int in_wad : {0, 1}) {
      for (const Bytes& instruments : {Bytes{}, bank}) {
        SCOPED_TRACE(std::string(input.name) + (in_wad != 0 ? ", in a WAD" : "") +
                     (instruments.empty() ? "" : ", with a bank"));
        const CheckedInput expected =
            check_input(input.bytes, instruments, {}, in_wad != 0, "game.wad");
        brelvane_check* check = nullptr;
        brelvane_result result;
        brelvane_result_init(&result);
        const int status =
            brelvane_check_input(input.bytes.data(), input.bytes.size(), instruments.data(),
                                 instruments.size(), nullptr, in_wad, "game.wad", &check, &result);
        EXPECT_EQ(status, static_cast<int>(expected.status));
        EXPECT_EQ(result.input_kind, static_cast<int>(expected.kind));
        EXPECT_EQ(result.error_offset, expected.error_offset);
        EXPECT_EQ(result.detail, static_cast<int>(expected.detail));
        ASSERT_EQ(brelvane_check_song_count(check), expected.songs.size());
        // The C interface keeps the findings of all songs in one list, while C++ keeps them with
        // each song. The position therefore runs on from song to song: with 2 findings in the
        // first and 1 in the second, they are 0 and 1, then 2.
        std::size_t at = 0;
        for (std::size_t index = 0; index < expected.songs.size(); ++index) {
          const SongCheck& song = expected.songs[index];
          brelvane_check_song c_song;
          brelvane_check_song_init(&c_song);
          ASSERT_EQ(brelvane_check_song_at(check, index, &c_song), BRELVANE_OK);
          EXPECT_EQ(std::string(c_song.name), song.name);
          EXPECT_EQ(c_song.status, static_cast<int>(song.status));
          EXPECT_EQ(c_song.plays_as_written != 0, song.plays_as_written());
          ASSERT_EQ(c_song.finding_count, song.findings.size());
          for (const CheckFinding& finding : song.findings) {
            brelvane_check_finding c_finding;
            brelvane_check_finding_init(&c_finding);
            ASSERT_EQ(brelvane_check_finding_at(check, at++, &c_finding), BRELVANE_OK);
            EXPECT_EQ(c_finding.kind, static_cast<int>(finding.kind));
            EXPECT_EQ(c_finding.tick, finding.tick);
            EXPECT_EQ(c_finding.count, finding.count);
            EXPECT_EQ(c_finding.limit, finding.limit);
            EXPECT_EQ(c_finding.cut, finding.cut);
            EXPECT_EQ(std::string(c_finding.text), finding.text);
            // A line names its song by the label passed in, followed by a colon and the lump name
            // where there is one, as in game.wad:D_TUNE.
            EXPECT_NE(finding.text.find(song.name.empty() ? "game.wad" : "game.wad:" + song.name),
                      std::string::npos)
                << finding.text;
            ++lines;
          }
        }
        // By now the position has passed the findings of each song, so a larger count would mean a
        // finding that belongs to none.
        EXPECT_EQ(brelvane_check_finding_count(check), at);
        brelvane_check_free(check);
      }
    }
  }
  // Guards against a test that passes because the checks found nothing and the inner loop had
  // nothing to compare.
  EXPECT_GT(lines, 20u);
}

// run_inputs is brelvane_run_inputs: the same items, lines and outputs, with each flag.
TEST(CInterface, RunsInputsAsTheCppInterface) {
  const std::vector<Input> scores = inputs();
  const Bytes wad =
      WadBuilder{}.lump("D_ONE", scores.front().bytes).lump("D_TWO", small_midi()).build();
  // A WAD, scores without a folder, one that is cut short, one found in a folder, and a file that
  // could not be read, which has no bytes and just the flag.
  const std::vector<RunInput> given = {{"game.wad", "", wad, false},
                                       {"song.mus", "", scores.front().bytes, false},
                                       {"tune.mid", "", scores[1].bytes, false},
                                       {"cut.mus", "", scores[3].bytes, false},
                                       {"a.mus", "music", scores.front().bytes, false},
                                       {"lost.mus", "music", {}, true}};
  std::vector<brelvane_run_input> c_given;
  for (const RunInput& input : given) {
    brelvane_run_input c_input{};
    c_input.size = sizeof c_input;
    // The C structs borrow their names, folders and bytes from given, which must therefore stay
    // alive and unchanged until the calls are done.
    c_input.name = input.name.c_str();
    c_input.folder = input.folder.c_str();
    c_input.bytes = input.bytes.data();
    c_input.byte_count = input.bytes.size();
    c_input.unreadable = input.unreadable ? 1 : 0;
    c_given.push_back(c_input);
  }
  // The braces around the constants give the three values the one type that a list in a range for
  // needs.
  for (const unsigned flags :
       {0u, unsigned{BRELVANE_RUN_QUIET}, unsigned{BRELVANE_RUN_REWRITE_WADS}}) {
    for (const auto& [c_options, cpp_options] : option_sets()) {
      SCOPED_TRACE("flags " + std::to_string(flags) + ", options " +
                   std::to_string(c_options.ticks_per_quarter));
      const RunRecord expected =
          run_inputs(given, cpp_options,
                     {.quiet = (flags & BRELVANE_RUN_QUIET) != 0,
                      .rewrite_wads = (flags & BRELVANE_RUN_REWRITE_WADS) != 0});
      // Holds for the option set that is out of range and for the unreadable and cut inputs too:
      // such failures are told by the items, not by the status of the run.
      ASSERT_EQ(expected.status, ConversionStatus::Ok);
      brelvane_run* run = nullptr;
      ASSERT_EQ(brelvane_run_inputs(c_given.data(), c_given.size(), &c_options, flags, &run),
                BRELVANE_OK);
      std::vector<std::string> c_lines;
      std::vector<std::string> cpp_lines;
      // Both sides are brought into one text form, so that a difference shows as readable lines.
      // The lines of the run come first and those of the items follow in order; the C list must
      // have the same order.
      for (const ReportLine& line : expected.report.lines) cpp_lines.push_back("run " + line.text);
      ASSERT_EQ(brelvane_run_item_count(run), expected.items.size());
      for (std::size_t index = 0; index < expected.items.size(); ++index) {
        const RunItem& item = expected.items[index];
        brelvane_run_item c_item;
        brelvane_run_item_init(&c_item);
        ASSERT_EQ(brelvane_run_item_at(run, index, &c_item), BRELVANE_OK);
        EXPECT_EQ(std::string(c_item.name), item.name);
        EXPECT_EQ(c_item.folder != 0, item.folder);
        EXPECT_EQ(c_item.kind, static_cast<int>(item.kind));
        EXPECT_EQ(c_item.failed != 0, item.report.failed);
        for (const ReportLine& line : item.report.lines) {
          // Item, stream, tone and text: the first line of item 2 on stream 0 with tone 1 starts
          // with "2 01 ".
          cpp_lines.push_back(std::to_string(index) + " " +
                              std::to_string(static_cast<int>(line.stream)) +
                              std::to_string(static_cast<int>(line.tone)) + " " + line.text);
        }
      }
      for (std::size_t index = 0; index < brelvane_run_line_count(run); ++index) {
        brelvane_run_line line;
        brelvane_run_line_init(&line);
        ASSERT_EQ(brelvane_run_line_at(run, index, &line), BRELVANE_OK);
        // For a line of the whole run the item number is not compared, since it belongs to no
        // item.
        c_lines.push_back(line.whole_run != 0
                              ? std::string("run ") + line.text
                              : std::to_string(line.item) + " " + std::to_string(line.stream) +
                                    std::to_string(line.tone) + " " + line.text);
      }
      EXPECT_EQ(c_lines, cpp_lines);
      ASSERT_EQ(brelvane_run_output_count(run), expected.outputs.size());
      for (std::size_t index = 0; index < expected.outputs.size(); ++index) {
        const RunOutput& output = expected.outputs[index];
        brelvane_run_output c_output;
        brelvane_run_output_init(&c_output);
        brelvane_result result;
        brelvane_result_init(&result);
        ASSERT_EQ(brelvane_run_output_at(run, index, &c_output, &result), BRELVANE_OK);
        EXPECT_EQ(c_output.item, output.item);
        EXPECT_EQ(std::string(c_output.path), output.path);
        EXPECT_EQ(c_output.kind, static_cast<int>(output.kind));
        // The bytes and texts of an output are not freed one by one; they are read while the run
        // is alive, and brelvane_run_free comes after the last of them.
        EXPECT_EQ(Bytes(c_output.bytes, c_output.bytes + c_output.byte_count), output.result.bytes);
        EXPECT_EQ(c_output.source_input, output.source_input);
        EXPECT_EQ(c_output.source_offset, output.source_offset);
        EXPECT_EQ(c_output.source_size, output.source_size);
        EXPECT_EQ(std::string(c_output.sound_path), output.sound_path);
        EXPECT_EQ(std::string(c_output.bank_label), output.bank_label);
        EXPECT_EQ(c_output.bank_input, output.bank_input);
        expect_same_figures(result, output.result);
      }
      brelvane_run_free(run);
    }
  }
}

TEST(CInterface, OptionLimitsAreThoseOfTheCppInterface) {
  brelvane_options lowest;
  brelvane_options highest;
  brelvane_option_limits(&lowest, &highest);
  const OptionLimits limits = option_limits();
  EXPECT_EQ(lowest.ticks_per_quarter, limits.lowest.ticks_per_quarter);
  // Pinned as a number on both sides, so a change of the lowest rate has to be made here as well.
  EXPECT_EQ(lowest.tick_rate, 1u);
  EXPECT_EQ(limits.lowest.tick_rate, 1u);
  EXPECT_EQ(highest.track_buffer_kb, limits.highest.track_buffer_kb);
  EXPECT_EQ(highest.sample_rate, limits.highest.sample_rate);
  EXPECT_EQ(limits.highest.sample_rate, max_sample_rate);
  EXPECT_EQ(limits.lowest.sample_rate, min_sample_rate);
  // The lowest values must also be valid together, as one set of options.
  EXPECT_EQ(check_options(limits.lowest), ConversionStatus::Ok);
  // The highest rate calls for a tempo beyond 24 bits only at a division above 16.
  ConversionOptions highest_rate = limits.highest;
  highest_rate.ticks_per_quarter = 16;
  EXPECT_EQ(check_options(highest_rate), ConversionStatus::Ok);
}

TEST(CInterface, StatusTextsAreThoseOfTheCppInterface) {
  // The numbers are passed on whether or not a status has them, so both interfaces must also agree
  // on the text for an unknown one.
  for (int value = -1; value <= 20; ++value) {
    const auto status = static_cast<ConversionStatus>(value);
    EXPECT_STREQ(brelvane_status_name(value), status_name(status));
    EXPECT_STREQ(brelvane_status_message(value), status_message(status));
  }
  EXPECT_STREQ(brelvane_version(), version());
}

// A run's outputs say which bank their song plays with, as the run layer decides it.
TEST(CInterface, RunOutputsNameTheBankOfTheirSong) {
  const Bytes wad = WadBuilder{}
                        .lump("D_ONE", MusBuilder{}.end().build())
                        .lump("GENMIDI", GenmidiBuilder{}.build())
                        .build();
  const Bytes score = MusBuilder{}.play(0, 60).delay(10).end().build();
  // The braces clear both structs, so the fields not set below, such as the folder, stay null or
  // 0.
  brelvane_run_input given[2] = {};
  const char* names[2] = {"game.wad", "song.mus"};
  const Bytes* bytes[2] = {&wad, &score};
  std::vector<RunInput> inputs;
  for (int i = 0; i < 2; ++i) {
    given[i].size = sizeof given[i];
    given[i].name = names[i];
    given[i].bytes = bytes[i]->data();
    given[i].byte_count = bytes[i]->size();
    inputs.push_back({names[i], "", *bytes[i], false});
  }
  brelvane_run* run = nullptr;
  ASSERT_EQ(brelvane_run_inputs(given, 2, nullptr, 0, &run), BRELVANE_OK);
  const RunRecord expected = run_inputs(inputs, settings_for({}, false), false);
  ASSERT_EQ(brelvane_run_output_count(run), expected.outputs.size());
  std::vector<std::size_t> banks;
  for (std::size_t index = 0; index < expected.outputs.size(); ++index) {
    brelvane_run_output output;
    brelvane_run_output_init(&output);
    // The init call sets a value that stands for no input, so the 0 expected for the first output
    // must have been written by the call that follows.
    EXPECT_EQ(output.bank_input, BRELVANE_RUN_BANK);
    ASSERT_EQ(brelvane_run_output_at(run, index, &output, nullptr), BRELVANE_OK);
    EXPECT_EQ(output.bank_input, expected.outputs[index].bank_input);
    banks.push_back(output.bank_input);
  }
  // D_ONE plays with the bank in its own WAD, input 0. The score in song.mus has no bank beside
  // it, and the GENMIDI of the other input is not lent to it.
  EXPECT_EQ(banks, (std::vector<std::size_t>{0, BRELVANE_RUN_BANK}));
  // A struct of the version before the field is still filled as far as it goes.
  brelvane_run_output earlier;
  brelvane_run_output_init(&earlier);
  // The size tells the library where the caller's struct ends. Set to the offset of bank_input, it
  // allows writing up to that field but not into it.
  earlier.size = offsetof(brelvane_run_output, bank_input);
  // A mark that must survive the call: if it changes, the library wrote beyond the size it was
  // given, which in a program built with the shorter struct would be foreign memory.
  earlier.bank_input = 12345;
  ASSERT_EQ(brelvane_run_output_at(run, 0, &earlier, nullptr), BRELVANE_OK);
  EXPECT_EQ(earlier.bank_input, 12345u);
  EXPECT_STREQ(earlier.path, "game/D_ONE.mid");
  brelvane_run_free(run);
}

TEST(CInterface, ConversionsOnSeveralThreadsGiveTheSameBytes) {
  const Bytes mus = inputs().front().bytes;
  const Bytes expected = convert_mus(mus).bytes;
  // Given its full size before a thread starts, because the threads hold references to the
  // elements and a vector that grows would move them. Each thread writes its own element and mus
  // is just read, so no lock is needed.
  std::vector<Bytes> outputs(8);
  std::vector<std::thread> threads;
  for (Bytes& output : outputs) {
    threads.emplace_back([&output, &mus] {
      for (int round = 0; round < 20; ++round) {
        std::uint8_t* out = nullptr;
        std::size_t size = 0;
        // The status is not looked at here; a failed call shows in the comparison after the join.
        // Of the 20 rounds the last one's bytes are kept, the others add to the overlap between
        // threads.
        brelvane_convert(mus.data(), mus.size(), nullptr, &out, &size, nullptr);
        output.assign(out, out + size);
        brelvane_free(out);
      }
    });
  }
  // The joins must come before the outputs are read, and before the vectors that the threads refer
  // to go out of scope.
  for (std::thread& thread : threads) thread.join();
  for (const Bytes& output : outputs) EXPECT_EQ(output, expected);
}

}  // namespace
}  // namespace brelvane::test
