/*
 * Moves values between the C structs that callers see and the C++ types the converter works with.
 * Options come in through read_options, which fills a struct with defaults, lays the caller's
 * bytes over it and passes each table option on by way of c_option. Results, WAD songs and lump
 * failures go out the other way: each writer fills a complete local struct first, then gives the
 * caller only as many bytes as the caller's size allows. The option code is driven by the offset
 * and type in the option table, so it names no option itself.
 */
#include "capi/struct_versions.hpp"

#include <cstdint>

#include "convert/options.hpp"

namespace brelvane {

// write_result and write_lump_failure hand an ErrorDetail to C callers by casting it to int, so
// the two lists of numbers must agree. Each pair is compared at compile time: renumbering one
// side, or inserting a value in the middle of only one, stops the build instead of giving callers
// the wrong detail. A new detail needs its own line here, as nothing notices one that is absent.
static_assert(BRELVANE_DETAIL_NONE == static_cast<int>(ErrorDetail::none));
static_assert(BRELVANE_DETAIL_MIDI_NO_HEADER == static_cast<int>(ErrorDetail::midi_no_header));
static_assert(BRELVANE_DETAIL_MIDI_HEADER_CUT_SHORT ==
              static_cast<int>(ErrorDetail::midi_header_cut_short));
static_assert(BRELVANE_DETAIL_MIDI_HEADER_TOO_SHORT ==
              static_cast<int>(ErrorDetail::midi_header_too_short));
static_assert(BRELVANE_DETAIL_MIDI_HEADER_PAST_END ==
              static_cast<int>(ErrorDetail::midi_header_past_end));
static_assert(BRELVANE_DETAIL_MIDI_UNKNOWN_FORMAT ==
              static_cast<int>(ErrorDetail::midi_unknown_format));
static_assert(BRELVANE_DETAIL_MIDI_ZERO_TICKS_PER_QUARTER ==
              static_cast<int>(ErrorDetail::midi_zero_ticks_per_quarter));
static_assert(BRELVANE_DETAIL_MIDI_UNKNOWN_FRAME_RATE ==
              static_cast<int>(ErrorDetail::midi_unknown_frame_rate));
static_assert(BRELVANE_DETAIL_MIDI_ZERO_TICKS_PER_FRAME ==
              static_cast<int>(ErrorDetail::midi_zero_ticks_per_frame));
static_assert(BRELVANE_DETAIL_MIDI_MISSING_TRACKS ==
              static_cast<int>(ErrorDetail::midi_missing_tracks));
static_assert(BRELVANE_DETAIL_MIDI_CHUNK_HEADER_CUT_SHORT ==
              static_cast<int>(ErrorDetail::midi_chunk_header_cut_short));
static_assert(BRELVANE_DETAIL_MIDI_TRACK_PAST_END ==
              static_cast<int>(ErrorDetail::midi_track_past_end));
static_assert(BRELVANE_DETAIL_MIDI_CHUNK_PAST_END ==
              static_cast<int>(ErrorDetail::midi_chunk_past_end));
static_assert(BRELVANE_DETAIL_MIDI_DELTA_TOO_LONG ==
              static_cast<int>(ErrorDetail::midi_delta_too_long));
static_assert(BRELVANE_DETAIL_MIDI_CUT_IN_DELTA ==
              static_cast<int>(ErrorDetail::midi_cut_in_delta));
static_assert(BRELVANE_DETAIL_MIDI_CUT_IN_EVENT ==
              static_cast<int>(ErrorDetail::midi_cut_in_event));
static_assert(BRELVANE_DETAIL_MIDI_DATA_BYTE_EXPECTED ==
              static_cast<int>(ErrorDetail::midi_data_byte_expected));
static_assert(BRELVANE_DETAIL_MIDI_NO_RUNNING_STATUS ==
              static_cast<int>(ErrorDetail::midi_no_running_status));
static_assert(BRELVANE_DETAIL_MIDI_SYSTEM_MESSAGE ==
              static_cast<int>(ErrorDetail::midi_system_message));
static_assert(BRELVANE_DETAIL_MIDI_LENGTH_TOO_LONG ==
              static_cast<int>(ErrorDetail::midi_length_too_long));
static_assert(BRELVANE_DETAIL_MIDI_EVENT_PAST_END ==
              static_cast<int>(ErrorDetail::midi_event_past_end));
static_assert(BRELVANE_DETAIL_MIDI_TEMPO_LENGTH ==
              static_cast<int>(ErrorDetail::midi_tempo_length));
static_assert(BRELVANE_DETAIL_WAD_HEADER_CUT_SHORT ==
              static_cast<int>(ErrorDetail::wad_header_cut_short));
static_assert(BRELVANE_DETAIL_WAD_NEGATIVE_LUMP_COUNT ==
              static_cast<int>(ErrorDetail::wad_negative_lump_count));
static_assert(BRELVANE_DETAIL_WAD_NEGATIVE_DIRECTORY_OFFSET ==
              static_cast<int>(ErrorDetail::wad_negative_directory_offset));
static_assert(BRELVANE_DETAIL_WAD_DIRECTORY_OUTSIDE ==
              static_cast<int>(ErrorDetail::wad_directory_outside));
static_assert(BRELVANE_DETAIL_WAD_DIRECTORY_OVERFLOWS ==
              static_cast<int>(ErrorDetail::wad_directory_overflows));
static_assert(BRELVANE_DETAIL_WAD_DIRECTORY_PAST_END ==
              static_cast<int>(ErrorDetail::wad_directory_past_end));
static_assert(BRELVANE_DETAIL_WAD_NEGATIVE_LUMP_OFFSET ==
              static_cast<int>(ErrorDetail::wad_negative_lump_offset));
static_assert(BRELVANE_DETAIL_WAD_NEGATIVE_LUMP_SIZE ==
              static_cast<int>(ErrorDetail::wad_negative_lump_size));
static_assert(BRELVANE_DETAIL_WAD_LUMP_OUTSIDE == static_cast<int>(ErrorDetail::wad_lump_outside));
static_assert(BRELVANE_DETAIL_WAD_LUMP_OVERFLOWS ==
              static_cast<int>(ErrorDetail::wad_lump_overflows));
static_assert(BRELVANE_DETAIL_WAD_LUMP_PAST_END ==
              static_cast<int>(ErrorDetail::wad_lump_past_end));
static_assert(BRELVANE_DETAIL_SCORE_TOO_MANY_BYTES ==
              static_cast<int>(ErrorDetail::score_too_many_bytes));
static_assert(BRELVANE_DETAIL_SCORE_TOO_LONG_IN_TIME ==
              static_cast<int>(ErrorDetail::score_too_long_in_time));
static_assert(BRELVANE_DETAIL_LUMP_NO_SUCH_LUMP ==
              static_cast<int>(ErrorDetail::lump_no_such_lump));
static_assert(BRELVANE_DETAIL_LUMP_NOT_MUSIC == static_cast<int>(ErrorDetail::lump_not_music));
static_assert(BRELVANE_DETAIL_BANK_NOT_GENMIDI == static_cast<int>(ErrorDetail::bank_not_genmidi));
static_assert(BRELVANE_DETAIL_BANK_CUT_SHORT == static_cast<int>(ErrorDetail::bank_cut_short));
static_assert(BRELVANE_DETAIL_BANK_FIXED_NOTE_OUT_OF_RANGE ==
              static_cast<int>(ErrorDetail::bank_fixed_note_out_of_range));
static_assert(BRELVANE_DETAIL_BANK_NOTE_OFFSET_OUT_OF_RANGE ==
              static_cast<int>(ErrorDetail::bank_note_offset_out_of_range));
static_assert(BRELVANE_DETAIL_BANK_MISSING == static_cast<int>(ErrorDetail::bank_missing));
static_assert(BRELVANE_DETAIL_RENDER_TOO_LONG == static_cast<int>(ErrorDetail::render_too_long));
static_assert(BRELVANE_DETAIL_SOUNDFONT_NOT_SF2 ==
              static_cast<int>(ErrorDetail::soundfont_not_sf2));
static_assert(BRELVANE_DETAIL_SOUNDFONT_CUT_SHORT ==
              static_cast<int>(ErrorDetail::soundfont_cut_short));
static_assert(BRELVANE_DETAIL_SOUNDFONT_CHUNK_PAST_END ==
              static_cast<int>(ErrorDetail::soundfont_chunk_past_end));
static_assert(BRELVANE_DETAIL_SOUNDFONT_PART_MISSING ==
              static_cast<int>(ErrorDetail::soundfont_part_missing));
static_assert(BRELVANE_DETAIL_SOUNDFONT_UNREADABLE ==
              static_cast<int>(ErrorDetail::soundfont_unreadable));
static_assert(BRELVANE_DETAIL_SOUNDFONT_MISSING ==
              static_cast<int>(ErrorDetail::soundfont_missing));
static_assert(BRELVANE_DETAIL_ENCODER_FLAC == static_cast<int>(ErrorDetail::encoder_flac));
static_assert(BRELVANE_DETAIL_ENCODER_OPUS == static_cast<int>(ErrorDetail::encoder_opus));
static_assert(BRELVANE_DETAIL_ENCODER_GZIP == static_cast<int>(ErrorDetail::encoder_gzip));
static_assert(BRELVANE_DETAIL_ENCODER_LOUDNESS == static_cast<int>(ErrorDetail::encoder_loudness));

// The kind is found from the bytes and leaves as the enum's own number, so renumbering that enum
// changes what C callers get.
int input_kind_of(std::span<const std::uint8_t> input) {
  return static_cast<int>(detect_input(input));
}

// Reads a field without knowing its name: the table entry gives its place and type, and the switch
// picks how many bytes to copy and how to read them. Returning a double loses nothing, since a
// double holds every 32-bit whole number exactly.
double c_option(const brelvane_options& options, const OptionSpec& option) {
  const CField& field = option.c_field;
  // The offset counts bytes, so the struct is addressed as bytes; adding it to a brelvane_options
  // pointer would step over whole structs.
  const auto* at = reinterpret_cast<const std::uint8_t*>(&options) + field.offset;
  switch (field.type) {
    case CFieldType::none: break;
    case CFieldType::whole: {
      std::uint32_t value = 0;
      // Copying the bytes out avoids reading through a cast pointer, which alignment and aliasing
      // rules restrict. The local must have the field's own type, as its size decides how many
      // bytes are taken.
      std::memcpy(&value, at, sizeof value);
      return value;
    }
    case CFieldType::flag: {
      int value = 0;
      std::memcpy(&value, at, sizeof value);
      // Any nonzero int counts as set, so a caller's 5 or -1 comes out as 1.
      return value != 0 ? 1 : 0;
    }
    case CFieldType::decimal: {
      double value = 0;
      std::memcpy(&value, at, sizeof value);
      return value;
    }
  }
  // Reached for an option without a C field. This 0 is only a filler, which is why read_options
  // tests the type before it calls.
  return 0;
}

// The mirror of c_option, with the same offset and type, writing instead of reading. An option of
// type none leaves the struct untouched.
void set_c_option(brelvane_options& options, const OptionSpec& option, double value) {
  const CField& field = option.c_field;
  auto* at = reinterpret_cast<std::uint8_t*>(&options) + field.offset;
  switch (field.type) {
    case CFieldType::none: break;
    case CFieldType::whole: {
      // The cast drops a fraction, so 2.9 is stored as 2. It is defined only for values that fit
      // 32 unsigned bits, which the caller has to see to.
      const auto whole = static_cast<std::uint32_t>(value);
      std::memcpy(at, &whole, sizeof whole);
      break;
    }
    case CFieldType::flag: {
      const int flag = value != 0 ? 1 : 0;
      std::memcpy(at, &flag, sizeof flag);
      break;
    }
    case CFieldType::decimal: std::memcpy(at, &value, sizeof value); break;
  }
}

// Works on a full-size local struct, so the loop can read each field however short the caller's
// struct is. A null `given` is accepted and stands for the defaults. True means only that the size
// was large enough, not that the values are valid; on false, `options` has not been touched.
bool read_options(const brelvane_options* given, ConversionOptions& options) {
  brelvane_options all;
  // The defaults must be in place before the copy below, since the part that a shorter caller's
  // struct does not reach keeps whatever is here.
  brelvane_options_init(&all);
  if (given != nullptr) {
    if (given->size < first_options_size) return false;
    // The smaller size bounds both sides. If this struct were 96 bytes, a caller's 64 would
    // replace the first 64 and leave 32 bytes of defaults, while a caller's 128 would be read for
    // 96 and the rest ignored.
    std::memcpy(&all, given, std::min(given->size, sizeof all));
  }
  // A value the C++ field cannot hold becomes one its check refuses.
  for (const OptionSpec& option : option_table) {
    // Without this test an option that has no C field would be overwritten with the filler 0 of
    // c_option; this way it keeps what `options` already held.
    if (option.c_field.type != CFieldType::none) {
      set_option_value(options, option, c_option(all, option));
    }
  }
  return true;
}

// A null pointer or a struct smaller than the first version is left alone, and the caller is not
// told, as nothing is returned. Otherwise the figures are gathered in a full local struct, so no
// assignment below has to ask whether the caller's version has that field.
void write_result(const ConversionResult& from, int input_kind, brelvane_result* to) {
  if (to == nullptr || to->size < first_result_size) return;
  brelvane_result all;
  // Has to come before the assignments, as it puts the struct in its starting state and would undo
  // them.
  brelvane_result_init(&all);
  all.status = static_cast<int>(from.status);
  all.input_kind = input_kind;
  all.output_size = from.output_size;
  all.input_size = from.input_size;
  all.elapsed_ticks = from.elapsed_ticks;
  all.saved_status_bytes = from.saved_status_bytes;
  all.track_count = from.track_count;
  all.primary_channels = from.primary_channels;
  all.ticks_per_quarter = from.ticks_per_quarter;
  all.tempo = from.tempo;
  all.truncated = from.truncated ? 1 : 0;
  all.error_offset = from.error_offset;
  all.error_detail = from.error_detail;
  all.midi_format = from.midi_format;
  all.midi_tracks = from.midi_tracks;
  all.midi_division = from.midi_division;
  all.instrument_count = from.instrument_count;
  // std::copy checks no bounds, so the C array needs at least as many entries as `controllers`;
  // lengthening the C++ array alone would write past it.
  std::copy(from.dropped.controllers.begin(), from.dropped.controllers.end(),
            all.dropped_controllers);
  all.dropped_key_pressure = from.dropped.key_pressure;
  all.dropped_channel_pressure = from.dropped.channel_pressure;
  all.dropped_sysex = from.dropped.sysex;
  all.dropped_meta = from.dropped.meta;
  all.setup_events = from.setup_events;
  all.setup_saved_status_bytes = from.setup_saved_status_bytes;
  // The smallest size accepted above is the offset of this field, so a caller of that size gets
  // the fields laid out before it and nothing from it on. What counts is the order in the struct,
  // not the order of these lines.
  all.detail = static_cast<int>(from.detail);
  all.sample_rate = from.sample_rate;
  all.frames = from.frames;
  all.tail_frames = from.tail_frames;
  all.most_voices = from.most_voices;
  all.notes_played = from.notes_played;
  all.notes_cut = from.notes_cut;
  all.clipped_samples = from.clipped_samples;
  all.bends_scaled = from.bends_scaled;
  all.bends_clipped = from.bends_clipped;
  all.loop_marked = from.loop_marked ? 1 : 0;
  all.loop_start_tick = from.loop_start_tick;
  all.passes = from.passes;
  all.pass_frames = from.pass_frames;
  all.fade_frames = from.fade_frames;
  all.measured = from.measured ? 1 : 0;
  all.audible = from.audible ? 1 : 0;
  all.loudness = from.loudness;
  all.peak = from.peak;
  give(all, to);
}

// `to` must point to a struct whose `size` is already filled in, because `give` reads it to learn
// how far it may write.
void write_wad_music(const WadMusic& from, brelvane_wad_music* to) {
  brelvane_wad_music all;
  brelvane_wad_music_init(&all);
  all.index = from.index;
  // Text longer than its field is cut: a field of 9 bytes would take 8 characters and the ending
  // NUL.
  copy_text(from.name, all.name);
  copy_text(from.file_stem, all.file_stem);
  all.kind = static_cast<int>(from.kind);
  all.offset = from.offset;
  // In the C struct `size` is the byte count of the struct itself, so the size of the lump goes
  // under another name.
  all.lump_size = from.size;
  give(all, to);
}

// Fills one entry of an array whose layout belongs to the caller. That entry's `size` must be set
// beforehand, as `give` reads it, and `index` must lie inside the array, whose length is not known
// here.
void write_lump_failure(const WadLumpFailure& from, brelvane_lump_failure* failures,
                        std::size_t stride, std::size_t index) {
  brelvane_lump_failure all;
  brelvane_lump_failure_init(&all);
  all.index = from.index;
  copy_text(from.name, all.name);
  all.status = static_cast<int>(from.result.status);
  all.error_offset = from.result.error_offset;
  all.error_detail = from.result.error_detail;
  all.output_size = from.result.output_size;
  all.detail = static_cast<int>(from.result.detail);
  // Steps by the caller's stride instead of indexing `failures`, which would step by the struct
  // size known here and miss the entries of a caller built with another version. With a stride of
  // 48, index 3 lands at byte 144.
  give(all, reinterpret_cast<brelvane_lump_failure*>(reinterpret_cast<std::uint8_t*>(failures) +
                                                     index * stride));
}

}  // namespace brelvane
