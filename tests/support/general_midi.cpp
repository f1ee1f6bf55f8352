/*
 * Renders songs with the project's General MIDI renderer and with the fluidsynth program, and
 * measures how far the two results differ. A song's bytes go straight to the renderer, but to the
 * program after a track of channel setup has been added, since the program plays them as they
 * stand. Both paths give interleaved 16-bit samples; the shift that best_shift finds between them
 * is then what closeness needs to line them up. A missing SoundFont or program gives an empty
 * result, with a test failure added when the environment demands them.
 */
#include "support/general_midi.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "cli/usage.hpp"
#include "gm/gm_settings.hpp"
#include "support/mus_builder.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {

std::vector<std::uint8_t> score_on_blocks() {
  MusBuilder score;
  score.primary_channels = 3;
  score.controller(0, 0, 48).controller(1, 0, 33).controller(2, 0, 73);
  score.controller(1, 4, 30).controller(2, 6, 100).controller(2, 7, 60);
  score.play(0, 60, 100).play(0, 64, 100).play(1, 36, 110).play(15, 36, 127).delay(640);
  score.release(15, 36).play(15, 42, 90).pitch_wheel(2, 160).play(2, 72, 80).delay(640);
  score.controller(0, 3, 80).controller(1, 5, 90).release(1, 36).play(1, 43, 100);
  score.play(15, 38, 110).delay(640);
  // Controller 8 holds the pedal down before notes 60 and 64 are released, so they sound on until
  // it is set to 0 1,280 ticks later.
  score.controller(0, 8, 127).release(0, 60).release(0, 64).pitch_wheel(2, 96);
  score.release(15, 38).release(15, 42).play(15, 49, 100).delay(640);
  score.play(0, 67, 100).controller(0, 4, 100).release(1, 43).delay(640);
  score.controller(0, 8, 0).release(0, 67).release(2, 72).release(15, 49).delay(640);
  score.controller(0, 0, 0).play(0, 72, 127).play(1, 31, 127).delay(1280);
  score.release(0, 72).release(1, 31).end();
  return score.build();
}

bool general_midi_required() {
  // The variable's presence decides, not its value: set to 0 or to nothing, it still makes these
  // tests required.
  return std::getenv("BRELVANE_REQUIRE_FLUIDSYNTH") != nullptr;
}

std::filesystem::path installed_soundfont_path() {
  for (const char* path : usage::default_soundfonts) {
    if (std::filesystem::exists(path)) return path;
  }
  if (general_midi_required()) {
    ADD_FAILURE() << "no General MIDI SoundFont is installed (apt-get install fluid-soundfont-gm)";
  }
  return {};
}

std::shared_ptr<const SoundFont> installed_soundfont() {
  // The static is initialised on the first call alone, so a null result is kept too, and a failure
  // to find or load the file is recorded just in the test that asked first.
  static const std::shared_ptr<const SoundFont> soundfont = [] {
    const std::filesystem::path path = installed_soundfont_path();
    if (path.empty()) return std::shared_ptr<const SoundFont>();
    const SoundFontLoad load = load_soundfont(read_file(path));
    EXPECT_TRUE(load.ok()) << path << ": " << status_name(load.status);
    return load.soundfont;
  }();
  return soundfont;
}

std::filesystem::path fluidsynth_program() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin";
  // With "/usr/bin:/bin" (13 characters) the folders end at 8 and 13, and `at` goes 0, 9, 14,
  // which ends the loop. The min turns the npos of the last folder into the string's size; without
  // it, end + 1 would wrap to 0 and the search would start over.
  for (std::size_t at = 0; at <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', at), folders.size());
    const std::filesystem::path program =
        std::filesystem::path(folders.substr(at, end - at)) / "fluidsynth";
    if (end > at && std::filesystem::exists(program)) return program;
    at = end + 1;
  }
  if (general_midi_required()) {
    ADD_FAILURE() << "the fluidsynth program is not installed (apt-get install fluidsynth)";
  }
  return {};
}

std::vector<std::int16_t> render_gm(std::span<const std::uint8_t> midi,
                                    std::shared_ptr<const SoundFont> soundfont,
                                    ConversionResult& result, const GmPlayback& playback,
                                    std::size_t block) {
  GmRendererPointer renderer = start_gm_renderer(midi, std::move(soundfont), playback, result);
  if (renderer == nullptr) return {};
  std::vector<std::int16_t> frames;
  std::vector<std::int16_t> buffer(2 * block);
  // The count is in frames, two samples apiece, and 0 ends the render. Just the part filled by
  // this read is copied, as a short read leaves older samples behind it.
  while (const std::size_t count = read_gm_frames(*renderer, buffer)) {
    frames.insert(frames.end(), buffer.begin(),
                  buffer.begin() + static_cast<std::ptrdiff_t>(2 * count));
  }
  // Taken after the loop, so that the figures cover the whole render.
  gm_figures(*renderer, result);
  return frames;
}

std::vector<std::int16_t> fluidsynth_render(std::span<const std::uint8_t> midi,
                                            const std::filesystem::path& soundfont) {
  const std::filesystem::path program = fluidsynth_program();
  if (program.empty()) return {};
  TempDir dir;
  write_file(dir / "song.mid", std::vector<std::uint8_t>(midi.begin(), midi.end()));
  // Raw output has no header to skip, and the fixed format and byte order are what the decoding
  // below relies on. Periods of 64 frames put 640 ms, 28,224 frames at 44,100 Hz, on a period's
  // edge (441 periods), as score_on_blocks needs.
  std::string command = program.string() + " -ni -q -F '" + (dir / "song.raw").string() + "'" +
                        " -o audio.file.type=raw -o audio.file.format=s16" +
                        " -o audio.file.endian=little -o audio.period-size=64";
  for (const FluidIntSetting& setting : gm_int_settings) {
    command += std::string(" -o ") + setting.name + "=" + std::to_string(setting.value);
  }
  for (const FluidNumSetting& setting : gm_num_settings) {
    command += std::string(" -o ") + setting.name + "=" + std::to_string(setting.value);
  }
  command += " '" + soundfont.string() + "' '" + (dir / "song.mid").string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "failed: " << command;
    return {};
  }
  const std::vector<std::uint8_t> raw = read_file(dir / "song.raw");
  std::vector<std::int16_t> frames(raw.size() / 2);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    frames[i] = static_cast<std::int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
  }
  return frames;
}

