/*
 * Parses a Standard MIDI File strictly, returning an empty text on success or a message for the
 * first fault. `read_smf` checks the header, then bounds each track chunk against the file before
 * `read_track` decodes it. Within a track, delta times are summed into absolute ticks and running
 * status is resolved, so each event stored has its full status byte. The chunk's end limits the
 * reads, which keeps a malformed event from running into the next track.
 */
#include "smf_check.hpp"

namespace brelvane::fuzz {

namespace {

// The caller must have checked that `count` bytes, at most 4, exist from `at`. The bytes 01 E0
// give 1 * 256 + 224 = 480.
std::uint32_t big_endian(std::span<const std::uint8_t> bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

// Offsets are counted from the start of the file, not of the chunk.
std::string where(std::size_t track, std::size_t at) {
  return "track " + std::to_string(track) + ", byte " + std::to_string(at) + ": ";
}

// A variable-length quantity of at most 4 bytes in [at, end); false when it is longer or cut.
bool read_vlq(std::span<const std::uint8_t> bytes, std::size_t& at, std::size_t end,
              std::uint32_t& value, std::string& error) {
  value = 0;
  for (int count = 1;; ++count) {
    if (at >= end) {
      error = "variable-length quantity cut by the end of the chunk";
      return false;
    }
    const std::uint8_t byte = bytes[at++];
    // Each byte adds 7 bits: 81 48 gives 1 * 128 + 72 = 200. Four bytes fill 28 bits, so the value
    // always fits.
    value = value << 7 | (byte & 0x7Fu);
    if ((byte & 0x80) == 0) return true;
    if (count == 4) {
      error = "variable-length quantity longer than 4 bytes";
      return false;
    }
  }
}

// Bytes of data after the status byte of a channel message.
int channel_data_count(std::uint8_t status) {
  const int kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

std::string read_track(std::span<const std::uint8_t> bytes, std::size_t index, std::size_t at,
                       std::size_t end, SmfTrack& track) {
  // 64 bits wide, since 17 deltas of the largest size, 268,435,455, already exceed 32 bits.
  std::uint64_t tick = 0;
  std::uint8_t running = 0;  // status a data byte may continue, or 0
  bool ended = false;
  while (at < end) {
    const std::size_t event_at = at;
    // Tested before the next event is read, so the end-of-track event must close the chunk
    // exactly.
    if (ended) return where(index, event_at) + "event after the end-of-track event";
    std::uint32_t delta = 0;
    std::string error;
    if (!read_vlq(bytes, at, end, delta, error)) return where(index, event_at) + "delta: " + error;
    tick += delta;
    if (at >= end) return where(index, at) + "delta time with no event after it";

    SmfEvent event;
    event.tick = tick;
    std::uint8_t status = bytes[at];
    if (status < 0x80) {
      if (running == 0) {
        return where(index, at) +
               "data byte where a status byte is needed (no channel message "
               "to continue)";
      }
      // `at` is not advanced here: this byte is the message's first data byte, and the loop below
      // reads it.
      status = running;
      event.running = true;
    } else {
      ++at;
    }
    event.status = status;

    if (status < 0xF0) {
      for (int i = 0; i < channel_data_count(status); ++i) {
        if (at >= end) return where(index, at) + "channel message cut by the end of the chunk";
        const std::uint8_t data = bytes[at++];
        if (data >= 0x80) return where(index, at - 1) + "data byte with bit 7 set";
        event.data[i] = data;
      }
      running = status;
    } else if (status == 0xFF) {
      if (at >= end) return where(index, at) + "meta event without a type";
      const std::uint8_t type = bytes[at++];
      if (type >= 0x80) return where(index, at - 1) + "meta event type with bit 7 set";
      std::uint32_t length = 0;
      if (!read_vlq(bytes, at, end, length, error)) {
        return where(index, at) + "meta length: " + error;
      }
      // `at` never passes `end`, so the subtraction cannot wrap.
      if (length > end - at) return where(index, at) + "meta event runs past the chunk";
      event.meta_type = type;
      event.meta_bytes = bytes.subspan(at, length);
      at += length;
      const bool fixed_length_wrong = (type == 0x2F && length != 0) ||
                                      (type == 0x51 && length != 3) ||
                                      (type == 0x59 && length != 2);
      if (fixed_length_wrong) {
        return where(index, event_at) + "meta event " + std::to_string(type) +
               " of the wrong length " + std::to_string(length);
      }
      if (type == 0x2F) ended = true;
      // A meta event cancels running status, so the next channel message must bring its own status
      // byte.
      running = 0;
    } else {
      return where(index, event_at) + "system exclusive or system message " +
             std::to_string(status);
    }
    track.events.push_back(event);
  }
  // An empty chunk also ends here, as the loop never runs.
  if (!ended) return where(index, at) + "no end-of-track event";
  return {};
}

}  // namespace

// On failure `file` may hold the header fields and the tracks read before the fault, so rely on it
// only after an empty return.
std::string read_smf(std::span<const std::uint8_t> bytes, SmfFile& file) {
  file = {};
  if (bytes.size() < 14) return "shorter than a header chunk";
  if (big_endian(bytes, 0, 4) != 0x4D546864) return "no MThd chunk first";
  if (big_endian(bytes, 4, 4) != 6) return "header chunk length is not 6";
  file.format = static_cast<int>(big_endian(bytes, 8, 2));
  const std::uint32_t track_count = big_endian(bytes, 10, 2);
  file.division = static_cast<int>(big_endian(bytes, 12, 2));
  if (file.format != 0 && file.format != 1) return "format " + std::to_string(file.format);
  if (track_count == 0) return "no track";
  if (file.format == 0 && track_count != 1) return "format 0 with several tracks";
  if (file.division == 0 || (file.division & 0x8000) != 0) {
    return "division " + std::to_string(file.division) + " is not in ticks per quarter note";
  }

  std::size_t at = 14;
  for (std::uint32_t index = 0; index < track_count; ++index) {
    if (bytes.size() - at < 8) {
      return "track " + std::to_string(index) + ": no chunk header at byte " + std::to_string(at) +
             " (the header announces " + std::to_string(track_count) + " tracks)";
    }
    if (big_endian(bytes, at, 4) != 0x4D54726B) {
      return "track " + std::to_string(index) + ": chunk at byte " + std::to_string(at) +
             " is not MTrk";
    }
    const std::uint32_t length = big_endian(bytes, at + 4, 4);
    at += 8;
    if (length > bytes.size() - at) {
      return "track " + std::to_string(index) + ": chunk length " + std::to_string(length) +
             " runs past the end of the file";
    }
    SmfTrack track;
    track.bytes = length;
    // The length has been checked against the file, so a false one cannot cause a huge
    // reservation. The count is an estimate, at 3 bytes an event: a 1,000-byte chunk reserves 334,
    // and the vector grows if more come.
    track.events.reserve(length / 3 + 1);
    if (std::string error = read_track(bytes, index, at, at + length, track); !error.empty()) {
      return error;
    }
    at += length;
    file.tracks.push_back(std::move(track));
  }
  // Whole extra chunks are refused here too, not just stray bytes.
  if (at != bytes.size()) {
    return std::to_string(bytes.size() - at) + " bytes after the last announced track";
  }
  return {};
}

}  // namespace brelvane::fuzz
