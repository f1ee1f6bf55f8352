// Reading VGM files back in tests, written apart from the writer from the format's layout:
// the commands from the data offset to the end of data (register writes of both ports and every
// kind of wait), the totals, and the GD3 tag's strings, which must end the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brelvane::test {

std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at);

struct Command {
  bool is_wait = false;
  int port = 0;  // writes: 0 or 1
  std::uint8_t reg = 0;
  std::uint8_t value = 0;
  std::uint32_t samples = 0;  // waits
  std::size_t offset = 0;     // in the file
  std::size_t size = 0;       // bytes
};

struct ParsedVgm {
  std::string error;  // empty when the file parsed
  std::vector<Command> commands;
  std::size_t end_offset = 0;  // of the 0x66
  std::uint64_t waited = 0;
  std::vector<std::u16string> tags;
};

// Reads the commands from 0x34 + the data offset to 0x66, then the GD3 tag, which must end the
// file.
ParsedVgm parse(const std::vector<std::uint8_t>& file);

}  // namespace brelvane::test
