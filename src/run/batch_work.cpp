/*
 * Carries one output of a run of many from its plan to its settled report. A MIDI output is
 * converted whole at the start, while a render is just opened, for the caller to draw its bytes
 * from the stream. Then finish_output collects the render's final figures and releases what it
 * held, and settle records what became of the file. The convert_ functions do starting, reading
 * and finishing in one go and leave the bytes in memory. All steps share the PendingOutput, whose
 * `result` tells at each point whether the work still stands.
 */
#include "run/batch_work.hpp"

#include "convert/soundtrack.hpp"
#include "run/bank_choice.hpp"
#include "run/naming.hpp"

namespace brelvane {

namespace {

// A render of `song` (a score or a MIDI file) with the output's tags, into the run's format.
void start_render_output(std::span<const std::uint8_t> song, const RunSettings& settings,
                         PendingOutput& output) {
  // Set before opening, so that a render that fails to open is still reported as one.
  output.report.rendered = true;
  // The stream lives on the heap, so its address stays the same when the PendingOutput that owns
  // it is moved.
  output.output.render = std::make_unique<RenderStream>();
  const RenderOutput file{.format = sound_format_of(settings.many),
                          .tags = output.tags,
                          .threads = settings.threads,
                          .seekable = true,
                          .soundfont = settings.soundfont.font};
  open_render(*output.output.render, song, settings.bank.bytes, settings.options, file,
              output.result);
}

// The file of a conversion made whole.
void keep_bytes(PendingOutput& output) {
  output.output.bytes = std::move(output.result.bytes);
  // A moved-from vector has no promised content, so it is emptied outright.
  output.result.bytes = {};
}

// The output's bytes taken into memory.
void take_into_memory(PendingOutput& output) {
  std::vector<std::uint8_t> bytes;
  // The bytes must be read before finish_output, which releases the output they come from. After a
  // failure they stay empty.
  if (output.result.ok()) bytes = whole_output(output.output);
  finish_output(output);
  // Put back last because finish_output may replace the whole `result` with the render's figures,
  // which would lose bytes stored earlier.
  output.result.bytes = std::move(bytes);
}

}  // namespace

std::vector<PendingOutput> plan_wad_outputs(std::string_view wad_label, const WadListing& listing,
                                            std::string_view folder_label,
                                            std::string_view folder_relative,
                                            const RunSettings& settings) {
  // One output for each lump at the same index, so that listing.music[i] and outputs[i] belong
  // together.
  std::vector<PendingOutput> outputs(listing.music.size());
  for (std::size_t index = 0; index < listing.music.size(); ++index) {
    const WadMusic& lump = listing.music[index];
    const std::string file = lump_file_name(lump.file_stem, extension_of(settings.many));
    outputs[index].relative = joined_path(folder_relative, file);
    outputs[index].source_offset = lump.offset;
    outputs[index].source_size = lump.size;
    outputs[index].report.label = lump_label(wad_label, lump.name);
    outputs[index].report.output = joined_path(folder_label, file);
  }
  return outputs;
}

RunSettings wad_render_settings(std::span<const std::uint8_t> wad, std::string_view wad_label,
                                const RunSettings& settings, bool in_folder, Report& report) {
  RunSettings songs = settings;
  // MIDI files are written without any bank, so the settings pass through as they are.
  if (settings.many == OutputFormat::midi) return songs;
  if (settings.soundfont.font != nullptr) {
    // Through the run's SoundFont: a WAD's GENMIDI is the FM chip's.
    if (!in_folder) say_songs_bank(report, wad_label, songs.bank, songs);
    return songs;
  }
  bool own = false;
  songs.bank = bank_of_wad(wad, wad_label, settings, own);
  // In a folder run the WAD's bank is told just where the WAD brings its own. A WAD run on its own
  // gets the line either way.
  if (!in_folder || own) say_songs_bank(report, wad_label, songs.bank, songs);
  return songs;
}

void start_lump_output(std::span<const std::uint8_t> wad, const WadMusic& lump,
                       const RunSettings& settings, PendingOutput& output) {
  if (settings.many == OutputFormat::midi) {
    output.result = convert_wad_music(wad, lump, settings.options);
    // A lump that is MIDI already counts as copied, which settle_output turns into its own
    // outcome.
    output.copied = lump.kind == InputKind::Midi;
    keep_bytes(output);
    return;
  }
  output.report.rendered = true;
  // Written as a subtraction so that offset + size cannot overflow. In a WAD of 100 bytes, a lump
  // at 90 of size 20 is refused, as 20 > 100 - 90. The offset is tested first, which keeps the
  // subtraction from going below 0.
  if (lump.offset > wad.size() || lump.size > wad.size() - lump.offset) {
    output.result.status = ConversionStatus::InvalidOptions;
    return;
  }
  // A title already planned from the soundtrack wins; the lump's name is the fallback.
  if (output.tags.title.empty()) output.tags.title = lump.name;
  start_render_output(wad.subspan(lump.offset, lump.size), settings, output);
}

PendingOutput start_score_output(std::string_view label, std::span<const std::uint8_t> mus,
                                 std::string_view output_label, std::string_view relative,
                                 const RunSettings& settings, const SoundTags& tags) {
  PendingOutput output;
  output.relative = relative;
  output.report.label = label;
  output.report.output = output_label;
  output.source_size = mus.size();
  if (settings.many == OutputFormat::midi) {
    output.output.midi = std::make_unique<ScoreConversion>();
    convert_mus_gathered(mus, settings.options, *output.output.midi);
    // The result is copied out of the conversion, so that later steps can look at `output.result`
    // for MIDI files and renders alike.
    output.result = output.output.midi->result;
  } else {
    output.tags = tags;
    // The title made from the label is handed on as the fallback for a score that yields none.
    if (output.tags.title.empty()) output.tags.title = song_title_of(mus, song_title(label));
    start_render_output(mus, settings, output);
  }
  return output;
}

// Call this once the render's bytes have been drawn. Whatever is needed from the stream is copied
// out before release_output at the end, which also runs for failed outputs and MIDI files.
void finish_output(PendingOutput& output, bool album) {
  if (output.result.ok() && output.output.render != nullptr) {
    RenderStream& render = *output.output.render;
    // Replaces the result of the opening with the final one, which may be a failure that came up
    // on the way.
    output.result = render_figures(render);
    if (album) output.album_track = take_album_track(render);
    // With an album track the head is left out here, because finish_album makes it later with the
    // album's gains. The patch is copied, since the pointer leads into the stream about to be
    // released.
    if (const FilePatch* head = render_patch(render); head != nullptr && !output.album_track) {
      output.head = *head;
    }
  }
  release_output(output.output);
}

void convert_lump_output(std::span<const std::uint8_t> wad, const WadMusic& lump,
                         const RunSettings& settings, PendingOutput& output) {
  start_lump_output(wad, lump, settings, output);
  take_into_memory(output);
}

PendingOutput convert_score_output(std::string_view label, std::span<const std::uint8_t> mus,
                                   std::string_view output_label, std::string_view relative,
                                   const RunSettings& settings) {
  PendingOutput output = start_score_output(label, mus, output_label, relative, settings);
  take_into_memory(output);
  return output;
}

PendingOutput unreadable_output(std::string_view label, ConversionStatus status) {
  PendingOutput output;
  output.report.label = label;
  output.report.status = status;
  // The status goes into `result` too, because settle copies the result's status over the
  // report's.
  output.result.status = status;
  return output;
}

void settle(PendingOutput& output, PutOutcome put) {
  settle_output(output.report, output.result, output.copied, put);
}

}  // namespace brelvane
