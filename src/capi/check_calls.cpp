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

// Kinds cross to C by a plain cast in brelvane_check_finding_at, so the numbers on both sides have
// to match; changing one of these three on one side alone stops the build.
static_assert(BRELVANE_CHECK_MIDI_FORMAT0 == static_cast<int>(brelvane::CheckKind::midi_format0));
static_assert(BRELVANE_CHECK_UNPLAYABLE == static_cast<int>(brelvane::CheckKind::unplayable));
static_assert(BRELVANE_CHECK_DROPPED_EVENTS ==
              static_cast<int>(brelvane::CheckKind::dropped_events));

// What a caller holds between brelvane_check_input and brelvane_check_free. The findings point
// into `checked`, so its songs must not be changed or moved once index_check has run.
struct brelvane_check {
  brelvane::CheckedInput checked;
  std::vector<std::size_t> first_finding;  // of each song
  struct Finding {
    std::size_t song;
    const brelvane::CheckFinding* finding;
  };
  std::vector<Finding> findings;
};

namespace brelvane {

namespace {

// The smallest `size` accepted from a caller: the whole struct for a song, but for a finding just
// the fields before `fails`, so a struct that ends there is still served.
constexpr std::size_t first_check_song_size = sizeof(brelvane_check_song);
constexpr std::size_t first_check_finding_size = offsetof(brelvane_check_finding, fails);

// Every song's findings in order.
void index_check(brelvane_check& check) {
  // Expects both lists empty. Songs with 2, 0 and 3 findings give `first_finding` 0, 2, 2 and five
  // entries in all; a song without findings shares its start with the next.
  for (std::size_t index = 0; index < check.checked.songs.size(); ++index) {
    check.first_finding.push_back(check.findings.size());
    for (const CheckFinding& finding : check.checked.songs[index].findings) {
      check.findings.push_back({index, &finding});
    }
  }
}

}  // namespace

}  // namespace brelvane

extern "C" {

// Sets `size`, which brelvane_check_song_at reads before it fills the struct, so a caller has to
// run this or set the size itself first.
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
  // Cleared before anything can fail, so the caller finds null after each error.
  if (check != nullptr) *check = nullptr;
  ConversionResult outcome;
  ConversionOptions read;
  // A null input or bank is accepted when its size is 0.
  if (check == nullptr || (input == nullptr && input_size != 0) ||
      (bank == nullptr && bank_size != 0) || !read_options(options, read)) {
    outcome.status = ConversionStatus::InvalidOptions;
    write_result(outcome, BRELVANE_INPUT_UNKNOWN, result);
    return BRELVANE_INVALID_OPTIONS;
  }
  return unless_out_of_memory(
      [&] {
        // Owned here until `release`, so a refused input or a failed allocation frees it.
        auto made = std::make_unique<brelvane_check>();
        made->checked = check_input({input, input_size}, {bank, bank_size}, read, in_wad != 0,
                                    label == nullptr ? "" : label);
        const CheckedInput& checked = made->checked;
        outcome.status = checked.status;
        outcome.error_offset = checked.error_offset;
        set_detail(outcome, checked.detail);
        // Written before the status is tested, so a refused input still reports its offset and
        // detail.
        write_result(outcome,
                     checked.status == ConversionStatus::InvalidOptions
                         ? BRELVANE_INPUT_UNKNOWN
                         : static_cast<int>(checked.kind),
                     result);
        if (checked.status != ConversionStatus::Ok) return static_cast<int>(checked.status);
        // Runs once `checked` is in its final place on the heap. Releasing the pointer does not
        // move the object, so the indexed addresses stay good.
        index_check(*made);
        *check = made.release();
        return BRELVANE_OK;
      },
      [&] {
        // Starts from a fresh result, so nothing set before memory ran out, such as an error
        // offset, is reported with this status.
        outcome = ConversionResult{};
        outcome.status = ConversionStatus::OutOfMemory;
        write_result(outcome, BRELVANE_INPUT_UNKNOWN, result);
        return BRELVANE_OUT_OF_MEMORY;
      });
}

// A null check counts as empty, so a loop over the count does nothing.
size_t brelvane_check_song_count(const brelvane_check* check) {
  return check == nullptr ? 0 : check->checked.songs.size();
}

size_t brelvane_check_finding_count(const brelvane_check* check) {
  return check == nullptr ? 0 : check->findings.size();
}

int brelvane_check_song_at(const brelvane_check* check, size_t index, brelvane_check_song* song) {
  if (check == nullptr || song == nullptr || song->size < brelvane::first_check_song_size ||
      index >= check->checked.songs.size()) {
    return BRELVANE_INVALID_OPTIONS;
  }
  const brelvane::SongCheck& from = check->checked.songs[index];
  // Filled in full here and handed over by `give`, since the caller's struct may differ in size
  // from this one.
  brelvane_check_song all;
  brelvane_check_song_init(&all);
  // Points into the check, not to a copy: the name lasts until brelvane_check_free.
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
  // Together with `finding_count` this gives the indexes to pass to brelvane_check_finding_at: a
  // start of 2 and a count of 3 mean 2, 3 and 4.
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
  // Both flags follow from the kind alone and are worked out at each call, not stored with the
  // finding.
  all.matters = brelvane::check_finding_matters(from.finding->kind) ? 1 : 0;
  all.fails = brelvane::check_finding_fails(from.finding->kind) ? 1 : 0;
  all.tick = from.finding->tick;
  all.count = from.finding->count;
  all.limit = from.finding->limit;
  all.cut = from.finding->cut;
  all.text = from.finding->text.c_str();
  brelvane::give(all, finding);
  return BRELVANE_OK;
}

// Ends the life of every name and text pointer read from this check. Null is accepted, as `delete`
// ignores it.
void brelvane_check_free(brelvane_check* check) {
  delete check;
}

}  // extern "C"
