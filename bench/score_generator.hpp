// Benchmark scores: MUS files composed by a deterministic generator, so every machine and every
// run measures the same bytes.
//
//     std::vector<std::uint8_t> mus =
//     brelvane::bench::generate_score(brelvane::bench::large_score);
//
// The music is plausible rather than beautiful: each channel holds a few notes at a time in its
// own register, notes start and stop, some carry a new velocity, controllers and the pitch wheel
// move now and then, and most delays between groups of events are short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brelvane::bench {

struct ScoreShape {
  const char* name = "";
  std::size_t event_bytes = 0;  // the event stream grows until it holds at least this many bytes
  int melodic_channels = 0;     // MUS channels 0 to melodic_channels - 1 (at most 15)
  bool percussion = false;      // MUS channel 15 plays too
  std::uint64_t seed = 0;
};

// About 30 KB of events on 9 channels (8 melodic and percussion): a game level's music.
inline constexpr ScoreShape typical_score{"typical", 30 * 1024, 8, true, 0x5eed0001};
// About 16 MB of events on all 16 channels.  The header's score_start is 16-bit, but the event
// stream runs on to the end of the file, so a large score is simply a long event stream.
inline constexpr ScoreShape large_score{"large", 16 * 1024 * 1024, 15, true, 0x5eed0002};

// The whole MUS file: header, instrument list and events, ending with a score-end event.
std::vector<std::uint8_t> generate_score(const ScoreShape& shape);

// The smallest track capacity in KB (the `buffer_kb` option) that holds every track chunk of a
// format-1 MIDI file; 0 when `midi` is not one.
std::int32_t largest_track_kb(std::span<const std::uint8_t> midi);

// FNV-1a, 64 bits: a checksum to compare converted bytes across builds.
std::uint64_t checksum(std::span<const std::uint8_t> bytes);

}  // namespace brelvane::bench
