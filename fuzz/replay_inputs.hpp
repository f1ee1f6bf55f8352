// What the replay drivers share: the inputs named on their command line, and each input held
// as libFuzzer holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace brelvane::fuzz {

// Every regular file of `paths`, folders read recursively (names beginning with a dot left
// out), sorted.  False, with the message printed, when there are no paths (then `program` and
// `usage` make the usage line) or a path is neither a file nor a folder.
bool collect_inputs(const std::vector<std::filesystem::path>& paths, const char* program,
                    const char* usage, std::vector<std::filesystem::path>& files);

// A file's bytes in a block of exactly their size, so that the sanitizers see a read one byte
// past the end (a vector's spare capacity would hide it).
struct InputBlock {
  std::unique_ptr<std::uint8_t[]> block;
  std::size_t size = 0;
  std::span<const std::uint8_t> bytes() const { return {block.get(), size}; }
};

InputBlock read_input_block(const std::filesystem::path& path);

}  // namespace brelvane::fuzz
