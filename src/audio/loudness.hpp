// The loudness of songs as ReplayGain 2.0 and Opus (RFC 7845) tag it, measured by libebur128
// (EBU R 128 / ITU-R BS.1770: K-weighted, gated integrated loudness) on the frames of a render
// as they are made, a block at a time.
//
// A meter keeps about 32 bytes for every 100 ms of the song (the energy of each 400 ms block,
// which the gate needs at the end: about 1.2 MB for an hour), not the frames.  An album's
// loudness is that of all its tracks' blocks together (ebur128_loudness_global_multiple), so the
// meters of an album's tracks are kept until the last one is measured; its peak is the highest
// of theirs.
//
// ReplayGain 2.0: gain = -18 LUFS - the loudness, in dB; peak = the highest sample (or, with
// `true_peak`, the peak between samples libebur128 finds by oversampling four times), 1.0 at
// full scale.  Tags as loudgain and the ReplayGain 2.0 tools write them:
//   REPLAYGAIN_TRACK_GAIN=-6.48 dB     (two decimals, no sign when positive)
//   REPLAYGAIN_TRACK_PEAK=0.988373     (six decimals)
//   REPLAYGAIN_ALBUM_GAIN, REPLAYGAIN_ALBUM_PEAK the same.
//
// Opus: the header's output gain and the R128_TRACK_GAIN / R128_ALBUM_GAIN comments, all in
// Q7.8 (1/256 dB, -32,768 to 32,767), to -23 LUFS.  The output gain is the one every player
// applies: it takes the album's gain, so that an album plays at -23 LUFS with its tracks as loud
// as they are against each other; the comments are relative to it (RFC 7845, 5.2.1): the track's
// gain less the output gain, and the album's (0).
//
// A track with nothing above the gate's -70 LUFS (silence) has no loudness: its gains are 0 dB.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/audio_tags.hpp"

namespace brelvane {

enum class LoudnessStatus {
  ok,
  bad_rate,       // outside what the meter takes (libebur128's 16 Hz to 2.8 MHz)
  out_of_memory,  // libebur128 could not allocate
};

inline constexpr double replaygain_reference = -18.0;  // LUFS
inline constexpr double r128_reference = -23.0;        // LUFS

struct Loudness {
  bool audible = false;     // something was above the gate
  double lufs = -HUGE_VAL;  // integrated loudness, when audible
  double peak = 0;          // 1.0 at full scale
};

struct MeterState;

// The meter of one track, for interleaved 16-bit stereo frames at one rate.
class LoudnessMeter {
 public:
  LoudnessMeter();
  ~LoudnessMeter();
  LoudnessMeter(LoudnessMeter&&) noexcept;
  LoudnessMeter& operator=(LoudnessMeter&&) noexcept;

  LoudnessStatus start(std::uint32_t sample_rate, bool true_peak = false);
  // More frames, interleaved left and right (an even number of samples).
  LoudnessStatus add(std::span<const std::int16_t> frames);
  // The track's figures so far.
  Loudness loudness() const;

 private:
  friend Loudness album_loudness(std::span<const LoudnessMeter* const> tracks);
  std::unique_ptr<MeterState> state_;
};

// The album's figures: the loudness of every block of its tracks, the highest peak.  The
// meters must have been started (a meter not started is left out).
Loudness album_loudness(std::span<const LoudnessMeter* const> tracks);

struct ReplayGain {
  double track_gain = 0;  // dB
  double track_peak = 0;
  double album_gain = 0;
  double album_peak = 0;
};

ReplayGain replay_gain(const Loudness& track, const Loudness& album);

// The four REPLAYGAIN_ comments.
std::vector<TagField> replaygain_comments(const ReplayGain& gain);

struct OpusGains {
  std::int16_t output_gain = 0;  // the header's, Q7.8 dB
  std::int16_t track_gain = 0;   // R128_TRACK_GAIN, relative to the output gain
  std::int16_t album_gain = 0;   // R128_ALBUM_GAIN, relative to the output gain
};

OpusGains opus_gains(const Loudness& track, const Loudness& album);

// The R128_TRACK_GAIN and R128_ALBUM_GAIN comments (decimal integers).
std::vector<TagField> r128_comments(const OpusGains& gains);

}  // namespace brelvane
