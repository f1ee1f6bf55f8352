// The fixed bytes of the MIDI file: chunk tags, meta events and the program's own texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "brelvane/version.h"

namespace brelvane {

// `prefix` followed by `suffix`, padded with spaces to exactly N characters.  Texts that do not
// fit are refused at compile time rather than cut.
template <std::size_t N>
consteval std::array<std::uint8_t, N> fixed_text(std::string_view prefix, std::string_view suffix) {
  if (prefix.size() + suffix.size() > N) throw "text longer than its field";
  std::array<std::uint8_t, N> text{};
  std::size_t at = 0;
  for (std::string_view part : {prefix, suffix}) {
    for (char c : part) text[at++] = static_cast<std::uint8_t>(c);
  }
  while (at < N) text[at++] = ' ';
  return text;
}

// Copyright-notice text of the title track and track-name text of the first channel track.
// Their lengths are part of the file layout (the length bytes and chunk lengths below).
inline constexpr auto notice_text = fixed_text<22>("Made by Brelvane ", BRELVANE_VERSION);
inline constexpr auto title_text = fixed_text<29>("MUS to MIDI by Brelvane ", BRELVANE_VERSION);

inline constexpr std::array<std::uint8_t, 4> header_chunk_tag = {'M', 'T', 'h', 'd'};
inline constexpr std::array<std::uint8_t, 4> track_chunk_tag = {'M', 'T', 'r', 'k'};
inline constexpr std::uint32_t header_chunk_length = 6;

// Delta 0, copyright notice of 22 bytes; the notice text follows.
inline constexpr std::array<std::uint8_t, 4> notice_event = {0x00, 0xFF, 0x02, 0x16};
// Delta 0, key signature: no sharps or flats, major.
inline constexpr std::array<std::uint8_t, 6> key_signature_event = {0x00, 0xFF, 0x59,
                                                                    0x02, 0x00, 0x00};
// Delta 0, set tempo; the 3 bytes of the tempo follow.
inline constexpr std::array<std::uint8_t, 4> tempo_event = {0x00, 0xFF, 0x51, 0x03};
// Delta 0, sequence/track name of 29 bytes; the title text follows.
inline constexpr std::array<std::uint8_t, 4> track_name_event = {0x00, 0xFF, 0x03, 0x1D};
// End of track, after its delta.
inline constexpr std::array<std::uint8_t, 3> end_of_track = {0xFF, 0x2F, 0x00};

// The markers that players which loop a song honour: it loops from the "loopStart" marker to
// the "loopEnd" marker.
inline constexpr std::uint8_t meta_marker = 0x06;
inline constexpr std::string_view loop_start_marker = "loopStart";
inline constexpr std::string_view loop_end_marker = "loopEnd";

// A marker event saying `text`, after its delta: FF 06, the length, the text.
template <std::size_t N>
consteval std::array<std::uint8_t, N + 3> marker_event(std::string_view text) {
  if (text.size() != N) throw "text not of its length";
  std::array<std::uint8_t, N + 3> event{0xFF, meta_marker, static_cast<std::uint8_t>(N)};
  for (std::size_t i = 0; i < N; ++i) event[3 + i] = static_cast<std::uint8_t>(text[i]);
  return event;
}
inline constexpr auto loop_start_event = marker_event<loop_start_marker.size()>(loop_start_marker);
inline constexpr auto loop_end_event = marker_event<loop_end_marker.size()>(loop_end_marker);
// Bytes the loop markers add to a track: "loopStart" after delta 0, "loopEnd" (whose delta is
// the one the end of track had), then delta 0 before the end of track (24).
inline constexpr std::uint32_t loop_marks_length =
    1 + loop_start_event.size() + loop_end_event.size() + 1;
static_assert(loop_marks_length == 24);

// Bytes after the chunk header of the title track: notice, key signature, tempo, end (43).
inline constexpr std::uint32_t title_events_length =
    notice_event.size() + notice_text.size() + key_signature_event.size() + tempo_event.size() + 3;
inline constexpr std::uint32_t title_track_length = title_events_length + 1 + end_of_track.size();
// Bytes of the track-name event that opens the first channel track (33).
inline constexpr std::uint32_t track_name_length = track_name_event.size() + title_text.size();

static_assert(title_track_length == 43);
static_assert(track_name_length == 33);

}  // namespace brelvane
