/*
 * Walks a folder tree into sorted lists and creates folders, either one or a chain below a root.
 * The walk examines entries with `lstat`, so it lists links to regular files but does not enter
 * links to folders, which keeps a loop of links from trapping it.
 */
#include "io/folder.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "run/naming.hpp"

namespace brelvane {

namespace {

// Lists `relative` (below `root`) and what it holds; false when it cannot be read.
bool list_below(const std::string& root, const std::string& relative, FolderListing& listing) {
  const std::string folder = relative.empty() ? root : joined_path(root, relative);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> subfolders;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = joined_path(folder, name);
    const std::string below = joined_path(relative, name);
    struct stat st;
    // An entry that is gone or cannot be examined is skipped, not recorded as unreadable.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      subfolders.push_back(below);
    } else if (S_ISREG(st.st_mode) ||
               (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))) {
      listing.files.push_back({below, path});
    }
  }
  ::closedir(dir);
  // Descending only after `closedir` keeps one directory open at a time, however deep the tree.
  for (const std::string& subfolder : subfolders) {
    listing.folders.push_back(subfolder);
    // An unreadable subfolder stays in `folders` too, and the walk goes on; only an unreadable
    // root fails the listing.
    if (!list_below(root, subfolder, listing)) listing.unreadable.push_back(subfolder);
  }
  return true;
}

}  // namespace

bool list_folder(const std::string& root, FolderListing& listing) {
  listing = {};
  if (!list_below(root, "", listing)) return false;
  const auto by_relative = [](const ListedFile& a, const ListedFile& b) {
    return a.relative < b.relative;
  };
  // `readdir` gives no particular order.
  std::sort(listing.files.begin(), listing.files.end(), by_relative);
  std::sort(listing.folders.begin(), listing.folders.end());
  std::sort(listing.unreadable.begin(), listing.unreadable.end());
  return true;
}

bool is_folder(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool make_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  // Something already there is accepted if it is a folder or a link to one.
  return errno == EEXIST && is_folder(path.c_str());
}

// With "a/b", makes `root`/a, then `root`/a/b; `root` itself must exist. Folders made before a
// failure remain.
bool make_folders_below(const std::string& root, const std::string& relative) {
  std::string path = root;
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    path = joined_path(path, relative.substr(start, slash - start));
    if (::mkdir(path.c_str(), 0777) != 0) {
      struct stat st;
      // `lstat` refuses a link here, even to a folder, so nothing is created through it outside
      // `root`.
      if (errno != EEXIST || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    start = slash + 1;
  }
  return true;
}

}  // namespace brelvane
