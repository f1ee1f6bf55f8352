/*
 * Wraps one libebur128 meter per track and turns its figures into ReplayGain and Opus gains and
 * their tag fields. `start` makes the meter, `add` feeds it, and both `loudness` and
 * `album_loudness` read it without ending it. The gain functions work only on the resulting
 * figures, so the meters may be gone by then.
 */
#include "audio/loudness.hpp"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "common/decimal_text.hpp"

namespace brelvane {

struct MeterState {
  ebur128_state* meter = nullptr;
  bool true_peak = false;
  ~MeterState() {
    if (meter != nullptr) ebur128_destroy(&meter);
  }
};

namespace {

// The gain to `reference` of a loudness, in dB; 0 for a track with no loudness.
double gain_to(double reference, const Loudness& loudness) {
  // Silence has a `lufs` of minus infinity, which would otherwise give an infinite gain.
  return loudness.audible ? reference - loudness.lufs : 0.0;
}

// Rounds to the nearest 1/256 dB and clamps before the cast: -6.48 dB is -1658.88 units, so -1659.
std::int16_t q78(double db) {
  const double units = std::round(db * 256.0);
  return static_cast<std::int16_t>(std::clamp(units, -32768.0, 32767.0));
}

// The subtraction is done in int, so it cannot wrap before the clamp: 32767 - (-32768) = 65535
// becomes 32767.
std::int16_t q78_difference(std::int16_t gain, std::int16_t base) {
  return static_cast<std::int16_t>(std::clamp(gain - base, -32768, 32767));
}

}  // namespace

// Defaulted here, where `MeterState` is complete, as `unique_ptr` needs to delete it.
LoudnessMeter::LoudnessMeter() = default;
LoudnessMeter::~LoudnessMeter() = default;
LoudnessMeter::LoudnessMeter(LoudnessMeter&&) noexcept = default;
LoudnessMeter& LoudnessMeter::operator=(LoudnessMeter&&) noexcept = default;

LoudnessStatus LoudnessMeter::start(std::uint32_t sample_rate, bool true_peak) {
  // Dropped before the rate is checked, so a failed start leaves no meter and `add` then ignores
  // its frames.
  state_.reset();
  if (sample_rate < 16 || sample_rate > 2822400) return LoudnessStatus::bad_rate;
  auto state = std::make_unique<MeterState>();
  const int mode = EBUR128_MODE_I | (true_peak ? EBUR128_MODE_TRUE_PEAK : EBUR128_MODE_SAMPLE_PEAK);
  state->meter = ebur128_init(2, sample_rate, mode);
  if (state->meter == nullptr) return LoudnessStatus::out_of_memory;
  state->true_peak = true_peak;
  state_ = std::move(state);
  return LoudnessStatus::ok;
}

LoudnessStatus LoudnessMeter::add(std::span<const std::int16_t> frames) {
  if (!state_ || frames.empty()) return LoudnessStatus::ok;
  // libebur128 counts frames, not samples: 960 interleaved samples are 480 frames.
  if (ebur128_add_frames_short(state_->meter, frames.data(), frames.size() / 2) !=
      EBUR128_SUCCESS) {
    return LoudnessStatus::out_of_memory;
  }
  return LoudnessStatus::ok;
}

Loudness LoudnessMeter::loudness() const {
  const LoudnessMeter* self = this;
  return album_loudness({&self, 1});
}

Loudness album_loudness(std::span<const LoudnessMeter* const> tracks) {
  std::vector<ebur128_state*> meters;
  Loudness figures;
  for (const LoudnessMeter* track : tracks) {
    if (!track->state_) continue;
    MeterState& state = *track->state_;
    meters.push_back(state.meter);
    for (unsigned channel = 0; channel < 2; ++channel) {
      double peak = 0;
      if (state.true_peak) {
        ebur128_true_peak(state.meter, channel, &peak);
      } else {
        ebur128_sample_peak(state.meter, channel, &peak);
      }
      figures.peak = std::max(figures.peak, peak);
    }
  }
  // Stays minus infinity, and `audible` false, when no meter was started or nothing passed the
  // gate; the peak found above is still returned.
  double lufs = -HUGE_VAL;
  if (!meters.empty() &&
      ebur128_loudness_global_multiple(meters.data(), meters.size(), &lufs) == EBUR128_SUCCESS &&
      std::isfinite(lufs)) {
    figures.audible = true;
    figures.lufs = lufs;
  }
  return figures;
}

ReplayGain replay_gain(const Loudness& track, const Loudness& album) {
  return {.track_gain = gain_to(replaygain_reference, track),
          .track_peak = track.peak,
          .album_gain = gain_to(replaygain_reference, album),
          .album_peak = album.peak};
}

std::vector<TagField> replaygain_comments(const ReplayGain& gain) {
  return {{"REPLAYGAIN_TRACK_GAIN", decimal_text(gain.track_gain, 2) + " dB"},
          {"REPLAYGAIN_TRACK_PEAK", decimal_text(gain.track_peak, 6)},
          {"REPLAYGAIN_ALBUM_GAIN", decimal_text(gain.album_gain, 2) + " dB"},
          {"REPLAYGAIN_ALBUM_PEAK", decimal_text(gain.album_peak, 6)}};
}

OpusGains opus_gains(const Loudness& track, const Loudness& album) {
  const std::int16_t output = q78(gain_to(r128_reference, album));
  // Taken between the rounded values, so that output plus track gain gives the track's own rounded
  // gain unless clamped: album -2939 and track -2304 give 635.
  return {.output_gain = output,
          .track_gain = q78_difference(q78(gain_to(r128_reference, track)), output),
          .album_gain = q78_difference(output, output)};
}

std::vector<TagField> r128_comments(const OpusGains& gains) {
  return {{"R128_TRACK_GAIN", std::to_string(gains.track_gain)},
          {"R128_ALBUM_GAIN", std::to_string(gains.album_gain)}};
}

}  // namespace brelvane
