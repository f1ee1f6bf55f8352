// What a run is asked to do: the options of the conversion, which of them were given and how the
// report is to be said.  One struct, filled by a front end (from the command line, the page's
// form or a library call) and handed down to every step of the run.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "brelvane/brelvane.hpp"
#include "render/render_threads.hpp"
#include "run/report.hpp"

namespace brelvane {

// The options a run can be given, as the command line names them.
enum class OptionId : unsigned {
  noow,
  nodisp,
  size,
  ticks,
  nocomp,
  rate,
  loop,
  type0,
  init,
  jobs,
  samplerate,
  opl2,
  bank,
  wav,
  vgm,
  check,
};

// The outputs an option has a use for, as bits: it is refused by a job that makes none of them.
inline constexpr unsigned for_midi = 1;    // MIDI files
inline constexpr unsigned for_mus = 2;     // MUS scores (and WADs of them)
inline constexpr unsigned for_wav = 4;     // WAV files
inline constexpr unsigned for_many = 8;    // the outputs of a WAD or a folder
inline constexpr unsigned for_check = 16;  // -check, which makes no output
inline constexpr unsigned for_vgm = 32;    // VGM files
inline constexpr unsigned for_audio = for_wav | for_vgm;
inline constexpr unsigned for_all = for_midi | for_mus | for_audio | for_many;

struct OptionWord {
  OptionId id;
  const char* word;  // "-size"
  bool takes_value;  // a value follows the word
  unsigned outputs;  // the outputs it has a use for
};

// In the order the command line takes them (and a job names the first it refuses).
inline constexpr OptionWord option_words[] = {
    {OptionId::noow, "-noow", false, for_all},
    {OptionId::nodisp, "-nodisp", false, for_all | for_check},
    {OptionId::size, "-size", true, for_midi},
    {OptionId::ticks, "-t", true, for_midi},
    {OptionId::nocomp, "-nocomp", false, for_midi},
    {OptionId::rate, "-rate", true, for_all | for_check},
    {OptionId::loop, "-loop", false, for_midi | for_audio},
    {OptionId::type0, "-type0", false, for_midi},
    {OptionId::init, "-init", false, for_midi},
    {OptionId::jobs, "-j", true, for_all},
    {OptionId::samplerate, "-samplerate", true, for_wav},
    {OptionId::opl2, "-opl2", false, for_audio},
    {OptionId::bank, "-bank", true, for_audio | for_check},
    {OptionId::wav, "-wav", false, for_many},
    {OptionId::vgm, "-vgm", false, for_many},
    {OptionId::check, "-check", false, for_check},
};

// The word of option `id` ("-size").
constexpr const char* option_word(OptionId id) {
  for (const OptionWord& option : option_words) {
    if (option.id == id) return option.word;
  }
  return "";
}

// What the outputs of a WAD or a folder run are.
enum class OutputFormat { midi, wav, vgm };

// An instrument bank: the bytes of its GENMIDI lump, and how the report names it
// ("GAME.wad:GENMIDI", or the lump's file).  No bytes: none was found.  (run/bank_choice.hpp
// says which bank each song plays with.)
struct BankSource {
  std::span<const std::uint8_t> bytes;
  std::string label;
};

struct RunSettings {
  ConversionOptions options;     // the values, the defaults where none was given
  std::uint32_t given = 0;       // the options given: bit n for OptionId n
  bool quiet = false;            // errors, warnings and the messages of -noow only
  bool keep_existing = false;    // -noow: an output already there is left alone
  bool buffer_size_set = false;  // a track buffer size was asked for: the report announces it
  bool ticks_set = false;        // a division was asked for: the report announces it
  Stream stream = Stream::out;   // where the report goes
  OutputFormat many = OutputFormat::midi;  // the outputs of a WAD or a folder (-wav, -vgm)
  // For renders and checks: the run's bank, for the songs that have none of their own (-bank,
  // else the one a front end found).
  BankSource bank;
  // The one output is standard output ("-"): -wav or -vgm says what it is.
  bool output_is_stream = false;
  // A thread for each render, lent by the front end, that its chip runs on ahead of the
  // resampler; null: every render runs on the thread that takes its file.
  const ThreadLender* threads = nullptr;
};

inline constexpr std::uint32_t option_bit(OptionId id) {
  return 1u << static_cast<unsigned>(id);
}

inline bool was_given(const RunSettings& settings, OptionId id) {
  return (settings.given & option_bit(id)) != 0;
}

// The first option given that has no use for any of `outputs`, or null.
const OptionWord* first_option_refused(const RunSettings& settings, unsigned outputs);

}  // namespace brelvane
