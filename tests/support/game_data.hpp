// The game data of the tests: the WADs of Debian's freedoom and freedm packages, the only outside
// music the tests use (as data).  A test whose WAD is missing is skipped, or fails when
// BRELVANE_REQUIRE_GAME_DATA is set (as in CI).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace brelvane::test {

// Where the packages put their WADs: tests/support/game_data_folder.txt, which the JavaScript
// tests read too.
inline constexpr const char* game_data_folder = BRELVANE_GAME_DATA_FOLDER;

inline constexpr const char* game_data_wads[] = {"freedoom1.wad", "freedoom2.wad", "freedm.wad"};

// Whether the game data must be there (CI says so); else a test without it skips.
bool game_data_required();

// The paths of those of `game_data_wads` that are installed.
std::vector<std::filesystem::path> installed_game_wads();

// The bytes of one of `game_data_wads`, or empty when it is not installed (a failure is then
// added when the data is required).
std::vector<std::uint8_t> load_game_wad(const std::string& file);

// A lump of a WAD by its name; empty when there is none.
std::span<const std::uint8_t> find_lump(std::span<const std::uint8_t> wad, const std::string& name);

// The name of a test instantiated over `game_data_wads`: "freedoom1" for "freedoom1.wad".
std::string game_wad_test_name(const ::testing::TestParamInfo<const char*>& info);

}  // namespace brelvane::test
