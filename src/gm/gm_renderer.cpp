#include "gm/gm_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "convert/error_details.hpp"
#include "convert/midi_to_mus.hpp"
#include "gm/fluid_synth.hpp"
#include "midi/smf_format.hpp"
#include "midi/smf_reader.hpp"

namespace brelvane {

namespace {

// A channel message and the frame it sounds from, within a pass of the song.
struct GmEvent {
  std::uint64_t frame = 0;
  std::uint8_t status = 0;
  std::uint8_t data[2] = {};
};

// Frames rendered by one call of the synth at most: the size of the float buffer.
constexpr std::size_t run_frames = 4096;

enum class Stage { song, tail, done };

}  // namespace

struct GmRenderer {
  std::shared_ptr<const SoundFont> soundfont;  // outlives the synth, which plays from it
  SynthPointer synth;
  std::vector<GmEvent> events;  // in the order of the file's timeline
  std::uint64_t song_frames = 0;
  GmPlayback playback;
  std::uint64_t block = 64;  // FluidSynth's own block of frames

  Stage stage = Stage::song;
  std::size_t next = 0;  // the next event to give
  std::uint32_t passes_done = 0;
  std::uint64_t pass_start = 0;    // frame at which the current pass began
  std::uint64_t tail_start = 0;    // once in the tail: the frame at which it began
  std::uint64_t frame = 0;         // frames given
  std::uint64_t silent_since = 0;  // every frame from this one on was silent (both samples 0)
  std::vector<float> buffer;       // a run of frames, interleaved

  std::uint32_t notes_played = 0;
  std::uint32_t most_voices = 0;
  std::uint64_t clipped = 0;
};

void GmRendererDeleter::operator()(GmRenderer* renderer) const {
  delete renderer;
}

namespace {

// The channel messages of `file`, each at the frame its time falls on, and the frame of the end
// of its longest track.  The clock that times a MIDI file's events in MUS ticks at a tick rate
// times them in frames at the sample rate.
void read_events(const SmfFile& file, std::uint32_t rate, std::vector<GmEvent>& events,
                 std::uint64_t& end) {
  const MidiClock clock = make_midi_clock(file, rate);
  for (const SmfEvent* event : timeline_of(file)) {
    if (event->kind != SmfEventKind::channel) continue;
    events.push_back(
        {mus_tick_of(clock, event->tick), event->status, {event->data[0], event->data[1]}});
  }
  std::uint64_t end_tick = 0;
  for (const SmfTrack& track : file.tracks) end_tick = std::max(end_tick, track.end_tick);
  end = mus_tick_of(clock, end_tick);
}

void send(GmRenderer& renderer, const GmEvent& event) {
  fluid_synth_t* synth = renderer.synth.get();
  const int channel = event.status & 0x0F;
  const int first = event.data[0];
  const int second = event.data[1];
  switch (event.status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth, channel, first); break;
    case 0x90:
      fluid_synth_noteon(synth, channel, first, second);  // velocity 0 releases the note
      if (second != 0) ++renderer.notes_played;
      break;
    case 0xA0: fluid_synth_key_pressure(synth, channel, first, second); break;
    case 0xB0: fluid_synth_cc(synth, channel, first, second); break;
    case 0xC0: fluid_synth_program_change(synth, channel, first); break;
    case 0xD0: fluid_synth_channel_pressure(synth, channel, first); break;
    case 0xE0: fluid_synth_pitch_bend(synth, channel, first | (second << 7)); break;
    default: break;
  }
}

void set_channels_up(fluid_synth_t* synth) {
  for (int channel = 0; channel < 16; ++channel) {
    for (const ChannelControl& control : gm_channel_setup) {
      fluid_synth_cc(synth, channel, control.controller, control.value);
    }
    fluid_synth_pitch_wheel_sens(synth, channel, gm_bend_range);
  }
}

// The end of the song: pedals lifted and every note released on every channel.
void release_everything(fluid_synth_t* synth) {
  constexpr int sustain = 64;
  constexpr int sostenuto = 66;
  constexpr int all_notes_off = 123;
  for (int channel = 0; channel < 16; ++channel) {
    fluid_synth_cc(synth, channel, sustain, 0);
    fluid_synth_cc(synth, channel, sostenuto, 0);
    fluid_synth_cc(synth, channel, all_notes_off, 0);
  }
}

// Runs the synth for `count` frames into `out`, as 16-bit samples: the synth's floats scaled by
// 32767, rounded to the nearest, clipped.
void render(GmRenderer& renderer, std::size_t count, std::int16_t* out) {
  float* buffer = renderer.buffer.data();
  fluid_synth_write_float(renderer.synth.get(), static_cast<int>(count), buffer, 0, 2, buffer, 1,
                          2);
  std::size_t sounding = 0;  // samples up to the last that is not 0
  for (std::size_t i = 0; i < 2 * count; ++i) {
    float sample = buffer[i] * 32767.0f;
    if (sample > 32767.0f || sample < -32768.0f) {
      ++renderer.clipped;
      sample = std::clamp(sample, -32768.0f, 32767.0f);
    }
    out[i] = static_cast<std::int16_t>(std::lrint(sample));
    if (out[i] != 0) sounding = i + 1;
  }
  if (sounding != 0) renderer.silent_since = renderer.frame + (sounding + 1) / 2;
  renderer.frame += count;
  const int voices = fluid_synth_get_active_voice_count(renderer.synth.get());
  renderer.most_voices = std::max(renderer.most_voices, static_cast<std::uint32_t>(voices));
}

// Gives the events due at the current frame; then, at the end of a pass, starts the next one
// or the tail.  How many frames may be rendered before something happens (0 once done).
std::uint64_t frames_until_next(GmRenderer& r) {
  while (r.stage == Stage::song) {
    while (r.next < r.events.size() && r.pass_start + r.events[r.next].frame <= r.frame) {
      send(r, r.events[r.next++]);
    }
    const std::uint64_t pass_end = r.pass_start + r.song_frames;
    if (r.frame < pass_end) {
      const std::uint64_t event_at =
          r.next < r.events.size() ? r.pass_start + r.events[r.next].frame : pass_end;
      return std::min(event_at, pass_end) - r.frame;
    }
    ++r.passes_done;
    // A pass of no length is played once, whatever the passes asked for.
    if ((r.playback.passes == 0 || r.passes_done < r.playback.passes) && r.song_frames != 0) {
      r.pass_start = pass_end;
      r.next = 0;
      continue;
    }
    release_everything(r.synth.get());
    r.tail_start = r.frame;
    r.stage = r.playback.tail ? Stage::tail : Stage::done;
  }
  if (r.stage == Stage::tail) {
    // Silent: no voice sounds, and a whole block of FluidSynth's came out silent (the echoes of
    // the reverb and chorus have died away too), or nothing was rendered at all.
    const std::uint64_t tail_end = r.tail_start + gm_max_tail_seconds * r.playback.sample_rate;
    const bool echoes_over = r.frame == 0 || r.frame - r.silent_since >= r.block;
    const bool silent = r.frame % r.block == 0 && echoes_over &&
                        fluid_synth_get_active_voice_count(r.synth.get()) == 0;
    if (r.frame >= tail_end || silent) {
      r.stage = Stage::done;
      return 0;
    }
    return std::min(r.block - r.frame % r.block, tail_end - r.frame);
  }
  return 0;
}

ConversionStatus read_song(std::span<const std::uint8_t> midi, std::uint32_t rate,
                           GmRenderer& renderer, ConversionResult& result) {
  const SmfReadResult smf = read_smf(midi);
  result.midi_format = smf.file.format;
  result.midi_tracks = smf.file.announced_tracks;
  result.midi_division = smf.file.stored_division;
  switch (smf.status) {
    case SmfReadStatus::damaged:
      set_detail(result, smf.detail);
      result.error_offset = smf.error_offset;
      return ConversionStatus::Corrupted;
    case SmfReadStatus::ok: break;
  }
  if (smf.file.format == smf_sequential_tracks) return ConversionStatus::UnsupportedMidi;
  read_events(smf.file, rate, renderer.events, renderer.song_frames);
  return ConversionStatus::Ok;
}

}  // namespace

