#include "wad_check.hpp"
#include "song_check.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include "brelvane/brelvane.h"
#include "convert/wad_music.hpp"

namespace brelvane::fuzz {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The WAD as read here: every field as stored, and whether all of them hold.
struct Entry {
  // 64 bits wide, so that adding two stored 32-bit fields cannot wrap.
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::string name;  // the 8 bytes as stored
};

// When `sound` is false, `entries` may hold just those read before the bad one.
struct ReadWad {
  bool is_wad = false;  // "IWAD" or "PWAD"
  bool iwad = false;
  bool sound = false;  // every field non-negative, the directory and every lump in the file
  // Stays 0 when the input is no WAD or its header is cut short; otherwise it is the stored value,
  // even one out of range.
  std::uint64_t directory = 0;
  std::vector<Entry> entries;
};

// Reads four bytes, lowest first: 01 02 00 00 gives 513. The caller makes sure that at + 4 lies
// within the bytes.
std::uint64_t field(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

// The size is tested first, as std::equal would otherwise read past a short input.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view tag) {
  return bytes.size() >= tag.size() && std::equal(tag.begin(), tag.end(), bytes.begin());
}

// Returns at the first field that does not hold, leaving `sound` false; what was read until then
// stays for check_listing to use.
ReadWad read_wad(std::span<const std::uint8_t> wad) {
  ReadWad read;
  read.iwad = starts_with(wad, "IWAD");
  read.is_wad = read.iwad || starts_with(wad, "PWAD");
  // The largest signed 32-bit value: a field stored as negative reads as a larger number here, so
  // FF FF FF FF (-1) becomes 4294967295 and is refused.
  constexpr std::uint64_t largest = 0x7FFFFFFF;
  // A tag without the full 12-byte header still counts as a WAD, so it is expected to be
  // Corrupted, not NotMus.
  if (!read.is_wad || wad.size() < 12) return read;
  const std::uint64_t count = field(wad, 4);
  read.directory = field(wad, 8);
  if (count > largest || read.directory > largest) return read;
  // An entry takes 16 bytes: a directory at 12 with 2 entries ends at 44, so a file of 43 bytes is
  // refused. The end may not pass `largest` either, even in a bigger file.
  if (read.directory + 16 * count > std::min<std::uint64_t>(wad.size(), largest)) return read;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t at = read.directory + 16 * i;
    Entry entry{field(wad, at), field(wad, at + 4), std::string(8, '\0')};
    if (entry.offset > largest || entry.size > largest) return read;
    // An empty lump may start exactly at the end of the file.
    if (entry.offset + entry.size > std::min<std::uint64_t>(wad.size(), largest)) return read;
    // Copies all 8 bytes, including any after a NUL, since check_rewrite compares names as stored.
    std::copy_n(wad.begin() + static_cast<std::ptrdiff_t>(at + 8), 8, entry.name.begin());
    read.entries.push_back(entry);
  }
  read.sound = true;
  return read;
}

// Needs an entry from a sound read; otherwise the range may lie outside the file.
std::span<const std::uint8_t> data_of(std::span<const std::uint8_t> wad, const Entry& entry) {
  return wad.subspan(static_cast<std::size_t>(entry.offset), static_cast<std::size_t>(entry.size));
}

// Four bytes decide: a lump holding nothing but "MThd" is MIDI, while a shorter one is Unknown.
InputKind kind_of(std::span<const std::uint8_t> data) {
  if (starts_with(data, "MUS\x1a")) return InputKind::Mus;
  if (starts_with(data, "MThd")) return InputKind::Midi;
  return InputKind::Unknown;
}