std::vector<std::uint8_t> with_channel_setup(std::span<const std::uint8_t> midi) {
  std::vector<std::uint8_t> track;
  for (std::uint8_t channel = 0; channel < 16; ++channel) {
    for (const ChannelControl& control : gm_channel_setup) {
      // A delta time of 0 and a full status byte begin each event, so all of them fall on tick 0
      // and none relies on running status.
      track.insert(track.end(), {0, static_cast<std::uint8_t>(0xB0 | channel), control.controller,
                                 control.value});
    }
  }
  track.insert(track.end(), {0, 0xFF, 0x2F, 0});
  std::vector<std::uint8_t> file(midi.begin(), midi.end());
  // The count is big-endian and must grow with the added chunk: 255 tracks (00 FF) become 256 (01
  // 00).
  const unsigned tracks = (unsigned{file.at(10)} << 8 | file.at(11)) + 1u;
  file[10] = static_cast<std::uint8_t>(tracks >> 8);
  file[11] = static_cast<std::uint8_t>(tracks & 0xFF);
  // The first track, so that the events at tick 0 of the others come after it.
  std::vector<std::uint8_t> chunk = {'M',
                                     'T',
                                     'r',
                                     'k',
                                     0,
                                     0,
                                     static_cast<std::uint8_t>(track.size() >> 8),
                                     static_cast<std::uint8_t>(track.size() & 0xFF)};
  chunk.insert(chunk.end(), track.begin(), track.end());
  // The header's own length field is used, so a header longer than the usual 6 bytes is passed
  // over whole; with 6 the new track goes in at byte 14.
  const std::size_t header = 8 + (std::size_t{file.at(4)} << 24 | std::size_t{file.at(5)} << 16 |
                                  std::size_t{file.at(6)} << 8 | file.at(7));
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(header), chunk.begin(), chunk.end());
  return file;
}

namespace {

// The sample of `frames` at `index` (interleaved), 0 outside.
double sample_at(const std::vector<std::int16_t>& frames, long index) {
  return index >= 0 && static_cast<std::size_t>(index) < frames.size()
             ? frames[static_cast<std::size_t>(index)]
             : 0.0;
}

}  // namespace

long best_shift(const std::vector<std::int16_t>& earlier, const std::vector<std::int16_t>& later,
                long range, std::size_t frames) {
  long best = 0;
  // Negative means that no shift has been tried yet, as a sum of squares cannot be below 0.
  double least = -1;
  const auto samples = static_cast<long>(2 * std::min(frames, earlier.size() / 2));
  for (long shift = -range; shift <= range; ++shift) {
    double error = 0;
    for (long i = 0; i < samples; ++i) {
      // Twice the shift keeps left against left and right against right. Positions outside `later`
      // count as silence, so a shift past its ends costs the full power of `earlier` there.
      const double d = sample_at(later, i + 2 * shift) - sample_at(earlier, i);
      error += d * d;
    }
    // On a tie the first shift tried wins, the one nearest -range; two silent renders therefore
    // give -range, not 0.
    if (least < 0 || error < least) {
      least = error;
      best = shift;
    }
  }
  return best;
}

Closeness closeness(const std::vector<std::int16_t>& reference,
                    const std::vector<std::int16_t>& later, long shift) {
  constexpr long window = 2 * gm_sample_rate / 10;  // samples of 100 ms
  std::vector<double> differences;
  double signal = 0;
  double difference = 0;
  const auto samples = static_cast<long>(reference.size());
  // A last stretch shorter than 100 ms is left out of all three figures.
  for (long from = 0; from + window <= samples; from += window) {
    double ours = 0;
    double theirs = 0;
    for (long i = from; i < from + window; ++i) {
      const double a = sample_at(reference, i);
      const double b = sample_at(later, i + 2 * shift);
      ours += a * a;
      theirs += b * b;
      difference += (a - b) * (a - b);
    }
    signal += ours;
    const double level = std::sqrt(ours / window);
    // The threshold is an RMS of about 104 over both channels. Quieter windows are left out of the
    // level figures, but their samples still count in the signal and difference sums.
    if (level > 32768 * std::pow(10, -50 / 20.0)) {
      // Adding 1 to both levels keeps the logarithm finite when `later` is silent: 1000 against 0
      // gives about 60 dB.
      differences.push_back(
          std::abs(20 * std::log10((std::sqrt(theirs / window) + 1) / (level + 1))));
    }
  }
  Closeness result;
  if (!differences.empty()) {
    std::sort(differences.begin(), differences.end());
    result.median_level_db = differences[differences.size() / 2];
    // With 100 windows or fewer this index is the last one, so the figure is the largest
    // difference. With no window loud enough both level figures stay 0.
    result.p99_level_db = differences[differences.size() * 99 / 100];
  }
  // The floor of 1 avoids a division by zero for identical renders.
  result.signal_to_difference_db = 10 * std::log10(signal / std::max(difference, 1.0));
  return result;
}

}  // namespace brelvane::test
