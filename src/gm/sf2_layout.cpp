/*
 * Checks the chunk structure of a SoundFont held in memory and notes its name and where its sample
 * data lies, copying no samples. After the RIFF header is checked, one chunk walker runs at two
 * levels: over the top-level chunks, and inside each list found there. Both walks index the same
 * whole-file span, so every range and error offset counts from the start of the file. The first
 * fault ends the reading through a common failure path.
 */
#include "gm/sf2_layout.hpp"

#include <array>
#include <string_view>

namespace brelvane {

namespace {

constexpr std::size_t chunk_header_size = 8;  // tag and size
constexpr std::size_t list_header_size = 12;  // "LIST", size, list type

std::string_view tag_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return {reinterpret_cast<const char*>(bytes.data() + offset), 4};
}

std::uint32_t size_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  const std::uint8_t* at = bytes.data() + offset;
  // The top byte is widened to unsigned before its shift, so that a value of 0x80 or more does not
  // reach the sign bit of an int. Bytes 10 02 00 00 (hex) give 528.
  return static_cast<std::uint32_t>(at[0] | (at[1] << 8) | (at[2] << 16)) |
         (std::uint32_t{at[3]} << 24);
}

// The chunks from `begin` to `end` (the body of the RIFF chunk or of a list), one at a time.
struct ChunkWalk {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  std::size_t end = 0;
};

struct Chunk {
  std::size_t offset = 0;  // of its tag
  std::string_view tag;
  ByteRange data;
};

enum class Step { chunk, done, past_end };

// The next chunk of `walk`: past_end when its header or its data does not fit before the end.
Step next_chunk(ChunkWalk& walk, Chunk& chunk) {
  // Ending exactly at `end` is a clean finish, while 1 to 7 bytes left over cannot hold a header
  // and count as past_end.
  if (walk.at >= walk.end) return Step::done;
  if (walk.end - walk.at < chunk_header_size) return Step::past_end;
  chunk.offset = walk.at;
  chunk.tag = tag_at(walk.bytes, walk.at);
  const std::size_t size = size_at(walk.bytes, walk.at + 4);
  const std::size_t data = walk.at + chunk_header_size;
  // Compared by subtraction, so a huge size cannot wrap; the header check above keeps `walk.end -
  // data` from going below zero. With `at` 80 and `end` 100, data starts at 88 and 12 is the
  // largest size accepted. On failure `walk.at` stays at the tag, which the caller reports as the
  // error offset.
  if (size > walk.end - data) return Step::past_end;
  chunk.data = {data, size};
  walk.at = data + size;
  return Step::chunk;
}

Sf2Layout fail(Sf2Layout& layout, ErrorDetail detail, std::size_t offset) {
  layout.status = detail == ErrorDetail::soundfont_missing ? ConversionStatus::NoBank
                                                           : ConversionStatus::Corrupted;
  layout.detail = detail;
  layout.error_offset = offset;
  // A fault can come after some lists were read, so the partial results are dropped.
  layout.name.clear();
  layout.sample_data.clear();
  return layout;
}

// The text of a chunk of INFO, up to its first NUL.
std::string text_of(std::span<const std::uint8_t> bytes, const ByteRange& data) {
  std::string text;
  for (std::size_t i = 0; i < data.size && bytes[data.offset + i] != 0; ++i) {
    text += static_cast<char>(bytes[data.offset + i]);
  }
  return text;
}

}  // namespace

Sf2Layout read_sf2_layout(std::span<const std::uint8_t> bytes) {
  Sf2Layout layout;
  if (bytes.empty()) return fail(layout, ErrorDetail::soundfont_missing, 0);
  if (bytes.size() < list_header_size || tag_at(bytes, 0) != "RIFF" || tag_at(bytes, 8) != "sfbk") {
    return fail(layout, ErrorDetail::soundfont_not_sf2, 0);
  }
  const std::size_t riff_size = size_at(bytes, 4);
  // The size counts from byte 8, so it must cover at least "sfbk"; bytes after the RIFF chunk are
  // ignored.
  if (riff_size < 4 || riff_size > bytes.size() - chunk_header_size) {
    return fail(layout, ErrorDetail::soundfont_cut_short, bytes.size());
  }
  const std::size_t riff_end = chunk_header_size + riff_size;

  constexpr std::array<std::string_view, 3> lists = {"INFO", "sdta", "pdta"};
  std::array<bool, lists.size()> found{};
  ChunkWalk top{bytes, list_header_size, riff_end};
  Chunk list;
  for (Step step; (step = next_chunk(top, list)) != Step::done;) {
    if (step == Step::past_end) {
      return fail(layout, ErrorDetail::soundfont_chunk_past_end, top.at);
    }
    // Other chunks, and lists too short to hold a type, are skipped.
    if (list.tag != "LIST" || list.data.size < 4) continue;
    const std::string_view type = tag_at(bytes, list.data.offset);
    ChunkWalk inner{bytes, list.data.offset + 4, list.data.offset + list.data.size};
    Chunk chunk;
    for (Step in; (in = next_chunk(inner, chunk)) != Step::done;) {
      if (in == Step::past_end) {
        return fail(layout, ErrorDetail::soundfont_chunk_past_end, inner.at);
      }
      if (type == "INFO" && chunk.tag == "INAM") layout.name = text_of(bytes, chunk.data);
      if (type == "sdta" && (chunk.tag == "smpl" || chunk.tag == "sm24")) {
        // The walks only move forward, so these ranges ascend without overlapping, which
        // keep_all_but_samples relies on.
        layout.sample_data.push_back(chunk.data);
      }
    }
    for (std::size_t i = 0; i < lists.size(); ++i) found[i] = found[i] || type == lists[i];
  }
  for (bool present : found) {
    if (!present) return fail(layout, ErrorDetail::soundfont_part_missing, riff_end);
  }
  layout.status = ConversionStatus::Ok;
  return layout;
}

}  // namespace brelvane
