// The names of a run's outputs: which file each input becomes, how folder paths are joined, and
// how a name that an earlier output took is told apart ("~2", "~3", ...), as a WAD's lumps are.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "brelvane/brelvane.hpp"
#include "run/settings.hpp"

namespace brelvane {

// `name` inside `folder` (which may be empty, or end with "/").
std::string joined_path(std::string_view folder, std::string_view name);

// The last part of `path`: all of it when it has no "/".
std::string name_of(std::string_view path);

// The folders of `path` before its last part: "" when it has none.
std::string folder_of(std::string_view path);

// Whether `name` ends with `extension` (".wad", ".mus"), in any case.
bool has_extension(std::string_view name, std::string_view extension);

// The extension of the files a run of many outputs makes: ".mid", ".wav", ".vgm", ".flac",
// ".opus" or ".vgz".
std::string_view extension_of(OutputFormat format);

// The output of a file that a folder run converts: a score's file (a last extension ".mus" in
// any case becomes `extension`, any other name gets it added), a WAD's folder (the name without
// a last ".wad").
std::string output_name(std::string_view name, InputKind kind, std::string_view extension = ".mid");

// A song's name, for its title where nothing better is known: the last part of its path without
// its extension.
std::string song_title(std::string_view path);

// The MUS score of a MIDI file given on its own: a last ".mid" or ".midi" becomes ".mus".
std::string score_name(std::string_view name);

// The WAV file of a song whose MIDI file or score is at `path`: its last extension becomes ".wav".
std::string sound_name(std::string_view path);

// A WAD rewritten with MUS scores: "-mus" before its last ".wad".
std::string rewritten_wad_name(std::string_view name);

// The file of a WAD's music lump, from its safe unique stem.
std::string lump_file_name(std::string_view file_stem, std::string_view extension = ".mid");

// The playlist of a WAD's or a folder's songs rendered, beside them.
inline constexpr std::string_view playlist_name = "PLAYLIST.m3u";

// `relative` itself when no earlier output took it, else with "~2", "~3", ... before its
// extension (a folder's: at its end).  Takes the name it gives.
std::string unique_name(const std::string& relative, bool is_folder, std::set<std::string>& taken);

}  // namespace brelvane
