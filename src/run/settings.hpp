// What a run is asked to do: the options of the conversion, which of them were given and how the
// report is to be said.  One struct, filled by a front end (from the command line, the page's
// form or a library call) and handed down to every step of the run.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "brelvane/brelvane.hpp"
#include "convert/option_table.hpp"
#include "gm/soundfont.hpp"
#include "render/render_threads.hpp"
#include "run/report.hpp"

namespace brelvane {

// An instrument bank: the bytes of its GENMIDI lump, and how the report names it
// ("GAME.wad:GENMIDI", the lump's file, or the built-in bank's name).  (run/bank_choice.hpp says
// which bank each song plays with.)
struct BankSource {
  std::span<const std::uint8_t> bytes;
  std::string label;
};

// The bank built into the library (render/builtin_bank.hpp), the last choice of every run.
BankSource builtin_bank_source();

// The SoundFont of a General MIDI run (-sf2, -gm): loaded once and shared by every song, and
// how the report names it (its file, and the name it gives itself).  (run/soundfont_choice.hpp)
struct SoundFontSource {
  std::shared_ptr<const SoundFont> font;
  std::string label;
};

struct RunSettings {
  ConversionOptions options;     // the values, the defaults where none was given
  std::uint64_t given = 0;       // the options given: bit n for OptionId n (option_bit)
  std::uint64_t values_set = 0;  // those given a value of their own: the report announces some
  bool quiet = false;            // errors, warnings and the messages of -noow only
  bool keep_existing = false;    // -noow: an output already there is left alone
  Stream stream = Stream::out;   // where the report goes
  OutputFormat many = OutputFormat::midi;  // the outputs of a WAD or a folder (-wav, -vgm, ...)
  // The tags of one song's sound file given by hand (-title, -album, -artist).
  SoundTags tags;
  // For renders and checks: the run's bank, for the songs that have none of their own (-bank,
  // else the one a front end found, else the built-in one).
  BankSource bank = builtin_bank_source();
  // For General MIDI renders: the run's SoundFont, in place of the bank.
  SoundFontSource soundfont;
  // The one output is standard output ("-"): -wav, -vgm, ... say what it is.
  bool output_is_stream = false;
  // The one output can be written over at its start once complete (a file, not a pipe or a
  // device): a FLAC or Opus file's head then holds its seek table, checksum and loudness.
  bool output_seekable = true;
  // A thread for each render, lent by the front end, that its chip runs on ahead of the
  // resampler; null: every render runs on the thread that takes its file.
  const ThreadLender* threads = nullptr;
};

inline bool was_given(const RunSettings& settings, OptionId id) {
  return (settings.given & option_bit(id)) != 0;
}

// Option `id` was given a value of its own (not a 0 that keeps the default).
inline bool was_set(const RunSettings& settings, OptionId id) {
  return (settings.values_set & option_bit(id)) != 0;
}

// The songs are rendered through a SoundFont (-sf2 or -gm), not on the FM chip.
inline bool general_midi(const RunSettings& settings) {
  return was_given(settings, OptionId::sf2) || was_given(settings, OptionId::gm);
}

// A fade given alone plays `default_loops` passes: -fade 5 is -loops 2 -fade 5.
inline void add_passes_of_fade(RunSettings& settings) {
  if (was_given(settings, OptionId::fade) && settings.options.loops == 0) {
    settings.options.loops = default_loops;
  }
}

// The first option given that has no use for any of `outputs`, or null.
const OptionSpec* first_option_refused(const RunSettings& settings, unsigned outputs);

}  // namespace brelvane
