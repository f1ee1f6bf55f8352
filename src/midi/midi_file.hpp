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

// What one track chunk holds, in the order it is written: the title events (notice, key
// signature, tempo) in the title track of a format-1 file and in the only track of a format-0
// file; the track-name event in the first track that carries channel events; with `loop_marks`
// the "loopStart" marker; the events of a channel track; and the end of track after `end_delta`
// ticks (below 2^28), which with `loop_marks` the "loopEnd" marker takes, the end of track
// following it at once.
struct TrackChunk {
  bool title_events = false;
  std::uint32_t tempo = 0;  // with the title events
  bool track_name = false;
  bool loop_marks = false;
  const ChannelTrack* events = nullptr;
  std::uint32_t end_delta = 0;
};

void write_track(ByteSink& sink, const TrackChunk& chunk);

// The title track of a format-1 file: notice, key signature, tempo, end of track (51 bytes);
// with `loop` the loop markers too, "loopEnd" at `score_end`.
inline void write_title_track(ByteSink& sink, std::uint32_t tempo, bool loop = false,
                              std::uint32_t score_end = 0) {
  write_track(sink, {.title_events = true,
                     .tempo = tempo,
                     .loop_marks = loop,
                     .end_delta = loop ? score_end : 0});
}

}  // namespace brelvane
