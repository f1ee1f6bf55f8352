#include "gm/soundfont.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "gm/fluid_synth.hpp"
#include "gm/gm_settings.hpp"
#include "gm/sf2_layout.hpp"

#if BRELVANE_CONTROLS_OPENMP
// The OpenMP runtime that libfluidsynth was built with (GCC's libgomp), by its standard C calls.
extern "C" {
int omp_get_max_threads(void);
void omp_set_num_threads(int threads);
}
#endif

namespace brelvane {

namespace {

// A part of the file that a SoundFont keeps: `size` bytes at `offset` in the file, at `kept_at`
// in the kept bytes.
struct KeptPart {
  std::size_t offset = 0;
  std::size_t size = 0;
  std::size_t kept_at = 0;
};

// The bytes that FluidSynth's loader reads: the whole file while the SoundFont is first loaded,
// then the file without its sample data, which no later load reads (FluidSynth's cache has it).
struct SoundFontBytes {
  std::span<const std::uint8_t> whole;
  std::vector<std::uint8_t> kept;
  std::vector<KeptPart> parts;
  std::size_t size = 0;  // of the file
};

// Copies `count` bytes of the file from `offset`; false when they are not there (past the end,
// or within the sample data that is no longer kept).
bool copy_bytes(const SoundFontBytes& bytes, std::size_t offset, std::size_t count,
                std::uint8_t* to) {
  if (offset > bytes.size || count > bytes.size - offset) return false;
  if (!bytes.whole.empty()) {
    std::memcpy(to, bytes.whole.data() + offset, count);
    return true;
  }
  for (const KeptPart& part : bytes.parts) {
    if (offset >= part.offset && offset - part.offset <= part.size &&
        count <= part.size - (offset - part.offset)) {
      std::memcpy(to, bytes.kept.data() + part.kept_at + (offset - part.offset), count);
      return true;
    }
  }
  return count == 0;
}

}  // namespace

struct SoundFont {
  struct SettingsDeleter {
    void operator()(fluid_settings_t* them) const { delete_fluid_settings(them); }
  };
  std::string name;
  SoundFontBytes bytes;
  // What FluidSynth knows the SoundFont by (see file_name_of).
  std::string file_name;
  // The settings of every synth that plays the SoundFont, at gm_sample_rate and at
  // gm_opus_sample_rate; they outlive the synths.
  std::unique_ptr<fluid_settings_t, SettingsDeleter> settings;
  std::unique_ptr<fluid_settings_t, SettingsDeleter> opus_settings;
  // The synth that keeps the SoundFont loaded, and so its sample data in FluidSynth's cache.
  SynthPointer keeper;
};

namespace {

// FluidSynth's log and its one-time set-up belong to the process: both are done once, by the
// first call of this library that uses FluidSynth, and never again.  Its log goes nowhere (the
// core prints nothing); a host that wants FluidSynth's messages sets its own log functions
// after that.  Its first synth fills the library's shared tables (dither, default modulators)
// behind a flag that other threads see set before the tables are complete: that synth is made
// here, alone, before any other.
void prepare_fluidsynth() {
  static const bool prepared = [] {
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) {
      fluid_set_log_function(level, nullptr, nullptr);
    }
    fluid_settings_t* settings = new_fluid_settings();
    if (settings != nullptr) {
      delete_fluid_synth(new_fluid_synth(settings));
      delete_fluid_settings(settings);
    }
    return true;
  }();
  (void)prepared;
}

// The callbacks of the loader: the "file" is the SoundFontBytes whose address its name holds.
// FluidSynth reads the compressed samples of a SoundFont 3 in OpenMP tasks, from several threads
// in turn (one at a time, within a critical section of its own around each seek and read): the
// lock makes that hand-over one that the thread sanitizer sees, and a handle sound whoever calls.
struct OpenBytes {
  const SoundFontBytes* bytes = nullptr;
  std::size_t at = 0;
  std::mutex lock;
};

// The name's first part is longer than a file name may be (255 bytes), so that the file of
// that name which FluidSynth looks for (its modification time is part of the cache's key, and
// its other loaders try the name when this one fails) can never be found.
constexpr std::string_view name_prefix = "brelvane-soundfont-in-memory";
constexpr std::size_t name_first_part = 256;

std::string file_name_of(const SoundFontBytes& bytes) {
  std::string name(name_prefix);
  name.resize(name_first_part, '_');
  name += '/';
  char digits[2 * sizeof(std::uintptr_t)];
  const auto address = reinterpret_cast<std::uintptr_t>(&bytes);
  const auto end = std::to_chars(digits, digits + sizeof digits, address, 16).ptr;
  name.append(digits, end);
  return name;
}

void* open_bytes(const char* name) {
  const std::string_view text = name;
  if (text.size() <= name_first_part + 1 || text.substr(0, name_prefix.size()) != name_prefix) {
    return nullptr;
  }
  std::uintptr_t address = 0;
  const std::string_view digits = text.substr(name_first_part + 1);
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), address, 16);
  if (error != std::errc{} || end != digits.data() + digits.size()) return nullptr;
  auto* open = new (std::nothrow) OpenBytes;
  if (open != nullptr) open->bytes = reinterpret_cast<const SoundFontBytes*>(address);
  return open;
}

