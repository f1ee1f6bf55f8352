// The encoders a render takes from the codecs' libraries: FLAC and Ogg Opus files of its frames,
// measured for ReplayGain on the way, and gzip for its VGM file.  Where a build has the
// libraries (codec_encoder.cpp) they are made here; where it has not (no_codecs.cpp: the
// WebAssembly package, a build without them, the program linked statically, which hands such
// outputs to its twin), none is made, and the render says so (NoEncoder).
//
// Every call returns ErrorDetail::none, or the library that failed (encoder_flac, ...); running
// out of memory throws std::bad_alloc, as everywhere in the core.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/file_patch.hpp"
#include "audio/loudness.hpp"
#include "brelvane/brelvane.hpp"
#include "render/render_threads.hpp"

namespace brelvane {

struct CodecSettings {
  AudioFormat format = AudioFormat::flac;  // flac or opus
  std::uint32_t sample_rate = 44100;       // of the frames (Opus takes 48,000 Hz)
  std::uint32_t bitrate = 96;              // Opus, kbit/s
  bool replaygain = true;                  // measure the loudness, and tag it
  // The file can be written over at its start once finished (a file, memory; not a pipe): the
  // seek table, the checksum and the loudness go into its head then.
  bool seekable = true;
  std::uint64_t frames = 0;  // the file's frames, known before
  // Lends a thread for the loudness meter, which then measures beside the encoder; null: on
  // the caller's thread.
  const ThreadLender* threads = nullptr;
};

// A FLAC or Ogg Opus file, frames in, bytes out.
class CodecEncoder {
 public:
  virtual ~CodecEncoder() = default;
  // The file's first bytes, with `tags`.
  virtual ErrorDetail start(const SoundTags& tags, std::vector<std::uint8_t>& out) = 0;
  // Interleaved frames, left then right.
  virtual ErrorDetail add(std::span<const std::int16_t> frames, std::vector<std::uint8_t>& out) = 0;
  // The file's last bytes.  The encoder lets its working memory go: what the head needs is kept.
  virtual ErrorDetail finish(std::vector<std::uint8_t>& out) = 0;
  // Once finished, for a seekable file: the bytes to write over its first ones, with the tags,
  // the track's loudness and, with `album` (that of the album the track belongs to), the
  // album's.
  virtual ErrorDetail head(const Loudness* album, FilePatch& patch) const = 0;
  // Once finished, with ReplayGain: the track's loudness, and its meter (null without).
  virtual Loudness loudness() const = 0;
  virtual const LoudnessMeter* meter() const = 0;
};

// Bytes in, gzip out.
class ByteEncoder {
 public:
  virtual ~ByteEncoder() = default;
  virtual ErrorDetail add(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) = 0;
  virtual ErrorDetail finish(std::vector<std::uint8_t>& out) = 0;
};

// Null where the build has no codecs.
std::unique_ptr<CodecEncoder> make_codec_encoder(const CodecSettings& settings);
std::unique_ptr<ByteEncoder> make_gzip_encoder();

// The loudness of an album: every block of its tracks' (finished with ReplayGain) together.
Loudness album_loudness_of(std::span<const CodecEncoder* const> tracks);

}  // namespace brelvane
