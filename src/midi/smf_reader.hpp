// Reading a Standard MIDI File held in memory into plain events (see smf_format.hpp for the
// layout).  The reader checks the structure only; what the events mean is left to its caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brelvane {

enum class SmfEventKind : std::uint8_t {
  channel,  // a channel message
  sysex,    // F0 or F7 and its bytes
  meta,     // FF, a type and its bytes
};

struct SmfEvent {
  std::uint64_t tick = 0;   // absolute time from the start of its track, in MIDI ticks
  std::uint16_t track = 0;  // index of its track chunk among the track chunks
  std::uint32_t index = 0;  // its place within the track
  SmfEventKind kind = SmfEventKind::channel;
  std::uint8_t status = 0;    // channel message: the status byte, also when running status
                              // left it out; sysex: F0 or F7; meta: FF
  std::uint8_t data[2] = {};  // channel message: its data bytes (the second 0 when it has one);
                              // meta: data[0] is the type
  // Sysex and meta: the bytes after the length, within the bytes read (which must outlive it).
  std::span<const std::uint8_t> payload;
};

struct SmfTrack {
  std::vector<SmfEvent> events;  // the end-of-track event is not among them
  std::uint64_t end_tick = 0;    // tick of the end-of-track event, else of the last event
  bool has_end = false;          // the track closes with an end-of-track event
};

struct SmfDivision {
  bool smpte = false;
  std::uint16_t ticks_per_quarter = 0;  // when not smpte; at least 1
  std::uint32_t frames = 0;             // when smpte: frames / per_seconds frames per second
  std::uint32_t per_seconds = 1;
  std::uint8_t ticks_per_frame = 0;  // when smpte; at least 1
};

struct SmfFile {
  std::uint16_t format = 0;
  std::uint16_t announced_tracks = 0;  // the header's track count: the track chunks read
  std::uint16_t stored_division = 0;   // the division as it is in the file
  SmfDivision division;
  std::vector<SmfTrack> tracks;
};

enum class SmfReadStatus : std::uint8_t {
  ok,
  damaged,        // cut short or malformed: see `error_offset` and `error_detail`
  out_of_memory,  // the events could not be stored
};

struct SmfReadResult {
  SmfReadStatus status = SmfReadStatus::ok;
  // Damaged: the offset of the first byte that cannot be read.  That is the end of the file or
  // of the track chunk when the bytes run out within a header, a delta time or an event; the
  // first byte of a length that claims more bytes than its chunk or file holds, and of a delta
  // time or length that does not end within 4 bytes.
  std::size_t error_offset = 0;
  const char* error_detail = "";  // damaged: what is wrong, a constant text
  SmfFile file;  // the header fields whenever the header could be read; the tracks when ok
};

// What is wrong with a damaged file: the texts of `SmfReadResult::error_detail`.
namespace smf_error {
inline constexpr const char* no_header = "no MThd header";
inline constexpr const char* header_cut_short = "header chunk cut short";
inline constexpr const char* header_too_short = "header chunk shorter than 6 bytes";
inline constexpr const char* header_past_end = "header chunk runs past the end of the file";
inline constexpr const char* unknown_format = "format other than 0, 1 and 2";
inline constexpr const char* zero_ticks_per_quarter = "division of 0 ticks per quarter note";
inline constexpr const char* unknown_frame_rate =
    "SMPTE frame rate other than 24, 25, 29.97 and 30";
inline constexpr const char* zero_ticks_per_frame = "SMPTE division of 0 ticks per frame";
inline constexpr const char* missing_tracks = "fewer track chunks than the header announces";
inline constexpr const char* chunk_header_cut_short = "chunk header cut short";
inline constexpr const char* track_past_end = "track chunk runs past the end of the file";
inline constexpr const char* chunk_past_end = "chunk runs past the end of the file";
inline constexpr const char* delta_too_long = "delta time longer than 4 bytes";
inline constexpr const char* cut_in_delta = "track chunk ends within a delta time";
inline constexpr const char* cut_in_event = "track chunk ends within an event";
inline constexpr const char* data_byte_expected = "data byte expected";
inline constexpr const char* no_running_status = "running status with no status before it";
inline constexpr const char* system_message = "system message other than SysEx in a track";
inline constexpr const char* length_too_long = "event length longer than 4 bytes";
inline constexpr const char* event_past_end = "event runs past the end of its track chunk";
inline constexpr const char* tempo_length = "set-tempo event not 3 bytes long";
}  // namespace smf_error

// Reads the header chunk and as many track chunks as it announces, skipping chunks of other
// tags; what follows the last of them is not read.  Any format number from 0 to 2 is read (the
// caller decides what it accepts).  Within a track, an end-of-track event ends it: bytes after
// it in the chunk are not read.  A track without one ends at its chunk's end.
SmfReadResult read_smf(std::span<const std::uint8_t> bytes);

}  // namespace brelvane