int read_bytes(void* buffer, fluid_long_long_t count, void* handle) {
  auto& open = *static_cast<OpenBytes*>(handle);
  const std::lock_guard<std::mutex> hold(open.lock);
  if (count < 0 || !copy_bytes(*open.bytes, open.at, static_cast<std::size_t>(count),
                               static_cast<std::uint8_t*>(buffer))) {
    return FLUID_FAILED;
  }
  open.at += static_cast<std::size_t>(count);
  return FLUID_OK;
}

int seek_bytes(void* handle, fluid_long_long_t offset, int origin) {
  auto& open = *static_cast<OpenBytes*>(handle);
  const std::lock_guard<std::mutex> hold(open.lock);
  const auto size = static_cast<fluid_long_long_t>(open.bytes->size);
  fluid_long_long_t base = 0;
  if (origin == SEEK_CUR) base = static_cast<fluid_long_long_t>(open.at);
  if (origin == SEEK_END) base = size;
  if (offset < -base || offset > size - base) return FLUID_FAILED;
  open.at = static_cast<std::size_t>(base + offset);
  return FLUID_OK;
}

fluid_long_long_t tell_bytes(void* handle) {
  auto& open = *static_cast<OpenBytes*>(handle);
  const std::lock_guard<std::mutex> hold(open.lock);
  return static_cast<fluid_long_long_t>(open.at);
}

int close_bytes(void* handle) {
  delete static_cast<OpenBytes*>(handle);
  return FLUID_OK;
}

// FluidSynth goes over a SoundFont's samples as it loads it (their loops checked, their peaks
// found, a SoundFont 3's decoded) in OpenMP tasks, on a team of one thread per core that stays
// and spins after each load.  With a load on every song of a WAD rendered on every core, that
// is a team for each song's thread, and a loader's callbacks called from threads the caller
// never made.  While a load runs, OpenMP is given the calling thread alone, and what the caller
// had set is put back after.
class OpenMpOnThisThreadOnly {
 public:
#if BRELVANE_CONTROLS_OPENMP
  OpenMpOnThisThreadOnly() : threads_(omp_get_max_threads()) {
    omp_set_num_threads(1);
  }
  ~OpenMpOnThisThreadOnly() {
    omp_set_num_threads(threads_);
  }
  OpenMpOnThisThreadOnly(const OpenMpOnThisThreadOnly&) = delete;
  OpenMpOnThisThreadOnly& operator=(const OpenMpOnThisThreadOnly&) = delete;

 private:
  int threads_;
#endif
};

// The parts of the file around its sample data.
void keep_all_but_samples(std::span<const std::uint8_t> file, const Sf2Layout& layout,
                          SoundFontBytes& bytes) {
  bytes.size = file.size();
  std::size_t from = 0;
  auto keep = [&](std::size_t to) {
    if (to == from) return;
    bytes.parts.push_back({from, to - from, bytes.kept.size()});
    bytes.kept.insert(bytes.kept.end(), file.begin() + static_cast<std::ptrdiff_t>(from),
                      file.begin() + static_cast<std::ptrdiff_t>(to));
  };
  for (const ByteRange& samples : layout.sample_data) {
    keep(samples.offset);
    from = samples.offset + samples.size;
  }
  keep(file.size());
}

