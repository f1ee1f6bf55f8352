// The C interface's check: songs (a score, a MIDI file, or every song of a WAD) checked through
// the core, with the texts the program's -check prints, read back one song and one finding at a
// time.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "brelvane/brelvane.h"
#include "capi/struct_versions.hpp"
#include "convert/error_details.hpp"
#include "convert/out_of_memory.hpp"
#include "run/check_report.hpp"
#include "run/messages.hpp"
#include "run/report_lines.hpp"

static_assert(BRELVANE_CHECK_MIDI_FORMAT0 == static_cast<int>(brelvane::CheckKind::midi_format0));
static_assert(BRELVANE_CHECK_UNPLAYABLE == static_cast<int>(brelvane::CheckKind::unplayable));
static_assert(BRELVANE_CHECK_DROPPED_EVENTS ==
              static_cast<int>(brelvane::CheckKind::dropped_events));

struct brelvane_check {
  std::vector<brelvane::SongCheck> songs;
  std::vector<std::size_t> first_finding;  // of each song
  struct Finding {
    std::size_t song;
    const brelvane::CheckFinding* finding;
    std::string text;
  };
  std::vector<Finding> findings;
};

namespace brelvane {

namespace {

constexpr std::size_t first_check_song_size = sizeof(brelvane_check_song);
constexpr std::size_t first_check_finding_size = sizeof(brelvane_check_finding);

// Every song's findings in order, each with its line: a WAD's songs named as its lumps, a MIDI
// lump checked on its own naming the WAD it is meant for as a command would.
void index_check(brelvane_check& check, std::string_view label, bool wad, bool lone_lump) {
  for (std::size_t index = 0; index < check.songs.size(); ++index) {
    const SongCheck& song = check.songs[index];
    check.first_finding.push_back(check.findings.size());
    const std::string song_label = wad ? lump_label(label, song.name) : std::string(label);
    const std::string_view wad_label = wad         ? label
                                       : lone_lump ? std::string_view(messages::unnamed_wad)
                                                   : std::string_view();
    for (const CheckFinding& finding : song.findings) {
      check.findings.push_back(
          {index, &finding, finding_text(song, finding, song_label, wad_label)});
    }
  }
}

}  // namespace

}  // namespace brelvane

extern "C" {

void brelvane_check_song_init(brelvane_check_song* song) {
  if (song == nullptr) return;
  *song = brelvane_check_song{};
  song->size = sizeof *song;
  song->name = "";
}

void brelvane_check_finding_init(brelvane_check_finding* finding) {
  if (finding == nullptr) return;
  *finding = brelvane_check_finding{};
  finding->size = sizeof *finding;
  finding->text = "";
}

int brelvane_check_input(const uint8_t* input, size_t input_size, const uint8_t* bank,
                         size_t bank_size, const brelvane_options* options, int in_wad,
                         const char* label, brelvane_check** check, brelvane_result* result) {
  using namespace brelvane;
  if (check != nullptr) *check = nullptr;
  ConversionResult outcome;
  ConversionOptions read;
  if (check == nullptr || (input == nullptr && input_size != 0) ||
      (bank == nullptr && bank_size != 0) || !read_options(options, read) ||
      check_options(read) != ConversionStatus::Ok) {
    outcome.status = ConversionStatus::InvalidOptions;
    write_result(outcome, BRELVANE_INPUT_UNKNOWN, result);
    return BRELVANE_INVALID_OPTIONS;
  }
  const std::span<const std::uint8_t> bytes(input, input_size);
  const std::span<const std::uint8_t> instruments(bank, bank_size);
  return unless_out_of_memory(
      [&] {
        const std::string name = label == nullptr ? "" : label;
        auto made = std::make_unique<brelvane_check>();
        const InputKind kind = detect_input(bytes);
        if (kind == InputKind::Wad) {
          CheckedWad wad = check_wad(bytes, instruments, read);
          outcome.status = wad.status;
          outcome.error_offset = wad.error_offset;
          set_detail(outcome, wad.detail);
          made->songs = std::move(wad.songs);
        } else if (kind == InputKind::Mus || kind == InputKind::Midi) {
          made->songs.push_back(check_song(bytes, instruments, read, in_wad != 0));
          outcome.status = ConversionStatus::Ok;
        } else {
          outcome.status = ConversionStatus::NotMus;
        }
        write_result(outcome, input_kind_of(bytes), result);
        if (outcome.status != ConversionStatus::Ok) return static_cast<int>(outcome.status);
        index_check(*made, name, kind == InputKind::Wad, in_wad != 0);
        *check = made.release();
        return BRELVANE_OK;
      },
      [&] {
        outcome = ConversionResult{};
        outcome.status = ConversionStatus::OutOfMemory;
        write_result(outcome, BRELVANE_INPUT_UNKNOWN, result);
        return BRELVANE_OUT_OF_MEMORY;
      });
}

size_t brelvane_check_song_count(const brelvane_check* check) {
  return check == nullptr ? 0 : check->songs.size();
}

size_t brelvane_check_finding_count(const brelvane_check* check) {
  return check == nullptr ? 0 : check->findings.size();
}

int brelvane_check_song_at(const brelvane_check* check, size_t index, brelvane_check_song* song) {
  if (check == nullptr || song == nullptr || song->size < brelvane::first_check_song_size ||
      index >= check->songs.size()) {
    return BRELVANE_INVALID_OPTIONS;
  }
  const brelvane::SongCheck& from = check->songs[index];
  brelvane_check_song all;
  brelvane_check_song_init(&all);
  all.name = from.name.c_str();
  all.offset = from.offset;
  all.byte_count = from.size;
  all.kind = static_cast<int>(from.kind);
  all.status = static_cast<int>(from.status);
  all.error_offset = from.error_offset;
  all.detail = static_cast<int>(from.detail);
  all.elapsed_ticks = from.elapsed_ticks;
  all.tick_rate = from.tick_rate;
  all.bank = from.bank ? 1 : 0;
  all.plays_as_written = from.plays_as_written() ? 1 : 0;
  all.first_finding = check->first_finding[index];
  all.finding_count = from.findings.size();
  brelvane::give(all, song);
  return BRELVANE_OK;
}

int brelvane_check_finding_at(const brelvane_check* check, size_t index,
                              brelvane_check_finding* finding) {
  if (check == nullptr || finding == nullptr ||
      finding->size < brelvane::first_check_finding_size || index >= check->findings.size()) {
    return BRELVANE_INVALID_OPTIONS;
  }
  const brelvane_check::Finding& from = check->findings[index];
  brelvane_check_finding all;
  brelvane_check_finding_init(&all);
  all.song = from.song;
  all.kind = static_cast<int>(from.finding->kind);
  all.matters = brelvane::check_finding_matters(from.finding->kind) ? 1 : 0;
  all.tick = from.finding->tick;
  all.count = from.finding->count;
  all.limit = from.finding->limit;
  all.cut = from.finding->cut;
  all.text = from.text.c_str();
  brelvane::give(all, finding);
  return BRELVANE_OK;
}

void brelvane_check_free(brelvane_check* check) {
  delete check;
}

}  // extern "C"
