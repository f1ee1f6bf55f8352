// A SoundFont loaded once and shared by every General MIDI render of a run.
//
// FluidSynth reads the SoundFont through loader callbacks that serve its bytes from memory
// (the core opens no file).  Every render has a synth of its own that loads the SoundFont
// again: its presets, instruments and sample headers are that synth's, so that synths on other
// threads never touch them (FluidSynth counts the uses of a sample and of a SoundFont in plain
// integers as voices start and stop).  The bulk of the file, its sample data, is not read
// again: FluidSynth's sample cache, which is process-wide and locked, keeps the data of a file
// (by its name and the ranges read) for as long as a SoundFont loaded from it lives, and hands
// it to every later load of the same name.  A SoundFont here keeps one such load alive, and of
// the file only the parts outside the sample data, under a name that is its own.  So a
// SoundFont of any size takes its sample data once in memory, however many songs play it at
// once, and the caller may free the file's bytes once it is loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "brelvane/brelvane.hpp"

namespace brelvane {

// A loaded SoundFont: immutable, safe to share between renders on any threads.
struct SoundFont;

struct SoundFontLoad {
  // Ok; NoBank (soundfont_missing) for no bytes; Corrupted, with `detail` and `error_offset`,
  // for a file that is not a SoundFont or is damaged (see read_sf2_layout), or that FluidSynth
  // cannot load (soundfont_unreadable, at 0); OutOfMemory.
  ConversionStatus status = ConversionStatus::NotRun;
  ErrorDetail detail = ErrorDetail::none;
  std::size_t error_offset = 0;
  std::shared_ptr<const SoundFont> soundfont;  // when ok
  bool ok() const { return status == ConversionStatus::Ok; }
};

// Checks the SoundFont held in `bytes` and loads it into FluidSynth.  `bytes` are needed only
// during the call.
SoundFontLoad load_soundfont(std::span<const std::uint8_t> bytes);

// The SoundFont's name ("INAM" of its INFO list; empty when it has none).
const std::string& soundfont_name(const SoundFont& soundfont);

// The bytes of the file that the SoundFont keeps (all but the sample data).
std::size_t soundfont_kept_bytes(const SoundFont& soundfont);

}  // namespace brelvane