GmRendererPointer start_gm_renderer(std::span<const std::uint8_t> midi,
                                    std::shared_ptr<const SoundFont> soundfont,
                                    const GmPlayback& playback, ConversionResult& result) {
  result.input_size = midi.size();
  result.sample_rate = playback.sample_rate;
  if (soundfont == nullptr) {
    result.status = ConversionStatus::NoBank;
    set_detail(result, ErrorDetail::soundfont_missing);
    return nullptr;
  }
  try {
    GmRendererPointer renderer(new GmRenderer);
    result.status = read_song(midi, playback.sample_rate, *renderer, result);
    if (result.status != ConversionStatus::Ok) return nullptr;
    renderer->playback = playback;
    renderer->buffer.resize(2 * run_frames);
    renderer->synth = open_synth(*soundfont, playback.sample_rate);
    if (renderer->synth == nullptr) {
      result.status = ConversionStatus::OutOfMemory;
      return nullptr;
    }
    renderer->soundfont = std::move(soundfont);
    renderer->block = static_cast<std::uint64_t>(
        std::max(1, fluid_synth_get_internal_bufsize(renderer->synth.get())));
    set_channels_up(renderer->synth.get());
    return renderer;
  } catch (const std::bad_alloc&) {
    result.status = ConversionStatus::OutOfMemory;
    return nullptr;
  }
}

std::size_t read_gm_frames(GmRenderer& renderer, std::span<std::int16_t> frames) {
  const std::size_t wanted = frames.size() / 2;
  std::size_t given = 0;
  while (given < wanted) {
    const std::uint64_t until = frames_until_next(renderer);
    if (until == 0) break;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>({until, wanted - given, run_frames}));
    render(renderer, count, frames.data() + 2 * given);
    given += count;
  }
  return given;
}

std::uint64_t gm_song_frames(const GmRenderer& renderer) {
  return renderer.song_frames;
}

void gm_figures(const GmRenderer& renderer, ConversionResult& result) {
  result.sample_rate = renderer.playback.sample_rate;
  result.frames = renderer.frame;
  result.tail_frames = renderer.stage == Stage::song ? 0 : renderer.frame - renderer.tail_start;
  result.most_voices = renderer.most_voices;
  result.notes_played = renderer.notes_played;
  result.clipped_samples = renderer.clipped;
}

}  // namespace brelvane
