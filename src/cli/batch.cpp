#include "cli/batch.hpp"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <numeric>
#include <string>

#include "cli/console.hpp"
#include "cli/lent_threads.hpp"
#include "cli/parallel.hpp"
#include "cli/put_output.hpp"
#include "cli/usage.hpp"
#include "io/folder.hpp"
#include "io/input_file.hpp"
#include "io/output_file.hpp"
#include "run/album.hpp"
#include "run/audio_report.hpp"
#include "run/bank_choice.hpp"
#include "run/batch_work.hpp"
#include "run/folder_plan.hpp"
#include "run/naming.hpp"

namespace brelvane {

namespace {

// How the outputs of a run are taken: inside their folder, never through a link.
OutputRules output_rules(const CommandLine& line) {
  OutputRules rules;
  rules.keep_existing = line.settings.keep_existing;
  rules.follow_links = false;
  rules.umask = static_cast<int>(current_umask());
  return rules;
}

// Gives the memory of `bytes` back (assigning {} would keep it).
void release(std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t>().swap(bytes);
}

// Puts one output (started by the run layer) at `path`, below the run's output folder, as its
// bytes are made, and lets them go.
void put_pending(const std::string& path, const OutputRules& rules, PendingOutput& output) {
  const PutOutcome put =
      output.result.ok() ? put_stream(path.c_str(), rules, output.output) : PutOutcome::failed;
  finish_output(output);
  settle(output, put);
}

// The same for a song whose album's loudness its head waits for: written whole into a new file
// kept unnamed in `held`, put in place by `put_album`.
void hold_pending(const std::string& path, const OutputRules& rules, PendingOutput& output,
                  std::unique_ptr<HeldOutput>& held) {
  held = std::make_unique<HeldOutput>();
  const bool written = output.result.ok() && hold_stream(path.c_str(), rules, output.output, *held);
  finish_output(output, true);
  if (written && output.result.ok()) return;
  held.reset();
  settle(output, PutOutcome::failed);
}

// Puts `output` in place as the run asks: at once, or held for its album.
void put_or_hold(const std::string& path, const OutputRules& rules, PendingOutput& output,
                 bool waits, std::unique_ptr<HeldOutput>& held) {
  if (waits) {
    hold_pending(path, rules, output, held);
  } else {
    put_pending(path, rules, output);
  }
}

// The songs of an album once every one is done: the heads of those held written with the
// album's loudness and the files put in place, in track order; then the album's loudness said
// (`report`) and its playlist written beside them (at `playlist`, below the run's output folder
// `root`).  False when the playlist could not be written.
bool put_album(const Album& album, std::span<PendingOutput* const> tracks,
               std::span<std::unique_ptr<HeldOutput>* const> held, bool waits,
               const std::string& root, const std::string& playlist, const OutputRules& rules,
               const RunSettings& settings, Report& report) {
  if (waits) {
    const Loudness loudness = finish_album(tracks);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      if (*held[i] == nullptr) continue;
      const PutOutcome put =
          tracks[i]->result.ok() ? put_held(**held[i], tracks[i]->head) : PutOutcome::failed;
      held[i]->reset();
      settle(*tracks[i], put);
    }
    if (const std::uint32_t songs = measured_songs(tracks); songs > 0 && !settings.quiet) {
      say_album_loudness(report, album.name, loudness, songs);
    }
  }
  std::uint32_t songs = 0;
  const std::string text = album_playlist(album.name, tracks, songs);
  const std::string path = joined_path(root, playlist);
  const PutOutcome put = put_output(
      path.c_str(), rules, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  report_playlist(report, path, songs, put, settings);
  return put != PutOutcome::failed;
}

// With more than one worker thread, each render also runs its chip on a thread of its own: a
// long song then takes about as long as its chip alone, and the cores stay busy to the end.
RunSettings with_threads(const RunSettings& settings, unsigned workers,
                         const ProgramThreads& threads) {
  RunSettings lent = settings;
  lent.threads = workers > 1 ? &threads : nullptr;
  return lent;
}

// With -noow, an output that is there already is not even made.

bool kept(const std::string& path, const OutputRules& rules, PendingOutput& output) {
  if (!rules.keep_existing || !path_exists(path.c_str())) return false;
  output.result.status = ConversionStatus::Ok;
  settle(output, PutOutcome::exists);
  return true;
}

// Many conversions on many threads allocate and free blocks of the same sizes over and over:
// the allocator keeps them instead of giving their pages back to the system after each one,
// only to fault them in again for the next. Each thread's heap is also made writable in one
// step when it is created (the pad): growing it a few pages at a time changes the process's
// mappings each time, which stalls the page faults of every other thread.
void keep_freed_memory() {
  ::mallopt(M_TRIM_THRESHOLD, 512 << 20);
  ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
  ::mallopt(M_TOP_PAD, 64 << 20);
}

// Makes the output folder of a run: created when missing (its parent must exist), refused when
// something else is there.
bool prepare_output_folder(const CommandLine& line, Report& report) {
  if (make_folder(line.output_path)) return true;
  if (path_exists(line.output_path)) {
    say_not_a_folder(report, line.labels.output);
  } else {
    say_status_error(report, ConversionStatus::WriteError, line.labels.input, line.labels.output);
  }
  return false;
}

// The progress line, shown on a terminal while a folder is converted.
struct Progress {
  bool shown = false;
  bool on_terminal = false;

