/*
 * Plans in two passes, since playlist names must be reserved before any output is named. The first
 * adds them to the names already taken by folders; the second gives each score and WAD a name
 * outside that set. The plan has one entry for each file, at the same index.
 */
#include "run/folder_plan.hpp"

#include <set>

#include "run/naming.hpp"

namespace brelvane {

std::vector<PlannedOutput> plan_folder(const std::vector<FolderFile>& files,
                                       const std::vector<std::string>& folders,
                                       std::string_view extension, bool playlists) {
  std::set<std::string> taken(folders.begin(), folders.end());
  for (const FolderFile& file : files) {
    if (playlists && !file.unreadable && file.kind == InputKind::Mus) {
      taken.insert(joined_path(folder_of(file.relative), playlist_name));
    }
  }
  std::vector<PlannedOutput> plan(files.size());
  for (std::size_t index = 0; index < files.size(); ++index) {
    const FolderFile& file = files[index];
    PlannedOutput& planned = plan[index];
    if (file.unreadable) {
      planned.work = FolderWork::unreadable;
      continue;
    }
    // Other kinds keep the entry's defaults: left out, with an empty output name.
    if (file.kind != InputKind::Mus && file.kind != InputKind::Wad) continue;
    planned.work = file.kind == InputKind::Wad ? FolderWork::wad : FolderWork::score;
    const std::string folder = folder_of(file.relative);
    const std::string name = output_name(name_of(file.relative), file.kind, extension);
    planned.output = unique_name(joined_path(folder, name), file.kind == InputKind::Wad, taken);
  }
  return plan;
}

}  // namespace brelvane
