#include "cli/twin.hpp"

#include <limits.h>
#include <unistd.h>

#include <cstring>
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

bool asks_for_twin(int argc, char** argv) {
  if (argc < 3) return false;
  for (int index = 1; index < argc; ++index) {
    if (std::strcmp(argv[index], option_word(OptionId::check)) == 0) return false;
  }
  for (const OutputFormat format : twin_formats) {
    if (has_extension(argv[2], extension_of(format))) return true;
  }
  for (int index = 3; index < argc; ++index) {
    for (const OptionId option : twin_options) {
      if (std::strcmp(argv[index], option_word(option)) == 0) return true;
    }
  }
  return false;
}

}  // namespace
#endif

void run_twin_if_asked(int argc, char** argv) {
#ifdef BRELVANE_TWIN
  if (encoders_built() || !asks_for_twin(argc, argv)) return;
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
