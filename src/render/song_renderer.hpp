// A song rendered as a stream of frames: the player's writes given to an emulated chip at their
// times, the chip's output resampled to the rate asked for.  The same frames whether they are
// read all at once into a file or a few at a time by a program that plays them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/resampler.hpp"
#include "brelvane/brelvane.hpp"
#include "fm/genmidi.hpp"
#include "opl/opl3.hpp"
#include "render/channel_mask.hpp"
#include "render/song_events.hpp"
#include "render/song_passes.hpp"

namespace brelvane {

// What happens at the score's end: a release tail, then silence; the end at once (a file that
// loops); the score again from its start (a player that loops, and the passes of a soundtrack,
// which end at their fade's end).  A score that takes no time is not repeated: it stops.
enum class SongEnd { tail, stop, repeat };

// A renderer's state at a moment of its stream, when no frame made is waiting to be read: what
// playing changes (the song's events and their voicing, the chip, the resampler's clock and
// window, the counts), without what stays the same (the score, the bank, the filter).  About
// 3 KB.  Put back into the renderer, it plays on exactly as it played on from there.
struct RenderMark {
  std::uint64_t position = 0;
  SongEvents events;
  Opl3Chip chip;
  ResamplerMark resampler;
  TimedWrites next;
  bool have_next = false;
  bool stopping = false;
  bool finished = false;
  std::uint64_t chip_frames = 0;
  std::uint64_t chip_stop = 0;
  std::uint64_t song_chip_frames = 0;
  std::uint64_t frames_made = 0;
};

// The renderer points into itself (the player reads its score and bank): it is made once, in
// place (`make_renderer`), and never moved.  (It is the one a SongPlayer of the public interface
// holds.)
inline namespace BRELVANE_ABI_NAMESPACE {
struct SongRenderer {
  std::vector<std::uint8_t> score;  // the MUS score played (a MIDI file's conversion)
  GenmidiBank bank;
  SongEvents events;
  Opl3Chip chip;
  Resampler resampler;
  SongEnd end = SongEnd::tail;
  TimedWrites next;  // writes waiting for their time
  bool have_next = false;
  bool stopping = false;               // the score has ended: `chip_stop` is known
  bool finished = false;               // every frame was made
  std::uint64_t chip_frames = 0;       // frames the chip made so far
  std::uint64_t chip_stop = 0;         // once stopping: the chip frames in all
  std::uint64_t song_chip_frames = 0;  // once stopping: those before the tail
  // The passes of a soundtrack (`set_passes`): their output frames, and the chip frames they
  // need, after which the chip stops whatever the score does.
  bool passes_set = false;
  PassFrames passes;
  std::uint64_t chip_limit = 0;
  std::uint64_t frames_made = 0;  // output frames made so far, for the fade
  std::vector<std::int16_t> chip_block;
  std::vector<std::int16_t> ready;  // frames made and not yet read
  std::size_t ready_at = 0;
  std::uint64_t frames_read = 0;  // by read_frames, in all
  // Output frames of the stream before the next one read: 0 at its start and after a restart,
  // the frame sought after a seek.
  std::uint64_t position = 0;
  ChannelMask mask;  // the channels not heard
  // Seeking (song_seek.hpp): the song's marks, in the order of their positions, the first at
  // its start, at least `mark_spacing` frames apart; the renderer that plays ahead of this one
  // to take them (it reads this one's score and bank), until the whole song is marked.
  std::vector<RenderMark> marks;
  std::uint64_t mark_spacing = 0;
  std::unique_ptr<SongRenderer> scout;
  bool all_marked = false;
  std::uint64_t length = 0;  // song_frames, once known
  bool length_known = false;
  ConversionResult song;  // the figures of what was read (and of a MIDI file's conversion)
  // What the score is played with, for a restart.
  OplMode mode = OplMode::opl3;
  std::uint32_t tick_rate = 0;
  // The figures of the passes before the last restart.
  FmFigures earlier;
  std::uint64_t earlier_clipped = 0;
  // A MIDI file's score needs more than the 65,535 bytes of events that a MUS score holds: the
  // engines could not load it (it is rendered whole all the same).  `score_bytes` its events.
  bool beyond_engines = false;
  std::uint64_t score_bytes = 0;
};
}  // namespace BRELVANE_ABI_NAMESPACE

std::unique_ptr<SongRenderer> make_renderer();

// Sets the renderer up for `song` (a MUS score or a MIDI file) with the bank in `bank` (a
// GENMIDI lump, or a WAD holding one).  `result` gets the status and, for a failure, its detail
// and offset; the figures of the song read.
ConversionStatus start_renderer(SongRenderer& renderer, std::span<const std::uint8_t> song,
                                std::span<const std::uint8_t> bank,
                                const ConversionOptions& options, SongEnd end,
                                ConversionResult& result);

// The same with the bank already read into `renderer.bank`.
ConversionStatus start_with_bank(SongRenderer& renderer, std::span<const std::uint8_t> song,
                                 const ConversionOptions& options, SongEnd end,
                                 ConversionResult& result);

// The VGM time of the score's end, known before the render: the song's events played once
// more, without the chip (a small part of a render's time), to the end.
std::uint64_t score_time_ahead(const SongRenderer& renderer);

// Makes the renderer (started with SongEnd::repeat) play the passes of `choice` and fade them
// out; their frames at the resampler's rate.
void set_passes(SongRenderer& renderer, const PassChoice& choice);

// The frames the resampler gave that belong to the file: the fade applied to those from output
// frame `renderer.frames_made` on, those beyond the passes' end dropped; counted as made.  True
// once the last frame of the passes was made.
bool keep_pass_frames(SongRenderer& renderer, std::vector<std::int16_t>& frames, std::size_t from);

// The next frames, interleaved left and right, into `frames`; how many were given (fewer only
// once the song is over).
std::size_t read_frames(SongRenderer& renderer, std::span<std::int16_t> frames);

// When every frame made was read: makes the next (a block of the chip's, resampled, or at the
// song's end the resampler's last).  False once every frame was made.
bool make_more_frames(SongRenderer& renderer);

// The chip's own frames (at opl3_sample_rate, interleaved), before the resampler: the writes of
// the song given to the chip at their times, and the chip run up to the next of them, a block of
// at most 4,096 frames at a time into `block`.  False, with `block` empty, once the song (and its
// tail) is over.  It touches the song's events and the chip, not the resampler: the resampler
// may take the blocks on another thread (`read_frames` takes them itself).
bool next_chip_block(SongRenderer& renderer, std::vector<std::int16_t>& block);

// The song again from its start, exactly as it began: the chip reset, the score set up again,
// the resampler started from silence, nothing of the old position kept.  The figures go on.
void restart_renderer(SongRenderer& renderer);

// The figures of the render so far: voices, notes, clipped samples, frames.
void renderer_figures(const SongRenderer& renderer, ConversionResult& result);

}  // namespace brelvane
