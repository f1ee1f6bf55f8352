// The C interface's conversions of one input, its structs' defaults and its texts.
#include <cstdlib>
#include <span>
#include <utility>

#include "brelvane/brelvane.h"
#include "capi/outputs.hpp"
#include "capi/struct_versions.hpp"
#include "convert/options.hpp"
#include "convert/status.hpp"

namespace brelvane {

namespace {

// Statuses leave this interface as the C++ enum cast to int, with no table between, so each C
// constant must hold the same number as its enumerator. Renumbering one side alone stops the build
// here instead of handing callers a wrong status.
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
static_assert(BRELVANE_NO_BANK == static_cast<int>(ConversionStatus::NoBank));
static_assert(BRELVANE_ENCODER_FAILED == static_cast<int>(ConversionStatus::EncoderFailed));
static_assert(BRELVANE_NO_ENCODER == static_cast<int>(ConversionStatus::NoEncoder));
static_assert(BRELVANE_NO_SYNTH == static_cast<int>(ConversionStatus::NoSynth));
// The kind of an input is handed out as a plain int as well, so these numbers must agree in the
// same way.
static_assert(BRELVANE_INPUT_UNKNOWN == static_cast<int>(InputKind::Unknown));
static_assert(BRELVANE_INPUT_MUS == static_cast<int>(InputKind::Mus));
static_assert(BRELVANE_INPUT_MIDI == static_cast<int>(InputKind::Midi));
static_assert(BRELVANE_INPUT_WAD == static_cast<int>(InputKind::Wad));

// Converts the input by its kind into `destination`.
ConversionResult convert_into(std::span<const std::uint8_t> input, const brelvane_options* given,
                              Destination& destination, int& input_kind) {
  ConversionResult result;
  // Found before the options are read, so that a result with InvalidOptions from a bad options
  // struct still tells what the input is.
  input_kind = input_kind_of(input);
  ConversionOptions options;
  if (!read_options(given, options)) {
    result.status = ConversionStatus::InvalidOptions;
    return result;
  }
  result = convert(input, options);
  // Placing can fail in its turn and change the status: 250 bytes for a caller's buffer of 100
  // give BufferTooSmall with an output_size of 250, and the buffer stays as it was. Callers must
  // look at the status after this, not before.
  if (result.ok()) place_bytes(result, destination);
  // Assigning an empty vector gives the storage back, where clear() would keep it. After this the
  // size is known only from output_size, which is why both callers read that and not bytes.size().
  result.bytes = std::vector<std::uint8_t>();
  return result;
}

}  // namespace

}  // namespace brelvane

extern "C" {

// Fills the struct from a default-constructed ConversionOptions by way of option_table, so the C
// defaults cannot drift from the C++ ones. An option missing from the table would stay zero.
void brelvane_options_init(brelvane_options* options) {
  if (options == nullptr) return;
  constexpr brelvane::ConversionOptions defaults;
  *options = brelvane_options{};
  options->size = sizeof *options;
  for (const brelvane::OptionSpec& option : brelvane::option_table) {
    brelvane::set_c_option(*options, option, brelvane::option_value(defaults, option));
  }
}

// Either pointer may be null when the caller wants only the other limit; the loop skips that one
// and still fills its partner.
void brelvane_option_limits(brelvane_options* lowest, brelvane_options* highest) {
  const brelvane::OptionLimits limits = brelvane::option_limits();
  for (const auto& [to, from] : {std::pair{lowest, &limits.lowest}, {highest, &limits.highest}}) {
    if (to == nullptr) continue;
    // Run first because it zeroes the whole struct and sets its size; the limits then replace the
    // defaults option by option.
    brelvane_options_init(to);
    for (const brelvane::OptionSpec& option : brelvane::option_table) {
      brelvane::set_c_option(*to, option, brelvane::option_value(*from, option));
    }
  }
}

void brelvane_result_init(brelvane_result* result) {
  if (result == nullptr) return;
  *result = brelvane_result{};
  result->size = sizeof *result;
  // A result that no call has filled must not read as a success, so the zeroed status is replaced
  // by one of its own.
  result->status = BRELVANE_NOT_RUN;
  // An empty text rather than null, so that a caller can print the detail without testing it.
  result->error_detail = "";
}

int brelvane_convert(const uint8_t* input, size_t input_size, const brelvane_options* options,
                     uint8_t** output, size_t* output_size, brelvane_result* result) {
  brelvane::ConversionResult converted;
  int kind = BRELVANE_INPUT_UNKNOWN;
  brelvane::clear_outputs(output, output_size);
  // A null input is accepted as an empty one when its size is 0. Without both output pointers the
  // caller could never receive or release the block, so nothing is converted.
  if ((input == nullptr && input_size != 0) || output == nullptr || output_size == nullptr) {
    converted.status = brelvane::ConversionStatus::InvalidOptions;
  } else {
    brelvane::Destination destination;
    destination.allocate = true;
    converted = brelvane::convert_into({input, input_size}, options, destination, kind);
    // Tested after placing, so the pointer and size are set together or both stay cleared.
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
  // There is no pointer to clear here: the buffer is the caller's, and only the size is an output.
  brelvane::clear_outputs(nullptr, output_size);
  if ((input == nullptr && input_size != 0) || (buffer == nullptr && capacity != 0) ||
      output_size == nullptr) {
    converted.status = brelvane::ConversionStatus::InvalidOptions;
  } else {
    brelvane::Destination destination;
    destination.buffer = buffer;
    destination.capacity = capacity;
    converted = brelvane::convert_into({input, input_size}, options, destination, kind);
    // A buffer too small also reports a size, the one needed. A caller can pass a null buffer with
    // capacity 0, read the size, allocate and call again; any other failure gives 0.
    const bool sized =
        converted.ok() || converted.status == brelvane::ConversionStatus::BufferTooSmall;
    *output_size = sized ? static_cast<size_t>(converted.output_size) : 0;
  }
  brelvane::write_result(converted, kind, result);
  return static_cast<int>(converted.status);
}

// Releases with std::free, so the blocks given out must come from malloc's family and not from
// new. Null is accepted and does nothing.
void brelvane_free(void* bytes) {
  std::free(bytes);
}

const char* brelvane_status_message(int status) {
  return brelvane::status_text(status).message;
}

const char* brelvane_status_name(int status) {
  return brelvane::status_text(status).name;
}

const char* brelvane_version(void) {
  return BRELVANE_VERSION;
}

}  // extern "C"
