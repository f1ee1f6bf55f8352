/*
 * Predicts from the RIFF structure alone whether a SoundFont must be refused, then holds the real
 * loader to that prediction. expected_of walks the chunks and gives either the exact refusal or
 * the number of sample bytes. check_soundfont compares this with what load_soundfont returns, and
 * still accepts a refusal as unreadable or out of memory when the structure holds. A SoundFont
 * that loads then plays a small built-in song twice through render, and both outputs must be
 * identical. The caller's figures are filled along the way, so they show how far an input got.
 */
#include "soundfont_check.hpp"

#include <array>
#include <string_view>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "gm/gm_renderer.hpp"
#include "gm/soundfont.hpp"

namespace brelvane::fuzz {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a little-endian number; the caller must know that four bytes are there. The top byte is
// widened to unsigned before its shift, since a value of 0x80 or more would not fit a signed int.
std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
         std::uint32_t{bytes[at + 3]} << 24;
}

bool tag_is(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data() + at), 4) == tag;
}

// What the loader must make of the file's structure, read here apart from it.
struct Expected {
  ConversionStatus status = ConversionStatus::Ok;  // Ok: the structure holds
  ErrorDetail detail = ErrorDetail::none;
  std::size_t offset = 0;
  std::size_t sample_bytes = 0;  // the data of "smpl" and "sm24"
};

Expected refusal(ErrorDetail detail, std::size_t offset) {
  const ConversionStatus status = detail == ErrorDetail::soundfont_missing
                                      ? ConversionStatus::NoBank
                                      : ConversionStatus::Corrupted;
  return {status, detail, offset, 0};
}

Expected expected_of(std::span<const std::uint8_t> file) {
  if (file.empty()) return refusal(ErrorDetail::soundfont_missing, 0);
  if (file.size() < 12 || !tag_is(file, 0, "RIFF") || !tag_is(file, 8, "sfbk")) {
    return refusal(ErrorDetail::soundfont_not_sf2, 0);
  }
  const std::size_t riff = le32(file, 4);
  // The RIFF size counts the four bytes of "sfbk" but not the first eight of the file, so a
  // 100-byte file may announce 92 at most; bytes after that end are ignored.
  if (riff < 4 || riff + 8 > file.size())
    return refusal(ErrorDetail::soundfont_cut_short, file.size());
  const std::size_t end = 8 + riff;
  Expected expected;
  std::array<bool, 3> lists{};
  for (std::size_t at = 12; at < end;) {
    // The room left is tested before 8 is taken from it, so the unsigned subtraction cannot wrap
    // round.
    if (end - at < 8 || le32(file, at + 4) > end - at - 8) {
      return refusal(ErrorDetail::soundfont_chunk_past_end, at);
    }
    const std::size_t size = le32(file, at + 4);
    // A LIST of under four bytes has no room for its type, so it is stepped over like an unknown
    // chunk.
    if (tag_is(file, at, "LIST") && size >= 4) {
      const std::size_t list_end = at + 8 + size;
      for (std::size_t in = at + 12; in < list_end;) {
        if (list_end - in < 8 || le32(file, in + 4) > list_end - in - 8) {
          return refusal(ErrorDetail::soundfont_chunk_past_end, in);
        }
        const std::size_t inner = le32(file, in + 4);
        if (tag_is(file, at + 8, "sdta") &&
            (tag_is(file, in, "smpl") || tag_is(file, in, "sm24"))) {
          expected.sample_bytes += inner;
        }
        in += 8 + inner;
      }
      lists[0] = lists[0] || tag_is(file, at + 8, "INFO");
      lists[1] = lists[1] || tag_is(file, at + 8, "sdta");
      lists[2] = lists[2] || tag_is(file, at + 8, "pdta");
    }
    at += 8 + size;
  }
  // Judged after the whole walk: the lists may come in any order, and a chunk past the end is
  // reported before a missing list.
  for (const bool found : lists) {
    if (!found) return refusal(ErrorDetail::soundfont_part_missing, end);
  }
  return expected;
}

