/*
 * Lays out a score as one byte vector: the total sizes are worked out first, so the header can be
 * filled in and the limits checked before any event is written, then the events are appended in
 * order.
 */
#include "mus/mus_writer.hpp"

#include <algorithm>

#include "common/vlq.hpp"

namespace brelvane {

namespace {

// Overwrites two bytes that must already exist, low byte first; bits above 16 are dropped, so
// callers check the range beforehand.
void store16(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

void put_event(std::vector<std::uint8_t>& out, const MusEvent& event) {
  const bool closes = event.delay != 0;
  // A play note on channel 2 with a delay gives 0x80 + 0x10 + 0x02 = 0x92.
  out.push_back(static_cast<std::uint8_t>((closes ? mus_closes_group : 0) |
                                          (unsigned{event.type} << 4) | (event.channel & 0x0F)));
  switch (event.type) {
    case mus_play_note:
      out.push_back(static_cast<std::uint8_t>(event.first |
                                              (event.with_velocity ? mus_note_has_velocity : 0)));
      if (event.with_velocity) out.push_back(event.second);
      break;
    case mus_change_controller:
      out.push_back(event.first);
      out.push_back(event.second);
      break;
    default: out.push_back(event.first); break;
  }
  if (closes) {
    std::uint8_t delay[max_vlq_bytes];
    const std::size_t count = encode_vlq(event.delay, delay);
    out.insert(out.end(), delay, delay + count);
  }
}

}  // namespace

// Must agree with `put_event` byte for byte, because the header's length field comes from this
// sum. A play note with velocity and a delay of 70 takes 1 + 2 + 1 = 4 bytes.
std::size_t mus_event_size(const MusEvent& event) {
  return 1 + mus_data_bytes(event.type, event.with_velocity) +
         (event.delay != 0 ? vlq_size(event.delay) : 0);
}

std::size_t mus_score_length(std::span<const MusEvent> events) {
  std::size_t length = 1;  // the score-end event
  for (const MusEvent& event : events) length += mus_event_size(event);
  return length;
}

std::vector<std::uint8_t> write_mus(const MusScore& score, bool any_length) {
  const std::size_t length = mus_score_length(score.events);
  const std::size_t start = mus_header_size + 2 * score.instruments.size();
  const bool fits = length <= max_mus_score_length;
  // The start limit holds even with `any_length`; it also keeps the instrument count within its
  // 16-bit field, at 32759 entries at most.
  if ((!fits && !any_length) || start > max_mus_header_field) return {};

  std::vector<std::uint8_t> out;
  out.reserve(start + length);
  // `store16` writes by index, so the header and list need their full size before the first store.
  out.resize(start);  // the secondary channels and the reserved field stay 0
  std::copy(mus_signature.begin(), mus_signature.end(), out.begin());
  store16(out, mus_score_length_offset, fits ? length : 0);
  store16(out, mus_score_start_offset, start);
  store16(out, mus_primary_channels_offset, score.primary_channels);
  store16(out, mus_instrument_count_offset, score.instruments.size());
  for (std::size_t i = 0; i < score.instruments.size(); ++i) {
    store16(out, mus_header_size + 2 * i, score.instruments[i]);
  }
  for (const MusEvent& event : score.events) put_event(out, event);
  // The byte 0x60, with no delay bit: the 1 that `mus_score_length` starts from.
  out.push_back(static_cast<std::uint8_t>(unsigned{mus_score_end} << 4));
  return out;
}

}  // namespace brelvane
