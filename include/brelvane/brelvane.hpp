// Brelvane: converts a MUS score into a Standard MIDI File (format 1).
//
// The library call takes the bytes of a MUS score and returns the bytes of the MIDI file,
// together with the figures of the conversion.  It never prints, never ends the process and
// keeps no state between calls, so several conversions may run at once on different threads.
//
//     #include <brelvane/brelvane.hpp>
//
//     std::vector<std::uint8_t> mus = ...;  // the whole score, header included
//     brelvane::ConversionResult result = brelvane::convert_mus(mus);
//     if (result.status != brelvane::ConversionStatus::Ok) {
//       std::fprintf(stderr, "%s at byte %zu\n", brelvane::status_name(result.status),
//                    result.error_offset);
//     } else {
//       play(result.midi.data(), result.midi.size());  // a complete .mid image
//     }
//
// `convert_mus_file` does the same from one file to another.  The output file is replaced only
// once the new one is completely written, so a failed conversion leaves it as it was.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace brelvane {

// What became of a conversion.  The values are stable: scripts and callers may store them.
enum class ConversionStatus : int {
  Ok = 0,               // the MIDI file was produced
  NotMus = 1,           // the input does not begin with "MUS" and 0x1A
  ReadError = 2,        // the input cannot be opened, or its header or instrument list is cut short
  WriteError = 4,       // the output cannot be written
  Corrupted = 5,        // an undefined event type (5 or 7), or a delta time of 2^28 ticks or more
  TooManyChannels = 6,  // the header announces 16 or more melodic channels
  OutOfMemory = 7,      // memory for a track or for the file could not be had
  TrackBufferFull = 8,  // a channel track grew beyond the track capacity (see `buffer_kb`)
  InvalidOptions = 9,   // an option value is out of range (see ConversionOptions)
  UnsupportedMidi = 12,  // a MIDI file of format 2
  ScoreTooLong = 13,     // the score's events would need more than 65,535 bytes
};

// Largest accepted `buffer_kb`: the capacity in bytes must fit 32 bits.
inline constexpr std::int32_t max_buffer_kb = 4194303;
// Largest accepted `ticks_per_quarter`: the top bit of the division would mean SMPTE time.
inline constexpr std::int32_t max_ticks_per_quarter = 32767;
// Largest accepted `tick_rate` in ticks per second.
inline constexpr std::int32_t max_tick_rate = 1000;

struct ConversionOptions {
  // Only the command-line report reads this; the library itself never prints.
  bool quiet = false;
  // MIDI division in ticks per quarter note; 0 selects the default of 89.  At most 32767.
  std::uint16_t ticks_per_quarter = 0;
  // Capacity of every channel track in KB (1024 bytes); 0 keeps the default of 64 KB.
  // From 0 to `max_buffer_kb`.  A track that needs more gives TrackBufferFull.
  std::int32_t buffer_kb = 0;
  // Write every status byte instead of using running status.
  bool no_compression = false;
  // The score's tick rate in ticks per second (1 to `max_tick_rate`), or 0 for none.  When set,
  // the tempo is chosen so that one MIDI tick lasts exactly one score tick.
  std::int32_t tick_rate = 0;
  // Keep the score's full length: every channel track ends at the score's last tick.
  bool loop = false;
  // Write a format-0 file: one track holding the title events and every channel's events.
  bool format0 = false;
};

// What a MIDI-to-MUS conversion left out: the events a MUS score has no place for.
struct DroppedEvents {
  std::array<std::uint32_t, 128> controllers{};  // controller changes by MIDI controller number
  std::uint32_t key_pressure = 0;                // polyphonic aftertouch
  std::uint32_t channel_pressure = 0;            // channel aftertouch
  std::uint32_t sysex = 0;                       // system-exclusive messages
  std::uint32_t meta = 0;                        // meta events other than tempo and end of track
  std::uint32_t total() const;
};

struct ConversionResult {
  ConversionStatus status = ConversionStatus::Ok;
  // The MIDI file (from `convert_mus`; empty after `convert_mus_file`, which writes it out).
  std::vector<std::uint8_t> midi;
  // The MUS file (from `convert_midi`).
  std::vector<std::uint8_t> bytes;
  // Bytes of the MIDI file produced.
  std::uint64_t output_size = 0;
  // Bytes of MUS input read.
  std::uint64_t input_size = 0;
  // Sum of all delays of the score, in MUS ticks (unsigned 32-bit, as stored).
  std::uint32_t elapsed_ticks = 0;
  // Status bytes left out thanks to running status.
  std::uint32_t saved_status_bytes = 0;
  // Channel tracks written (the title track is not counted).
  std::uint16_t track_count = 0;
  // Melodic channels announced by the MUS header.
  std::uint16_t primary_channels = 0;
  // Division written to the file.
  std::uint16_t ticks_per_quarter = 0;
  // Tempo written to the file, in microseconds per quarter note.
  std::uint32_t tempo = 0;
  // The input ended before its score-end event; the file holds what was read.
  bool truncated = false;
  // For a failed conversion of the input: the byte offset of the MUS input where it went wrong.
  std::size_t error_offset = 0;
  std::uint16_t midi_format = 0;       // MIDI input: its format (0 or 1)
  std::uint16_t midi_tracks = 0;       // MIDI input: its track chunks
  std::uint16_t midi_division = 0;     // MIDI input: its division as stored
  std::uint16_t instrument_count = 0;  // MUS output: entries of its instrument list
  DroppedEvents dropped;               // MIDI input: what had no place in the score
  const char* error_detail = "";       // for Corrupted: what is wrong, a constant text
};

// Converts a MUS score held in memory.
ConversionResult convert_mus(std::span<const std::uint8_t> mus,
                             const ConversionOptions& options = {});

// Converts the MUS file `mus_path` into the MIDI file `midi_path`.  A regular output file is
// written beside its final place and renamed over it once complete; a device or FIFO is written
// directly.  Nothing is printed.
ConversionResult convert_mus_file(const std::filesystem::path& mus_path,
                                  const std::filesystem::path& midi_path,
                                  const ConversionOptions& options = {});

// Converts a Standard MIDI File (format 0 or 1) held in memory into a MUS score, timed at
// `options.tick_rate` ticks per second (0 means 140); no other option applies.  The figures:
// `bytes` and `output_size` the MUS file, `input_size`, `elapsed_ticks` the score's length in
// MUS ticks, `primary_channels` the melodic channels written, `midi_format`, `midi_tracks`,
// `midi_division`, `instrument_count` and `dropped`.  A damaged or cut file gives Corrupted with
// `error_offset` (of the MIDI input) and `error_detail`; a format-2 file UnsupportedMidi; a score
// whose event stream would need more than 65,535 bytes (`output_size` says how many), or that
// lasts 2^28 MUS ticks or more, ScoreTooLong, with `error_detail` saying which.  A score starts
// with its first event: silence before it has no place.
ConversionResult convert_midi(std::span<const std::uint8_t> midi,
                              const ConversionOptions& options = {});

// "Ok", "NotMus", ... for a status.
const char* status_name(ConversionStatus status);

// The library's version, such as "1.0.0".
const char* version();

}  // namespace brelvane
