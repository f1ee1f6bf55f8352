// The chunks of a Standard MIDI File, written to a ByteSink.
#pragma once

#include <cstdint>

#include "midi/byte_sink.hpp"
#include "midi/channel_track.hpp"

namespace brelvane {

// Writes the low `byte_count` bytes of `value`, most significant first.
void write_big_endian(ByteSink& sink, std::uint32_t value, int byte_count);

// The header chunk: 14 bytes.
void write_file_header(ByteSink& sink, std::uint16_t format, std::uint16_t chunk_count,
                       std::uint16_t division);

// The title track: notice, key signature, tempo, end of track (51 bytes).
void write_title_track(ByteSink& sink, std::uint32_t tempo);

// One channel track as a chunk.  The first channel track (`with_name`) opens with the
// track-name event; `end_delta` is the delta time of its end-of-track event (below 2^28).
void write_channel_track(ByteSink& sink, const ChannelTrack& track, bool with_name,
                         std::uint32_t end_delta);

// The only track of a format-0 file: the title track's events, the track name when
// `with_name`, the events of `track`, then its end of track after `end_delta`.
void write_single_track(ByteSink& sink, std::uint32_t tempo, const ChannelTrack& track,
                        bool with_name, std::uint32_t end_delta);

}  // namespace brelvane
