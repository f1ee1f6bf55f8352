/*
 * Walks a VGM file's commands up to the end marker, then takes the tag block apart into its
 * strings. `parse` stops at the first fault and returns what it had read with `error` set, so a
 * caller must look at `error` before the rest.
 */
#include "support/vgm_reader.hpp"

namespace brelvane::test {

// Does not check the range: four bytes must exist from `at` on.
std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

ParsedVgm parse(const std::vector<std::uint8_t>& file) {
  ParsedVgm parsed;
  if (file.size() < 0x80 || le32(file, 0) != 0x206D6756) {  // "Vgm "
    parsed.error = "no header";
    return parsed;
  }
  // The offset counts from its own field: 0x4C stored at 0x34 puts the data at 0x80.
  std::size_t at = 0x34 + le32(file, 0x34);
  while (true) {
    if (at >= file.size()) {
      parsed.error = "no end of data";
      return parsed;
    }
    Command command;
    command.offset = at;
    const std::uint8_t code = file[at];
    if (code == 0x66) break;
    // A command cut off by the end of the file fails this size check and ends up as an unknown
    // command.
    if ((code == 0x5E || code == 0x5F) && at + 3 <= file.size()) {
      command.port = code - 0x5E;
      command.reg = file[at + 1];
      command.value = file[at + 2];
      command.size = 3;
    } else if (code == 0x61 && at + 3 <= file.size()) {
      command.is_wait = true;
      command.samples = std::uint32_t{file[at + 1]} | std::uint32_t{file[at + 2]} << 8;
      command.size = 3;
    } else if (code == 0x62 || code == 0x63 || (code >= 0x70 && code <= 0x7F)) {
      command.is_wait = true;
      // Samples at 44100 Hz: 735 is 1/60 s and 882 is 1/50 s; 0x70 waits 1 sample and 0x7F 16.
      command.samples = code == 0x62 ? 735 : code == 0x63 ? 882 : code - 0x70 + 1u;
      command.size = 1;
    } else {
      parsed.error = "unknown command " + std::to_string(code) + " at " + std::to_string(at);
      return parsed;
    }
    if (command.is_wait) parsed.waited += command.samples;
    parsed.commands.push_back(command);
    at += command.size;
  }
  parsed.end_offset = at;
  const std::size_t gd3 = 0x14 + le32(file, 0x14);
  // The size test comes first so that the reads after it stay inside the file.
  if (gd3 + 12 > file.size() || le32(file, gd3) != 0x20336447 || le32(file, gd3 + 4) != 0x100 ||
      gd3 + 12 + le32(file, gd3 + 8) != file.size()) {
    parsed.error = "bad GD3 header";
    return parsed;
  }
  std::u16string text;
  for (std::size_t i = gd3 + 12; i + 1 < file.size(); i += 2) {
    const auto unit = static_cast<char16_t>(file[i] | file[i + 1] << 8);
    if (unit == 0) {
      parsed.tags.push_back(text);
      text.clear();
    } else {
      text.push_back(unit);
    }
  }
  // Text left over means that the last string had no terminator.
  if (parsed.tags.size() != 11 || !text.empty()) parsed.error = "not 11 GD3 strings";
  return parsed;
}

}  // namespace brelvane::test
