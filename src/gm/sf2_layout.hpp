// The layout of a SoundFont file (SoundFont 2, or 3 with compressed samples): a RIFF file of the
// form "sfbk" holding three lists, in this order.
//
//   0   "RIFF", size of the rest of the file, "sfbk"
//   12  "LIST", size, "INFO": the version ("ifil"), the name ("INAM") and other texts
//       "LIST", size, "sdta": the sample data, "smpl" (16-bit samples, or the compressed ones of
//       SoundFont 3) and, optionally, "sm24" (the low bytes of 24-bit samples)
//       "LIST", size, "pdta": the presets, instruments and sample headers ("phdr" ... "shdr")
//
// Every chunk is its 4-byte tag, its 32-bit little-endian size and that many bytes, and the next
// chunk follows at once: a SoundFont 2's chunks are all of even size, and the writers of
// SoundFont 3 files put no pad byte after compressed sample data of odd size (FluidSynth reads
// them so).  This reader checks the structure down to the chunks of the three lists and finds
// where the sample data lies; what the lists hold is FluidSynth's to read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "brelvane/brelvane.hpp"

namespace brelvane {

// A range of bytes of the file.
struct ByteRange {
  std::size_t offset = 0;
  std::size_t size = 0;
};

struct Sf2Layout {
  // Ok, or Corrupted with `detail` (soundfont_*) and `error_offset`; NoBank for no bytes at all.
  ConversionStatus status = ConversionStatus::NotRun;
  ErrorDetail detail = ErrorDetail::none;
  std::size_t error_offset = 0;
  std::string name;  // "INAM", up to its first NUL; empty when there is none
  // The data of "smpl" and "sm24", in the order of the file: the bulk of a SoundFont.
  std::vector<ByteRange> sample_data;
  bool ok() const { return status == ConversionStatus::Ok; }
};

// Reads the layout of the SoundFont `bytes`.  No bytes: NoBank, soundfont_missing.  Not a RIFF
// "sfbk" file: soundfont_not_sf2 at 0.  A RIFF size beyond the bytes there are:
// soundfont_cut_short at the end of the bytes.  A chunk that runs past the end of the RIFF chunk
// or of its list: soundfont_chunk_past_end at its tag.  One of the three lists absent:
// soundfont_part_missing at the end of the RIFF chunk.
Sf2Layout read_sf2_layout(std::span<const std::uint8_t> bytes);

}  // namespace brelvane