fluid_settings_t* new_settings(std::uint32_t rate) {
  fluid_settings_t* settings = new_fluid_settings();
  if (settings == nullptr) return nullptr;
  for (const FluidIntSetting& setting : gm_int_settings) {
    fluid_settings_setint(settings, setting.name, setting.value);
  }
  for (const FluidNumSetting& setting : gm_num_settings) {
    fluid_settings_setnum(settings, setting.name, setting.value);
  }
  fluid_settings_setnum(settings, gm_rate_setting, rate);
  return settings;
}

// Loads the SoundFont into `synth` through a loader of its own (the synth owns the loader).
bool load_into(fluid_synth_t* synth, const SoundFont& soundfont) {
  fluid_sfloader_t* loader = new_fluid_defsfloader(soundfont.settings.get());
  if (loader == nullptr) return false;
  fluid_sfloader_set_callbacks(loader, open_bytes, read_bytes, seek_bytes, tell_bytes, close_bytes);
  fluid_synth_add_sfloader(synth, loader);
  const OpenMpOnThisThreadOnly one_thread;
  if (fluid_synth_sfload(synth, soundfont.file_name.c_str(), 1) == FLUID_FAILED) return false;
  fluid_synth_set_interp_method(synth, -1, FLUID_INTERP_4THORDER);
  return true;
}

SoundFontLoad failure(ConversionStatus status, ErrorDetail detail = ErrorDetail::none,
                      std::size_t offset = 0) {
  SoundFontLoad load;
  load.status = status;
  load.detail = detail;
  load.error_offset = offset;
  return load;
}

}  // namespace

SynthPointer open_synth(const SoundFont& soundfont, std::uint32_t rate) {
  prepare_fluidsynth();
  fluid_settings_t* settings =
      rate == gm_opus_sample_rate ? soundfont.opus_settings.get() : soundfont.settings.get();
  SynthPointer synth(new_fluid_synth(settings));
  if (synth == nullptr || !load_into(synth.get(), soundfont)) return nullptr;
  return synth;
}

SoundFontLoad load_soundfont(std::span<const std::uint8_t> bytes) {
  const Sf2Layout layout = read_sf2_layout(bytes);
  if (!layout.ok()) return failure(layout.status, layout.detail, layout.error_offset);
  prepare_fluidsynth();
  try {
    auto soundfont = std::make_shared<SoundFont>();
    soundfont->name = layout.name;
    keep_all_but_samples(bytes, layout, soundfont->bytes);
    soundfont->file_name = file_name_of(soundfont->bytes);
    soundfont->settings.reset(new_settings(gm_sample_rate));
    soundfont->opus_settings.reset(new_settings(gm_opus_sample_rate));
    if (soundfont->settings == nullptr || soundfont->opus_settings == nullptr) {
      return failure(ConversionStatus::OutOfMemory);
    }
    soundfont->keeper.reset(new_fluid_synth(soundfont->settings.get()));
    if (soundfont->keeper == nullptr) return failure(ConversionStatus::OutOfMemory);
    soundfont->bytes.whole = bytes;
    const bool loaded = load_into(soundfont->keeper.get(), *soundfont);
    soundfont->bytes.whole = {};
    if (!loaded) {
      return failure(ConversionStatus::Corrupted, ErrorDetail::soundfont_unreadable);
    }
    SoundFontLoad load;
    load.status = ConversionStatus::Ok;
    load.soundfont = std::move(soundfont);
    return load;
  } catch (const std::bad_alloc&) {
    return failure(ConversionStatus::OutOfMemory);
  }
}

const std::string& soundfont_name(const SoundFont& soundfont) {
  return soundfont.name;
}

std::size_t soundfont_kept_bytes(const SoundFont& soundfont) {
  return soundfont.bytes.kept.size();
}

inline namespace BRELVANE_ABI_NAMESPACE {

bool general_midi_built() {
  return true;
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
