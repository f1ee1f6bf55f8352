// Reading a Standard MIDI File held in memory into plain events (see smf_format.hpp for the
// layout).  The reader checks the structure only; what the events mean is left to its caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "brelvane/brelvane.hpp"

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
  damaged,  // cut short or malformed: see `error_offset` and `detail`
};

struct SmfReadResult {
  SmfReadStatus status = SmfReadStatus::ok;
  // Damaged: the offset of the first byte that cannot be read.  That is the end of the file or
  // of the track chunk when the bytes run out within a header, a delta time or an event; the
  // first byte of a length that claims more bytes than its chunk or file holds, and of a delta
  // time or length that does not end within 4 bytes.
  std::size_t error_offset = 0;
  ErrorDetail detail = ErrorDetail::none;  // damaged: what is wrong
  SmfFile file;  // the header fields whenever the header could be read; the tracks when ok
};

// Reads the header chunk and as many track chunks as it announces, skipping chunks of other
// tags; what follows the last of them is not read.  Any format number from 0 to 2 is read (the
// caller decides what it accepts).  Within a track, an end-of-track event ends it: bytes after
// it in the chunk are not read.  A track without one ends at its chunk's end.
SmfReadResult read_smf(std::span<const std::uint8_t> bytes);

// Events of every track in the order of the file's timeline: by tick, then track, then their
// place within the track.
bool timeline_before(const SmfEvent* a, const SmfEvent* b);
std::vector<const SmfEvent*> timeline_of(const SmfFile& file);

}  // namespace brelvane