  void clear(std::FILE* console) {
    if (!shown) return;
    std::fputs(usage::clear_progress, console);
    shown = false;
  }
  void show(std::FILE* console, std::size_t done, std::size_t total) {
    if (!on_terminal || done == total) return;
    std::fprintf(console, usage::progress, done, total);
    std::fflush(console);
    shown = true;
  }
};

// The most bytes of scores a folder's run keeps in memory between looking at them and
// converting them; the others are read again.
constexpr std::uint64_t kept_score_bytes = std::uint64_t{256} << 20;

struct FolderWorkItem;

// The scores of one folder rendered, as an album: its items in track order (their paths') and
// how many are still to be delivered; once the last is, the album is done.
struct FolderAlbum {
  Album album;
  std::string folder;  // below the output folder
  std::vector<FolderWorkItem*> items;
  std::size_t remaining = 0;
  bool done = false;
  Report lines;  // its loudness and its playlist, said after its last song
  bool playlist_failed = false;
};

// One file of a folder, as the run found it and what it made of it.
struct FolderWorkItem {
  const ListedFile* file = nullptr;
  PlannedOutput planned;
  InputFile input;  // a score read whole when it was looked at, within `kept_score_bytes`
  std::vector<PendingOutput> outputs;  // filled by the work, reported in order
  Report report;                       // a damaged WAD's line, its bank
  Report after;                        // a WAD's album: its loudness and its playlist
  bool playlist_failed = false;
  std::size_t album = no_album;      // a score of a run of renders: the album of its folder
  SoundTags tags;                    // ... and its tags in it
  std::unique_ptr<HeldOutput> held;  // ... its file, while its album's loudness is not known
};

// The album of a WAD's songs once each is done: put in place (the heads written with the
// album's loudness first, when they wait for it), its loudness and its playlist said in `report`.
// False when the playlist could not be written.
bool put_wad_album(const Album& album, std::vector<PendingOutput>& outputs,
                   std::vector<std::unique_ptr<HeldOutput>>& held, bool waits,
                   const std::string& root, const std::string& folder, const OutputRules& rules,
                   const RunSettings& settings, Report& report) {
  std::vector<PendingOutput*> tracks;
  std::vector<std::unique_ptr<HeldOutput>*> files;
  for (const std::size_t index : album.tracks) {
    tracks.push_back(&outputs[index]);
    files.push_back(&held[index]);
  }
  return put_album(album, tracks, files, waits, root, playlist_path(folder), rules, settings,
                   report);
}

// Converts the music of a WAD file of a folder into its own output folder.
void convert_wad_file(FolderWorkItem& item, const CommandLine& line, const RunSettings& run,
                      const OutputRules& rules) {
  std::vector<std::uint8_t> wad;
  if (const InputStatus read = read_input(item.file->path.c_str(), wad); read != InputStatus::ok) {
    item.outputs.push_back(unreadable_output(item.file->path, input_failure(read)));
    return;
  }
  const WadListing listing = list_wad_music(wad);
  if (!listing.ok()) {
    say_damaged_wad(item.report, item.file->path, listing);
    return;
  }
  if (listing.music.empty()) return;
  const std::string root = line.output_path;
  const RunSettings settings = wad_render_settings(wad, item.file->path, run, true, item.report);
  item.outputs = plan_wad_outputs(item.file->path, listing, joined_path(root, item.planned.output),
                                  item.planned.output, settings);
  const bool sounds = writes_playlist(settings);
  const bool waits = album_waits(settings);
  Album album;
  if (sounds) {
    album = wad_album(wad, listing, output_name(name_of(item.file->path), InputKind::Wad),
                      item.outputs);
  }
  std::vector<std::unique_ptr<HeldOutput>> held(item.outputs.size());
  const bool folder_made = make_folders_below(root, item.planned.output);
  for (std::size_t index = 0; index < item.outputs.size(); ++index) {
    PendingOutput& output = item.outputs[index];
    const std::string path = joined_path(root, output.relative);
    if (!folder_made) {
      output.result.status = ConversionStatus::Ok;
      settle(output, PutOutcome::failed);
    } else if (!kept(path, rules, output)) {
      start_lump_output(wad, listing.music[index], settings, output);
      put_or_hold(path, rules, output, waits, held[index]);
    }
  }
  if (sounds && folder_made) {
    item.playlist_failed = !put_wad_album(album, item.outputs, held, waits, root,
                                          item.planned.output, rules, settings, item.after);
  }
}

// Converts one score file of a folder: from the bytes read when it was looked at, else read
// again; a song of an album whose loudness it waits for is held.
void convert_score_file(FolderWorkItem& item, const CommandLine& line, const RunSettings& run,
                        const OutputRules& rules, bool waits) {
  const std::string root = line.output_path;
  const std::string path = joined_path(root, item.planned.output);
  PendingOutput output;
  output.relative = item.planned.output;
  output.report.label = item.file->path;
  output.report.output = path;
  if (!make_folders_below(root, folder_of(item.planned.output))) {
    output.result.status = ConversionStatus::Ok;
    settle(output, PutOutcome::failed);
  } else if (!kept(path, rules, output)) {
    InputStatus read = InputStatus::ok;
    if (!item.input.complete) read = read_input(item.file->path.c_str(), item.input.bytes);
    if (read != InputStatus::ok) {
      output = unreadable_output(item.file->path, input_failure(read));
    } else {
      output = start_score_output(item.file->path, item.input.bytes, path, output.relative, run,
                                  item.tags);
      put_or_hold(path, rules, output, waits, item.held);
    }
    release(item.input.bytes);
  }
  item.outputs.push_back(std::move(output));
}

// The albums of the scores of a folder run of renders (run/album.hpp), over its items.
std::vector<FolderAlbum> folder_albums(std::vector<FolderWorkItem>& items,
                                       const std::vector<PlannedOutput>& plan,
                                       const std::string& top) {
  const ScoreAlbums planned = plan_score_albums(plan, top);
  std::vector<FolderAlbum> albums(planned.albums.size());
  for (std::size_t index = 0; index < planned.albums.size(); ++index) {
    FolderAlbum& album = albums[index];
    album.album.name = planned.albums[index].name;
    for (const std::size_t item : planned.albums[index].tracks) {
      album.album.tracks.push_back(album.items.size());
      album.items.push_back(&items[item]);
      items[item].album = index;
      items[item].tags = planned.tags[item];
    }
    album.folder = folder_of(plan[planned.albums[index].tracks.front()].output);
    album.remaining = album.items.size();
  }
  return albums;
}

// A folder album whose songs are all done: put in place, said, and its playlist written.
void put_folder_album(FolderAlbum& album, bool waits, const std::string& root,
                      const OutputRules& rules, const RunSettings& settings) {
  std::vector<PendingOutput*> tracks;
  std::vector<std::unique_ptr<HeldOutput>*> held;
  for (FolderWorkItem* item : album.items) {
    tracks.push_back(&item->outputs.front());
    held.push_back(&item->held);
  }
  album.playlist_failed = !put_album(album.album, tracks, held, waits, root,
                                     playlist_path(album.folder), rules, settings, album.lines);
  album.done = true;
}

// The name of the folder at `path`, for its album: its last part, or where that says nothing
// ("." or ".."), the last part of the folder it names.
std::string folder_name(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::string name = name_of(trimmed);
  if (name != "." && name != ".." && !name.empty()) return name;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return name;
  name = name_of(real);
  std::free(real);
  return name;
}

// Looks at one file of a folder: what it is, by its first bytes; a score is read whole while it
// is open, as long as the scores kept stay within a budget.
void look_at(FolderWorkItem& item, FolderFile& found, std::atomic<std::uint64_t>& kept_bytes) {
  InputFile& input = item.input;
  found.relative = item.file->relative;
  if (open_input(item.file->path.c_str(), input) != InputStatus::ok ||
      input.head_status != InputStatus::ok) {
    found.unreadable = true;
    return;
  }
  found.kind = detect_input(input.bytes);
  if (found.kind == InputKind::Mus && kept_bytes.load() < kept_score_bytes &&
      read_input_rest(input) == InputStatus::ok) {
    kept_bytes += input.bytes.size();
  } else {
    input.complete = false;  // read again, whole, when it is converted
  }
  input.handle.close();
  if (!input.complete) release(input.bytes);
}

}  // namespace

int run_wad_to_folder(const CommandLine& line, const std::vector<std::uint8_t>& wad, std::FILE* out,
                      std::FILE* err) {
  const RunSettings& settings = line.settings;
  Report report{settings.stream, {}, {}, false};
  const WadListing listing = list_wad_music(wad);
  if (!listing.ok()) {
    say_damaged_wad(report, line.labels.input, listing);
  } else if (prepare_output_folder(line, report) && listing.music.empty()) {
    say_no_music(report, line.labels.input, settings);
  }
  if (report.failed || listing.music.empty()) {
    print_report(out, err, report);
    return report.failed ? 1 : 0;
  }
  const OutputRules rules = output_rules(line);
  keep_freed_memory();
  const unsigned threads = worker_threads(line.jobs);
  const ProgramThreads lent;
  const RunSettings wad_settings = wad_render_settings(
      wad, line.labels.input, with_threads(settings, threads, lent), false, report);
  print_report(out, err, report);
  std::vector<PendingOutput> outputs =
      plan_wad_outputs(line.labels.input, listing, line.output_path, "", wad_settings);
  // A run of renders: the WAD's songs as an album, its tracks tagged, and its playlist; FLAC and
  // Opus files with ReplayGain wait, unnamed, for the album's loudness.
  const bool sounds = writes_playlist(settings);
  const bool waits = album_waits(settings);
  Album album;
  if (sounds) {
    album = wad_album(wad, listing, output_name(name_of(line.input_path), InputKind::Wad), outputs);
  }
  if (waits) raise_open_file_limit();
  std::vector<std::unique_ptr<HeldOutput>> held(outputs.size());
  // The biggest lumps first: the longest songs take the longest to render.
  std::vector<std::size_t> start(outputs.size());
  std::iota(start.begin(), start.end(), std::size_t{0});
  std::stable_sort(start.begin(), start.end(), [&](std::size_t a, std::size_t b) {
    return listing.music[a].size > listing.music[b].size;
  });
  Tally tally;
  const auto say_output = [&](std::size_t index) {
    Report lines{settings.stream, {}, {}, false};
    report_output(lines, outputs[index].report, settings, tally);
    print_report(out, err, lines);
  };
  run_in_order(
      outputs.size(), threads,
      [&](std::size_t index) {
        PendingOutput& output = outputs[index];
        const std::string path = joined_path(line.output_path, output.relative);
        if (kept(path, rules, output)) return;
        start_lump_output(wad, listing.music[index], wad_settings, output);
        put_or_hold(path, rules, output, waits, held[index]);
      },
      [&](std::size_t index) {
        // Songs that wait for their album are said once it is done.
        if (!waits) say_output(index);
      },
      start);
  Report album_lines{settings.stream, {}, {}, false};
  if (sounds && !put_wad_album(album, outputs, held, waits, line.output_path, "", rules,
                               wad_settings, album_lines)) {
    ++tally.failed;
  }
  if (waits) {
    for (std::size_t index = 0; index < outputs.size(); ++index) say_output(index);
  }
  print_report(out, err, album_lines);
  Report summary{settings.stream, {}, {}, false};
  report_summary(summary, tally, settings);
  print_report(out, err, summary);
  return tally.failed == 0 ? 0 : 1;
}

int run_folder(const CommandLine& line, std::FILE* out, std::FILE* err) {
  const RunSettings& settings = line.settings;
  std::FILE* const console = settings.stream == Stream::err ? err : out;
  Report head{settings.stream, {}, {}, false};
  FolderListing listing;
  if (!list_folder(line.input_path, listing)) {
    say_status_error(head, ConversionStatus::ReadError, line.labels.input, line.labels.output);
  } else {
    prepare_output_folder(line, head);
  }
  if (head.failed) {
    print_report(out, err, head);
    return 1;
  }
  const OutputRules rules = output_rules(line);
  keep_freed_memory();

  // What each file is, by its first bytes: read on every thread, as opening files is most of it.
  std::vector<FolderWorkItem> items(listing.files.size());
  std::vector<FolderFile> found(listing.files.size());
  std::atomic<std::uint64_t> kept_bytes{0};
  run_in_order(
      items.size(), worker_threads(line.jobs),
      [&](std::size_t index) {
        items[index].file = &listing.files[index];
        look_at(items[index], found[index], kept_bytes);
      },
      [](std::size_t) {});
  const bool sounds = writes_playlist(settings);
  const std::vector<PlannedOutput> plan =
      plan_folder(found, listing.folders, extension_of(settings.many), sounds);
  std::vector<FolderWorkItem*> work;
  for (std::size_t index = 0; index < items.size(); ++index) {
    items[index].planned = plan[index];
    if (plan[index].work != FolderWork::left_out) work.push_back(&items[index]);
  }

  Tally tally;
  for (const std::string& folder : listing.unreadable) {
    PendingOutput unreadable =
        unreadable_output(joined_path(line.input_path, folder), ConversionStatus::ReadError);
    report_output(head, unreadable.report, settings, tally);
  }
  if (work.empty() && tally.failed == 0) say_no_music(head, line.labels.input, settings);
  if (!work.empty()) say_songs_bank(head, line.labels.input, settings.bank, settings);
  print_report(out, err, head);
  if (work.empty() && tally.failed == 0) return 0;

  // A run of renders: the scores of each folder are an album, said once it is done; the lines
  // of the items after the first whose album is not done wait for it.
  std::vector<FolderAlbum> albums;
  if (sounds) albums = folder_albums(items, plan, folder_name(line.input_path));
  const bool waits = album_waits(settings);
  if (waits) raise_open_file_limit();
  std::size_t said = 0;
  Progress progress;
  progress.on_terminal = !settings.quiet && ::isatty(::fileno(console)) != 0;
  const unsigned threads = worker_threads(line.jobs);
  const ProgramThreads lent;
  const RunSettings run_settings = with_threads(settings, threads, lent);
  const auto say_item = [&](FolderWorkItem& item) {
    Report lines = item.report;
    if (item.report.failed) ++tally.failed;
    for (const PendingOutput& output : item.outputs) {
      report_output(lines, output.report, settings, tally);
    }
    append(lines, item.after);
    if (item.playlist_failed) ++tally.failed;
    if (item.album != no_album && albums[item.album].items.back() == &item) {
      append(lines, albums[item.album].lines);
      if (albums[item.album].playlist_failed) ++tally.failed;
    }
    print_report(out, err, lines);
  };
  run_in_order(
      work.size(), threads,
      [&](std::size_t index) {
        FolderWorkItem& item = *work[index];
        switch (item.planned.work) {
          case FolderWork::unreadable:
            item.outputs.push_back(unreadable_output(item.file->path, ConversionStatus::ReadError));
            break;
          case FolderWork::wad: convert_wad_file(item, line, run_settings, rules); break;
          case FolderWork::score: convert_score_file(item, line, run_settings, rules, waits); break;
          case FolderWork::left_out: break;
        }
      },
      [&](std::size_t index) {
        FolderWorkItem& item = *work[index];
        if (item.album != no_album && --albums[item.album].remaining == 0) {
          put_folder_album(albums[item.album], waits, line.output_path, rules, run_settings);
        }
        for (; said <= index; ++said) {
          const FolderWorkItem& next = *work[said];
          if (next.album != no_album && !albums[next.album].done) break;
          progress.clear(console);
          say_item(*work[said]);
          progress.show(console, said + 1, work.size());
        }
      });
  progress.clear(console);
  Report summary{settings.stream, {}, {}, false};
  report_summary(summary, tally, settings);
  print_report(out, err, summary);
  return tally.failed == 0 ? 0 : 1;
}

}  // namespace brelvane
