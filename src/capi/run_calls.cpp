// The C interface's run: inputs in memory through the run layer, and its results read back one
// item, line and output at a time.
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "brelvane/brelvane.h"
#include "capi/struct_versions.hpp"
#include "convert/out_of_memory.hpp"
#include "run/run_inputs.hpp"

// The stream and tone of a line are given out as the C++ enums cast to int, so the numbers must
// agree.
static_assert(BRELVANE_STREAM_OUT == static_cast<int>(brelvane::Stream::out));
static_assert(BRELVANE_STREAM_ERR == static_cast<int>(brelvane::Stream::err));
static_assert(BRELVANE_TONE_INFO == static_cast<int>(brelvane::Tone::info));
static_assert(BRELVANE_TONE_WARNING == static_cast<int>(brelvane::Tone::warning));
static_assert(BRELVANE_TONE_ERROR == static_cast<int>(brelvane::Tone::error));
// bank_input is copied from the run's outputs without translation, so the special value that
// stands for the run's bank must be the same on both sides.
static_assert(BRELVANE_RUN_BANK == brelvane::run_bank_input);

// What brelvane_run_inputs hands out: the run's results, and every line in the order the
// lines are read (the run's own first, then each item's).
struct brelvane_run {
  brelvane::RunRecord result;
  struct Line {
    // 0 for the run's own lines, which is also the first item's index; whole_run is what tells the
    // two apart.
    std::size_t item;
    bool whole_run;
    // Points into the reports held by `result`, so those must not change once the lines are
    // indexed, and a copied brelvane_run would still point into the original.
    const brelvane::ReportLine* line;
  };
  std::vector<Line> lines;
  std::vector<std::size_t> first_line;    // of each item
  std::vector<std::size_t> first_output;  // of each item
  std::vector<std::size_t> output_count;  // of each item
};

namespace brelvane {

namespace {

constexpr std::size_t first_run_input_size = sizeof(brelvane_run_input);
constexpr std::size_t first_run_item_size = sizeof(brelvane_run_item);
constexpr std::size_t first_run_line_size = sizeof(brelvane_run_line);
// Ends before bank_input, so a caller whose struct stops there is still served. The other three
// sizes demand the whole struct.
constexpr std::size_t first_run_output_size = offsetof(brelvane_run_output, bank_input);

// The caller's inputs, read as far as each struct goes; false when one cannot be an input.
bool read_inputs(const brelvane_run_input* inputs, std::size_t count, std::vector<RunInput>& read) {
  if (inputs == nullptr && count != 0) return false;
  // The first struct's size is taken as the distance between all of them, so every element of the
  // array must have the same size. With a size of 64, the input at index 2 starts at byte 128.
  const std::size_t stride = count == 0 ? 0 : inputs[0].size;
  if (count != 0 && stride < first_run_input_size) return false;
  for (std::size_t index = 0; index < count; ++index) {
    brelvane_run_input given;
    // Steps by the caller's stride but copies only the fields known here, so longer structs are
    // walked correctly and their extra fields skipped. Plain indexing would land inside the wrong
    // struct.
    std::memcpy(&given, reinterpret_cast<const std::uint8_t*>(inputs) + index * stride,
                sizeof given);
    // A name is required, while bytes may be null when there are none. One bad input refuses the
    // whole call.
    if (given.name == nullptr || (given.bytes == nullptr && given.byte_count != 0)) return false;
    RunInput input;
    input.name = given.name;
    input.folder = given.folder == nullptr ? "" : given.folder;
    input.bytes = {given.bytes, given.byte_count};
    input.unreadable = given.unreadable != 0;
    read.push_back(std::move(input));
  }
  return true;
}

// Builds the tables that the *_at calls look up. With 2 lines of the run's own and two items of 3
// and 0 lines, first_line becomes 2 and 5, and there are 5 lines in all; the second item's
// first_line is then past the end, so it must be read together with its line_count.
void index_run(brelvane_run& run) {
  for (const ReportLine& line : run.result.report.lines) run.lines.push_back({0, true, &line});
  for (std::size_t item = 0; item < run.result.items.size(); ++item) {
    run.first_line.push_back(run.lines.size());
    for (const ReportLine& line : run.result.items[item].report.lines) {
      run.lines.push_back({item, false, &line});
    }
  }
  run.first_output.assign(run.result.items.size(), 0);
  run.output_count.assign(run.result.items.size(), 0);
  // Goes backwards so that the lowest index is the last one stored for each item. Outputs
  // belonging to items 0, 0 and 2 give item 0 a first output of 0 and a count of 2, item 2 a first
  // of 2 and a count of 1, and item 1 keeps 0 and 0. The test comes before the decrement takes
  // effect, so an empty list ends at once.
  for (std::size_t index = run.result.outputs.size(); index-- > 0;) {
    const std::size_t item = run.result.outputs[index].item;
    run.first_output[item] = index;
    ++run.output_count[item];
  }
}

}  // namespace

}  // namespace brelvane

