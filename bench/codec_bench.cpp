// The encoders and the loudness meter on FM renders of freedoom2.wad's 35 songs: for each FLAC
// compression level and each Opus bit rate, the time to encode every song (on one core) and the
// bytes made, against the WAV files of the same frames.
//
//   brelvane_codec_bench [WAD] [THREADS]    (default /usr/share/games/doom/freedoom2.wad, 6)
//
// Each song is rendered once at 44,100 Hz (FLAC, the meter) and once at 48,000 Hz (Opus), then
// encoded in blocks of 4,096 frames by every setting in turn (Opus also at lower complexities);
// THREADS songs at a time, each thread timing its own encodings, so that the times are the sums of
// one core's work.  The render's own time is printed for scale.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/flac_encoder.hpp"
#include "audio/loudness.hpp"
#include "audio/opus_encoder.hpp"
#include "brelvane/brelvane.hpp"

namespace {

using namespace brelvane;
using Clock = std::chrono::steady_clock;

// FLAC levels 0 to 8; the loop index is passed straight to the encoder and also picks the slot in
// the totals.
constexpr int levels = 9;
constexpr std::int32_t bitrates[] = {64000, 96000, 128000, 160000};
constexpr int complexities[] = {8, 5, 3};  // at the default bit rate, beside libopus's 10
// Counted in frames. The sample vectors are interleaved stereo, so the loops step by 2 * block,
// 8,192 samples at a time.
constexpr std::size_t block = 4096;

// Sums over songs. Each worker fills one of its own and adds it to the shared one at the end, so a
// new field also needs a line in that merge in main, or it prints as zero. The array slots follow
// the order of levels, bitrates and complexities.
struct Totals {
  double render_seconds = 0;
  double music_seconds = 0;
  double wav_bytes = 0;
  double wav48_bytes = 0;
  double flac_seconds[levels] = {};
  double flac_bytes[levels] = {};
  double opus_seconds[std::size(bitrates)] = {};
  double complexity_seconds[std::size(complexities)] = {};
  double complexity_bytes[std::size(complexities)] = {};
  double opus_bytes[std::size(bitrates)] = {};
  double meter_seconds[2] = {};  // sample peak, true peak
};

// Elapsed time, not processor time: with more threads than free cores, the waiting counts too.
double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Renders to a WAV in memory and strips its header, taken to be exactly 44 bytes. The result holds
// samples, two per frame, despite its name.
std::vector<std::int16_t> render(std::span<const std::uint8_t> song,
                                 std::span<const std::uint8_t> wad, std::uint32_t rate) {
  ConversionOptions options;
  options.sample_rate = rate;
  const ConversionResult wav = render_song(song, wad, options, AudioFormat::wav, "");
  std::vector<std::int16_t> frames((wav.bytes.size() - 44) / 2);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // Joins two little-endian bytes: 0x34, 0x12 give 0x1234. The bytes widen to int first, so
    // 0xFF, 0xFF make 65,535, which the cast turns into -1.
    frames[i] = static_cast<std::int16_t>(wav.bytes[44 + 2 * i] | wav.bytes[45 + 2 * i] << 8);
  }
  return frames;
}