// A song of a few notes, written as a MIDI file here: programs 0 and 40 and the percussion
// channel, a bend, volume, pan, sustain, then everything released; 96 ticks a quarter note at
// 500,000 microseconds.
Bytes song() {
  // The four deltas of 24 add up to the 96 ticks that song_frames stands for, so the two must
  // change together. The track's length is written in one byte, so it must stay below 256 bytes;
  // it has 62.
  const Bytes track = {0,    0xC0, 0,    0,    0xC1, 40,   0,    0x90, 60,   100,  0,    0x91, 67,
                       90,   0,    0x99, 36,   127,  24,   0xE1, 0,    80,   0,    0xB0, 7,    90,
                       0,    0xB1, 10,   20,   0,    0xB0, 64,   127,  24,   0x80, 60,   64,   0,
                       0x99, 36,   0,    0,    0x99, 42,   100,  24,   0xB0, 64,   0,    0,    0x81,
                       67,   0,    24,   0x99, 42,   0,    0,    0xFF, 0x2F, 0};
  Bytes file = {
      'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 1, 0,
      1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(track.size())};
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

constexpr std::uint64_t song_frames = 22050;  // 96 ticks: half a second

// Renders the song with `soundfont` read `block` frames at a time: the frames, or a failure.
std::string render(const std::shared_ptr<const SoundFont>& soundfont, std::size_t block,
                   std::vector<std::int16_t>& frames) {
  ConversionResult result;
  GmRendererPointer renderer = start_gm_renderer(song(), soundfont, {}, result);
  if (renderer == nullptr) {
    return result.status == ConversionStatus::OutOfMemory ? "" : "the song does not start";
  }
  if (gm_song_frames(*renderer) != song_frames) return "the song's length is not 22,050 frames";
  std::vector<std::int16_t> buffer(2 * block);
  while (const std::size_t count = read_gm_frames(*renderer, buffer)) {
    frames.insert(frames.end(), buffer.begin(),
                  buffer.begin() + static_cast<std::ptrdiff_t>(2 * count));
    // Tested inside the loop, so a renderer that never finishes is stopped instead of filling
    // memory.
    if (frames.size() / 2 > song_frames + gm_max_tail_frames) return "the tail is too long";
  }
  gm_figures(*renderer, result);
  if (result.frames != frames.size() / 2) return "the figures count other frames";
  if (result.frames != song_frames + result.tail_frames) return "the tail is not what follows";
  // A tail cut off at its maximum may end inside a block; a shorter one may not. The song's 22,050
  // frames are no multiple of 64, so the shortest tail that passes is 30 frames, ending at 22,080,
  // or 345 blocks.
  if (result.tail_frames < gm_max_tail_frames && result.frames % 64 != 0) {
    return "the render does not end at a block";
  }
  return "";
}

}  // namespace

std::string check_soundfont(std::span<const std::uint8_t> file, SoundFontCheckFigures& figures) {
  const Expected expected = expected_of(file);
  const SoundFontLoad load = load_soundfont(file);
  figures.sound = expected.status == ConversionStatus::Ok;
  if ((load.soundfont != nullptr) != load.ok()) return "a SoundFont with a refusal, or none";
  if (!figures.sound) {
    if (load.status != expected.status || load.detail != expected.detail ||
        load.error_offset != expected.offset) {
      return "the refusal is not the one the structure calls for";
    }
    return "";
  }
  if (load.status == ConversionStatus::OutOfMemory) return "";
  if (!load.ok()) {
    if (load.status != ConversionStatus::Corrupted ||
        load.detail != ErrorDetail::soundfont_unreadable || load.error_offset != 0) {
      return "a sound structure refused otherwise than as unreadable";
    }
    return "";
  }
  figures.loaded = true;
  // Just the sample data is taken off, not its chunk headers: a 1,000-byte file with 600 bytes in
  // "smpl" and 300 in "sm24" must keep 100.
  if (soundfont_kept_bytes(*load.soundfont) != file.size() - expected.sample_bytes) {
    return "the SoundFont keeps other bytes than all but the sample data";
  }
  std::vector<std::int16_t> first;
  std::vector<std::int16_t> second;
  // 4,096 is a multiple of the 64-frame block and 100 is not, so the second render's reads also
  // stop in the middle of blocks.
  std::string failure = render(load.soundfont, 4096, first);
  if (failure.empty()) failure = render(load.soundfont, 100, second);
  if (!failure.empty()) return failure;
  if (first != second) return "two renders differ";
  figures.frames += (first.size() + second.size()) / 2;
  return "";
}

}  // namespace brelvane::fuzz
