// A strict reader of Standard MIDI Files, written apart from the converter's writer, for the
// fuzz target's checks.  It accepts only what a well-formed file may hold and says why not.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brelvane::fuzz {

struct SmfEvent {
  std::uint64_t tick = 0;  // absolute time: the sum of the deltas so far
  std::uint8_t status = 0;
  std::uint8_t data[2] = {};                 // channel message: its data bytes (unused ones 0)
  std::uint8_t meta_type = 0;                // meta event: its type
  std::span<const std::uint8_t> meta_bytes;  // meta event: its bytes, inside the file read
  bool running = false;                      // the status byte was left out

  bool is_meta() const { return status == 0xFF; }
  bool is_meta(std::uint8_t type, std::size_t length) const {
    return is_meta() && meta_type == type && meta_bytes.size() == length;
  }
  bool operator==(const SmfEvent& other) const {
    return tick == other.tick && status == other.status && data[0] == other.data[0] &&
           data[1] == other.data[1] && meta_type == other.meta_type &&
           std::equal(meta_bytes.begin(), meta_bytes.end(), other.meta_bytes.begin(),
                      other.meta_bytes.end());
  }
};

struct SmfTrack {
  std::vector<SmfEvent> events;  // the end-of-track event last
  std::uint32_t bytes = 0;       // the chunk length
};

struct SmfFile {
  int format = -1;
  int division = 0;
  std::vector<SmfTrack> tracks;
};

// Reads `bytes` (which must outlive `file`) as a Standard MIDI File and checks that it is well
// formed: a header chunk of length 6 first (format 0 or 1, at least one track, a division in ticks
// per quarter note), then exactly as many track chunks as it announces and nothing after them;
// every chunk length equals the bytes that follow it in the chunk; every delta time and meta length
// is a variable-length quantity of at most 4 bytes; channel messages carry their full count of data
// bytes, each below 0x80; running status only continues a channel message; the only other
// events are meta events (no system exclusive, no system messages); every track ends with
// exactly one end-of-track event, its last.  Returns an empty text when all of that holds, else
// what is wrong and where.
std::string read_smf(std::span<const std::uint8_t> bytes, SmfFile& file);

}  // namespace brelvane::fuzz
