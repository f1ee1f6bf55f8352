#include "render/codec_encoder.hpp"

#include <exception>
#include <new>
#include <optional>

#include "audio/audio_tags.hpp"
#include "audio/flac_encoder.hpp"
#include "audio/gzip_stream.hpp"
#include "audio/opus_encoder.hpp"
#include "render/chip_ahead.hpp"

namespace brelvane {

namespace {

// How a render encodes Opus (bench/README.md has the measures): packets of 60 ms (three 20 ms
// frames each: the same sound, a third of the calls, which cost most of libopus's time on a
// virtual machine), at libopus's complexity 0, whose files measure as those of complexity 10
// (every third of an octave within 0.05 dB, 0.2 dB less signal to difference) in a third of
// the time.
constexpr int opus_frame_ms = 60;
constexpr int opus_complexity = 0;

// The status of a library's call as the render's: none, the library's failure, or memory.
template <typename Status>
ErrorDetail outcome(Status status, ErrorDetail library) {
  if (status == Status::out_of_memory) throw std::bad_alloc();
  return status == Status::ok ? ErrorDetail::none : library;
}

// The meter of a track, when it is measured; its failures are the meter's.  With a thread lent,
// it measures there, beside the encoder: the frames go over in order through a short queue
// (chip_ahead.hpp's), and `finish` waits for the last of them.
class TrackMeter {
 public:
  TrackMeter() = default;
  TrackMeter(const TrackMeter&) = delete;
  TrackMeter& operator=(const TrackMeter&) = delete;
  ~TrackMeter() { stop(); }

  ErrorDetail start(bool measured, std::uint32_t rate, const ThreadLender* threads) {
    if (!measured) return ErrorDetail::none;
    meter_.emplace();
    const ErrorDetail started = outcome(meter_->start(rate), ErrorDetail::encoder_loudness);
    if (started == ErrorDetail::none && threads != nullptr) {
      thread_ = threads->start([this] { measure_taken(); });
    }
    return started;
  }
  ErrorDetail add(std::span<const std::int16_t> frames) {
    if (!meter_) return ErrorDetail::none;
    if (thread_ == nullptr) return outcome(meter_->add(frames), ErrorDetail::encoder_loudness);
    block_.assign(frames.begin(), frames.end());
    queue_.put(block_);  // (false once the meter's thread stopped: `finish` says why)
    return ErrorDetail::none;
  }
  // Every frame measured: the meter's failure, if it had one on its thread.
  ErrorDetail finish() {
    stop();
    if (failure_) std::rethrow_exception(failure_);
    return failed_;
  }
  bool measured() const { return meter_.has_value(); }
  const LoudnessMeter* meter() const { return meter_ ? &*meter_ : nullptr; }
  Loudness loudness() const { return meter_ ? meter_->loudness() : Loudness{}; }

 private:
  // On the lent thread: every block into the meter, until the last.
  void measure_taken() {
    try {
      FrameBlock block;
      while (queue_.take(block)) {
        failed_ = outcome(meter_->add(block), ErrorDetail::encoder_loudness);
        if (failed_ != ErrorDetail::none) break;
      }
    } catch (...) {
      failure_ = std::current_exception();
    }
    queue_.stop();
  }
  void stop() {
    if (thread_ == nullptr) return;
    queue_.end(nullptr);
    thread_->join();
    thread_.reset();
  }

  std::optional<LoudnessMeter> meter_;
  BlockQueue queue_;
  FrameBlock block_;
  std::unique_ptr<LentThread> thread_;
  ErrorDetail failed_ = ErrorDetail::none;
  std::exception_ptr failure_;
};

// The Vorbis comments of a file: its tags, then its loudness as ReplayGain 2.0 gives it (the
// album's only for a track of an album).
std::vector<TagField> replaygain_fields(const SoundTags& tags, const Loudness& track,
                                        const Loudness* album) {
  std::vector<TagField> fields = vorbis_comments(tags);
  std::vector<TagField> gains = replaygain_comments(replay_gain(track, album ? *album : track));
  if (album == nullptr) gains.resize(2);
  fields.insert(fields.end(), gains.begin(), gains.end());
  return fields;
}

// What a FLAC and an Opus file share: the track's meter beside the library's encoder
// (`Encoder`, whose failures are `failure`), which is let go once the file is whole, keeping
// only its head (`Head`) to be written over with the loudness.
template <typename Encoder, typename Head, ErrorDetail failure>
class MeteredFile : public CodecEncoder {
 public:
  explicit MeteredFile(const CodecSettings& settings) : settings_(settings) {}

  ErrorDetail add(std::span<const std::int16_t> frames, std::vector<std::uint8_t>& out) final {
    if (const ErrorDetail failed = meter_.add(frames); failed != ErrorDetail::none) return failed;
    return outcome(encoder_->add(frames, out), failure);
  }

  ErrorDetail finish(std::vector<std::uint8_t>& out) final {
    FilePatch patch;
    const ErrorDetail failed = outcome(encoder_->finish(out, patch), failure);
    head_ = encoder_->head();
    encoder_.reset();
    const ErrorDetail measured = meter_.finish();
    return failed != ErrorDetail::none ? failed : measured;
  }

