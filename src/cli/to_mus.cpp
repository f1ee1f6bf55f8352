/*
 * Converts a MIDI file into a MUS score, or the MIDI lumps of a WAD into MUS scores, and prints
 * the report or error lines of either run. Both runs take the same path: prepare_mus_output
 * refuses unfit options and checks the output, the conversion builds its result in memory, and
 * put_output hands the finished bytes over only when that conversion succeeded. The OutputFile
 * filled by the check is the one the write uses, so the check has to come first. Failures end with
 * status 1, while an output kept because of -noow ends with 0.
 */
#include "cli/to_mus.hpp"

#include <cstring>
#include <string>

#include "brelvane/brelvane.hpp"
#include "cli/messages.hpp"
#include "cli/report.hpp"
#include "cli/run_conversion.hpp"
#include "common/limits.hpp"
#include "convert/midi_to_mus.hpp"
#include "io/convert_file.hpp"
#include "io/folder.hpp"
#include "io/output_file.hpp"
#include "mus/mus_writer.hpp"

namespace brelvane {

namespace {

// Only a count of exactly 1 takes the singular, so 0 reads "0 tracks".
const char* plural(std::uint64_t count) {
  return count == 1 ? "" : "s";
}

// "480 ticks per quarter note", or for SMPTE time "25 frames per second and 40 ticks per frame".
std::string division_text(std::uint16_t division) {
  char text[96];
  // The top bit of a MIDI division tells the two forms apart: clear, the whole value is ticks per
  // quarter note; set, the two bytes are read separately.
  if ((division & 0x8000) == 0) {
    std::snprintf(text, sizeof text, messages::ticks_division, unsigned{division});
  } else {
    // The high byte is a negative frame rate in two's complement, so it must become a signed byte
    // before it is negated. With 0xE728, 0xE7 is -25 and gives 25 frames, and the low byte 0x28
    // gives 40 ticks per frame.
    const int frames = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
    // A rate of 29 stands for 29.97 frames per second. The temporary string behind c_str() lives
    // until the snprintf call is over.
    std::snprintf(text, sizeof text, messages::smpte_division,
                  frames == 29 ? "29.97" : std::to_string(frames).c_str(),
                  unsigned{division & 0xFFu});
  }
  return text;
}

// What had no place in the score, by kind: "3 controller changes (2 of controller 32, 1 of
// controller 100), 1 SysEx message".
std::string dropped_text(const DroppedEvents& dropped) {
  std::string text;
  // Puts the separator before each part except the first, so kinds that are skipped leave no stray
  // comma.
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  std::uint32_t controller_total = 0;
  std::string by_number;
  // The index is the controller number itself, so the list comes out in ascending order, and
  // controllers that dropped nothing are passed over.
  for (std::size_t number = 0; number < dropped.controllers.size(); ++number) {
    const std::uint32_t count = dropped.controllers[number];
    if (count == 0) continue;
    controller_total += count;
    by_number += (by_number.empty() ? "" : ", ") +
                 formatted(messages::dropped_controller, count, static_cast<unsigned>(number));
  }
  if (controller_total > 0) {
    add(formatted(messages::dropped_controllers, controller_total, plural(controller_total),
                  by_number.c_str()));
  }
  const std::pair<std::uint32_t, const char*> kinds[] = {
      {dropped.key_pressure, messages::key_pressure_kind},
      {dropped.channel_pressure, messages::channel_pressure_kind},
      {dropped.sysex, messages::sysex_kind},
      {dropped.meta, messages::meta_kind},
  };
  for (const auto& [count, kind] : kinds) {
    if (count == 0) continue;
    add(formatted(messages::dropped_kind, count, kind, plural(count)));
  }
  return text;
}

// The error line of a MIDI input that did not convert.
void print_midi_failure(std::FILE* console, const char* label, const ConversionResult& result) {
  switch (result.status) {
    case ConversionStatus::Corrupted:
      std::fprintf(console, messages::damaged, label, result.error_detail,
                   static_cast<unsigned long long>(result.error_offset));
      return;
    case ConversionStatus::UnsupportedMidi: std::fprintf(console, messages::format2, label); return;
    case ConversionStatus::ScoreTooLong:
      // The same status covers two limits, and the detail tells whether the score's time or its
      // size in bytes was exceeded.
      if (result.detail == ErrorDetail::score_too_long_in_time) {
        std::fprintf(console, messages::score_too_long_in_time, label);
      } else {
        std::fprintf(console, messages::score_too_many_bytes, label,
                     static_cast<unsigned long long>(result.output_size),
                     static_cast<unsigned>(max_mus_score_length));
      }
      return;
    // Only one name is known here, a file or a lump, so it fills both the input and the output
    // place.
    default: print_status_error(console, result.status, label, label);
  }
}

void print_write_failure(std::FILE* console, const CommandLine& line) {
  print_status_error(console, ConversionStatus::WriteError, line.input, line.output);
}

// Puts `bytes` at the output, as every single output is put.  False, with the line printed,
// when it cannot; `kept` when -noow found a file there meanwhile.
bool put_output(const CommandLine& line, OutputFile& output, const std::vector<std::uint8_t>& bytes,
                std::FILE* console, bool& kept) {
  // The write call wants a place for its count, but the reports take their sizes from the
  // conversion result instead.
  std::uint64_t written = 0;
  kept = false;
  switch (write_output_bytes(output, bytes, written)) {
    case PutResult::written: return true;
    case PutResult::exists:
      // Keeping the existing file is not a failure: the function returns true, and the caller must
      // look at `kept` before it reports a written file.
      kept = true;
      std::fprintf(console, messages::output_exists, line.output);
      return true;
    case PutResult::failed: print_write_failure(console, line); return false;
  }
  return false;
}

// The -noow check before anything is converted, and the output's own check.
enum class OutputCheck { ready, exists, failed };

OutputCheck check_output(const CommandLine& line, const OutputRules& rules, OutputFile& output,
                         std::FILE* console) {
  // This refusal prints its own line, so the callers add nothing for `exists`.
  if (refuse_existing_output(line, console)) return OutputCheck::exists;
  if (!prepare_output(line.output_path, rules, output)) {
    print_write_failure(console, line);
    return OutputCheck::failed;
  }
  return OutputCheck::ready;
}

// What comes before a MUS output is made: the options it refuses, -noow, the output's own
// check.  -1 when the output is ready, else the exit status to end with.
int prepare_mus_output(const CommandLine& line, OutputFile& output, std::FILE* console) {
  if (refuse_midi_output_options(line, console)) return 1;
  OutputRules rules;
  // The rule goes along to the write as well, because a file can appear after the first check;
  // put_output then reports it through `kept`.
  rules.keep_existing = !line.overwrite;
  rules.closed_descriptors = line.closed_descriptors;
  switch (check_output(line, rules, output, console)) {
    // -1 cannot be mistaken for an exit status, which is 0 or 1 here, so callers go on only when
    // the value is negative.
    case OutputCheck::ready: return -1;
    case OutputCheck::exists: return 0;
    case OutputCheck::failed: return 1;
  }
  return 1;
}

}  // namespace

bool refuse_midi_output_options(const CommandLine& line, std::FILE* console) {
  // The pointer is null when no such option was given; otherwise it is the text shown in the error
  // line.
  if (line.midi_output_option == nullptr) return false;
  std::fprintf(console, messages::option_not_for_midi, line.midi_output_option);
  return true;
}

bool names_a_wad(const char* path) {
  return has_extension(path, ".wad");
}

int run_midi_to_mus(const CommandLine& line, InputFile& input, std::FILE* console) {
  OutputFile output;
  // The options and the output are settled before the rest of the input is read, so a refused run
  // costs no reading or converting.
  if (const int status = prepare_mus_output(line, output, console); status >= 0) return status;
  if (const InputStatus status = read_input_rest(input); status != InputStatus::ok) {
    print_status_error(console, input_failure(status), line.input, line.output);
    return 1;
  }
  const ConversionResult result = convert_midi(input.bytes, line.options);
  const bool verbose = !line.quiet;
  // The summary is printed before the status is looked at, so a file that fails to convert still
  // gets one if its tracks were counted.
  if (verbose && result.midi_tracks > 0) {
    std::fprintf(console, messages::midi_summary, line.input,
                 static_cast<unsigned long long>(input.bytes.size()), unsigned{result.midi_format},
                 unsigned{result.midi_tracks}, plural(result.midi_tracks),
                 division_text(result.midi_division).c_str());
  }
  if (verbose) print_progress(console, messages::converting);
  if (!result.ok()) {
    print_midi_failure(console, line.input, result);
    return 1;
  }
  if (verbose) {
    print_done(console);
    // A tick rate of 0 means the usual MUS rate, which also keeps the division below from dividing
    // by zero.
    const std::uint32_t rate =
        line.options.tick_rate == 0 ? mus_ticks_per_second : line.options.tick_rate;
    // Whole seconds, with the remainder dropped: 9,150 ticks at a rate of 70 give 130 seconds,
    // passed on as 2 and 10.
    const std::uint32_t seconds = result.elapsed_ticks / rate;
    std::fprintf(console, messages::playing_time, messages::playing_time_label, seconds / 60,
                 seconds % 60);
    if (result.dropped.total() > 0) {
      std::fprintf(console, messages::dropped, dropped_text(result.dropped).c_str());
    }
    print_progress(console, messages::writing);
  }
  bool kept = false;
  if (!put_output(line, output, result.bytes, console, kept)) return 1;
  if (kept) return 0;
  if (verbose) {
    print_done(console);
    std::fprintf(console, messages::converted, line.input);
    std::fprintf(console, messages::mus_written, line.output,
                 static_cast<unsigned long long>(result.output_size));
  }
  return 0;
}

int run_wad_rewrite(const CommandLine& line, const std::vector<std::uint8_t>& wad,
                    std::FILE* console) {
  OutputFile output;
  if (const int status = prepare_mus_output(line, output, console); status >= 0) return status;
  const WadRewrite rewrite = rewrite_wad_as_mus(wad, line.options);
  // Corruption without any failed lump is reported against the WAD itself; with failed lumps, the
  // loop below names each one instead.
  if (rewrite.result.status == ConversionStatus::Corrupted && rewrite.failures.empty()) {
    std::fprintf(console, messages::damaged, line.input, rewrite.result.error_detail,
                 static_cast<unsigned long long>(rewrite.result.error_offset));
    return 1;
  }
  for (const WadLumpFailure& failure : rewrite.failures) {
    print_midi_failure(console, lump_label(line.input, failure.name).c_str(), failure.result);
  }
  // One lump that fails is enough to keep the whole WAD from being written.
  if (!rewrite.failures.empty()) {
    const auto count = static_cast<unsigned>(rewrite.failures.size());
    std::fprintf(console, messages::wad_not_written, line.output, count, plural(count));
    return 1;
  }
  if (!rewrite.result.ok()) {
    print_midi_failure(console, line.input, rewrite.result);
    return 1;
  }
  if (!line.quiet) {
    // The new WAD holds the same lumps in the same order: the MUS scores at the entries where
    // the MIDI files were.
    const WadListing before = list_wad_music(wad);
    const WadListing after = list_wad_music(rewrite.result.bytes);
    for (const WadMusic& lump : before.music) {
      if (lump.kind != InputKind::Midi) continue;
      std::uint64_t size = 0;
      for (const WadMusic& score : after.music) {
        // Lumps are matched by their entry index, since names in a WAD may repeat. The size stays
        // 0 if no score is listed at that index.
        if (score.index == lump.index) size = score.size;
      }
      std::fprintf(console, messages::lump_to_mus, lump_label(line.input, lump.name).c_str(),
                   static_cast<unsigned long long>(size));
    }
  }
  bool kept = false;
  if (!put_output(line, output, rewrite.result.bytes, console, kept)) return 1;
  if (!kept && !line.quiet) {
    std::fprintf(console, messages::mus_written, line.output,
                 static_cast<unsigned long long>(rewrite.result.bytes.size()));
  }
  return 0;
}

}  // namespace brelvane
