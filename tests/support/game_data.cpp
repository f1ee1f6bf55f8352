/*
 * Finds the installed game WADs and gives tests their bytes, lumps and test names. An absent WAD
 * gives an empty result; only load_game_wad can also record a failure for it, and that failure
 * does not stop the test.
 */
#include "support/game_data.hpp"

#include <cstdlib>
#include <filesystem>

#include "support/test_files.hpp"
#include "wad/wad_format.hpp"

namespace brelvane::test {

bool game_data_required() {
  // Only the variable's presence counts, so "0" requires the data too.
  return std::getenv("BRELVANE_REQUIRE_GAME_DATA") != nullptr;
}

std::vector<std::filesystem::path> installed_game_wads() {
  std::vector<std::filesystem::path> paths;
  for (const char* file : game_data_wads) {
    const std::filesystem::path path = std::filesystem::path(game_data_folder) / file;
    if (std::filesystem::exists(path)) paths.push_back(path);
  }
  return paths;
}

std::vector<std::uint8_t> load_game_wad(const std::string& file) {
  const std::filesystem::path path = std::filesystem::path(game_data_folder) / file;
  if (std::filesystem::exists(path)) return read_file(path);
  if (game_data_required()) {
    ADD_FAILURE() << path << " is missing (install Debian's freedoom and freedm packages)";
  }
  return {};
}

std::span<const std::uint8_t> find_lump(std::span<const std::uint8_t> wad,
                                        const std::string& name) {
  WadDirectory directory;
  if (!read_wad_directory(wad, directory).ok()) return {};
  for (const WadEntry& entry : directory.entries) {
    // The first entry of that name in directory order wins.
    if (lump_name(entry.name) == name) return lump_data(wad, entry);
  }
  return {};
}

std::string game_wad_test_name(const ::testing::TestParamInfo<const char*>& info) {
  const std::string name = info.param;
  // GoogleTest allows no dot in a test name; a file without one keeps its whole name.
  return name.substr(0, name.find('.'));
}

}  // namespace brelvane::test
