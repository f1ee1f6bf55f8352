#include "run/batch_work.hpp"

#include "run/naming.hpp"

namespace brelvane {

std::vector<PendingOutput> plan_wad_outputs(std::string_view wad_label, const WadListing& listing,
                                            std::string_view folder_label,
                                            std::string_view folder_relative) {
  std::vector<PendingOutput> outputs(listing.music.size());
  for (std::size_t index = 0; index < listing.music.size(); ++index) {
    const WadMusic& lump = listing.music[index];
    const std::string file = lump_file_name(lump.file_stem);
    outputs[index].relative = joined_path(folder_relative, file);
    outputs[index].report.label = lump_label(wad_label, lump.name);
    outputs[index].report.output = joined_path(folder_label, file);
  }
  return outputs;
}

void convert_lump_output(std::span<const std::uint8_t> wad, const WadMusic& lump,
                         const RunSettings& settings, PendingOutput& output) {
  output.result = convert_wad_music(wad, lump, settings.options);
  output.copied = lump.kind == InputKind::Midi;
}

PendingOutput convert_score_output(std::string_view label, std::span<const std::uint8_t> mus,
                                   std::string_view output_label, std::string_view relative,
                                   const RunSettings& settings) {
  PendingOutput output;
  output.relative = relative;
  output.report.label = label;
  output.report.output = output_label;
  output.result = convert_mus(mus, settings.options);
  return output;
}

PendingOutput unreadable_output(std::string_view label, ConversionStatus status) {
  PendingOutput output;
  output.report.label = label;
  output.report.status = status;
  output.result.status = status;
  return output;
}

void settle(PendingOutput& output, PutOutcome put) {
  settle_output(output.report, output.result, output.copied, put);
}

}  // namespace brelvane
