// What a converted MIDI file must hold, written out by hand for comparisons, and the file read
// back into events with absolute times by the strict reader of the fuzz checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "smf_check.hpp"
#include "support/mus_builder.hpp"

namespace brelvane::test {

using Bytes = std::vector<std::uint8_t>;

// Where things stand in a converted format-1 file: the header chunk, the title track, then the
// first channel track, which opens with the track-name event.
inline constexpr std::size_t header_chunk_size = 14;
inline constexpr std::size_t title_track_size = 51;
inline constexpr std::size_t chunk_header_size = 8;  // "MTrk" and the length
inline constexpr std::size_t first_channel_track = header_chunk_size + title_track_size;  // 65
inline constexpr std::size_t track_name_size = 33;
// The 3 bytes of the tempo in the title track: after its chunk header, the notice event (4 + 22
// bytes), the key signature (6) and the tempo event's own 4.
inline constexpr std::size_t tempo_offset = header_chunk_size + chunk_header_size + 4 + 22 + 6 + 4;
// The first event of the first channel track.
inline constexpr std::size_t first_channel_event =
    first_channel_track + chunk_header_size + track_name_size;

// The 22-byte notice and 29-byte title the program writes.
std::string expected_notice();
std::string expected_title();

// The 51-byte title track with the given tempo.
Bytes title_track(std::uint32_t tempo = 631578);

// The 14-byte header chunk.
Bytes header_chunk(std::uint16_t format, std::uint16_t chunks, std::uint16_t division);

// "MTrk", the length of `body`, then `body`.
Bytes track_chunk(const Bytes& body);

// The track-name event that opens the first channel track (33 bytes).
Bytes track_name_event();

// A whole format-1 file whose channel tracks hold `track_data` (without their end of track).
Bytes midi_file(const std::vector<Bytes>& track_data, std::uint16_t division = 89,
                std::uint32_t tempo = 631578);

// A whole format-0 file: the title events, the track name when `with_name`, `events`, the end.
// With `loop_end_delta`, a looping file: a "loopStart" marker at tick 0 after the track name,
// and after `events` a "loopEnd" marker that many ticks later, the end of track at once after.
Bytes format0_file(const Bytes& events, std::uint16_t division = 89, bool with_name = true,
                   std::optional<std::uint32_t> loop_end_delta = std::nullopt);

// A marker meta event saying `text` (FF 06, its length, the text), without a delta.
Bytes marker_event(const std::string& text);

// The title track of a looping format-1 file: the title events, a "loopStart" marker at tick 0,
// a "loopEnd" marker at `score_end`, and the end of track there.
Bytes loop_title_track(std::uint32_t score_end, std::uint32_t tempo = 631578);

// The format-1 file `midi` with its title track (as written without loop) replaced by the one
// of a looping file whose score ends at `score_end`.
Bytes with_loop_title(const Bytes& midi, std::uint32_t score_end);

std::uint32_t big_endian(const Bytes& bytes, std::size_t at, int count);

// The event bytes of each channel track of a format-1 file, without the track-name event of the
// first one and without the end of track; fails the current test when the layout is off.
std::vector<Bytes> channel_track_data(const Bytes& midi);

// Converts `score` through the library; a file it produces is kept for the independent reader.
ConversionResult convert_kept(const MusBuilder& score, const ConversionOptions& options = {});

// Reads `bytes` (which must outlive the result) with the strict reader; fails the current test
// when it is not well formed.
fuzz::SmfFile parse_midi(const Bytes& bytes);

// The channel events (not meta events) of every track, in time order; ties keep track order.
std::vector<fuzz::SmfEvent> channel_events_in_time_order(const fuzz::SmfFile& file);

}  // namespace brelvane::test
