// A MIDI file played through a SoundFont, as a General MIDI card played the music of these
// games: a stream of 16-bit stereo frames at gm_sample_rate, pulled block by block by its
// caller, from libfluidsynth driven in memory (no audio driver, no MIDI player, no thread, no
// clock).
//
//     SoundFontLoad font = load_soundfont(sf2_bytes);       // once, shared by every song
//     ConversionResult result;
//     GmRendererPointer song = start_gm_renderer(midi_bytes, font.soundfont, {}, result);
//     std::vector<std::int16_t> block(2 * 4096);
//     while (std::size_t frames = read_gm_frames(*song, block)) write(block, frames);
//     gm_figures(*song, result);
//
// Timing.  Every event of the file sounds from the frame its time falls on (its MIDI time, from
// the tempo map, rounded to the nearest frame): the synth is run up to that frame, the event
// given, and the synth run on.  FluidSynth computes its voices 64 frames at a time and starts
// an event's sound at the first of its 64-frame blocks that begins at or after the event's
// frame, so an event sounds at most 63 frames (1.4 ms) late, the same on every run.  The
// `fluidsynth` program starts events only at the edges of its processing periods, from a clock
// of milliseconds that it rounds to the nearest MIDI tick: its events come up to half a tick
// early (3.5 ms at the conversion's tempo) or a period late, and all of them a period later.
//
// The song.  Before its first event every channel is set up as gm_settings.hpp says (reverb
// and chorus sends, the pitch-bend range of 2 semitones).  Then the file's channel messages
// are given as they stand: notes, controllers (volume, pan, expression, sustain, reverb,
// chorus, the channel modes...), program changes, bends, pressure; channel 9 (the tenth) is
// the percussion channel, as General MIDI has it.  System-exclusive and meta events are not
// sent (the tempo is in the times).  The song ends at the end of its longest track.
//
// The end.  After the song (the last of its passes) the sustain and sostenuto pedals of every
// channel are lifted and every note is released, then the render goes on until the synth is
// silent: no voice sounds (FluidSynth ends a voice once it has died away below its noise
// floor) and a whole 64-frame block came out as silence (the reverb's and chorus's echoes have
// died away too).  It ends at the end of that block, after at most gm_max_tail_frames.
//
// The same song with the same SoundFont gives the same frames on every run and every thread:
// the settings are fixed, the synth is the song's own, and nothing depends on a clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "brelvane/brelvane.hpp"
#include "gm/gm_settings.hpp"
#include "gm/soundfont.hpp"

namespace brelvane {

struct GmPlayback {
  std::uint32_t passes = 1;  // times the song is played, one after the other; 0: without end
  bool tail = true;          // after the last pass, the release tail (else the end at once)
  std::uint32_t sample_rate = gm_sample_rate;  // or gm_opus_sample_rate
};

struct GmRenderer;
struct GmRendererDeleter {
  void operator()(GmRenderer* renderer) const;
};
using GmRendererPointer = std::unique_ptr<GmRenderer, GmRendererDeleter>;

// A renderer of the MIDI file `midi` (read whole into events; the bytes are not needed
// afterwards) with `soundfont`, which it keeps alive.  Null on failure, with `result` saying
// why: NoBank (soundfont_missing) without a SoundFont; Corrupted (`detail` and `error_offset`
// of the MIDI reader) for a damaged file; UnsupportedMidi for format 2; OutOfMemory.  `result`
// gets `input_size`, `midi_format`, `midi_tracks`, `midi_division` and `sample_rate`.
GmRendererPointer start_gm_renderer(std::span<const std::uint8_t> midi,
                                    std::shared_ptr<const SoundFont> soundfont,
                                    const GmPlayback& playback, ConversionResult& result);

// Fills `frames` (interleaved left and right samples; an odd last sample is left alone) with
// the next frames; returns how many frames it gave, fewer than asked only at the end.  (The
// tail lasts at most gm_max_tail_seconds.)
std::size_t read_gm_frames(GmRenderer& renderer, std::span<std::int16_t> frames);

// Frames in one pass of the song (its length before the tail).
std::uint64_t gm_song_frames(const GmRenderer& renderer);

// The figures of what was rendered so far: `frames`, `tail_frames`, `most_voices` (FluidSynth's
// voices: a note of a stereo or layered instrument takes several), `notes_played` and
// `clipped_samples`.
void gm_figures(const GmRenderer& renderer, ConversionResult& result);

}  // namespace brelvane
