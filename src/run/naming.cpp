/*
 * Derives the names of outputs from the names of inputs by text alone, without looking at a disk.
 * Paths are split at their last "/", and a known extension is matched in any case, then removed or
 * replaced. The functions keep no state of their own: unique_name records what it gives in the
 * caller's set, so names that must differ have to go through the same set.
 */
#include "run/naming.hpp"

#include <cctype>

#include "wad/wad_format.hpp"

namespace brelvane {

namespace {

constexpr std::string_view score_extension = ".mus";
constexpr std::string_view midi_extension = ".mid";
constexpr std::string_view long_midi_extension = ".midi";
constexpr std::string_view wad_extension = ".wad";
constexpr std::string_view rewritten_wad_mark = "-mus";

// `name` without a last `extension`, when it has one and is more than it.
std::string_view without_extension(std::string_view name, std::string_view extension) {
  // The strict comparison keeps a name that is nothing but the extension: ".mus" stays ".mus"
  // instead of becoming empty.
  if (name.size() > extension.size() && has_extension(name, extension)) {
    name.remove_suffix(extension.size());
  }
  return name;
}

}  // namespace

std::string joined_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder adds no "/", which would turn a relative name into an absolute path.
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string name_of(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string folder_of(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

bool has_extension(std::string_view name, std::string_view extension) {
  // Without this check the unsigned subtraction below would wrap for a short name, and substr
  // would throw.
  if (name.size() < extension.size()) return false;
  const std::string_view last = name.substr(name.size() - extension.size());
  for (std::size_t i = 0; i < extension.size(); ++i) {
    // Only the name's side is lowered, so the extension must be passed in lower case. The cast
    // keeps bytes above 127 from reaching tolower as negative values, which it does not accept.
    if (std::tolower(static_cast<unsigned char>(last[i])) != extension[i]) return false;
  }
  return true;
}

std::string_view extension_of(OutputFormat format) {
  switch (format) {
    case OutputFormat::wav: return ".wav";
    case OutputFormat::vgm: return ".vgm";
    case OutputFormat::flac: return ".flac";
    case OutputFormat::opus: return ".opus";
    case OutputFormat::vgz: return ".vgz";
    case OutputFormat::midi: break;
  }
  return midi_extension;
}

std::string output_name(std::string_view name, InputKind kind, std::string_view extension) {
  if (kind == InputKind::Wad) return std::string(without_extension(name, wad_extension));
  return std::string(without_extension(name, score_extension)) + std::string(extension);
}

std::string song_title(std::string_view path) {
  const std::string name = name_of(path);
  const std::size_t dot = name.find_last_of('.');
  // A dot that starts the name is no extension, so ".mid" keeps its whole name as title;
  // "music/E1M1.v2.mid" gives "E1M1.v2".
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string score_name(std::string_view name) {
  const std::string_view stem = has_extension(name, long_midi_extension)
                                    ? without_extension(name, long_midi_extension)
                                    : without_extension(name, midi_extension);
  return std::string(stem) + std::string(score_extension);
}

std::string sound_name(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot counts only after the last "/": "v1.2/song" gives "v1.2/song.wav", not "v1.wav".
  const bool has_dot =
      dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
  return std::string(has_dot ? path.substr(0, dot) : path) +
         std::string(extension_of(OutputFormat::wav));
}

std::string rewritten_wad_name(std::string_view name) {
  return std::string(without_extension(name, wad_extension)) + std::string(rewritten_wad_mark) +
         std::string(wad_extension);
}

std::string lump_file_name(std::string_view file_stem, std::string_view extension) {
  return std::string(file_stem) + std::string(extension);
}

std::string unique_name(const std::string& relative, bool is_folder, std::set<std::string>& taken) {
  std::string candidate = relative;
  const std::size_t slash = relative.find_last_of('/');
  const std::size_t dot = relative.find_last_of('.');
  const std::size_t split =
      is_folder || dot == std::string::npos || (slash != std::string::npos && dot < slash)
          ? relative.size()
          : dot;
  // Each try starts again from `relative`, so marks do not pile up: with "a.mid" and "a~2.mid"
  // taken, the result is "a~3.mid". The comparison is exact, so names that differ only in case
  // count as different.
  for (std::uint32_t number = wad_first_repeat; taken.count(candidate) != 0; ++number) {
    candidate = relative.substr(0, split) + wad_repeat_mark + std::to_string(number) +
                relative.substr(split);
  }
  taken.insert(candidate);
  return candidate;
}

}  // namespace brelvane
