// The words for each failure code: one table for the C++ and the C interface.
#pragma once

#include <array>

#include "brelvane/brelvane.hpp"

namespace brelvane {

// Pairs failure codes with fixed English phrases and puts both on a result. `set_detail` is the
// way in for code that reports a failure: it stores the code, then has `detail_text` look up the
// phrase in `detail_texts`. The table is constant and nothing else is shared, so calls need no
// particular order. In the MIDI-to-MUS conversion, `fail` sends every failure through here, also
// those whose code is `ErrorDetail::none`.
struct DetailText {
  ErrorDetail detail;
  const char* text;
};

// The lookup compares codes, not positions, so a row may stand anywhere and the array's length
// follows from the rows. A code left out still compiles, but its failures then carry empty words.
// `inline` gives all the sources that include this header one and the same table.
inline constexpr DetailText detail_texts[] = {
    {ErrorDetail::midi_no_header, "no MThd header"},
    {ErrorDetail::midi_header_cut_short, "header chunk cut short"},
    {ErrorDetail::midi_header_too_short, "header chunk shorter than 6 bytes"},
    {ErrorDetail::midi_header_past_end, "header chunk runs past the end of the file"},
    {ErrorDetail::midi_unknown_format, "format other than 0, 1 and 2"},
    {ErrorDetail::midi_zero_ticks_per_quarter, "division of 0 ticks per quarter note"},
    {ErrorDetail::midi_unknown_frame_rate, "SMPTE frame rate other than 24, 25, 29.97 and 30"},
    {ErrorDetail::midi_zero_ticks_per_frame, "SMPTE division of 0 ticks per frame"},
    {ErrorDetail::midi_missing_tracks, "fewer track chunks than the header announces"},
    {ErrorDetail::midi_chunk_header_cut_short, "chunk header cut short"},
    {ErrorDetail::midi_track_past_end, "track chunk runs past the end of the file"},
    {ErrorDetail::midi_chunk_past_end, "chunk runs past the end of the file"},
    {ErrorDetail::midi_delta_too_long, "delta time longer than 4 bytes"},
    {ErrorDetail::midi_cut_in_delta, "track chunk ends within a delta time"},
    {ErrorDetail::midi_cut_in_event, "track chunk ends within an event"},
    {ErrorDetail::midi_data_byte_expected, "data byte expected"},
    {ErrorDetail::midi_no_running_status, "running status with no status before it"},
    {ErrorDetail::midi_system_message, "system message other than SysEx in a track"},
    {ErrorDetail::midi_length_too_long, "event length longer than 4 bytes"},
    {ErrorDetail::midi_event_past_end, "event runs past the end of its track chunk"},
    {ErrorDetail::midi_tempo_length, "set-tempo event not 3 bytes long"},
    {ErrorDetail::wad_header_cut_short, "the header is cut short"},
    {ErrorDetail::wad_negative_lump_count, "the lump count is negative"},
    {ErrorDetail::wad_negative_directory_offset, "the directory offset is negative"},
    {ErrorDetail::wad_directory_outside, "the directory lies outside the file"},
    {ErrorDetail::wad_directory_overflows, "the directory's size overflows"},
    {ErrorDetail::wad_directory_past_end, "the directory runs past the end of the file"},
    {ErrorDetail::wad_negative_lump_offset, "a lump's offset is negative"},
    {ErrorDetail::wad_negative_lump_size, "a lump's size is negative"},
    {ErrorDetail::wad_lump_outside, "a lump lies outside the file"},
    {ErrorDetail::wad_lump_overflows, "a lump's size overflows"},
    {ErrorDetail::wad_lump_past_end, "a lump runs past the end of the file"},
    {ErrorDetail::score_too_many_bytes, "the score's events need more than 65,535 bytes"},
    {ErrorDetail::score_too_long_in_time, "the score lasts 2^28 MUS ticks or more"},
    {ErrorDetail::bank_not_genmidi, "the lump is not a GENMIDI bank"},
    {ErrorDetail::bank_cut_short, "the bank is cut short"},
    {ErrorDetail::bank_fixed_note_out_of_range, "a fixed note is above 127"},
    {ErrorDetail::bank_note_offset_out_of_range, "a base note offset is outside -128 to 127"},
    {ErrorDetail::bank_missing, "the WAD holds no GENMIDI lump"},
    {ErrorDetail::render_too_long, "the song is too long for the file's format"},
    {ErrorDetail::soundfont_not_sf2, "not a SoundFont (no RIFF sfbk header)"},
    {ErrorDetail::soundfont_cut_short, "the SoundFont is cut short"},
    {ErrorDetail::soundfont_chunk_past_end, "a chunk runs past the end of the SoundFont"},
    {ErrorDetail::soundfont_part_missing, "the SoundFont lacks its INFO, sdta or pdta list"},
    {ErrorDetail::soundfont_unreadable, "FluidSynth cannot load the SoundFont"},
    {ErrorDetail::soundfont_missing, "no SoundFont was given"},
    {ErrorDetail::encoder_flac, "the FLAC encoder (libFLAC) failed"},
    {ErrorDetail::encoder_opus, "the Opus encoder (libopusenc) failed"},
    {ErrorDetail::encoder_gzip, "gzip (zlib) failed"},
    {ErrorDetail::encoder_loudness, "the loudness meter (libebur128) failed"},
};

// The words of `detail`; "" for none, and for the lump codes, whose status says it all
// (InvalidOptions for an entry the WAD does not have, NotMus for one that holds no music).
constexpr const char* detail_text(ErrorDetail detail) {
  // A walk from the front: `midi_no_header` matches on the first row, `encoder_loudness` only on
  // the last. Were a code listed twice, the first row would win.
  for (const DetailText& entry : detail_texts) {
    // The pointer is to a string literal, which lasts as long as the program: nothing is
    // allocated, and the caller must not free it.
    if (entry.detail == detail) return entry.text;
  }
  // An empty string rather than null, so that the words can be printed or copied without a check.
  return "";
}

// Gives a result (a ConversionResult, a WadListing) its failure code and the words for it.
template <typename Result>
void set_detail(Result& result, ErrorDetail detail) {
  // `Result` needs only these two members, assignable from a code and from its words; the status
  // and the error offset stay the caller's to set.
  result.detail = detail;
  // Set on every call, so the words always match the code: a call with `ErrorDetail::none`
  // replaces earlier words with "".
  result.error_detail = detail_text(detail);
}

}  // namespace brelvane
