// A whole run in memory, for the library and the page: inputs given as names and bytes (files
// on their own, and the files of folders), every output named as the program names it, with its
// bytes, and the report of each input exactly as the program prints it for that input.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "run/report.hpp"
#include "run/settings.hpp"

namespace brelvane {

struct RunInput {
  std::string name;    // a file's name; for a folder's file, its path below the folder
  std::string folder;  // "" for a file given on its own, else the folder it was found in
  std::span<const std::uint8_t> bytes;
  bool unreadable = false;  // its bytes could not be read: reported, not converted
};

// One input of the run (a file on its own, or a folder) and what its run said.  A file's
// report is what `brelvane NAME OUTPUT` prints for it (without the banner), a folder's what
// `brelvane FOLDER FOLDER` prints.
struct RunItem {
  std::string name;
  bool folder = false;
  InputKind kind = InputKind::Unknown;  // of a file
  Report report;
};

// The bank of a run's songs that have none of their own (RunSettings::bank, the program's -bank),
// as RunOutput::bank_input names it.
inline constexpr std::size_t run_bank_input = static_cast<std::size_t>(-1);

struct RunOutput {
  std::size_t item = 0;  // the input it comes from
  // Its place in a folder holding every output: "song.mid", "GAME/D_E1M1.mid", "DIR/SUB/x.mid".
  std::string path;
  InputKind kind = InputKind::Unknown;  // Midi, Mus, or Wad (a WAD rewritten with MUS scores)
  ConversionResult result;              // status, figures and bytes
  // What it was made from: bytes `source_offset` to `source_offset + source_size` of the
  // input `source_input` (its index among the inputs given): a whole file, or a lump's data.
  std::size_t source_input = 0;
  std::size_t source_offset = 0;
  std::size_t source_size = 0;
  // The WAV of the same song in a run that renders its songs ("GAME/D_E1M1.wav"): empty for a
  // WAD rewritten with MUS scores.
  std::string sound_path;
  // The bank it plays with (run/bank_choice.hpp): the input whose GENMIDI it is (the WAD it comes
  // from, which holds one), or `run_bank_input` for the run's bank.
  std::size_t bank_input = run_bank_input;
};

struct RunRecord {
  Report report;  // what concerns the run as a whole: an option out of range
  std::vector<RunItem> items;
  std::vector<RunOutput> outputs;
};

// The settings of a run that asks for `options`: each option that differs from its default
// counts as given (and a division or a track buffer size that does is announced).
RunSettings settings_for(const ConversionOptions& options, bool quiet);

// Runs every input, in the order of their names (a folder's by its name): a score into its MIDI
// file, a MIDI file into its MUS score, a WAD into the folder of its music (and, with
// `rewrite_wads`, into the WAD with MUS scores too), a folder as a folder run.  The options an
// input has no use for are left out of its run, so that a MIDI file takes only the tick rate.
RunRecord run_inputs(std::span<const RunInput> inputs, const RunSettings& settings,
                     bool rewrite_wads);

}  // namespace brelvane
