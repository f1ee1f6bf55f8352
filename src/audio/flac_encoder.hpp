// FLAC files of 16-bit stereo, encoded by libFLAC as the frames of a render come, a block at a
// time, into memory: every call appends the file's next bytes to the caller's vector, which the
// caller may write out and empty between calls, so that a song of any length takes a bounded
// amount of memory.
//
// The file: "fLaC", then the metadata blocks, then libFLAC's audio frames:
//   STREAMINFO  block sizes, frame sizes, rate, channels, 16 bits, total frames, MD5 of the audio
//   SEEKTABLE   a point every `seek_spacing` seconds: the first frame starting at or after it
//   VORBIS_COMMENT  libFLAC's vendor string and the tags (audio/audio_tags.hpp)
//   PADDING     the rest of the room kept for these blocks
// The room the blocks take is fixed when the encoder starts (`flac_head_room`) and the audio
// follows it.  Most of what they say is known only at the end (the length, the checksum, the
// frame sizes, the seek points, the loudness), so with a `seekable` output the blocks written
// first are a stand-in of the same size: `finish` gives the real ones as a FilePatch at offset
// 0, and `flac_head_patch` makes them again with other tags (an album's gain, known once the
// album's last song is done) from the small FlacHead the encoder leaves.  When the tags and the
// seek table do not fit the room, the seek table is thinned, then the call fails.
//
// An output that cannot go back (a pipe) is not `seekable`: no seek table and no checksum (its
// place holds zeros, which FLAC reads as unknown), and
// the blocks written first are final: STREAMINFO gives `expected_frames` as the length (0:
// unknown, which FLAC allows), and `finish` fails with `wrong_length` when the song ended at
// another length.  Such a file needs no patch and holds the tags given at the start.
//
// Any rate from 1 Hz to FLAC's 1,048,575 Hz is taken; rates that FLAC's subset cannot name in a
// frame header (49,716 Hz, the chip's, among them) make a file outside the subset, as FLAC
// allows, which every decoder plays.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/audio_tags.hpp"
#include "audio/file_patch.hpp"

namespace brelvane {

// Level 1: the point where speed and size meet for this music (bench/README.md): from level 1 on
// the files shrink by 4.6 % at most, while the time grows 4.7 times.
inline constexpr int flac_default_level = 1;
inline constexpr std::uint32_t flac_seek_spacing = 10;  // seconds
// Room kept beyond the tags and the seek table, for the tags added at the end and for tag
// editors (flac's own tool keeps 8 KiB).
inline constexpr std::uint32_t flac_spare_room = 8192;

struct FlacSettings {
  std::uint32_t sample_rate = 44100;
  int compression_level = flac_default_level;  // 0 to 8
  bool seekable = true;  // the output can take a patch at its start (see above)
  // The song's length in frames where it is known; 0 where not.  Sizes the seek table's room
  // (an hour's worth when unknown) and, for an output that is not seekable, is the length.
  std::uint64_t expected_frames = 0;
};

enum class FlacStatus {
  ok,
  bad_settings,   // a rate or a level libFLAC does not take
  encoder_error,  // libFLAC failed (its state is the reason)
  out_of_memory,
  no_room,       // the tags do not fit the room kept for the metadata
  wrong_length,  // not seekable: the song's length is not the one announced
};

struct FlacSeekPoint {
  std::uint64_t frame = 0;   // the first frame (sample of each channel) of a FLAC frame
  std::uint64_t offset = 0;  // of that FLAC frame, from the first one's
  std::uint16_t frames = 0;  // frames in it
};

// What is needed to write the metadata blocks again.
struct FlacHead {
  std::array<std::uint8_t, 34> stream_info{};  // the STREAMINFO block's data
  std::vector<FlacSeekPoint> seek_points;
  std::uint64_t room = 0;  // bytes from the file's start to the first audio frame
};

struct FlacState;

class FlacEncoder {
 public:
  FlacEncoder();
  ~FlacEncoder();
  FlacEncoder(const FlacEncoder&) = delete;
  FlacEncoder& operator=(const FlacEncoder&) = delete;

  // Starts a file with `comments` (vorbis_comments, and others); its first bytes into `out`.
  FlacStatus start(const FlacSettings& settings, std::span<const TagField> comments,
                   std::vector<std::uint8_t>& out);
  // Interleaved frames, left then right (an even number of samples).
  FlacStatus add(std::span<const std::int16_t> frames, std::vector<std::uint8_t>& out);
  // The last frames into `out`; with a seekable output, the real metadata blocks (with the
  // comments given at the start) into `patch` (else it is left empty).
  FlacStatus finish(std::vector<std::uint8_t>& out, FilePatch& patch);

  // Once finished: what flac_head_patch needs, and the frames encoded.
  const FlacHead& head() const;
  std::uint64_t frames() const;

 private:
  std::unique_ptr<FlacState> state_;
};

// The metadata blocks of a finished file with `comments`, as a patch at offset 0 of the room's
// size; `no_room` when they do not fit even without a seek table.
FlacStatus flac_head_patch(const FlacHead& head, std::span<const TagField> comments,
                           FilePatch& patch);

}  // namespace brelvane
