// A song rendered into a WAV or a VGM file whose bytes are made as they are asked for: opened,
// then taken piece by piece (the header first: the file's length is known before the render,
// from the song's events played once without the chip), then its figures.  A front end writes
// each piece as it comes, so a render holds a few megabytes whatever the song's length; the
// library's render_song takes them all into one buffer.  The same bytes either way, on one
// thread or with the chip run ahead on a thread a front end lends (render_threads.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/vgm_file.hpp"
#include "audio/wav_file.hpp"
#include "brelvane/brelvane.hpp"
#include "render/chip_ahead.hpp"
#include "render/render_threads.hpp"
#include "render/song_renderer.hpp"

namespace brelvane {

struct RenderStream {
  AudioFormat format = AudioFormat::wav;
  std::unique_ptr<SongRenderer> renderer;
  ConversionResult opened;    // the figures known before the render (see open_render)
  bool header_given = false;  // the file's first bytes were taken
  bool ended = false;         // every byte was taken
  std::uint64_t given = 0;    // bytes taken so far
  // A WAV file: its format and frames, those written so far, the chip's frames on their way
  // to the resampler, and the resampler's.
  WavFormat wav;
  std::uint64_t frames = 0;
  std::uint64_t written = 0;
  FrameBlock chip_frames;
  std::vector<std::int16_t> resampled;
  ChipAhead ahead;  // the chip on a lent thread, when one was lent
  bool chip_ahead = false;
  // A VGM file: the commands made first, when they were all kept; else its writer, which makes
  // them again; the frame around the commands (known first), its tags, the VGM time reached
  // and whether the song's setup was given.
  std::vector<std::uint8_t> vgm_kept;
  bool vgm_all_kept = false;
  // The most bytes of commands kept from the first making, so that a song whose commands fit
  // (every song of the Freedoom WADs: their VGM files are under 1 MB) is not made twice.
  std::size_t vgm_keep = std::size_t{4} << 20;
  VgmWriter vgm;
  VgmFrame vgm_frame;
  VgmTags tags;
  bool vgm_loop = false;
  std::uint64_t vgm_time = 0;
  bool vgm_set_up = false;
  std::uint64_t tail = 0;  // VGM samples of release tail after the song
};

// Opens the render of `song` (a MUS score or a MIDI file) with `bank` (a GENMIDI lump or a WAD
// holding one) into a file of `format` (`title` a VGM's track name), with the chip run ahead on
// a thread of `threads` when it lends one.  `opened` gets the status and what is known before
// the render: a MIDI file's conversion, the file's `frames` (a VGM's samples), `tail_frames`,
// `sample_rate` and `output_size`; for a song longer than the file's format can hold,
// ScoreTooLong with detail render_too_long, and those figures of the file it would need.  With
// `options.loop` over a song that takes no time, the file is not marked as a loop (`frames` 0
// says why).  Throws std::bad_alloc when memory runs out.
ConversionStatus open_render(RenderStream& stream, std::span<const std::uint8_t> song,
                             std::span<const std::uint8_t> bank, const ConversionOptions& options,
                             AudioFormat format, const std::string& title,
                             const ThreadLender* threads, ConversionResult& opened);

// Appends the next bytes of the file to `bytes` (the header first); false, appending nothing,
// once the whole file has been given.  Throws std::bad_alloc when memory runs out.
bool render_more(RenderStream& stream, std::vector<std::uint8_t>& bytes);

// Bytes of the file given so far, of `stream.opened.output_size`.
std::uint64_t render_given(const RenderStream& stream);

// Once the whole file has been given: the figures of the render (the song's, a MIDI file's
// conversion, the file's frames and tail, voices, notes, clipped samples, `output_size`).
ConversionResult render_figures(const RenderStream& stream);

// Whether a MIDI file's score needs more than the 65,535 bytes of events that a MUS score holds
// (it is rendered whole all the same, but the engines could not load it), and its bytes.
bool beyond_engines(const RenderStream& stream, std::uint64_t& score_bytes);

}  // namespace brelvane
