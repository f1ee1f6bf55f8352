// WAV files of 16-bit stereo PCM: a RIFF file of the form "WAVE".
//
// Layout (every number little-endian; sizes count the bytes after the size field):
//   0   "RIFF", size of the rest of the file (4 + the chunks), "WAVE"
//   12  "fmt ", 16: format 1 (PCM), 2 channels, sample rate, byte rate (rate * 4),
//       block align 4 (bytes per frame), 16 bits per sample
//   36  with a loop only, "smpl", 60: manufacturer 0, product 0, sample period in nanoseconds
//       (10^9 / rate, rounded), MIDI unity note 60, pitch fraction 0, SMPTE format 0, SMPTE
//       offset 0, 1 loop, 0 bytes of sampler data; the loop: cue point 0, type 0 (forward),
//       start 0, end the loop's last frame (frames - 1, or loop_frames - 1 for a loop shorter
//       than the file: the end frame is played too), fraction 0,
//       play count 0 (for ever)
//   then, in a file with tags, their LIST chunk (audio/audio_tags.hpp: `wav_info_chunk`)
//   36, 104 or after the tags  "data", frames * 4: the frames, left sample then right, signed
//       16 bits
//
// The header is 44 bytes, or 112 with the loop, and the tags' chunk more; it depends only on the
// rate, the loop, the tags and the frame count.  A render that knows its length writes the header,
// then the frames as they come; one that does not writes a header for 0 frames first (the loop then
// ends at frame 0) and the header for the real count over it at the end: the two are the same size.
// The chunk sizes are 32 bits, so a file has at most wav_max_frames(loop) frames (a little under 4
// GiB); a longer one is refused rather than written with a wrong size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "midi/byte_sink.hpp"

namespace brelvane {

struct WavFormat {
  std::uint32_t sample_rate = 44100;
  bool loop = false;  // a "smpl" chunk with one forward loop over the whole file
  // With the loop: its frames from the start, when it is shorter than the file (the first pass
  // of a soundtrack); 0: the whole file.
  std::uint64_t loop_frames = 0;
};

enum class WavStatus {
  ok,
  bad_rate,  // 0, or so high that the byte rate does not fit 32 bits
  too_long,  // more frames than the 32-bit chunk sizes can count
};

inline constexpr std::size_t wav_header_size = 44;
inline constexpr std::size_t wav_loop_chunk_size = 68;  // "smpl", its size and 60 bytes

constexpr std::size_t wav_header_bytes(const WavFormat& format) {
  return wav_header_size + (format.loop ? wav_loop_chunk_size : 0);
}

// The most frames a file can hold: its RIFF size, 4 + the chunks, must fit 32 bits.  `info`: the
// bytes of the tags' chunk, if any.
constexpr std::uint64_t wav_max_frames(const WavFormat& format, std::size_t info = 0) {
  return (0xFFFFFFFFu - (wav_header_bytes(format) + info - 8)) / 4;
}

// Writes the header of a file of `frames` frames; nothing when the status is not ok.
WavStatus write_wav_header(ByteSink& sink, const WavFormat& format, std::uint64_t frames);

// The same with the tags' chunk `info` (a whole chunk of an even size, written as it is before
// "data").
WavStatus write_wav_header(ByteSink& sink, const WavFormat& format, std::uint64_t frames,
                           std::span<const std::uint8_t> info);

// Writes interleaved samples (left, right, ...) as the file's data, little-endian.
void write_wav_samples(ByteSink& sink, std::span<const std::int16_t> samples);

}  // namespace brelvane
