// The outputs of a run that has many: each score of a folder, each music lump of a WAD, made in
// memory, put in place by a front end, then reported in their fixed order.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/file_patch.hpp"
#include "brelvane/brelvane.hpp"
#include "render/codec_encoder.hpp"
#include "run/batch_report.hpp"
#include "run/output_stream.hpp"
#include "run/settings.hpp"

namespace brelvane {

// One output on its way: what it is called, then what its conversion made.
struct PendingOutput {
  std::string relative;     // its path below the run's output folder
  OutputReport report;      // its label and name for the report, then what became of it
  ConversionResult result;  // the conversion's status and figures (in memory, `bytes` the file)
  OutputStream output;      // the file's bytes, for a front end to put in place
  bool copied = false;      // a MIDI lump, copied as it is
  // What it is made from, in the bytes of its input: a lump's data, or the whole file.
  std::size_t source_offset = 0;
  std::size_t source_size = 0;
  // A render: its file's tags; for a song of an album whose loudness its head waits for, the
  // song's encoder (which keeps what the head needs) once rendered, and then the head to write
  // over the file's first bytes.
  SoundTags tags;
  std::unique_ptr<CodecEncoder> album_track;
  FilePatch head;
};

// The outputs of the music of a WAD labelled `wad_label` in its folder: the folder as the
// report names it (`folder_label`) and below the output (`folder_relative`), in directory order,
// each a file of the run's format (`settings.many`).
std::vector<PendingOutput> plan_wad_outputs(std::string_view wad_label, const WadListing& listing,
                                            std::string_view folder_label,
                                            std::string_view folder_relative,
                                            const RunSettings& settings);

// The settings of the renders of a WAD's songs: with the bank they play with
// (run/bank_choice.hpp), which `report` says before them: for a WAD on its own always, for a
// WAD of a folder (`in_folder`) when the bank is its own (the folder's first lines say the
// run's).
RunSettings wad_render_settings(std::span<const std::uint8_t> wad, std::string_view wad_label,
                                const RunSettings& settings, bool in_folder, Report& report);

// Starts the output of the music lump `lump` of `wad` (which must stay as it is until the output
// is finished): converted (or copied) whole, or for a render opened, with the bank of `settings`
// (see `wad_render_settings`) and the threads it lends.  When `output.result` is Ok, a front end
// takes `output.output` (next_output_pieces) to put it in place.
void start_lump_output(std::span<const std::uint8_t> wad, const WadMusic& lump,
                       const RunSettings& settings, PendingOutput& output);

// The same for the score `label`, from `mus` (rendered with `tags`, for a run of renders).
PendingOutput start_score_output(std::string_view label, std::span<const std::uint8_t> mus,
                                 std::string_view output_label, std::string_view relative,
                                 const RunSettings& settings, const SoundTags& tags = {});

// Once a front end has taken the output's bytes, or given up: a render's figures into
// `output.result`, the head to write over the file's first bytes (a FLAC or Opus file) into
// `output.head`, or for a song of an album whose loudness it waits for (`album`) its encoder into
// `output.album_track`; the output's memory let go.
void finish_output(PendingOutput& output, bool album = false);

// Both steps in memory, for a run whose outputs stay there: `output.result.bytes` the file.
void convert_lump_output(std::span<const std::uint8_t> wad, const WadMusic& lump,
                         const RunSettings& settings, PendingOutput& output);
PendingOutput convert_score_output(std::string_view label, std::span<const std::uint8_t> mus,
                                   std::string_view output_label, std::string_view relative,
                                   const RunSettings& settings);

// An output whose input could not be read.
PendingOutput unreadable_output(std::string_view label, ConversionStatus status);

// Records what became of `output` once a front end tried to put it in place (or found a file
// there with -noow).
void settle(PendingOutput& output, PutOutcome put);

}  // namespace brelvane
