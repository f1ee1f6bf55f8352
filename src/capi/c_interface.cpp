// The C interface: the same conversions as the C++ one, with plain structs that begin with
// their own size, and outputs in blocks that the caller releases with brelvane_free.
#include "brelvane/brelvane.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>

#include "brelvane/brelvane.hpp"
#include "convert/convert.hpp"
#include "convert/error_details.hpp"
#include "convert/status.hpp"
#include "convert/wad_music.hpp"
#include "midi/byte_sink.hpp"
#include "mus/mus_format.hpp"

namespace brelvane {

namespace {

// The functions below turn statuses and input kinds into C numbers with a bare cast, so the two
// sets of values must stay equal. A number changed on one side stops the build here instead of
// reaching callers as a different status.
static_assert(BRELVANE_OK == static_cast<int>(ConversionStatus::Ok));
static_assert(BRELVANE_NOT_MUS == static_cast<int>(ConversionStatus::NotMus));
static_assert(BRELVANE_READ_ERROR == static_cast<int>(ConversionStatus::ReadError));
static_assert(BRELVANE_WRITE_ERROR == static_cast<int>(ConversionStatus::WriteError));
static_assert(BRELVANE_CORRUPTED == static_cast<int>(ConversionStatus::Corrupted));
static_assert(BRELVANE_TOO_MANY_CHANNELS == static_cast<int>(ConversionStatus::TooManyChannels));
static_assert(BRELVANE_OUT_OF_MEMORY == static_cast<int>(ConversionStatus::OutOfMemory));
static_assert(BRELVANE_TRACK_BUFFER_FULL == static_cast<int>(ConversionStatus::TrackBufferFull));
static_assert(BRELVANE_INVALID_OPTIONS == static_cast<int>(ConversionStatus::InvalidOptions));
static_assert(BRELVANE_BUFFER_TOO_SMALL == static_cast<int>(ConversionStatus::BufferTooSmall));
static_assert(BRELVANE_NOT_RUN == static_cast<int>(ConversionStatus::NotRun));
static_assert(BRELVANE_UNSUPPORTED_MIDI == static_cast<int>(ConversionStatus::UnsupportedMidi));
static_assert(BRELVANE_SCORE_TOO_LONG == static_cast<int>(ConversionStatus::ScoreTooLong));
static_assert(BRELVANE_INPUT_TOO_LARGE == static_cast<int>(ConversionStatus::InputTooLarge));
static_assert(BRELVANE_INPUT_UNKNOWN == static_cast<int>(InputKind::Unknown));
static_assert(BRELVANE_INPUT_MUS == static_cast<int>(InputKind::Mus));
static_assert(BRELVANE_INPUT_MIDI == static_cast<int>(InputKind::Midi));
static_assert(BRELVANE_INPUT_WAD == static_cast<int>(InputKind::Wad));

// The smallest `size` a caller's struct may give: that of the first version of each.
constexpr std::size_t first_options_size = sizeof(brelvane_options);
// sizeof gives the first version's size as long as the struct has not grown. Once a field is
// added, the constant has to keep the old number, or callers built with the shorter struct would
// be refused.
constexpr std::size_t first_result_size = sizeof(brelvane_result);
constexpr std::size_t first_wad_music_size = sizeof(brelvane_wad_music);

// Copies `all` into the caller's struct `to`, as far as its `size` says it goes, and leaves that
// size as it was.
template <typename Struct>
void give(const Struct& all, Struct* to) {
  // Read before the copy, because the copy overwrites the caller's `size` with the one in `all`. A
  // caller with a shorter struct gets just the leading fields it knows; one with a longer struct
  // keeps its extra fields as they were.
  const std::size_t size = to->size;
  std::memcpy(to, &all, std::min(size, sizeof all));
  to->size = size;
}

// A block of the caller's own holding `bytes`; null when none can be had.
std::uint8_t* allocated_copy(const std::vector<std::uint8_t>& bytes) {
  // malloc may return null for 0 bytes, which would look like a lack of memory, so an empty vector
  // still asks for 1 byte. The block has to come from malloc because brelvane_free hands it to
  // free.
  auto* block = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(bytes.size(), 1)));
  if (block != nullptr && !bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  return block;
}

// Empties a call's outputs before anything else, so that a failure, a bad argument's too,
// leaves them NULL and 0 as the header promises.
void clear_outputs(std::uint8_t** output, std::size_t* output_size) {
  // Both pointers are tested because this runs before the callers check their arguments, and
  // brelvane_convert_into passes a null `output` on purpose.
  if (output != nullptr) *output = nullptr;
  if (output_size != nullptr) *output_size = 0;
}

int input_kind_of(std::span<const std::uint8_t> input) {
  return static_cast<int>(detect_input(input));
}

// The caller's options, over the defaults for any field its struct does not have.  False when
// the struct is too small to be one.
bool read_options(const brelvane_options* given, ConversionOptions& options) {
  // Starts from the defaults and lays the caller's bytes over them, so a null `given` means all
  // defaults and fields past the caller's `size` keep theirs. The values themselves are not judged
  // here; false speaks of the struct's size alone.
  brelvane_options all;
  brelvane_options_init(&all);
  if (given != nullptr) {
    if (given->size < first_options_size) return false;
    std::memcpy(&all, given, std::min(given->size, sizeof all));
  }
  // A value the C++ field cannot hold becomes one its check refuses.
  options.ticks_per_quarter =
      all.ticks_per_quarter > 0xFFFF ? 0 : static_cast<std::uint16_t>(all.ticks_per_quarter);
  options.track_buffer_kb = all.track_buffer_kb;
  // The C flags are numbers, and a nonzero one of whatever value counts as true.
  options.running_status = all.running_status != 0;
  options.tick_rate = all.tick_rate;
  options.loop = all.loop != 0;
  options.format0 = all.format0 != 0;
  options.setup_channels = all.setup_channels != 0;
  return true;
}

void write_result(const ConversionResult& from, int input_kind, brelvane_result* to) {
  // A missing or too small struct is passed over without an error, since the status also reaches
  // the caller as the function's return value. `size` is read here, so the caller must have set
  // it, as brelvane_result_init does.
  if (to == nullptr || to->size < first_result_size) return;
  brelvane_result all;
  brelvane_result_init(&all);
  all.status = static_cast<int>(from.status);
  all.input_kind = input_kind;
  all.output_size = from.output_size;
  all.input_size = from.input_size;
  all.elapsed_ticks = from.elapsed_ticks;
  all.saved_status_bytes = from.saved_status_bytes;
  all.track_count = from.track_count;
  all.primary_channels = from.primary_channels;
  all.ticks_per_quarter = from.ticks_per_quarter;
  all.tempo = from.tempo;
  all.truncated = from.truncated ? 1 : 0;
  all.error_offset = from.error_offset;
  // Just the pointer is handed over, so the text must outlive `from`, which is gone when the C
  // function returns. A string literal does.
  all.error_detail = from.error_detail;
  all.midi_format = from.midi_format;
  all.midi_tracks = from.midi_tracks;
  all.midi_division = from.midi_division;
  all.instrument_count = from.instrument_count;
  // std::copy does not check the target's length: the C array must have at least as many elements
  // as the C++ one.
  std::copy(from.dropped.controllers.begin(), from.dropped.controllers.end(),
            all.dropped_controllers);
  all.dropped_key_pressure = from.dropped.key_pressure;
  all.dropped_channel_pressure = from.dropped.channel_pressure;
  all.dropped_sysex = from.dropped.sysex;
  all.dropped_meta = from.dropped.meta;
  all.setup_events = from.setup_events;
  all.setup_saved_status_bytes = from.setup_saved_status_bytes;
  give(all, to);
}

// Where a conversion's bytes go: a block it allocates, or the caller's buffer.
struct Destination {
  // Chooses between the two ways: when true, `buffer` and `capacity` play no part in the outcome
  // and the bytes go into a malloc block that the caller of the C function comes to own.
  bool allocate = false;
  std::uint8_t* buffer = nullptr;  // the caller's (may be null when `capacity` is 0)
  std::size_t capacity = 0;
  std::uint8_t* written = nullptr;  // the bytes, once written
};

// Puts bytes already made into `destination`; false (BufferTooSmall, OutOfMemory in `result`)
// when they do not fit or no block can be had.
bool place_bytes(const std::vector<std::uint8_t>& bytes, Destination& destination,
                 ConversionResult& result) {
  if (destination.allocate) {
    destination.written = allocated_copy(bytes);
    if (destination.written == nullptr) result.status = ConversionStatus::OutOfMemory;
    return destination.written != nullptr;
  }
  // A file that exactly fills the buffer fits: 100 bytes go into a capacity of 100, while 101 are
  // refused before a byte is copied.
  if (bytes.size() > destination.capacity) {
    result.status = ConversionStatus::BufferTooSmall;
    return false;
  }
  // An empty result skips the copy because both pointers may be null then, and memcpy must not be
  // given null even for 0 bytes.
  if (!bytes.empty()) std::memcpy(destination.buffer, bytes.data(), bytes.size());
  destination.written = destination.buffer;
  return true;
}

// Converts the input into `destination`.  The file is counted first, so that its block is
// allocated once and the caller's buffer is never written beyond what it holds.
ConversionResult convert_into(std::span<const std::uint8_t> input, const brelvane_options* given,
                              Destination& destination, int& input_kind) {
  // The input's kind picks the way: MIDI is converted to bytes in memory and then placed, a MUS
  // score is translated and written straight into the destination, and the rest ends with a
  // status. `result` refers into `conversion`, which translate_score fills, so what is set on it
  // early on and what the translation adds end up in the same object.
  ScoreConversion conversion;
  ConversionResult& result = conversion.result;
  // Set before the options are read, so that the kind is reported even when they are refused.
  input_kind = input_kind_of(input);
  ConversionOptions options;
  if (!read_options(given, options)) {
    result.status = ConversionStatus::InvalidOptions;
    return result;
  }
  result.input_size = input.size();
  // An input too short to hold a signature is a score cut short (ReadError), as for the
  // C++ call; a longer one of no known kind is not a score.
  if (input_kind == BRELVANE_INPUT_UNKNOWN && input.size() >= mus_signature.size()) {
    // The options are checked here too, so that bad ones win over an unknown input.
    result.status = check_options(options) == ConversionStatus::Ok
                        ? ConversionStatus::NotMus
                        : ConversionStatus::InvalidOptions;
    return result;
  }
  // A WAD is a container and not a score. Its music is reached one lump at a time through
  // brelvane_wad_convert.
  if (input_kind == BRELVANE_INPUT_WAD) {
    result.status = ConversionStatus::NotMus;
    return result;
  }
  if (input_kind == BRELVANE_INPUT_MIDI) {
    ConversionResult score = convert_midi(input, options);
    // The return value can be ignored because place_bytes records a failure in `score.status`,
    // which is returned. The bytes are dropped afterwards, since the destination now holds them.
    if (score.ok()) place_bytes(score.bytes, destination, score);
    score.bytes.clear();
    return score;
  }
  try {
    if (translate_score(input, options, {}, conversion) != ConversionStatus::Ok) {
      // `result` is a reference, so a plain return would copy it; the move hands its contents over
      // instead.
      return std::move(result);
    }
    // The same conversion is written twice, first to a sink that just counts. Both passes must
    // produce the same number of bytes, because the second copies into `out` without checking its
    // end.
    ByteSink counter = make_counting_sink();
    write_midi_file(counter, conversion);
    // Set before the capacity test, so that a BufferTooSmall result still carries the size needed,
    // which brelvane_convert_into passes on to its caller.
    result.output_size = counter.count;
    std::uint8_t* out = destination.buffer;
    if (destination.allocate) {
      out = static_cast<std::uint8_t*>(std::malloc(memory_size(counter.count)));
      // Thrown by hand so that a failed malloc ends in the same handler as a failed allocation in
      // the C++ code.
      if (out == nullptr) throw std::bad_alloc();
    } else if (counter.count > destination.capacity) {
      result.status = ConversionStatus::BufferTooSmall;
      return std::move(result);
    }
    std::size_t filled = 0;
    ByteSink sink = make_stream_sink([&](std::span<const std::uint8_t> block) {
      // `filled` is where the next block goes: after blocks of 14 and 8 bytes, the third starts at
      // out + 22.
      std::memcpy(out + filled, block.data(), block.size());
      filled += block.size();
      return true;
    });
    write_midi_file(sink, conversion);
    sink_flush(sink);
    destination.written = out;
  } catch (const std::bad_alloc&) {
    // Resets everything, the sizes set earlier included, so that no figures of an unfinished
    // conversion are reported beside OutOfMemory.
    result = ConversionResult{};
    result.status = ConversionStatus::OutOfMemory;
  }
  return std::move(result);
}

// Copies `text` into a C field of N bytes, cut to fit, always NUL-terminated.
template <std::size_t N>
void copy_text(const std::string& text, char (&field)[N]) {
  // One byte is kept for the terminator: a 12-character text in a field of 9 is cut to 8, and the
  // 0 goes to field[8].
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// Unlike write_result, this does not test `to` or its `size`; brelvane_wad_music_at does so before
// calling.
void write_wad_music(const WadMusic& from, brelvane_wad_music* to) {
  brelvane_wad_music all;
  brelvane_wad_music_init(&all);
  all.index = from.index;
  copy_text(from.name, all.name);
  copy_text(from.file_stem, all.file_stem);
  all.kind = static_cast<int>(from.kind);
  all.offset = from.offset;
  all.lump_size = from.size;
  give(all, to);
}

// Converts the music lump at directory entry `index`: as convert_wad_music, with InvalidOptions
// for an entry the WAD does not have and NotMus for one that holds no music.
ConversionResult convert_wad_entry(std::span<const std::uint8_t> wad, std::uint32_t index,
                                   const ConversionOptions& options) {
  ConversionResult result;
  // Checked before the WAD is listed, so bad options are reported even when the WAD is damaged
  // too.
  if (check_options(options) != ConversionStatus::Ok) {
    result.status = ConversionStatus::InvalidOptions;
    return result;
  }
  const WadListing listing = list_wad_music(wad);
  if (!listing.ok()) {
    result.status = listing.status;
    result.error_offset = listing.error_offset;
    set_detail(result, listing.detail);
    return result;
  }
  // `index` is a place in the WAD's directory and not in `listing.music`, which has the music
  // lumps alone, hence a search instead of a subscript.
  const auto lump = std::find_if(listing.music.begin(), listing.music.end(),
                                 [index](const WadMusic& music) { return music.index == index; });
  if (lump != listing.music.end()) return convert_wad_music(wad, *lump, options);
  // Tells apart the two reasons for finding nothing. With 10 lumps, index 7 exists but is not
  // music (NotMus), while index 10 is past the last entry, 9 (InvalidOptions).
  const bool entry = index < listing.lump_count;
  result.status = entry ? ConversionStatus::NotMus : ConversionStatus::InvalidOptions;
  set_detail(result, entry ? ErrorDetail::lump_not_music : ErrorDetail::lump_no_such_lump);
  return result;
}

}  // namespace

}  // namespace brelvane

