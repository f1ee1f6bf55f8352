// Runs fuzz inputs through the fuzz target's checks without libFuzzer, so that any build (the
// normal one, the sanitizer one) can replay the seed corpus, the regression inputs and a corpus
// the fuzzer grew.
//
//   brelvane_fuzz_replay [--midi-out DIR] FILE_OR_FOLDER...
//
// Every file (folders are read recursively; names beginning with a dot are left out) goes
// through the same checks as under the fuzzer (`check_conversion`), and is converted once more
// from a file into a file, which must give the same result; the first failure stops the run
// with status 1.  With --midi-out, the MIDI file of every input that converts is written to DIR,
// named after the input, for the independent MIDI reader.  Prints one line: "replayed N inputs,
// M converted".
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "conversion_check.hpp"
#include "fuzz_input.hpp"
#include "replay_inputs.hpp"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write_all(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// The same conversion from a file into a file (`convert_mus_file`, the command line's path) must
// give the same status and the same bytes, and leave no file when it fails.
std::string check_file_conversion(const fs::path& folder, const brelvane::fuzz::FuzzInput& input,
                                  const brelvane::ConversionResult& expected) {
  const fs::path mus = folder / "score.mus";
  const fs::path mid = folder / "score.mid";
  if (!write_all(mus, {input.mus.begin(), input.mus.end()})) return "cannot write " + mus.string();
  const brelvane::ConversionResult result = brelvane::convert_mus_file(mus, mid, input.options);
  std::string failure;
  std::error_code error;
  if (result.status != expected.status) {
    failure = std::string("from a file the status is ") + brelvane::status_name(result.status);
  } else if (result.status != brelvane::ConversionStatus::Ok) {
    if (fs::exists(mid, error)) failure = "a failed file conversion left a file";
  } else if (read_all(mid) != expected.bytes || result.output_size != expected.bytes.size()) {
    failure = "the file written differs from the conversion in memory";
  } else if (result.elapsed_ticks != expected.elapsed_ticks ||
             result.track_count != expected.track_count ||
             result.saved_status_bytes != expected.saved_status_bytes ||
             result.truncated != expected.truncated) {
    failure = "the file conversion gives other figures";
  }
  fs::remove(mus, error);
  fs::remove(mid, error);
  if (failure.empty() && std::distance(fs::directory_iterator(folder), fs::directory_iterator())) {
    failure = "the file conversion left a file behind";
  }
  return failure;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path midi_out;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--midi-out" && i + 1 < argc) {
      midi_out = argv[++i];
    } else {
      inputs.emplace_back(arg);
    }
  }
  std::vector<fs::path> files;
  if (!brelvane::fuzz::collect_inputs(inputs, argv[0], "[--midi-out DIR] FILE_OR_FOLDER...",
                                      files)) {
    return 2;
  }
  if (!midi_out.empty()) fs::create_directories(midi_out);
  std::string folder_name = (fs::temp_directory_path() / "brelvane-replay-XXXXXX").string();
  if (::mkdtemp(folder_name.data()) == nullptr) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return 2;
  }
  const fs::path folder = folder_name;
  struct RemovedAtExit {
    fs::path path;
    ~RemovedAtExit() {
      std::error_code error;
      fs::remove_all(path, error);
    }
  } removed{folder};

  std::size_t converted = 0;
  for (const fs::path& file : files) {
    const brelvane::fuzz::InputBlock data = brelvane::fuzz::read_input_block(file);
    const brelvane::fuzz::FuzzInput input = brelvane::fuzz::decode_fuzz_input(data.bytes());
    brelvane::ConversionResult result;
    std::string failure = brelvane::fuzz::check_conversion(input.mus, input.options, result);
    if (failure.empty()) failure = check_file_conversion(folder, input, result);
    if (!failure.empty()) {
      std::fprintf(stderr, "CHECK FAILED on %s: %s (status %s)\n", file.c_str(), failure.c_str(),
                   brelvane::status_name(result.status));
      return 1;
    }
    if (result.status != brelvane::ConversionStatus::Ok) continue;
    ++converted;
    if (midi_out.empty()) continue;
    const fs::path name = midi_out / ("fuzz." + file.parent_path().filename().string() + "." +
                                      file.filename().string() + ".mid");
    if (!write_all(name, result.bytes)) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return 2;
    }
  }
  std::printf("replayed %zu inputs, %zu converted\n", files.size(), converted);
  return 0;
}
