// A song rendered into a sound file whose bytes are made as they are asked for: opened, then
// taken piece by piece (the file's first bytes first: a WAV's or a VGM's length is known before
// the render, from the song's events played once without the chip), then its figures.  A front
// end writes each piece as it comes, so a render holds a few megabytes whatever the song's
// length; the library's render_song takes them all into one buffer.  The same bytes either way,
// on one thread or with the chip run ahead on a thread a front end lends (render_threads.hpp).
//
// A FLAC or Opus file learns what its first bytes should say (its length, checksum, seek
// points, loudness) only at its end: once every piece has been taken, `render_patch` gives the
// bytes to write over its first ones, for a file that can be written over (RenderOutput's
// `seekable`; one that cannot, a pipe, is made without them).  The head of a song of an album
// is made again once the album is measured (`album_head`).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/file_patch.hpp"
#include "audio/vgm_file.hpp"
#include "audio/wav_file.hpp"
#include "brelvane/brelvane.hpp"
#include "gm/gm_renderer.hpp"
#include "gm/soundfont.hpp"
#include "render/chip_ahead.hpp"
#include "render/codec_encoder.hpp"
#include "render/render_threads.hpp"
#include "render/song_renderer.hpp"

namespace brelvane {

// What a render makes, and how its file is taken.
struct RenderOutput {
  AudioFormat format = AudioFormat::wav;
  SoundTags tags{};
  const ThreadLender* threads = nullptr;  // lends a thread for the chip, when not null
  bool seekable = true;  // the file can be written over at its start once it is complete
  // General MIDI: the SoundFont the song plays through (a WAV, FLAC or Opus file), in place of
  // the chip and the bank; null for FM.
  std::shared_ptr<const SoundFont> soundfont = nullptr;
};

// A General MIDI render (render/gm_stream.cpp): the synth, whether the file's length is known
// before (passes, or -loop) or only once the synth is silent, and for a WAV file of unknown
// length that cannot be written over, its samples held until the end.
struct GmStream {
  GmRendererPointer renderer;
  bool length_known = false;
  PassFrames passes;  // with passes: their frames, and the fade
  bool passes_set = false;
  bool finished = false;  // every frame was made
  std::vector<std::uint8_t> held;
  bool beyond_engines = false;
  std::uint64_t score_bytes = 0;
};

// Where a VGM file's making is: its time, the passes played, the tail after the last.
struct VgmPlay {
  std::uint64_t time = 0;
  bool set_up = false;
  std::uint32_t passes = 1;
  std::uint32_t pass = 1;
  std::uint64_t tail = 0;  // VGM samples of release tail after the song
};

struct RenderStream {
  RenderOutput output;
  std::unique_ptr<SongRenderer> renderer;   // FM
  std::unique_ptr<GmStream> gm;             // General MIDI
  ConversionResult opened;                  // the figures known before the render (see open_render)
  bool header_given = false;                // the file's first bytes were taken
  bool ended = false;                       // every byte was taken
  std::uint64_t given = 0;                  // bytes taken so far
  ErrorDetail failure = ErrorDetail::none;  // the encoder that failed: no more bytes come
  bool trailer_given = false;  // an encoder's last bytes (FLAC, Opus, gzip), after the song's
  PassChoice passes;
  // A file of frames (WAV, FLAC, Opus): its frames, those written so far, the chip's frames on
  // their way to the resampler, and the resampler's.
  std::uint64_t frames = 0;
  std::uint64_t written = 0;
  FrameBlock chip_frames;
  std::vector<std::int16_t> resampled;
  ChipAhead ahead;  // the chip on a lent thread, when one was lent
  bool chip_ahead = false;
  ResamplerAhead resampling;  // the resampler on another, before an encoder
  bool resampler_ahead = false;
  WavFormat wav;
  std::vector<std::uint8_t> wav_info;     // the tags' LIST chunk, when there are tags
  std::unique_ptr<CodecEncoder> encoder;  // FLAC, Opus
  FilePatch patch;                        // once ended: over the file's first bytes (FLAC, Opus)
  // A VGM file: the commands made first, when they were all kept; else its writer, which makes
  // them again; the frame around the commands (known first), its tags, where its making is and
  // whether it loops; gzip for a VGZ file, and the VGM bytes fed to it.
  std::vector<std::uint8_t> vgm_kept;
  bool vgm_all_kept = false;
  // The most bytes of commands kept from the first making, so that a song whose commands fit
  // (every song of the Freedoom WADs: their VGM files are under 1 MB) is not made twice.
  std::size_t vgm_keep = std::size_t{4} << 20;
  VgmWriter vgm;
  VgmFrame vgm_frame;
  VgmTags tags;
  bool vgm_loop = false;
  VgmPlay vgm_play;
  std::unique_ptr<ByteEncoder> gzip;
  std::uint64_t vgm_size = 0;
  std::uint64_t vgm_given = 0;
};

// Opens the render of `song` (a MUS score or a MIDI file) with `bank` (a GENMIDI lump or a WAD
// holding one) into the file `output` says, with the chip run ahead on a thread it lends; or
// with `output.soundfont`, through it (General MIDI: a WAV, FLAC or Opus file; the bank is not
// used).
// `opened` gets the status and what is known before the render: a MIDI file's conversion, the
// file's `frames` (a VGM's samples), `tail_frames`, the passes and the fade, `sample_rate` and
// `output_size` (0 for FLAC, Opus and VGZ, whose size is known only at the end); for a song
// longer than the file's format can hold, ScoreTooLong with detail render_too_long, and those
// figures of the file it would need; NoEncoder for FLAC, Opus and VGZ in a build without their
// libraries.  With `options.loop` over a song that takes no time, the file is not marked as a
// loop (`frames` 0 says why).  Throws std::bad_alloc when memory runs out.
ConversionStatus open_render(RenderStream& stream, std::span<const std::uint8_t> song,
                             std::span<const std::uint8_t> bank, const ConversionOptions& options,
                             const RenderOutput& output, ConversionResult& opened);

// Appends the next bytes of the file to `bytes` (the first ones first); false, appending
// nothing, once the whole file has been given, or once an encoder failed (`render_figures`
// says which).  Throws std::bad_alloc when memory runs out.
bool render_more(RenderStream& stream, std::vector<std::uint8_t>& bytes);

// How far the render is: bytes given of `opened.output_size`, or for a file whose size is known
// only at its end, frames (a VGM's bytes) made of those it will have.
void render_progress(const RenderStream& stream, std::uint64_t& done, std::uint64_t& total);

// Once the whole file has been given: what to write over its first bytes (a FLAC or Opus file
// that can be written over), or null.
const FilePatch* render_patch(const RenderStream& stream);

// Once the whole file has been given, or once its front end gives up on it (an output that
// cannot be written): the figures of the render (the song's, a MIDI file's conversion, the
// file's frames and tail, passes, voices, notes, clipped samples, loudness, `output_size`);
// status EncoderFailed, with the detail, when an encoder failed.  The threads lent to a render
// given up before its end are stopped first: the renderer is theirs until then.
ConversionResult render_figures(RenderStream& stream);

// Whether a MIDI file's score needs more than the 65,535 bytes of events that a MUS score holds
// (it is rendered whole all the same, but the engines could not load it), and its bytes.
bool beyond_engines(const RenderStream& stream, std::uint64_t& score_bytes);

// A finished FLAC or Opus render measured for ReplayGain, for its album: its encoder (which
// keeps what its head needs), taken from the stream; null for any other.
std::unique_ptr<CodecEncoder> take_album_track(RenderStream& stream);

}  // namespace brelvane
