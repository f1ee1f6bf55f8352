/*
 * Turns one set of song tags into a list of Vorbis comments, the bytes of a WAV LIST chunk, or GD3
 * strings. The Vorbis route has two steps: vorbis_comments makes the fields and
 * put_vorbis_comments writes them after a vendor string, so a caller can add fields of its own in
 * between. No state is kept between calls.
 */
#include "audio/audio_tags.hpp"

#include "brelvane/version.h"
#include "common/utf8.hpp"

namespace brelvane {

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Cleaning comes before the test, so a text that cleaning leaves empty makes no field.
void add(std::vector<TagField>& fields, std::string_view key, std::string_view text) {
  std::string value = clean_text(text);
  if (!value.empty()) fields.push_back({std::string(key), std::move(value)});
}

void add_number(std::vector<TagField>& fields, std::string_view key, std::uint32_t number) {
  if (number != 0) fields.push_back({std::string(key), std::to_string(number)});
}

void put_info(std::vector<std::uint8_t>& out, const char (&id)[5], std::string_view text) {
  const std::string value = clean_text(text);
  if (value.empty()) return;
  out.insert(out.end(), id, id + 4);
  // The length counts the closing 0 but not the padding: "ab" gives 3 and is followed by one more
  // 0, "abc" gives 4 and needs none.
  put32(out, value.size() + 1);
  out.insert(out.end(), value.begin(), value.end());
  out.push_back(0);
  if ((value.size() + 1) % 2 != 0) out.push_back(0);
}

}  // namespace

std::string encoder_text() {
  return std::string("Brelvane ") + BRELVANE_VERSION;
}

std::vector<TagField> vorbis_comments(const SongTags& tags) {
  std::vector<TagField> fields;
  add(fields, "TITLE", tags.title);
  add(fields, "ALBUM", tags.album);
  add(fields, "ARTIST", tags.artist);
  add(fields, "GAME", tags.game);
  add(fields, "DATE", tags.date);
  add_number(fields, "TRACKNUMBER", tags.track);
  add_number(fields, "TRACKTOTAL", tags.track_total);
  add(fields, "ENCODER", encoder_text());
  return fields;
}

// Has to count just what put_vorbis_comments appends, as a FLAC block header gives this length
// before the list is written. A 3-byte vendor and TITLE=Hi make 4 + 3 + 4 and 4 + 5 + 1 + 2, 23 in
// all.
std::size_t vorbis_comments_size(std::string_view vendor, std::span<const TagField> comments) {
  std::size_t size = 4 + vendor.size() + 4;
  for (const TagField& field : comments) size += 4 + field.key.size() + 1 + field.value.size();
  return size;
}

void put_vorbis_comments(std::vector<std::uint8_t>& out, std::string_view vendor,
                         std::span<const TagField> comments) {
  put32(out, vendor.size());
  out.insert(out.end(), vendor.begin(), vendor.end());
  put32(out, comments.size());
  for (const TagField& field : comments) {
    put32(out, field.key.size() + 1 + field.value.size());
    out.insert(out.end(), field.key.begin(), field.key.end());
    out.push_back('=');
    out.insert(out.end(), field.value.begin(), field.value.end());
  }
}

std::vector<std::uint8_t> wav_info_chunk(const SongTags& tags) {
  std::vector<std::uint8_t> chunk = {'L', 'I', 'S', 'T', 0, 0, 0, 0, 'I', 'N', 'F', 'O'};
  put_info(chunk, "INAM", tags.title);
  put_info(chunk, "IART", tags.artist);
  put_info(chunk, "IPRD", tags.album);
  if (tags.track != 0) put_info(chunk, "ITRK", std::to_string(tags.track));
  put_info(chunk, "ICRD", tags.date);
  put_info(chunk, "ISFT", encoder_text());
  // Known only once the sub-chunks are in, so the four zeros at offset 4 are filled last. The 8
  // bytes left out are LIST and the length itself: with only a 14-character ISFT the chunk is 12 +
  // 8 + 15 + 1 = 36 bytes and the length 28.
  const std::size_t length = chunk.size() - 8;
  for (std::size_t i = 0; i < 4; ++i) chunk[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  return chunk;
}

VgmTags vgm_tags(const SongTags& tags) {
  VgmTags gd3;
  gd3.track_name = tags.title;
  gd3.game_name = clean_text(tags.game.empty() ? tags.album : tags.game);
  gd3.author = clean_text(tags.artist);
  gd3.release_date = clean_text(tags.date);
  return gd3;
}

}  // namespace brelvane