  Loudness loudness() const final { return meter_.loudness(); }
  const LoudnessMeter* meter() const final { return meter_.meter(); }

 protected:
  // The meter started at `rate` (when the file is measured) and the encoder made.
  ErrorDetail begin(const SoundTags& tags, std::uint32_t rate) {
    tags_ = tags;
    if (const ErrorDetail failed = meter_.start(settings_.replaygain, rate, settings_.threads);
        failed != ErrorDetail::none) {
      return failed;
    }
    encoder_ = std::make_unique<Encoder>();
    return ErrorDetail::none;
  }

  CodecSettings settings_;
  SoundTags tags_;
  TrackMeter meter_;
  std::unique_ptr<Encoder> encoder_;
  Head head_;
};

class FlacFile final : public MeteredFile<FlacEncoder, FlacHead, ErrorDetail::encoder_flac> {
 public:
  using MeteredFile::MeteredFile;

  ErrorDetail start(const SoundTags& tags, std::vector<std::uint8_t>& out) override {
    if (const ErrorDetail failed = begin(tags, settings_.sample_rate);
        failed != ErrorDetail::none) {
      return failed;
    }
    const FlacSettings settings{.sample_rate = settings_.sample_rate,
                                .compression_level = flac_default_level,
                                .seekable = settings_.seekable,
                                .expected_frames = settings_.frames};
    // Written first without the loudness, which the head patched at the end gives.
    return outcome(encoder_->start(settings, vorbis_comments(tags), out),
                   ErrorDetail::encoder_flac);
  }

  ErrorDetail head(const Loudness* album, FilePatch& patch) const override {
    const std::vector<TagField> fields = meter_.measured()
                                             ? replaygain_fields(tags_, meter_.loudness(), album)
                                             : vorbis_comments(tags_);
    return outcome(flac_head_patch(head_, fields, patch), ErrorDetail::encoder_flac);
  }
};

class OpusFile final : public MeteredFile<OggOpusEncoder, OpusHead, ErrorDetail::encoder_opus> {
 public:
  using MeteredFile::MeteredFile;

  ErrorDetail start(const SoundTags& tags, std::vector<std::uint8_t>& out) override {
    if (const ErrorDetail failed = begin(tags, opus_sample_rate); failed != ErrorDetail::none) {
      return failed;
    }
    OpusSettings settings;
    settings.bitrate = static_cast<std::int32_t>(settings_.bitrate) * 1000;
    settings.seekable = settings_.seekable;
    settings.complexity = opus_complexity;
    settings.frame_ms = opus_frame_ms;
    // The comments, with room for the gains added at the end.
    std::vector<TagField> fields = vorbis_comments(tags);
    return outcome(encoder_->start(settings, fields, out), ErrorDetail::encoder_opus);
  }

  // The header's output gain takes the album's gain (the track's, for a song on its own), and
  // the R128 comments what is left of the track's (and the album's: 0).
  ErrorDetail head(const Loudness* album, FilePatch& patch) const override {
    std::vector<TagField> fields = vorbis_comments(tags_);
    std::int16_t output_gain = 0;
    if (meter_.measured()) {
      const Loudness track = meter_.loudness();
      const OpusGains gains = opus_gains(track, album ? *album : track);
      std::vector<TagField> r128 = r128_comments(gains);
      if (album == nullptr) r128.resize(1);
      fields.insert(fields.end(), r128.begin(), r128.end());
      output_gain = gains.output_gain;
    }
    return outcome(opus_head_patch(head_, output_gain, fields, patch), ErrorDetail::encoder_opus);
  }
};

class GzipFile final : public ByteEncoder {
 public:
  GzipFile() { started_ = stream_.start(); }
  ErrorDetail add(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) override {
    if (started_ != GzipStatus::ok) return outcome(started_, ErrorDetail::encoder_gzip);
    return outcome(stream_.add(bytes, out), ErrorDetail::encoder_gzip);
  }
  ErrorDetail finish(std::vector<std::uint8_t>& out) override {
    if (started_ != GzipStatus::ok) return outcome(started_, ErrorDetail::encoder_gzip);
    return outcome(stream_.finish(out), ErrorDetail::encoder_gzip);
  }

 private:
  GzipStream stream_;
  GzipStatus started_ = GzipStatus::error;
};

}  // namespace

std::unique_ptr<CodecEncoder> make_codec_encoder(const CodecSettings& settings) {
  if (settings.format == AudioFormat::opus) return std::make_unique<OpusFile>(settings);
  return std::make_unique<FlacFile>(settings);
}

std::unique_ptr<ByteEncoder> make_gzip_encoder() {
  return std::make_unique<GzipFile>();
}

Loudness album_loudness_of(std::span<const CodecEncoder* const> tracks) {
  std::vector<const LoudnessMeter*> meters;
  for (const CodecEncoder* track : tracks) {
    if (const LoudnessMeter* meter = track->meter()) meters.push_back(meter);
  }
  return album_loudness(meters);
}

inline namespace BRELVANE_ABI_NAMESPACE {

bool encoders_built() {
  return true;
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
