// Putting an output in place without ever leaving a damaged or half-written file behind: a
// regular file is written as a new, unnamed file beside its final place and given its name
// only once it is complete; a device, a FIFO or a pipe is written directly.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

#include "io/file_handle.hpp"
#include "run/report_lines.hpp"

namespace brelvane {

enum class OutputKind {
  file,    // a regular file, new or replaced, put in place whole
  direct,  // written as it comes: a device, a FIFO, a pipe, an appended file, standard output
};

// Where and how an output is written.
struct OutputFile {
  OutputKind kind = OutputKind::file;
  std::string path;            // a file: the named path with symbolic links followed
  bool existed = false;        // a file: one is there, and the new one takes its permission bits
  mode_t mode = 0;             // those bits, or for a new file 0666 less the umask
  bool keep_existing = false;  // a file: never replace one, even one that appears meanwhile
  FileHandle handle;           // direct: opened by `prepare_output`
};

// How an output path is taken.
struct OutputRules {
  // Never replace a file, even one that appears at the path before the new one is put in place.
  bool keep_existing = false;
  // Follow a symbolic link at the path to the file it names, and write devices and FIFOs
  // directly.  Without it the path itself is replaced, whatever is there (the outputs of a WAD
  // or a folder never go anywhere but their folder).
  bool follow_links = true;
  // The umask a new file's permission bits follow, or -1 to read the process's own.
  int umask = -1;
  // Bit n set: the standard descriptor n (0 to 2) was closed when the program started, and what
  // stands there now (/dev/null) is not where the user meant the output to go: "-" or a path
  // such as /dev/stdout naming it cannot be written.
  unsigned closed_descriptors = 0;
};

// Checks, before anything is converted, that `path` can be written ("-" is standard output),
// and opens a direct output.  False when it cannot: its folder is missing or not writable, it
// is a folder, a file that cannot be written, a loop of links, or a link that a shared sticky
// folder does not let this user follow.
bool prepare_output(const char* path, const OutputRules& rules, OutputFile& output);

// An output being written, piece by piece as its bytes come: a new file (unnamed, or under a
// temporary name beside the output) that is put in place only once complete, or a direct
// output written as it goes.  One that is given up before `end_output` leaves nothing behind
// and the old file as it was, whatever ends it: a failed write, an exception, a signal (see
// temporaries.hpp).
struct OutputWriter {
  OutputFile* output = nullptr;
  FileHandle file;        // the new file
  std::string temporary;  // its temporary name, or "" for an unnamed file
  int slot = -1;          // where the temporary name is remembered for the signals
  bool failed = false;    // a write failed: nothing more is written, and nothing put in place
  OutputWriter() = default;
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;
  ~OutputWriter();
};

// Starts writing `output` (prepared by `prepare_output`); false when the new file cannot be
// made.
bool begin_output(OutputFile& output, OutputWriter& writer);

// Writes the next bytes of the output, the pieces in order, in one gathered write where the
// system takes them all at once; false once any write failed.
bool write_output(OutputWriter& writer, std::span<const std::span<const std::uint8_t>> pieces);

// Writes `bytes` at `offset` of the new file, over bytes written before (a file's head, known
// only at its end); false for a direct output, which cannot go back, and once any write failed.
bool write_output_at(OutputWriter& writer, std::uint64_t offset,
                     std::span<const std::uint8_t> bytes);

// Puts the file written in place: written; exists, with `keep_existing`, when a file was there
// (the new one is dropped); failed, when any write, sync, close or rename failed (the old file
// is untouched, nothing new is left).
PutOutcome end_output(OutputWriter& writer);

// All three for a file whose bytes are all at hand.
PutOutcome write_output_bytes(OutputFile& output, std::span<const std::uint8_t> bytes);

// Checks `path` and puts `bytes` there: every output of a run goes through here (or through the
// two steps, for a single output checked before it is made).  Failed when the path cannot be
// written.
PutOutcome put_output(const char* path, const OutputRules& rules,
                      std::span<const std::uint8_t> bytes);

// True when something (a file, a folder, a link, even a dangling one) is at `path`.
bool path_exists(const char* path);

// The process's umask, read without changing it.
mode_t current_umask();

// Lets the process hold as many files open as the system allows it (the soft limit raised to
// the hard one), for a run that keeps many new files open, unnamed, until they are complete; the
// files it may then hold.
std::uint64_t raise_open_file_limit();

}  // namespace brelvane
