// The fixed settings of a General MIDI render, one table that the renderer gives FluidSynth and
// that the tests give the `fluidsynth` program (`-o name=value`), so that both play alike.
//
// The rate is CD audio's.  256 voices (FluidSynth's own polyphony) are more than a song of these
// games asks for, so no note is stolen that a card of the time would have kept.  Reverb and
// chorus are on, with FluidSynth's own room and chorus, and every channel sends to them as a
// Sound Canvas's channels did before a song changed them: reverb 40, chorus 0 (FluidSynth's own
// default sends are 0).  The gain is FluidSynth's own, 0.2, which leaves the headroom that a
// song of many loud channels needs.  The interpolation is FluidSynth's best and default,
// fourth order.  The synth runs on the caller's thread only (one core, no locking of its
// interface, no audio or MIDI driver) and its samples are not locked into memory.
#pragma once

#include <array>
#include <cstdint>

namespace brelvane {

inline constexpr std::uint32_t gm_sample_rate = 44100;
// An Opus file's songs are played at Opus's own rate, by the synth itself (no resampling).
inline constexpr std::uint32_t gm_opus_sample_rate = 48000;
inline constexpr const char* gm_rate_setting = "synth.sample-rate";

// After the song's end (and every note of it released) the render goes on until no voice of
// the synth sounds any more, at most this long.
inline constexpr std::uint64_t gm_max_tail_seconds = 10;
inline constexpr std::uint64_t gm_max_tail_frames = gm_max_tail_seconds * gm_sample_rate;

struct FluidIntSetting {
  const char* name;
  int value;
};

struct FluidNumSetting {
  const char* name;
  double value;
};

inline constexpr FluidIntSetting gm_int_settings[] = {
    {"synth.polyphony", 256},    {"synth.midi-channels", 16}, {"synth.reverb.active", 1},
    {"synth.chorus.active", 1},  {"synth.chorus.nr", 3},      {"synth.cpu-cores", 1},
    {"synth.threadsafe-api", 0}, {"synth.lock-memory", 0},    {"synth.dynamic-sample-loading", 0},
};

inline constexpr FluidNumSetting gm_num_settings[] = {
    {"synth.sample-rate", gm_sample_rate}, {"synth.gain", 0.2},
    {"synth.reverb.room-size", 0.2},       {"synth.reverb.damp", 0.0},
    {"synth.reverb.width", 0.5},           {"synth.reverb.level", 0.9},
    {"synth.chorus.level", 2.0},           {"synth.chorus.speed", 0.3},
    {"synth.chorus.depth", 8.0},
};

// The controller values every channel gets before the song's first event.
struct ChannelControl {
  std::uint8_t controller;
  std::uint8_t value;
};
inline constexpr std::array<ChannelControl, 2> gm_channel_setup = {{
    {91, 40},  // reverb send
    {93, 0},   // chorus send
}};

// The pitch-bend range of every channel, in semitones: the range MUS scores are written for.
inline constexpr int gm_bend_range = 2;

}  // namespace brelvane
