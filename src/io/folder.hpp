// Folders: the files a folder holds, at any depth, and the folders an output needs.
#pragma once

#include <string>
#include <vector>

namespace brelvane {

struct ListedFile {
  std::string relative;  // from the folder listed, with "/" between its parts
  std::string path;      // the folder's path, then `relative`
};

struct FolderListing {
  std::vector<ListedFile> files;        // regular files and links to them, sorted by `relative`
  std::vector<std::string> folders;     // every folder below, relative, sorted
  std::vector<std::string> unreadable;  // folders below that could not be read, relative
};

// Lists every regular file under `root`, at any depth.  A symbolic link to a file counts as
// that file; a link to a folder is not followed.  False when `root` itself cannot be read.
bool list_folder(const std::string& root, FolderListing& listing);

bool is_folder(const char* path);

// Makes `path` a folder when nothing is there (its parent must exist); true when it is one.
bool make_folder(const std::string& path);

// Makes each folder of `relative` below `root` that is missing.  False when one cannot be made,
// or when something else than a folder (a file, a link) stands in the way: outputs stay inside
// `root`.
bool make_folders_below(const std::string& root, const std::string& relative);

}  // namespace brelvane