// "~" is not among these, so a base stem never holds one and the first "~" in a stem starts its
// suffix.
bool safe(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// The stem a name asks for before any suffix.
std::string base_stem(const std::string& name) {
  if (name.empty()) return "_";
  std::string stem = name;
  for (char& c : stem) c = safe(c) ? c : '_';
  return stem;
}

// The stem is the name's, or the name's followed by "~" and a number from 2 on.
bool stem_fits_name(const std::string& stem, const std::string& name) {
  // For a lump named D_E1M1, the stems D_E1M1 and D_E1M1~2 fit, while D_E1M1~1 and D_E1M1~02 do
  // not.
  const std::string base = base_stem(name);
  if (stem == base) return true;
  // Room for "~" and at least one digit, which keeps number[0] below valid.
  if (stem.size() < base.size() + 2 || stem.compare(0, base.size(), base) != 0) return false;
  if (stem[base.size()] != '~') return false;
  const std::string number = stem.substr(base.size() + 1);
  if (number[0] == '0' ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // Without a leading zero, two or more digits make at least 10; only a single digit needs the
  // comparison with 2.
  return number.size() > 1 || number[0] >= '2';
}

std::string name_of(const Entry& entry) {
  // Without a NUL, find returns npos and substr keeps all 8 characters.
  return entry.name.substr(0, entry.name.find('\0'));
}

// error_detail is compared as text, not by its address.
bool same_conversion(const ConversionResult& a, const ConversionResult& b) {
  return a.status == b.status && a.bytes == b.bytes && a.output_size == b.output_size &&
         a.input_size == b.input_size && a.elapsed_ticks == b.elapsed_ticks &&
         a.track_count == b.track_count && a.saved_status_bytes == b.saved_status_bytes &&
         a.truncated == b.truncated && a.error_offset == b.error_offset &&
         std::string_view(a.error_detail) == b.error_detail;
}

// The stand-in converter of MIDI lumps: a "score" of the lump's bytes backwards, and a failure
// for every lump whose size is a multiple of 5.
bool stand_in_fails(std::span<const std::uint8_t> lump) {
  return lump.size() % 5 == 0;
}

// The score is 4 bytes longer than its lump, so a rewrite has to cope with changed sizes, and the
// reversed bytes tell it from a plain copy.
Bytes stand_in_score(std::span<const std::uint8_t> lump) {
  constexpr std::string_view signature = "MUS\x1a";
  Bytes score(signature.size() + lump.size());
  std::copy(signature.begin(), signature.end(), score.begin());
  std::reverse_copy(lump.begin(), lump.end(), score.begin() + signature.size());
  return score;
}

ConversionResult stand_in(std::span<const std::uint8_t> lump, const ConversionOptions&) {
  ConversionResult result;
  if (stand_in_fails(lump)) {
    // The failure carries figures derived from the lump's size, so check_rewrite can tell whose
    // they are, and bytes that the rewrite must drop.
    result.status = ConversionStatus::ScoreTooLong;
    result.output_size = lump.size() * 3;
    result.error_offset = lump.size() / 2;
    result.bytes = {1, 2, 3};
    return result;
  }
  result.status = ConversionStatus::Ok;
  result.bytes = stand_in_score(lump);
  result.output_size = result.bytes.size();
  return result;
}

std::string check_listing(std::span<const std::uint8_t> wad, const ReadWad& read,
                          const WadListing& listing) {
  // The tag is judged before the rest: without one the status is NotMus, whatever else is wrong.
  const ConversionStatus expected = !read.is_wad ? ConversionStatus::NotMus
                                    : read.sound ? ConversionStatus::Ok
                                                 : ConversionStatus::Corrupted;
  if (listing.status != expected) {
    return std::string("the listing's status is ") + status_name(listing.status) + ", not " +
           status_name(expected);
  }
  if (!listing.ok()) {
    if (!listing.music.empty() || listing.lump_count != 0 || listing.iwad) {
      return "a refused WAD lists something";
    }
    if (expected != ConversionStatus::Corrupted) return {};
    if (std::string_view(listing.error_detail).empty()) return "a damaged WAD says nothing";
    const std::uint64_t at = listing.error_offset;
    const bool header_field = at == 4 || at == 8;
    // An entry's offset field is at its byte 0 and its size at byte 4. With the directory at 12,
    // 28 and 32 are fields of entry 1, but 36 is its name. Testing against the directory first
    // keeps the unsigned subtraction from wrapping.
    const bool entry_field = at >= read.directory && at < wad.size() &&
                             ((at - read.directory) % 16 == 0 || (at - read.directory) % 16 == 4);
    if (!header_field && !entry_field) return "the error offset is not that of a field";
    return {};
  }
  if (listing.lump_count != read.entries.size()) return "the lump count differs";
  if (listing.iwad != read.iwad) return "the identification differs";
  std::size_t expected_music = 0;
  for (const Entry& entry : read.entries) {
    if (kind_of(data_of(wad, entry)) != InputKind::Unknown) ++expected_music;
  }
  if (listing.music.size() != expected_music) return "the number of music lumps differs";
  std::set<std::string> stems;
  // Signed and starting at -1, so that entry 0 can come first.
  std::int64_t previous = -1;
  for (const WadMusic& music : listing.music) {
    // The strict increase also refuses an entry listed twice.
    if (music.index <= previous) return "the music is not in directory order";
    previous = music.index;
    // Must come before the index is used on read.entries.
    if (music.index >= read.entries.size()) return "a music lump has no entry";
    const Entry& entry = read.entries[music.index];
    if (music.offset != entry.offset || music.size != entry.size) {
      return "a music lump is not where its entry says";
    }
    // Widened before the addition, so the sum cannot wrap in 32 bits.
    if (std::uint64_t{music.offset} + music.size > wad.size()) return "a lump lies outside";
    if (music.kind != kind_of(data_of(wad, entry))) return "a lump's kind is not its bytes'";
    if (music.name != name_of(entry)) return "a lump's name is not its entry's";
    if (!stem_fits_name(music.file_stem, music.name)) return "a stem is not its name's";
    if (!std::all_of(music.file_stem.begin(), music.file_stem.end(),
                     [](char c) { return safe(c) || c == '~' || (c >= '0' && c <= '9'); })) {
      return "a stem holds an unsafe byte";
    }
    if (!stems.insert(music.file_stem).second) return "two lumps have the same stem";
    // The C struct's file_stem has 24 bytes, one of them for the closing NUL.
    if (music.file_stem.size() > 23) return "a stem does not fit the C field";
  }
  return {};
}

// Relies on check_listing having passed: the subspan below takes the listing's offset and size as
// they are.
std::string check_conversions(std::span<const std::uint8_t> wad, const WadListing& listing,
                              const ConversionOptions& options, WadCheckFigures& figures) {
  const bool options_ok = check_options(options) == ConversionStatus::Ok;
  for (const WadMusic& music : listing.music) {
    const ConversionResult result = convert_wad_music(wad, music, options);
    const std::span<const std::uint8_t> lump = wad.subspan(music.offset, music.size);
    // Bad options must be refused for MIDI lumps too, although those are only copied.
    if (!options_ok) {
      if (result.status != ConversionStatus::InvalidOptions) return "bad options were taken";
      continue;
    }
    if (music.kind == InputKind::Midi) {
      if (!result.ok() ||
          !std::equal(lump.begin(), lump.end(), result.bytes.begin(), result.bytes.end())) {
        return "a MIDI lump is not copied as it is";
      }
    } else if (!same_conversion(result, convert_mus(lump, options))) {
      return "a MUS lump converts otherwise than convert_mus converts its bytes";
    }
    // A MUS lump that fails alike in both calls passes the check but is not counted.
    if (result.ok()) ++figures.converted;
  }
  if (!listing.ok()) {
    // A refused WAD lists no lump to try, so an empty WadMusic stands for one. Bad options take
    // precedence over the WAD's own status.
    const ConversionResult result = convert_wad_music(wad, WadMusic{}, options);
    const ConversionStatus expected =
        options_ok ? listing.status : ConversionStatus::InvalidOptions;
    if (result.status != expected || !result.bytes.empty()) {
      return "a lump of a refused WAD is converted";
    }
  }
  return {};
}

// The C calls: the same count, and the same bytes for the first music lump.
std::string check_c_calls(std::span<const std::uint8_t> wad, const WadListing& listing) {
  std::size_t count = 0;
  // A null music pointer asks for the count and the status alone.
  const int status = brelvane_wad_music_at(wad.data(), wad.size(), 0, nullptr, &count, nullptr);
  if (status != static_cast<int>(listing.status) || count != listing.music.size()) {
    return "the C listing differs";
  }
  if (listing.music.empty()) return {};
  const WadMusic& first = listing.music.front();
  std::uint8_t* out = nullptr;
  std::size_t size = 0;
  // Null options mean the defaults, which is why the expected result below is converted without
  // options as well.
  const int converted =
      brelvane_wad_convert(wad.data(), wad.size(), first.index, nullptr, &out, &size, nullptr);
  const ConversionResult expected = convert_wad_music(wad, first);
  // On failure the call leaves out NULL and size 0, which makes an empty Bytes. The block is
  // copied here, before it is freed.
  const bool same =
      converted == static_cast<int>(expected.status) && Bytes(out, out + size) == expected.bytes;
  brelvane_free(out);
  return same ? std::string() : "the C conversion differs";
}

// Works out from read.entries what the rewrite must do, then takes one of two paths: failures and
// no WAD, or a WAD that is read back and compared lump by lump.
std::string check_rewrite(std::span<const std::uint8_t> wad, const ReadWad& read,
                          const WadListing& listing, const ConversionOptions& options,
                          WadCheckFigures& figures) {
  const WadRewrite rewrite = rewrite_wad(wad, options, stand_in);
  const ConversionResult& result = rewrite.result;
  if (check_options(options) != ConversionStatus::Ok) {
    return result.status == ConversionStatus::InvalidOptions && result.bytes.empty()
               ? std::string()
               : "the rewrite took bad options";
  }
  if (!listing.ok()) {
    if (result.status != listing.status || result.error_offset != listing.error_offset ||
        !result.bytes.empty() || !rewrite.failures.empty()) {
      return "the rewrite of a refused WAD differs from its listing";
    }
    return {};
  }
  // Filled in directory order, the order in which rewrite.failures must list them.
  std::vector<std::uint32_t> failing;
  std::uint32_t midi = 0;
  for (std::uint32_t index = 0; index < read.entries.size(); ++index) {
    const std::span<const std::uint8_t> data = data_of(wad, read.entries[index]);
    if (kind_of(data) != InputKind::Midi) continue;
    ++midi;
    if (stand_in_fails(data)) failing.push_back(index);
  }
  if (!failing.empty()) {
    // One failing lump is enough to withhold the whole WAD, even if others converted.
    if (result.ok() || !result.bytes.empty() || rewrite.converted != 0) {
      return "a rewrite with failures produced a WAD";
    }
    const Entry& first = read.entries[failing.front()];
    if (result.status != ConversionStatus::ScoreTooLong ||
        result.error_offset != first.offset + first.size / 2) {
      return "the rewrite's status is not its first failure's";
    }
    if (rewrite.failures.size() != failing.size()) return "the failures are not those expected";
    for (std::size_t i = 0; i < failing.size(); ++i) {
      const WadLumpFailure& failure = rewrite.failures[i];
      if (failure.index != failing[i] || failure.name != name_of(read.entries[failing[i]]) ||
          failure.result.status != ConversionStatus::ScoreTooLong ||
          failure.result.output_size != read.entries[failing[i]].size * 3 ||
          !failure.result.bytes.empty()) {
        return "a failure is not its lump's";
      }
    }
    return {};
  }
  if (!result.ok() || !rewrite.failures.empty()) return "a rewrite without failures failed";
  if (rewrite.converted != midi) return "the rewrite's count of converted lumps differs";
  // Uses the same strict reader as for the input; only a sound result has entries that data_of may
  // cut.
  const ReadWad written = read_wad(result.bytes);
  if (!written.sound || written.iwad != read.iwad) return "the rewritten WAD is not sound";
  if (written.entries.size() != read.entries.size()) return "the rewrite's lump count differs";
  // Offsets are not compared, as lumps may move when the scores change size; names and data must
  // match by position.
  for (std::size_t index = 0; index < read.entries.size(); ++index) {
    const Entry& before = read.entries[index];
    const Entry& after = written.entries[index];
    if (after.name != before.name) return "a rewritten lump's name bytes differ";
    const std::span<const std::uint8_t> old_data = data_of(wad, before);
    const Bytes expected = kind_of(old_data) == InputKind::Midi
                               ? stand_in_score(old_data)
                               : Bytes(old_data.begin(), old_data.end());
    const std::span<const std::uint8_t> new_data = data_of(result.bytes, after);
    // With both ends given, std::equal also fails when the lengths differ.
    if (!std::equal(new_data.begin(), new_data.end(), expected.begin(), expected.end())) {
      return "a rewritten lump's data differs";
    }
  }
  figures.rewritten = true;
  return {};
}

}  // namespace

std::string check_wad(std::span<const std::uint8_t> wad, const ConversionOptions& options,
                      WadCheckFigures& figures) {
  // Clears what a caller's earlier run left, since check_conversions only adds to `converted`.
  figures = {};
  const ReadWad read = read_wad(wad);
  const WadListing listing = list_wad_music(wad);
  std::string failure = check_listing(wad, read, listing);
  if (failure.empty()) failure = check_conversions(wad, listing, options, figures);
  if (failure.empty()) failure = check_c_calls(wad, listing);
  if (failure.empty()) failure = check_rewrite(wad, read, listing, options, figures);
  if (failure.empty()) failure = check_wad_check(wad, options);
  // Set even after a failure; `converted` and `rewritten` then show how far the stages got.
  figures.listed = listing.ok();
  figures.music = listing.music.size();
  return failure;
}

}  // namespace brelvane::fuzz