extern "C" {

void brelvane_options_init(brelvane_options* options) {
  if (options == nullptr) return;
  // The values are taken from the C++ struct's own defaults, so the two interfaces cannot drift
  // apart when one is changed.
  constexpr brelvane::ConversionOptions defaults;
  *options = brelvane_options{};
  // Has to follow the reset above, which sets the size to 0; read_options would refuse a struct
  // left that way.
  options->size = sizeof *options;
  options->ticks_per_quarter = defaults.ticks_per_quarter;
  options->track_buffer_kb = defaults.track_buffer_kb;
  options->running_status = defaults.running_status ? 1 : 0;
  options->tick_rate = defaults.tick_rate;
  options->loop = defaults.loop ? 1 : 0;
  options->format0 = defaults.format0 ? 1 : 0;
  options->setup_channels = defaults.setup_channels ? 1 : 0;
}

void brelvane_result_init(brelvane_result* result) {
  if (result == nullptr) return;
  *result = brelvane_result{};
  result->size = sizeof *result;
  result->status = BRELVANE_NOT_RUN;
  // An empty string and not null, so that a caller can print it without a test.
  result->error_detail = "";
}

int brelvane_convert(const uint8_t* input, size_t input_size, const brelvane_options* options,
                     uint8_t** output, size_t* output_size, brelvane_result* result) {
  brelvane::ConversionResult converted;
  int kind = BRELVANE_INPUT_UNKNOWN;
  brelvane::clear_outputs(output, output_size);
  // A null input is accepted when its size is 0: it then counts as an empty input, which
  // convert_into judges. The outputs have no such exception, as there would be nowhere to put the
  // block.
  if ((input == nullptr && input_size != 0) || output == nullptr || output_size == nullptr) {
    converted.status = brelvane::ConversionStatus::InvalidOptions;
  } else {
    brelvane::Destination destination;
    destination.allocate = true;
    converted = brelvane::convert_into({input, input_size}, options, destination, kind);
    // The outputs are set on success alone; otherwise they keep the NULL and 0 given above, and
    // the caller has nothing to release.
    if (converted.ok()) {
      *output = destination.written;
      *output_size = static_cast<size_t>(converted.output_size);
    }
  }
  brelvane::write_result(converted, kind, result);
  return static_cast<int>(converted.status);
}

int brelvane_convert_into(const uint8_t* input, size_t input_size, const brelvane_options* options,
                          uint8_t* buffer, size_t capacity, size_t* output_size,
                          brelvane_result* result) {
  brelvane::ConversionResult converted;
  int kind = BRELVANE_INPUT_UNKNOWN;
  // There is no block to clear here, and the contents of the caller's buffer are left alone.
  brelvane::clear_outputs(nullptr, output_size);
  // A null buffer with capacity 0 is a valid way to ask for the size: a MUS score then ends in
  // BufferTooSmall with the bytes needed in `*output_size`, and a second call can pass a buffer
  // that large.
  if ((input == nullptr && input_size != 0) || (buffer == nullptr && capacity != 0) ||
      output_size == nullptr) {
    converted.status = brelvane::ConversionStatus::InvalidOptions;
  } else {
    brelvane::Destination destination;
    destination.buffer = buffer;
    destination.capacity = capacity;
    converted = brelvane::convert_into({input, input_size}, options, destination, kind);
    const bool sized =
        converted.ok() || converted.status == brelvane::ConversionStatus::BufferTooSmall;
    *output_size = sized ? static_cast<size_t>(converted.output_size) : 0;
  }
  brelvane::write_result(converted, kind, result);
  return static_cast<int>(converted.status);
}

// Blocks must come back through here, because a program may use another C runtime than the
// library, whose free does not know them. Null is accepted and does nothing.
void brelvane_free(void* bytes) {
  std::free(bytes);
}

const char* brelvane_status_message(int status) {
  return brelvane::status_text(status).message;
}

const char* brelvane_status_name(int status) {
  return brelvane::status_text(status).name;
}

void brelvane_lump_failure_init(brelvane_lump_failure* failure) {
  if (failure == nullptr) return;
  *failure = brelvane_lump_failure{};
  failure->size = sizeof *failure;
  failure->status = BRELVANE_NOT_RUN;
  failure->error_detail = "";
}

// Passes the WAD to rewrite_wad_as_mus, then reports in two ways: the lumps that failed go into
// the caller's array, and the new WAD into an allocated block. The failures are given whatever the
// overall status is.
int brelvane_wad_rewrite(const uint8_t* wad, size_t wad_size, const brelvane_options* options,
                         uint8_t** output, size_t* output_size, brelvane_lump_failure* failures,
                         size_t capacity, size_t* failure_count, brelvane_result* result) {
  brelvane::ConversionResult rewritten;
  brelvane::ConversionOptions cpp_options;
  brelvane::clear_outputs(output, output_size);
  if (failure_count != nullptr) *failure_count = 0;
  // The `size` of the first element stands for the whole array and is read when `capacity` is not
  // 0, so the caller must set it beforehand.
  const bool arguments_valid = !(wad == nullptr && wad_size != 0) && output != nullptr &&
                               output_size != nullptr && failure_count != nullptr &&
                               !(failures == nullptr && capacity != 0) &&
                               (capacity == 0 || failures[0].size >= sizeof(brelvane_lump_failure));
  if (!arguments_valid || !brelvane::read_options(options, cpp_options)) {
    rewritten.status = brelvane::ConversionStatus::InvalidOptions;
    brelvane::write_result(rewritten, BRELVANE_INPUT_UNKNOWN, result);
    return static_cast<int>(rewritten.status);
  }
  const std::span<const std::uint8_t> input(wad, wad_size);
  brelvane::WadRewrite rewrite = brelvane::rewrite_wad_as_mus(input, cpp_options);
  rewritten = std::move(rewrite.result);
  *failure_count = rewrite.failures.size();
  // The caller's elements are as far apart as its own struct is long, which may differ from the
  // struct here. With a size of 96, element 2 begins at byte 192; plain indexing would land
  // elsewhere.
  const std::size_t stride = capacity == 0 ? 0 : failures[0].size;
  // Stops at whichever ends first, while the count above is the full number: 5 failures with a
  // capacity of 3 fill 3 elements and report 5, which tells the caller how many to make room for.
  for (std::size_t index = 0; index < rewrite.failures.size() && index < capacity; ++index) {
    const brelvane::WadLumpFailure& from = rewrite.failures[index];
    brelvane_lump_failure all;
    brelvane_lump_failure_init(&all);
    all.index = from.index;
    brelvane::copy_text(from.name, all.name);
    all.status = static_cast<int>(from.result.status);
    all.error_offset = from.result.error_offset;
    all.error_detail = from.result.error_detail;
    all.output_size = from.result.output_size;
    // give takes the length to copy from the element itself, so each one filled needs its own
    // `size`, as brelvane_lump_failure_init sets it.
    brelvane::give(all, reinterpret_cast<brelvane_lump_failure*>(
                            reinterpret_cast<std::uint8_t*>(failures) + index * stride));
  }
  if (rewritten.ok()) {
    brelvane::Destination destination;
    destination.allocate = true;
    // A failed allocation turns the status into OutOfMemory inside the call, and that is what
    // write_result and the return below then report.
    if (brelvane::place_bytes(rewritten.bytes, destination, rewritten)) {
      *output = destination.written;
      *output_size = rewritten.bytes.size();
      rewritten.output_size = rewritten.bytes.size();
    }
  }
  rewritten.bytes.clear();
  brelvane::write_result(rewritten, brelvane::input_kind_of(input), result);
  return static_cast<int>(rewritten.status);
}

const char* brelvane_version(void) {
  return BRELVANE_VERSION;
}

void brelvane_wad_music_init(brelvane_wad_music* music) {
  if (music == nullptr) return;
  *music = brelvane_wad_music{};
  music->size = sizeof *music;
  music->kind = BRELVANE_INPUT_UNKNOWN;
}

// Lists the WAD anew on each call and keeps nothing between calls. A null `music` asks for the
// count alone; to go through the lumps, the caller raises `position` from 0 up to the count.
int brelvane_wad_music_at(const uint8_t* wad, size_t wad_size, size_t position,
                          brelvane_wad_music* music, size_t* count, brelvane_result* result) {
  brelvane::ConversionResult listed;
  int kind = BRELVANE_INPUT_UNKNOWN;
  if (count != nullptr) *count = 0;
  if ((wad == nullptr && wad_size != 0) || count == nullptr ||
      (music != nullptr && music->size < brelvane::first_wad_music_size)) {
    listed.status = brelvane::ConversionStatus::InvalidOptions;
  } else {
    const std::span<const std::uint8_t> bytes(wad, wad_size);
    kind = brelvane::input_kind_of(bytes);
    const brelvane::WadListing listing = brelvane::list_wad_music(bytes);
    listed.status = listing.status;
    listed.input_size = wad_size;
    listed.error_offset = listing.error_offset;
    listed.error_detail = listing.error_detail;
    if (listing.ok()) {
      *count = listing.music.size();
      // A position past the end is no error: `*music` stays as it was and the status is still that
      // of the listing, so the caller has to compare with `*count`.
      if (music != nullptr && position < listing.music.size()) {
        brelvane::write_wad_music(listing.music[position], music);
      }
    }
  }
  brelvane::write_result(listed, kind, result);
  return static_cast<int>(listed.status);
}

// `index` is the directory entry, the value brelvane_wad_music_at gives in its `index` field, and
// not the position passed to that function.
int brelvane_wad_convert(const uint8_t* wad, size_t wad_size, uint32_t index,
                         const brelvane_options* options, uint8_t** output, size_t* output_size,
                         brelvane_result* result) {
  brelvane::ConversionResult converted;
  int kind = BRELVANE_INPUT_UNKNOWN;
  brelvane::clear_outputs(output, output_size);
  if ((wad == nullptr && wad_size != 0) || output == nullptr || output_size == nullptr) {
    converted.status = brelvane::ConversionStatus::InvalidOptions;
  } else {
    const std::span<const std::uint8_t> bytes(wad, wad_size);
    kind = brelvane::input_kind_of(bytes);
    brelvane::ConversionOptions cpp_options;
    if (!brelvane::read_options(options, cpp_options)) {
      converted.status = brelvane::ConversionStatus::InvalidOptions;
    } else {
      converted = brelvane::convert_wad_entry(bytes, index, cpp_options);
    }
    if (converted.ok()) {
      std::uint8_t* block = brelvane::allocated_copy(converted.bytes);
      if (block == nullptr) {
        // The whole result is replaced so that its sizes do not describe an output the caller
        // never gets. `kind` is held apart and is still reported.
        converted = brelvane::ConversionResult{};
        converted.status = brelvane::ConversionStatus::OutOfMemory;
      } else {
        *output = block;
        *output_size = converted.bytes.size();
      }
    }
  }
  brelvane::write_result(converted, kind, result);
  return static_cast<int>(converted.status);
}

}  // extern "C"
