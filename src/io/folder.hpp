// Folders: the files a folder holds, at any depth, and the folders an output needs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brelvane {

struct FolderFile {
  std::string relative;  // from the folder listed, with "/" between its parts
  std::string path;      // the folder's path, then `relative`
};

struct FolderListing {
  std::vector<FolderFile> files;        // regular files and links to them, sorted by `relative`
  std::vector<std::string> folders;     // every folder below, relative, sorted
  std::vector<std::string> unreadable;  // folders below that could not be read, relative
};

// Lists every regular file under `root`, at any depth.  A symbolic link to a file counts as
// that file; a link to a folder is not followed.  False when `root` itself cannot be read.
bool list_folder(const std::string& root, FolderListing& listing);

bool is_folder(const char* path);

// `name` inside `folder` (which may be empty, or end with "/").
std::string joined_path(const std::string& folder, const std::string& name);

// The last part of `path`: all of it when it has no "/".
std::string name_of(const std::string& path);

// Whether `name` ends with `extension` (".wad", ".mus"), in any case.
bool has_extension(std::string_view name, std::string_view extension);

// Makes `path` a folder when nothing is there (its parent must exist); true when it is one.
bool make_folder(const std::string& path);

// Makes each folder of `relative` below `root` that is missing.  False when one cannot be made,
// or when something else than a folder (a file, a link) stands in the way: outputs stay inside
// `root`.
bool make_folders_below(const std::string& root, const std::string& relative);

}  // namespace brelvane
