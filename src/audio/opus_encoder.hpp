// Ogg Opus files of stereo at 48,000 Hz, encoded by libopusenc as the frames of a render come, a
// block at a time, into memory: every call appends the file's next bytes to the caller's vector,
// which the caller may write out and empty between calls.  libopusenc holds about a second of
// the song at a time.
//
// The file (RFC 7845): Ogg pages of one logical stream (its serial number fixed: the same frames
// always make the same file); the first holds the identification
// header (OpusHead: version, channels, pre-skip, input rate, the output gain in Q7.8 dB that
// every player applies, mapping family 0), the next ones the comment header (OpusTags: the
// vendor string, the comments, then zeros of padding that editors may take for more comments),
// then the audio.  Both headers are written first, before any audio; what they should say about
// the loudness is known only at the end.  With a `seekable` output the headers come first as
// a stand-in, and `finish` gives them again as a FilePatch at offset 0, of the same size, with
// the comments given at the start; `opus_head_patch` makes them with another output gain and
// other comments (an album's gains, once the album's last song is done), from the copy of the
// header pages the encoder keeps.  The pages' checksums are made anew.  An output that cannot go
// back (a pipe) is not `seekable`: its headers are final, with the output gain of the settings.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/audio_tags.hpp"
#include "audio/file_patch.hpp"

namespace brelvane {

inline constexpr std::uint32_t opus_sample_rate = 48000;
// Bits a second of the default, for stereo FM music (see bench/README.md for the measure), and
// the range libopus takes for stereo.
inline constexpr std::int32_t opus_default_bitrate = 96000;
inline constexpr std::int32_t opus_min_bitrate = 6000;
inline constexpr std::int32_t opus_max_bitrate = 510000;
// Room in the comment header beyond the first comments, for those added at the end.
inline constexpr int opus_spare_room = 1024;

struct OpusSettings {
  std::int32_t bitrate = opus_default_bitrate;  // bits a second
  int complexity = 10;                          // libopus's 0 to 10 (10, its default: slowest)
  // The length of a packet in milliseconds: 10, 20 (libopus's default), 40, 60, 80, 100 or 120.
  // Longer packets hold several 20 ms frames: the same sound, less overhead and fewer calls.
  int frame_ms = 20;
  bool seekable = true;          // the output can take a patch at its start
  std::int16_t output_gain = 0;  // the header's, for an output not seekable
};

enum class OpusStatus {
  ok,
  bad_settings,   // a bit rate, a complexity or a packet length out of range
  encoder_error,  // libopusenc failed
  out_of_memory,
  no_room,  // the comments do not fit the comment header's room
};

// A copy of the header pages, for opus_head_patch.
struct OpusHead {
  std::vector<std::uint8_t> pages;  // the file's first bytes, up to the first audio page
};

struct OpusState;

class OggOpusEncoder {
 public:
  OggOpusEncoder();
  ~OggOpusEncoder();
  OggOpusEncoder(const OggOpusEncoder&) = delete;
  OggOpusEncoder& operator=(const OggOpusEncoder&) = delete;

  // Starts a file with `comments`; its header pages into `out`.
  OpusStatus start(const OpusSettings& settings, std::span<const TagField> comments,
                   std::vector<std::uint8_t>& out);
  // Interleaved frames at 48,000 Hz, left then right (an even number of samples).
  OpusStatus add(std::span<const std::int16_t> frames, std::vector<std::uint8_t>& out);
  // The rest of the file into `out`; with a seekable output, the headers as they stand into
  // `patch` (else it is left empty).
  OpusStatus finish(std::vector<std::uint8_t>& out, FilePatch& patch);

  const OpusHead& head() const;
  std::uint64_t frames() const;

 private:
  std::unique_ptr<OpusState> state_;
};

// The header pages with `output_gain` and `comments` (after libopusenc's vendor string), as a
// patch at offset 0 of their size; `no_room` when the comments do not fit the room.
OpusStatus opus_head_patch(const OpusHead& head, std::int16_t output_gain,
                           std::span<const TagField> comments, FilePatch& patch);

}  // namespace brelvane
