/*
 * Parses a Standard MIDI File held in memory into tracks of events, and merges those tracks into
 * one list in time order. `read_smf` has the header and division checked first, then the chunks
 * are walked and each track's body goes to `read_track`. A reader that meets a fault records it in
 * the shared `Input` and returns false, and its callers return at once, so the fault that stopped
 * the reading is the one reported. Event payloads point into the caller's bytes and the timeline
 * points into the `SmfFile`, so the bytes and the file must outlive them.
 */
#include "midi/smf_reader.hpp"

#include <algorithm>
#include <limits>
#include <new>

#include "midi/smf_format.hpp"

namespace brelvane {

namespace {

// The bytes of the file and the first fault found in them.
struct Input {
  // Stays at the start of the file while the readers move their own cursors, because fault offsets
  // are measured from it.
  const std::uint8_t* begin = nullptr;
  const std::uint8_t* end = nullptr;
  std::size_t fault_offset = 0;
  ErrorDetail fault = ErrorDetail::none;
};

// Records the fault at `at`; returns false so that a reader can `return fail(...)`.
bool fail(Input& in, const std::uint8_t* at, ErrorDetail detail) {
  in.fault_offset = static_cast<std::size_t>(at - in.begin);
  in.fault = detail;
  return false;
}

// The caller makes sure that `count` bytes are there; more than 4 would push the first ones out of
// the result.
std::uint32_t big_endian(const std::uint8_t* at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | at[i];
  return value;
}

constexpr std::uint64_t max_tick = std::numeric_limits<std::uint64_t>::max();

enum class VlqRead { ok, cut, too_long };

// A variable-length quantity of at most `max_vlq_length` bytes before `end`.
VlqRead read_vlq(const std::uint8_t*& at, const std::uint8_t* end, std::uint32_t& value) {
  // Each byte adds 7 bits, the highest first: 81 48 gives (1 << 7) | 0x48 = 200. The cursor has
  // moved even on failure, so callers keep the starting position for their fault reports.
  value = 0;
  for (std::size_t i = 0; i < max_vlq_length; ++i) {
    if (at == end) return VlqRead::cut;
    const std::uint8_t byte = *at++;
    value = (value << 7) | (byte & 0x7Fu);
    if ((byte & status_bit) == 0) return VlqRead::ok;
  }
  return VlqRead::too_long;
}

// The data bytes of a channel message, from `at`.
bool read_data_bytes(Input& in, const std::uint8_t*& at, const std::uint8_t* end, SmfEvent& event) {
  // Needs `event.status` set first, since it decides the count: 2 for a note on (90), 1 for a
  // program change (C0).
  const int count = channel_message_data_bytes(event.status);
  for (int i = 0; i < count; ++i) {
    if (at == end) return fail(in, end, ErrorDetail::midi_cut_in_event);
    // A status byte here means the message is incomplete; it is not consumed, and the fault points
    // at it.
    if ((*at & status_bit) != 0) return fail(in, at, ErrorDetail::midi_data_byte_expected);
    event.data[i] = *at++;
  }
  return true;
}

// The length and the bytes of a system-exclusive or meta event, from `at`.
bool read_payload(Input& in, const std::uint8_t*& at, const std::uint8_t* end, SmfEvent& event) {
  const std::uint8_t* const length_at = at;
  std::uint32_t length = 0;
  switch (read_vlq(at, end, length)) {
    case VlqRead::cut: return fail(in, end, ErrorDetail::midi_cut_in_event);
    case VlqRead::too_long: return fail(in, length_at, ErrorDetail::midi_length_too_long);
    case VlqRead::ok: break;
  }
  // Compares with the bytes left instead of computing `at + length`, which could lie beyond the
  // buffer.
  if (length > static_cast<std::size_t>(end - at)) {
    return fail(in, length_at, ErrorDetail::midi_event_past_end);
  }
  // Relies on the caller having set `kind` and the type byte in `data[0]`. With the length fixed
  // here, a tempo event that is kept has exactly 3 payload bytes.
  if (event.kind == SmfEventKind::meta && event.data[0] == meta_set_tempo &&
      length != set_tempo_length) {
    return fail(in, length_at, ErrorDetail::midi_tempo_length);
  }
  event.payload = {at, length};
  at += length;
  return true;
}

// The events of one track chunk, whose bytes are [at, end).
bool read_track(Input& in, const std::uint8_t* at, const std::uint8_t* const end,
                std::uint16_t track_index, SmfTrack& track) {
  // Absolute time in ticks from the start of the track, the sum of the deltas so far.
  std::uint64_t tick = 0;
  std::uint8_t running_status = 0;  // 0: none
  while (at != end) {
    const std::uint8_t* const delta_at = at;
    std::uint32_t delta = 0;
    switch (read_vlq(at, end, delta)) {
      case VlqRead::cut: return fail(in, end, ErrorDetail::midi_cut_in_delta);
      case VlqRead::too_long: return fail(in, delta_at, ErrorDetail::midi_delta_too_long);
      case VlqRead::ok: break;
    }
    tick = tick > max_tick - delta ? max_tick : tick + delta;  // saturates rather than wraps
    // A delta must be followed by an event, so a track that stops right after one is damaged.
    if (at == end) return fail(in, end, ErrorDetail::midi_cut_in_event);

    SmfEvent event;
    event.tick = tick;
    event.track = track_index;
    // Equals the event's place in `track.events`, because it is pushed below before the next one
    // is read.
    event.index = static_cast<std::uint32_t>(track.events.size());
    const std::uint8_t first = *at;
    if (first < sysex_start) {
      // A channel message; its status byte left out when it is a data byte.
      if ((first & status_bit) != 0) {
        // In 90 3C 40 00 3C 00 the second event, after its delta 00, starts with the data byte 3C
        // and so takes the status 90 again.
        running_status = first;
        ++at;
      } else if (running_status == 0) {
        return fail(in, at, ErrorDetail::midi_no_running_status);
      }
      event.kind = SmfEventKind::channel;
      event.status = running_status;
      if (!read_data_bytes(in, at, end, event)) return false;
    } else if (first == sysex_start || first == sysex_continuation) {
      ++at;
      // A data byte at the start of the next event is now a fault until a new channel status byte
      // comes.
      running_status = 0;
      event.kind = SmfEventKind::sysex;
      event.status = first;
      if (!read_payload(in, at, end, event)) return false;
    } else if (first == meta_event_status) {
      ++at;
      running_status = 0;
      if (at == end) return fail(in, end, ErrorDetail::midi_cut_in_event);
      event.kind = SmfEventKind::meta;
      event.status = first;
      event.data[0] = *at++;
      if (!read_payload(in, at, end, event)) return false;
      // The end of track sets the track's end time, which may be later than its last event, and is
      // not stored as an event. Bytes left in the chunk after it are not read.
      if (event.data[0] == meta_end_of_track) {
        track.end_tick = tick;
        track.has_end = true;
        return true;
      }
    } else {
      // Reached by F1 to F6 and F8 to FE, which have no place in a file's track.
      return fail(in, at, ErrorDetail::midi_system_message);
    }
    track.events.push_back(event);
  }
  // Without an end-of-track event the track ends at its last event, or at 0 when it is empty, and
  // `has_end` is not set.
  track.end_tick = track.events.empty() ? 0 : track.events.back().tick;
  return true;
}

// The division's meaning, or false for one that gives no time.
bool read_division(Input& in, SmfFile& file) {
  const std::uint8_t* const at = in.begin + smf_division_offset;
  const std::uint16_t stored = file.stored_division;
  SmfDivision& division = file.division;
  if ((stored & smpte_division_bit) == 0) {
    if (stored == 0) return fail(in, at, ErrorDetail::midi_zero_ticks_per_quarter);
    division.ticks_per_quarter = stored;
    return true;
  }
  // The sign matters for the lookup: E7 28 has the high byte -25 and the low byte 40, so 25 frames
  // of 40 ticks make 1000 ticks per second.
  const auto code = static_cast<std::int8_t>(stored >> 8);
  const auto* rate = std::find_if(smpte_rates.begin(), smpte_rates.end(),
                                  [code](const SmpteRate& r) { return r.code == code; });
  if (rate == smpte_rates.end()) return fail(in, at, ErrorDetail::midi_unknown_frame_rate);
  const auto ticks_per_frame = static_cast<std::uint8_t>(stored & 0xFF);
  if (ticks_per_frame == 0) return fail(in, at + 1, ErrorDetail::midi_zero_ticks_per_frame);
  division.smpte = true;
  division.frames = rate->frames;
  division.per_seconds = rate->per_seconds;
  division.ticks_per_frame = ticks_per_frame;
  return true;
}

// The header chunk; leaves `at` after it.
bool read_header(Input& in, const std::uint8_t*& at, SmfFile& file) {
  const auto size = static_cast<std::size_t>(in.end - in.begin);
  // Fewer than 4 bytes, or another tag, count as no header at all; the right tag with fewer than 8
  // bytes counts as one cut short.
  if (size < header_chunk_tag.size() ||
      !std::equal(header_chunk_tag.begin(), header_chunk_tag.end(), in.begin)) {
    return fail(in, in.begin, ErrorDetail::midi_no_header);
  }
  if (size < chunk_header_size) return fail(in, in.end, ErrorDetail::midi_header_cut_short);
  const std::uint32_t length = big_endian(in.begin + smf_header_length_offset, 4);
  if (length < header_chunk_length) {
    return fail(in, in.begin + smf_header_length_offset, ErrorDetail::midi_header_too_short);
  }
  // Together with the minimum of 6 above, this guarantees that the fields at offsets 8 to 13 lie
  // inside the file before they are read.
  if (length > size - chunk_header_size) {
    return fail(in, in.begin + smf_header_length_offset, ErrorDetail::midi_header_past_end);
  }
  file.format = static_cast<std::uint16_t>(big_endian(in.begin + smf_format_offset, 2));
  file.announced_tracks =
      static_cast<std::uint16_t>(big_endian(in.begin + smf_track_count_offset, 2));
  file.stored_division = static_cast<std::uint16_t>(big_endian(in.begin + smf_division_offset, 2));
  if (file.format > smf_sequential_tracks) {
    return fail(in, in.begin + smf_format_offset, ErrorDetail::midi_unknown_format);
  }
  if (!read_division(in, file)) return false;
  // Uses the stored length, not 6, so that a longer header is skipped whole.
  at = in.begin + chunk_header_size + length;
  return true;
}

bool read_chunks(Input& in, SmfFile& file) {
  const std::uint8_t* at = in.begin;
  if (!read_header(in, at, file)) return false;
  // A track chunk takes at least its chunk header: a count the bytes cannot hold is not
  // reserved.
  const auto possible = static_cast<std::size_t>(in.end - at) / chunk_header_size;
  // With 100 bytes left and 65535 tracks announced, room is reserved for 12.
  file.tracks.reserve(std::min<std::size_t>(file.announced_tracks, possible));
  // Only track chunks count towards the announced number, and whatever follows the last of them is
  // not looked at. Each pass moves on by at least 8 bytes, so the loop ends even when chunks are
  // empty.
  while (file.tracks.size() < file.announced_tracks) {
    if (at == in.end) return fail(in, at, ErrorDetail::midi_missing_tracks);
    if (static_cast<std::size_t>(in.end - at) < chunk_header_size) {
      return fail(in, at, ErrorDetail::midi_chunk_header_cut_short);
    }
    const bool is_track = std::equal(track_chunk_tag.begin(), track_chunk_tag.end(), at);
    const std::uint8_t* const length_at = at + track_chunk_tag.size();
    const std::uint32_t length = big_endian(length_at, 4);
    const std::uint8_t* const body = at + chunk_header_size;
    if (length > static_cast<std::size_t>(in.end - body)) {
      return fail(in, length_at,
                  is_track ? ErrorDetail::midi_track_past_end : ErrorDetail::midi_chunk_past_end);
    }
    if (is_track) {
      file.tracks.emplace_back();
      const auto index = static_cast<std::uint16_t>(file.tracks.size() - 1);
      if (!read_track(in, body, body + length, index, file.tracks.back())) return false;
    }
    // Moves by the chunk's length, wherever `read_track` stopped inside it.
    at = body + length;
  }
  return true;
}

}  // namespace

SmfReadResult read_smf(std::span<const std::uint8_t> bytes) {
  SmfReadResult result;
  Input in{bytes.data(), bytes.data() + bytes.size()};
  if (!read_chunks(in, result.file)) {
    result.status = SmfReadStatus::damaged;
    result.error_offset = in.fault_offset;
    result.detail = in.fault;
    // Drops the tracks read before the fault, so a damaged file gives no partial song; header
    // fields already read stay in the result.
    result.file.tracks.clear();
  }
  return result;
}

// At equal ticks the lower track comes first, then file order within a track, so a tempo change in
// track 0 precedes a note of track 1 at the same tick.
bool timeline_before(const SmfEvent* a, const SmfEvent* b) {
  if (a->tick != b->tick) return a->tick < b->tick;
  if (a->track != b->track) return a->track < b->track;
  return a->index < b->index;
}

std::vector<const SmfEvent*> timeline_of(const SmfFile& file) {
  std::size_t count = 0;
  for (const SmfTrack& track : file.tracks) count += track.events.size();
  std::vector<const SmfEvent*> events;
  events.reserve(count);
  for (const SmfTrack& track : file.tracks) {
    // The pointers refer to elements of the track vectors: changing or destroying those vectors
    // leaves the timeline dangling.
    for (const SmfEvent& event : track.events) events.push_back(&event);
  }
  std::stable_sort(events.begin(), events.end(), timeline_before);
  return events;
}

}  // namespace brelvane
