// VGM files (version 1.51) of an OPL3: the register writes of a render and the time between
// them, for players that emulate the chip themselves.
//
// Layout (every number little-endian; offsets are relative to their own field):
//   0x00  "Vgm "
//   0x04  end-of-file offset: file size - 4
//   0x08  version 0x00000151
//   0x14  GD3 tag offset
//   0x18  total samples (of 1/44,100 s)
//   0x1C  loop offset (0: no loop), 0x20 loop samples
//   0x34  data offset: 0x4C, the commands begin at 0x80
//   0x5C  YMF262 clock: 14,318,180
//   every other field of the 0x80 bytes is 0 (no other chip)
//   0x80  the commands:
//         0x5E aa dd   write dd to register aa of the first register set (port 0)
//         0x5F aa dd   the same in the second register set (port 1)
//         0x61 nn nn   wait nnnn samples (0 to 65,535)
//         0x62         wait 735 samples (1/60 s), 0x63 wait 882 samples (1/50 s)
//         0x7n         wait n + 1 samples (1 to 16)
//         0x66         end of the commands
//   then the GD3 tag: "Gd3 ", version 0x00000100, the byte length of the strings, then 11
//   strings, each UTF-16LE ending with a 0: track name (English, Japanese), game name (English,
//   Japanese), system name (English, Japanese), author (English, Japanese), release date, the
//   name of who made the file, notes.
//
// Consecutive waits are added together, and a wait is written in the fewest bytes: one byte for
// 1 to 16, 735 and 882 samples; two such bytes where two make it; 0x61 otherwise; beyond 65,535
// samples, as many 0x61 as needed, the last ones shortened so that the rest takes one or two
// single bytes when that saves bytes.  A looping file returns to the song's start, the first
// command after the setup (see vgm_begin_song), and loops the song's whole length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/byte_sink.hpp"

namespace brelvane {

inline constexpr std::uint32_t vgm_sample_rate = 44100;
inline constexpr std::uint32_t vgm_version = 0x151;
inline constexpr std::size_t vgm_header_size = 0x80;

struct VgmWriter {
  std::vector<std::uint8_t> commands;  // written and not yet taken (vgm_take_commands)
  std::uint64_t taken = 0;             // bytes of commands taken before them
  std::uint64_t pending_wait = 0;      // samples waited since the last command written
  std::uint64_t total_samples = 0;     // waited in all, the pending ones included
  std::uint64_t song_start = 0;        // of all the commands: where a loop returns to
  std::uint64_t song_start_samples = 0;
};

// A register write: bits 0 to 7 of `address` are the register, bit 8 the register set (0: the
// first, port 0; 1: the second, port 1).  Higher bits are ignored.
void vgm_write(VgmWriter& writer, std::uint16_t address, std::uint8_t value);

// Time passing, in samples of 1/44,100 s.
void vgm_wait(VgmWriter& writer, std::uint64_t samples);

// Marks the end of the setup: what follows is the song, which a looping file repeats.  Without
// it, the song starts at the first command.
void vgm_begin_song(VgmWriter& writer);

// The GD3 tag's strings, in UTF-8.  A sequence that is not UTF-8 (a byte that cannot begin one,
// one cut short, an overlong form, a surrogate, a code point beyond U+10FFFF) becomes one U+FFFD;
// a 0 is left out.
struct VgmTags {
  std::string track_name;
  std::string track_name_japanese;
  std::string game_name;
  std::string game_name_japanese;
  std::string system_name = "IBM PC";
  std::string system_name_japanese;
  std::string author;
  std::string author_japanese;
  std::string release_date;
  std::string made_by = "Brelvane";
  std::string notes;
};

// The most a VGM file's 32-bit fields hold: its samples (27 hours of 1/44,100 s), and its size
// less 4.
inline constexpr std::uint64_t vgm_field_limit = 0xFFFFFFFFu;

enum class VgmStatus {
  ok,
  too_long,    // more samples than the 32-bit total can count (27 hours)
  too_large,   // a file of 4 GiB or more
  empty_loop,  // a loop over a song that takes no time, which a player would repeat for ever
};

// What goes around the commands of a writer that has been given every command and wait of its
// file: the header, and the end (the pending wait, the end of the commands, the GD3 tag).
struct VgmFrame {
  std::array<std::uint8_t, vgm_header_size> header{};
  std::vector<std::uint8_t> end;
};

// The frame of the file; the status of `vgm_finish`.  `loop`: the song repeats.
VgmStatus vgm_frame(const VgmWriter& writer, const VgmTags& tags, bool loop, VgmFrame& frame);

// Appends the commands written so far to `out` and lets them go, for a file given as it is made
// (its frame known first, from the same writes made once before): the header, every command
// taken in turn, the end.
void vgm_take_commands(VgmWriter& writer, std::vector<std::uint8_t>& out);

// Lets the commands written so far go, counted as taken: for a writer that only measures a file.
void vgm_drop_commands(VgmWriter& writer);

// Writes the whole file of a writer none of whose commands were taken: header, commands, end.
// Nothing is written when the status is not ok; the writer can take more commands after, and be
// finished again.
VgmStatus vgm_finish(VgmWriter& writer, const VgmTags& tags, bool loop, ByteSink& sink);

}  // namespace brelvane
