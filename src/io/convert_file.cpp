// The file-level call of the library: one MUS file into one MIDI file.
#include "brelvane/brelvane.hpp"
#include "convert/out_of_memory.hpp"
#include "io/input_file.hpp"
#include "io/output_file.hpp"
#include "mus/mus_format.hpp"

namespace brelvane {

namespace {

ConversionResult failed(ConversionStatus status, std::uint64_t input_size = 0) {
  ConversionResult result;
  result.status = status;
  result.input_size = input_size;
  return result;
}

}  // namespace

inline namespace BRELVANE_ABI_NAMESPACE {

// The options are checked before anything is touched, the input opened and the output checked
// before the score is read, and an input that does not begin as a score is refused before the
// rest is read (an endless input is not read on).  The output is replaced only by a complete
// file.
ConversionResult convert_mus_file(const std::filesystem::path& mus_path,
                                  const std::filesystem::path& midi_path,
                                  const ConversionOptions& options) {
  return unless_out_of_memory([&] {
    if (check_options(options) != ConversionStatus::Ok) {
      return failed(ConversionStatus::InvalidOptions);
    }
    InputFile input;
    if (const InputStatus status = open_input(mus_path.c_str(), input); status != InputStatus::ok) {
      return failed(input_failure(status));
    }
    OutputFile output;
    if (!prepare_output(midi_path.c_str(), {}, output)) return failed(ConversionStatus::WriteError);
    if (input.bytes.size() >= mus_signature.size() && detect_input(input.bytes) != InputKind::Mus) {
      return failed(ConversionStatus::NotMus, input.bytes.size());
    }
    if (const InputStatus status = read_input_rest(input); status != InputStatus::ok) {
      return failed(input_failure(status), input.bytes.size());
    }
    ConversionResult result = convert_mus(input.bytes, options);
    if (!result.ok()) return result;
    if (write_output_bytes(output, result.bytes) != PutOutcome::written) {
      result.status = ConversionStatus::WriteError;
    }
    std::vector<std::uint8_t>().swap(result.bytes);
    return result;
  });
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