void measure(std::span<const std::uint8_t> song, std::span<const std::uint8_t> wad, Totals& t) {
  Clock::time_point start = Clock::now();
  const std::vector<std::int16_t> frames = render(song, wad, 44100);
  t.render_seconds += since(start);
  // Half the samples are frames: 88,200 samples are 44,100 frames, or one second.
  t.music_seconds += static_cast<double>(frames.size() / 2) / 44100;
  t.wav_bytes += static_cast<double>(44 + 2 * frames.size());
  // Shared by all the encodings below. Each one leaves it empty, so the next starts its count at
  // zero.
  std::vector<std::uint8_t> out;
  for (int level = 0; level < levels; ++level) {
    start = Clock::now();
    FlacEncoder encoder;
    FilePatch patch;
    std::uint64_t bytes = 0;
    encoder.start({.sample_rate = 44100, .compression_level = level}, {}, out);
    for (std::size_t at = 0; at < frames.size(); at += 2 * block) {
      // Counts what start or the previous add left, before clearing it. The last add's output is
      // still there when finish runs, so the sum after the loop takes in both.
      bytes += out.size();
      out.clear();
      // The last block may be short: of 10,000 samples, the first pass takes 8,192 and the second
      // 1,808. Without the min, subspan would run past the end.
      encoder.add(std::span(frames).subspan(at, std::min(2 * block, frames.size() - at)), out);
    }
    // The patch is not used afterwards: nothing goes to a file here, only sizes are summed.
    encoder.finish(out, patch);
    bytes += out.size();
    out.clear();
    t.flac_seconds[level] += since(start);
    t.flac_bytes[level] += static_cast<double>(bytes);
  }
  for (const bool true_peak : {false, true}) {
    start = Clock::now();
    LoudnessMeter meter;
    meter.start(44100, true_peak);
    for (std::size_t at = 0; at < frames.size(); at += 2 * block) {
      meter.add(std::span(frames).subspan(at, std::min(2 * block, frames.size() - at)));
    }
    // The result is dropped; the call is there so that its work falls within the measured time.
    meter.loudness();
    t.meter_seconds[true_peak ? 1 : 0] += since(start);
  }
  // Left out of render_seconds, so the Opus times are also compared with the 44,100 Hz render.
  const std::vector<std::int16_t> frames48 = render(song, wad, 48000);
  t.wav48_bytes += static_cast<double>(44 + 2 * frames48.size());
  for (std::size_t i = 0; i < std::size(bitrates); ++i) {
    start = Clock::now();
    OggOpusEncoder encoder;
    FilePatch patch;
    std::uint64_t bytes = 0;
    encoder.start({.bitrate = bitrates[i]}, {}, out);
    for (std::size_t at = 0; at < frames48.size(); at += 2 * block) {
      bytes += out.size();
      out.clear();
      encoder.add(std::span(frames48).subspan(at, std::min(2 * block, frames48.size() - at)), out);
    }
    encoder.finish(out, patch);
    bytes += out.size();
    out.clear();
    t.opus_seconds[i] += since(start);
    t.opus_bytes[i] += static_cast<double>(bytes);
  }
  for (std::size_t i = 0; i < std::size(complexities); ++i) {
    start = Clock::now();
    OggOpusEncoder encoder;
    FilePatch patch;
    std::uint64_t bytes = 0;
    // Only the complexity is set. The bit rate stays at the encoder's default, which the closing
    // report writes out as 96 kbit/s, so the two must change together.
    encoder.start({.complexity = complexities[i]}, {}, out);
    for (std::size_t at = 0; at < frames48.size(); at += 2 * block) {
      bytes += out.size();
      out.clear();
      encoder.add(std::span(frames48).subspan(at, std::min(2 * block, frames48.size() - at)), out);
    }
    encoder.finish(out, patch);
    bytes += out.size();
    out.clear();
    t.complexity_seconds[i] += since(start);
    t.complexity_bytes[i] += static_cast<double>(bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "/usr/share/games/doom/freedoom2.wad";
  const unsigned threads = argc > 2 ? static_cast<unsigned>(std::stoi(argv[2])) : 6;
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> wad((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
  const WadListing listing = list_wad_music(wad);
  // An unreadable file arrives here as an empty vector and gets the same message. Stopping also
  // keeps the ratios below from dividing by zero totals.
  if (listing.status != ConversionStatus::Ok || listing.music.empty()) {
    std::fprintf(stderr, "no music in %s\n", path);
    return 1;
  }
  std::atomic<std::size_t> next = 0;
  std::mutex lock;
  Totals all;
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) {
    workers.emplace_back([&] {
      Totals mine;
      // The atomic increment gives each song to exactly one worker. With 35 songs and 6 threads, 0
      // to 34 are songs and 35 to 40 each end one worker.
      for (std::size_t song; (song = next++) < listing.music.size();) {
        const WadMusic& music = listing.music[song];
        measure(std::span(wad).subspan(music.offset, music.size), wad, mine);
      }
      // Held until the worker ends, so merges never overlap; no lock is taken while songs are
      // being timed.
      const std::lock_guard<std::mutex> hold(lock);
      all.render_seconds += mine.render_seconds;
      all.music_seconds += mine.music_seconds;
      all.wav_bytes += mine.wav_bytes;
      all.wav48_bytes += mine.wav48_bytes;
      for (int l = 0; l < levels; ++l) {
        all.flac_seconds[l] += mine.flac_seconds[l];
        all.flac_bytes[l] += mine.flac_bytes[l];
      }
      for (std::size_t b = 0; b < std::size(bitrates); ++b) {
        all.opus_seconds[b] += mine.opus_seconds[b];
        all.opus_bytes[b] += mine.opus_bytes[b];
      }
      for (int m = 0; m < 2; ++m) all.meter_seconds[m] += mine.meter_seconds[m];
      for (std::size_t c = 0; c < std::size(complexities); ++c) {
        all.complexity_seconds[c] += mine.complexity_seconds[c];
        all.complexity_bytes[c] += mine.complexity_bytes[c];
      }
    });
  }
  // The workers refer to main's locals, and the totals are complete only after the last merge, so
  // every join must come before the printing.
  for (std::thread& worker : workers) worker.join();
  std::printf("%zu songs, %.1f minutes of music; the render at 44,100 Hz: %.2f s (one core)\n",
              listing.music.size(), all.music_seconds / 60, all.render_seconds);
  std::printf("WAV at 44,100 Hz: %.1f MB; at 48,000 Hz: %.1f MB\n", all.wav_bytes / 1e6,
              all.wav48_bytes / 1e6);
  for (int l = 0; l < levels; ++l) {
    std::printf("FLAC level %d: %6.2f s (%.2f of the render), %7.1f MB, %.1f %% of the WAVs\n", l,
                all.flac_seconds[l], all.flac_seconds[l] / all.render_seconds,
                all.flac_bytes[l] / 1e6, 100.0 * all.flac_bytes[l] / all.wav_bytes);
  }
  for (std::size_t b = 0; b < std::size(bitrates); ++b) {
    // The percentage is against the 44,100 Hz WAVs, the same base as FLAC's, so the two can be
    // compared directly.
    std::printf(
        "Opus %3d kbit/s: %6.2f s (%.2f of the render), %6.1f MB, %.1f %% of the 44,100 Hz WAVs\n",
        bitrates[b] / 1000, all.opus_seconds[b], all.opus_seconds[b] / all.render_seconds,
        all.opus_bytes[b] / 1e6, 100.0 * all.opus_bytes[b] / all.wav_bytes);
  }
  for (std::size_t c = 0; c < std::size(complexities); ++c) {
    std::printf("Opus 96 kbit/s, complexity %d: %6.2f s (%.2f of the render), %6.1f MB\n",
                complexities[c], all.complexity_seconds[c],
                all.complexity_seconds[c] / all.render_seconds, all.complexity_bytes[c] / 1e6);
  }
  std::printf("Loudness meter: %.2f s with the sample peak, %.2f s with the true peak\n",
              all.meter_seconds[0], all.meter_seconds[1]);
  return 0;
}
