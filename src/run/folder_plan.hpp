// What a folder run makes of a folder's files: which are converted (scores and WADs), which are
// left out, and the name of each output below the output folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "brelvane/brelvane.hpp"

namespace brelvane {

// One file of the folder as the run found it.
struct FolderFile {
  std::string relative;                 // from the folder, with "/" between its parts
  InputKind kind = InputKind::Unknown;  // by its first bytes
  bool unreadable = false;              // it could not be opened or its first bytes read
};

// What the run does with one file.
enum class FolderWork { left_out, unreadable, score, wad };

struct PlannedOutput {
  FolderWork work = FolderWork::left_out;
  std::string output;  // a score's file, a WAD's folder, relative to the output folder
};

// Plans `files` (sorted by `relative`), given every folder below the input (which the outputs'
// folders take): in the order of the paths, a score becomes its MIDI file and a WAD the folder
// of its music, in the same folder below the output; a name an earlier output took gets "~2",
// ...; other files are left out.  A score's file takes `extension` (".mid", ".wav", ...).  With
// `playlists`, each folder that holds scores keeps the name of its playlist (naming.hpp) for it.
std::vector<PlannedOutput> plan_folder(const std::vector<FolderFile>& files,
                                       const std::vector<std::string>& folders,
                                       std::string_view extension = ".mid", bool playlists = false);

}  // namespace brelvane
