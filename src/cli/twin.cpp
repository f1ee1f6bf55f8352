#include "cli/twin.hpp"

#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <span>
#include <string>

#include "brelvane/brelvane.hpp"
#include "run/naming.hpp"
#include "run/settings.hpp"

namespace brelvane {

#ifdef BRELVANE_TWIN
namespace {

// The outputs of a run that only the twin can make, by the output's name or by the option that
// says what a WAD's or a folder's outputs are.
constexpr OutputFormat twin_formats[] = {OutputFormat::flac, OutputFormat::opus, OutputFormat::vgz};
constexpr OptionId twin_options[] = {OptionId::flac, OptionId::opus, OptionId::vgz};
// The options of a General MIDI render, which needs libfluidsynth.
constexpr OptionId general_midi_options[] = {OptionId::sf2, OptionId::gm};

bool given(int argc, char** argv, std::span<const OptionId> options) {
  for (int index = 3; index < argc; ++index) {
    for (const OptionId option : options) {
      if (std::strcmp(argv[index], option_word(option)) == 0) return true;
    }
  }
  return false;
}

bool asks_for_twin(int argc, char** argv) {
  if (argc < 3) return false;
  for (int index = 1; index < argc; ++index) {
    if (std::strcmp(argv[index], option_word(OptionId::check)) == 0) return false;
  }
  if (!general_midi_built() && given(argc, argv, general_midi_options)) return true;
  if (encoders_built()) return false;
  for (const OutputFormat format : twin_formats) {
    if (has_extension(argv[2], extension_of(format))) return true;
  }
  return given(argc, argv, twin_options);
}

}  // namespace
#endif

void run_twin_if_asked(int argc, char** argv) {
#ifdef BRELVANE_TWIN
  if (!asks_for_twin(argc, argv)) return;
  // Beside this program's own file, whatever the name it was run by.
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return;
  std::string twin(self, static_cast<std::size_t>(length));
  twin = folder_of(twin) + "/" + BRELVANE_TWIN;
  ::execv(twin.c_str(), argv);
#else
  (void)argc;
  (void)argv;
#endif
}

}  // namespace brelvane