extern "C" {

// Sets the size that brelvane_run_item_at demands, and an empty name in place of null.
void brelvane_run_item_init(brelvane_run_item* item) {
  if (item == nullptr) return;
  *item = brelvane_run_item{};
  item->size = sizeof *item;
  item->name = "";
}

void brelvane_run_line_init(brelvane_run_line* line) {
  if (line == nullptr) return;
  *line = brelvane_run_line{};
  line->size = sizeof *line;
  line->text = "";
}

void brelvane_run_output_init(brelvane_run_output* output) {
  if (output == nullptr) return;
  *output = brelvane_run_output{};
  output->size = sizeof *output;
  output->path = "";
  output->sound_path = "";
  // Set explicitly because a zero would be taken for the index of an input.
  output->bank_input = BRELVANE_RUN_BANK;
  output->sound_title = "";
  output->sound_album = "";
  output->bank_label = "";
}

int brelvane_run_inputs(const brelvane_run_input* inputs, size_t count,
                        const brelvane_options* options, unsigned flags, brelvane_run** run) {
  if (run == nullptr) return BRELVANE_INVALID_OPTIONS;
  *run = nullptr;
  // Nothing thrown for lack of memory reaches the C caller; *run is already null by then, so both
  // failure paths leave no run behind.
  return brelvane::unless_out_of_memory(
      [&] {
        std::vector<brelvane::RunInput> read;
        brelvane::ConversionOptions cpp_options;
        if (!brelvane::read_inputs(inputs, count, read) ||
            !brelvane::read_options(options, cpp_options)) {
          return BRELVANE_INVALID_OPTIONS;
        }
        auto made = std::make_unique<brelvane_run>();
        // The result is stored in its final place before index_run takes pointers into it. Flag
        // bits other than the two tested are ignored.
        made->result =
            brelvane::run_inputs(read, cpp_options,
                                 {.quiet = (flags & BRELVANE_RUN_QUIET) != 0,
                                  .rewrite_wads = (flags & BRELVANE_RUN_REWRITE_WADS) != 0});
        // Only a failure of the run as a whole ends here and frees it. An item that failed is
        // reported through its own `failed` field, in a run that is still handed out.
        if (made->result.status != brelvane::ConversionStatus::Ok) {
          return static_cast<int>(made->result.status);
        }
        brelvane::index_run(*made);
        *run = made.release();
        return BRELVANE_OK;
      },
      [] { return BRELVANE_OUT_OF_MEMORY; });
}

size_t brelvane_run_item_count(const brelvane_run* run) {
  return run == nullptr ? 0 : run->result.items.size();
}

size_t brelvane_run_line_count(const brelvane_run* run) {
  return run == nullptr ? 0 : run->lines.size();
}

size_t brelvane_run_output_count(const brelvane_run* run) {
  return run == nullptr ? 0 : run->result.outputs.size();
}

int brelvane_run_item_at(const brelvane_run* run, size_t index, brelvane_run_item* item) {
  // The caller's size is checked before anything is written, so the struct must be initialised
  // first.
  if (run == nullptr || item == nullptr || item->size < brelvane::first_run_item_size ||
      index >= run->result.items.size()) {
    return BRELVANE_INVALID_OPTIONS;
  }
  const brelvane::RunItem& from = run->result.items[index];
  brelvane_run_item all;
  // Each *_at call fills a complete struct of its own and then passes it to give along with the
  // caller's.
  brelvane_run_item_init(&all);
  // Points into the run's own string, so the name is valid only until brelvane_run_free. The same
  // holds for the texts and bytes of lines and outputs.
  all.name = from.name.c_str();
  all.folder = from.folder ? 1 : 0;
  all.kind = static_cast<int>(from.kind);
  all.failed = from.report.failed ? 1 : 0;
  // These four describe ranges: the item's lines are first_line up to first_line + line_count in
  // brelvane_run_line_at, and its outputs are counted likewise for brelvane_run_output_at.
  all.first_line = run->first_line[index];
  all.line_count = from.report.lines.size();
  all.first_output = run->first_output[index];
  all.output_count = run->output_count[index];
  brelvane::give(all, item);
  return BRELVANE_OK;
}

int brelvane_run_line_at(const brelvane_run* run, size_t index, brelvane_run_line* line) {
  if (run == nullptr || line == nullptr || line->size < brelvane::first_run_line_size ||
      index >= run->lines.size()) {
    return BRELVANE_INVALID_OPTIONS;
  }
  const brelvane_run::Line& from = run->lines[index];
  brelvane_run_line all;
  brelvane_run_line_init(&all);
  // Meaningful only when whole_run is 0.
  all.item = from.item;
  all.whole_run = from.whole_run ? 1 : 0;
  all.stream = static_cast<int>(from.line->stream);
  all.tone = static_cast<int>(from.line->tone);
  all.text = from.line->text.c_str();
  brelvane::give(all, line);
  return BRELVANE_OK;
}

int brelvane_run_output_at(const brelvane_run* run, size_t index, brelvane_run_output* output,
                           brelvane_result* result) {
  if (run == nullptr || output == nullptr || output->size < brelvane::first_run_output_size ||
      index >= run->result.outputs.size()) {
    return BRELVANE_INVALID_OPTIONS;
  }
  const brelvane::RunOutput& from = run->result.outputs[index];
  brelvane_run_output all;
  brelvane_run_output_init(&all);
  all.item = from.item;
  all.path = from.path.c_str();
  all.kind = static_cast<int>(from.kind);
  // Not a copy: the bytes stay the run's and must not be passed to brelvane_free. For an output
  // without bytes the pointer may be null, so byte_count decides.
  all.bytes = from.result.bytes.data();
  all.byte_count = from.result.bytes.size();
  all.source_input = from.source_input;
  all.source_offset = from.source_offset;
  all.source_size = from.source_size;
  all.sound_path = from.sound_path.c_str();
  all.bank_input = from.bank_input;
  all.sound_title = from.sound_tags.title.c_str();
  all.sound_album = from.sound_tags.album.c_str();
  all.sound_track = from.sound_tags.track;
  all.sound_track_total = from.sound_tags.track_total;
  all.bank_label = from.bank_label.c_str();
  brelvane::give(all, output);
  // Each output carries the result of its own conversion, so the caller must read the status
  // there; BRELVANE_OK from this call says only that the output exists.
  brelvane::write_result(from.result, BRELVANE_INPUT_UNKNOWN, result);
  return BRELVANE_OK;
}

// Ends the life of every text and byte pointer read from the run; null is accepted.
void brelvane_run_free(brelvane_run* run) {
  delete run;
}

}  // extern "C"
