/*
 * Turns register writes and waits into the bytes of a VGM file. Waits gather in `pending_wait` and
 * become commands when the next write or the song mark flushes them, so time passed in several
 * steps costs one wait. vgm_frame builds the header and the end from the writer's counters, where
 * `taken` plus the size of `commands` is the length of all commands so far; taking or dropping
 * commands keeps that sum. vgm_finish writes that frame around the commands still held.
 */
#include "audio/vgm_file.hpp"

#include <array>

#include "common/utf8.hpp"
#include "opl/opl3_clock.hpp"

namespace brelvane {

namespace {

// Commands.
constexpr std::uint8_t write_port0 = 0x5E;
constexpr std::uint8_t write_port1 = 0x5F;
constexpr std::uint8_t wait_samples = 0x61;
constexpr std::uint8_t wait_60th = 0x62;
constexpr std::uint8_t wait_50th = 0x63;
constexpr std::uint8_t wait_short = 0x70;  // + n - 1 for n = 1 to 16 samples
constexpr std::uint8_t end_of_data = 0x66;

constexpr std::uint32_t samples_60th = 735;
constexpr std::uint32_t samples_50th = 882;
constexpr std::uint32_t longest_short = 16;
constexpr std::uint32_t longest_wait = 0xFFFF;
// The longest wait that two one-byte waits make.
constexpr std::uint32_t longest_pair = 2 * samples_50th;

// Header fields.
constexpr std::array<std::uint8_t, 4> vgm_ident = {'V', 'g', 'm', ' '};
// These positions serve as the index a field is written at and, for the offsets, as the amount
// subtracted, because a stored offset counts from its own field.
constexpr std::size_t eof_offset_field = 0x04;
constexpr std::size_t version_field = 0x08;
constexpr std::size_t gd3_offset_field = 0x14;
constexpr std::size_t total_samples_field = 0x18;
constexpr std::size_t loop_offset_field = 0x1C;
constexpr std::size_t loop_samples_field = 0x20;
constexpr std::size_t data_offset_field = 0x34;
constexpr std::size_t ymf262_clock_field = 0x5C;

constexpr std::uint32_t gd3_version = 0x100;
// The tag's ident, version and length, 4 bytes each, which the stored length leaves out.
constexpr std::size_t gd3_header_size = 12;

void put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint8_t bytes[4];
  put32(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

// The one-byte wait of `samples` (1 to 16, 735 or 882), or 0 when there is none.
std::uint8_t single_wait(std::uint32_t samples) {
  if (samples >= 1 && samples <= longest_short) {
    return static_cast<std::uint8_t>(wait_short + samples - 1);
  }
  if (samples == samples_60th) return wait_60th;
  if (samples == samples_50th) return wait_50th;
  return 0;
}

// Two one-byte waits that make `samples` exactly; false when no two do.
bool pair_wait(std::uint32_t samples, std::uint8_t (&pair)[2]) {
  for (const std::uint32_t first : {samples_50th, samples_60th, longest_short}) {
    // Skipping an equal value too keeps the second wait at 1 or more and the unsigned difference
    // from wrapping. For 740 samples 882 is skipped, then 735 leaves 5: 0x62, 0x74.
    if (samples <= first) continue;
    const std::uint8_t second = single_wait(samples - first);
    if (second != 0) {
      pair[0] = single_wait(first);
      pair[1] = second;
      return true;
    }
  }
  return false;
}

void put_long_wait(std::vector<std::uint8_t>& out, std::uint32_t samples) {
  out.push_back(wait_samples);
  out.push_back(static_cast<std::uint8_t>(samples));
  out.push_back(static_cast<std::uint8_t>(samples >> 8));
}

// A wait of up to 65,535 samples exactly: one byte, two, or the three of 0x61.
void put_exact_wait(std::vector<std::uint8_t>& out, std::uint32_t samples) {
  if (samples == 0) return;
  if (const std::uint8_t single = single_wait(samples); single != 0) {
    out.push_back(single);
    return;
  }
  std::uint8_t pair[2];
  if (pair_wait(samples, pair)) {
    out.insert(out.end(), pair, pair + 2);
    return;
  }
  put_long_wait(out, samples);
}

// Any wait, in the fewest bytes.  Beyond 65,535 samples it takes k = ceil(samples / 65,535)
// commands of 0x61, unless the part left over after k - 1 full ones (1 to 65,535 samples) fits
// one or two single bytes: then k - 1 commands of 0x61 carry the rest of the wait (the single
// bytes taking 882 or 1,764 samples of it) and save two or one bytes.
void put_wait(std::vector<std::uint8_t>& out, std::uint64_t samples) {
  if (samples <= longest_wait) {
    put_exact_wait(out, static_cast<std::uint32_t>(samples));
    return;
  }
  // Taking 1 off before the remainder and adding it after gives 1 to 65,535, so an exact multiple
  // leaves 65,535 and not 0. 66,000 samples leave 465.
  const std::uint64_t over = (samples - 1) % longest_wait + 1;  // after the full commands
  // The single bytes cover at least `over`, so the rest fits k - 1 commands. 66,000 samples become
  // 65,118 in one 0x61 and one 0x63: 4 bytes, not 6.
  const std::uint32_t singles = over <= samples_50th   ? samples_50th
                                : over <= longest_pair ? longest_pair
                                                       : 0;
  std::uint64_t left = samples - singles;
  while (left > 0) {
    const std::uint64_t part = left > longest_wait ? longest_wait : left;
    put_long_wait(out, static_cast<std::uint32_t>(part));
    left -= part;
  }
  for (std::uint32_t i = 0; i < singles / samples_50th; ++i) out.push_back(wait_50th);
}

void flush_wait(VgmWriter& writer) {
  put_wait(writer.commands, writer.pending_wait);
  writer.pending_wait = 0;
}

// Appends the UTF-16LE form of UTF-8 text (mended: see common/utf8.hpp), then a 0; a 0 in the
// text is left out.
void put_utf16(std::vector<std::uint8_t>& out, const std::string& text) {
  const auto unit = [&out](std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  for (std::size_t at = 0; at < text.size();) {
    const char32_t code = next_code_point(text, at);
    if (code >= 0x10000) {
      // A code point beyond 16 bits becomes a surrogate pair, the upper 10 bits first: U+1F600
      // gives 0xD83D, 0xDE00.
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FFu));
    } else if (code != 0) {
      unit(code);
    }
  }
  unit(0);
}

}  // namespace

// The pending wait goes out first, since it passed before this write. Address 0x105 gives 0x5F
// 0x05: the command byte carries bit 8, which the cast drops.
void vgm_write(VgmWriter& writer, std::uint16_t address, std::uint8_t value) {
  flush_wait(writer);
  writer.commands.push_back((address & 0x100u) != 0 ? write_port1 : write_port0);
  writer.commands.push_back(static_cast<std::uint8_t>(address));
  writer.commands.push_back(value);
}

void vgm_wait(VgmWriter& writer, std::uint64_t samples) {
  writer.pending_wait += samples;
  writer.total_samples += samples;
}

// The setup's last wait has to be written before the mark is set. Left pending, it would land
// after `song_start` and be repeated by the loop, although `song_start_samples` already counts it
// as setup.
void vgm_begin_song(VgmWriter& writer) {
  flush_wait(writer);
  writer.song_start = writer.taken + writer.commands.size();
  writer.song_start_samples = writer.total_samples;
}

// The pending wait is not among the bytes given; it stays in the writer until a later flush or the
// frame's end.
void vgm_take_commands(VgmWriter& writer, std::vector<std::uint8_t>& out) {
  out.insert(out.end(), writer.commands.begin(), writer.commands.end());
  writer.taken += writer.commands.size();
  writer.commands.clear();
}

void vgm_drop_commands(VgmWriter& writer) {
  writer.taken += writer.commands.size();
  writer.commands.clear();
}

// Leaves the writer as it is: the pending wait is written into `frame.end`, not into the commands,
// so more can follow and the frame can be made again. After too_large, `frame.end` has been filled
// but the header has not.
VgmStatus vgm_frame(const VgmWriter& writer, const VgmTags& tags, bool loop, VgmFrame& frame) {
  if (writer.total_samples > vgm_field_limit) return VgmStatus::too_long;
  const std::uint64_t loop_samples = writer.total_samples - writer.song_start_samples;
  if (loop && loop_samples == 0) return VgmStatus::empty_loop;
  std::vector<std::uint8_t>& end = frame.end;
  end.clear();
  put_wait(end, writer.pending_wait);
  end.push_back(end_of_data);
  // Has to be computed before the tag is appended, while `end` holds just the pending wait and the
  // end command.
  const std::uint64_t gd3_at = vgm_header_size + writer.taken + writer.commands.size() + end.size();

  const std::size_t gd3_start = end.size();
  end.insert(end.end(), {'G', 'd', '3', ' '});
  put32(end, gd3_version);
  put32(end, 0);  // the length, set below
  for (const std::string* text :
       {&tags.track_name, &tags.track_name_japanese, &tags.game_name, &tags.game_name_japanese,
        &tags.system_name, &tags.system_name_japanese, &tags.author, &tags.author_japanese,
        &tags.release_date, &tags.made_by, &tags.notes}) {
    put_utf16(end, *text);
  }
  const std::size_t gd3_size = end.size() - gd3_start;
  const std::uint64_t file_size = gd3_at + gd3_size;
  // The end-of-file offset is the largest value derived from the size, so once it fits 32 bits the
  // offsets cast below fit too.
  if (file_size - 4 > vgm_field_limit) return VgmStatus::too_large;
  put32(&end[gd3_start + 8], static_cast<std::uint32_t>(gd3_size - gd3_header_size));

  std::array<std::uint8_t, vgm_header_size>& header = frame.header;
  header.fill(0);
  for (std::size_t i = 0; i < vgm_ident.size(); ++i) header[i] = vgm_ident[i];
  put32(&header[eof_offset_field], static_cast<std::uint32_t>(file_size - eof_offset_field));
  put32(&header[version_field], vgm_version);
  put32(&header[gd3_offset_field], static_cast<std::uint32_t>(gd3_at - gd3_offset_field));
  put32(&header[total_samples_field], static_cast<std::uint32_t>(writer.total_samples));
  if (loop) {
    // With no setup `song_start` is 0 and the offset is 0x80 - 0x1C = 0x64, so a real loop cannot
    // be mistaken for the 0 that means none.
    put32(&header[loop_offset_field],
          static_cast<std::uint32_t>(vgm_header_size + writer.song_start - loop_offset_field));
    put32(&header[loop_samples_field], static_cast<std::uint32_t>(loop_samples));
  }
  put32(&header[data_offset_field],
        static_cast<std::uint32_t>(vgm_header_size - data_offset_field));
  put32(&header[ymf262_clock_field], opl3_clock);
  return VgmStatus::ok;
}

VgmStatus vgm_finish(VgmWriter& writer, const VgmTags& tags, bool loop, ByteSink& sink) {
  VgmFrame frame;
  // Made before the first byte is written, so a refused file leaves the sink untouched.
  const VgmStatus status = vgm_frame(writer, tags, loop, frame);
  if (status != VgmStatus::ok) return status;
  sink_write(sink, frame.header.data(), frame.header.size());
  sink_write(sink, writer.commands.data(), writer.commands.size());
  sink_write(sink, frame.end.data(), frame.end.size());
  return VgmStatus::ok;
}

}  // namespace brelvane
