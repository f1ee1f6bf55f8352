// What the replay drivers share: the inputs named on their command line, and each input held
// as libFuzzer holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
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

// The loop of a replay driver whose only arguments are the inputs: `check` runs on every file
// named on the command line (through `collect_inputs`) and gives a failure, or nothing.  The
// first failure is printed ("CHECK FAILED on FILE: failure") and stops the run with status 1;
// a bad command line gives 2; else 0, with `count` the number of inputs replayed.
using InputCheck = std::function<std::string(std::span<const std::uint8_t> bytes)>;
int replay_each_input(int argc, char** argv, const InputCheck& check, std::size_t& count);

}  // namespace brelvane::fuzz
