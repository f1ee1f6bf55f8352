/*
 * Recognises the music lumps of a WAD by their first bytes, then lists them, converts one of them,
 * or builds a new WAD with its MIDI lumps replaced. Each operation reads the directory again from
 * the bytes it is given and goes on only if that check succeeds. A listing entry serves as the key
 * for a later single conversion, which matches it against the directory before touching any data.
 * Rewriting takes two passes, converting first and assembling second, so that a failed lump stops
 * it before a WAD is written.
 */
#include "convert/wad_music.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "convert/error_details.hpp"
#include "convert/out_of_memory.hpp"
#include "midi/meta_events.hpp"
#include "mus/mus_format.hpp"

namespace brelvane {

namespace {

// The size is tested first because `std::equal` reads N bytes of the lump without knowing where it
// ends; a shorter lump is simply no match.
template <std::size_t N>
bool begins_with(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& prefix) {
  return bytes.size() >= N && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

void take_check(const WadCheck& check, ConversionResult& result) {
  result.status = check.status;
  result.error_offset = check.error_offset;
  set_detail(result, check.detail);
}

// The result of a MIDI lump, which is its own MIDI file.
ConversionResult copied(std::span<const std::uint8_t> lump) {
  ConversionResult result;
  result.bytes.assign(lump.begin(), lump.end());
  result.input_size = lump.size();
  result.output_size = lump.size();
  result.status = ConversionStatus::Ok;
  return result;
}

// The entry that `lump` names, when it is one of `directory`'s.
const WadEntry* entry_of(const WadDirectory& directory, const WadMusic& lump) {
  // The index comes from the caller, so it is checked before it is used on the entries.
  if (lump.index >= directory.entries.size()) return nullptr;
  const WadEntry& entry = directory.entries[lump.index];
  // An index in range is not enough: a listing taken from another WAD may hold the same index for
  // a different lump. Name and kind are not compared.
  if (entry.offset != lump.offset || entry.size != lump.size) return nullptr;
  // Points into `directory`, so it is valid only while that object lives and its entries stay put.
  return &entry;
}

// Converts every MIDI lump of `directory`: `replaced[i]` gets the score of entry i.  Failures
// go to `rewrite.failures`.  Returns the number converted.
std::uint32_t convert_midi_lumps(std::span<const std::uint8_t> wad, const WadDirectory& directory,
                                 const ConversionOptions& options, const LumpConverter& convert,
                                 std::vector<std::vector<std::uint8_t>>& replaced,
                                 WadRewrite& rewrite) {
  std::uint32_t converted = 0;
  for (std::uint32_t index = 0; index < directory.entries.size(); ++index) {
    const WadEntry& entry = directory.entries[index];
    const std::span<const std::uint8_t> data = lump_data(wad, entry);
    // Skipped and failed lumps both leave their slot in `replaced` empty.
    if (music_kind(data) != InputKind::Midi) continue;
    ConversionResult result = convert(data, options);
    if (result.ok()) {
      replaced[index] = std::move(result.bytes);
      ++converted;
      // A failure does not end the loop either, so one run reports every lump that cannot be
      // converted.
      continue;
    }
    result.bytes.clear();
    rewrite.failures.push_back({index, lump_name(entry.name), std::move(result)});
  }
  return converted;
}

// The first failure decides the rewrite's status; its offset is counted from the WAD's start.
void fail_with_first(const WadDirectory& directory, WadRewrite& rewrite) {
  // Needs at least one failure, which the caller checks. Failures are appended in directory order,
  // so the front one has the lowest index.
  const WadLumpFailure& first = rewrite.failures.front();
  ConversionResult& result = rewrite.result;
  result.status = first.result.status;
  // A lump at offset 1000 that fails at its byte 20 gives 1020 here, while its entry in `failures`
  // keeps 20.
  result.error_offset = directory.entries[first.index].offset + first.result.error_offset;
  result.detail = first.result.detail;
  result.error_detail = first.result.error_detail;
}

}  // namespace

// Only the prefix is compared, so a lump named Mus or Midi here may still fail to convert.
InputKind music_kind(std::span<const std::uint8_t> lump) {
  if (begins_with(lump, mus_signature)) return InputKind::Mus;
  if (begins_with(lump, header_chunk_tag)) return InputKind::Midi;
  return InputKind::Unknown;
}

std::vector<WadMusic> music_of(std::span<const std::uint8_t> wad, const WadDirectory& directory) {
  std::vector<WadMusic> music;
  // Runs parallel to `music`: the stem at each position belongs to the lump at that position.
  std::vector<std::string> stems;
  for (std::uint32_t index = 0; index < directory.entries.size(); ++index) {
    const WadEntry& entry = directory.entries[index];
    const InputKind kind = music_kind(lump_data(wad, entry));
    if (kind == InputKind::Unknown) continue;
    WadMusic lump;
    lump.index = index;
    lump.name = lump_name(entry.name);
    lump.kind = kind;
    lump.offset = entry.offset;
    lump.size = entry.size;
    stems.push_back(file_stem_of(lump.name));
    music.push_back(std::move(lump));
  }
  // Done after the loop because a stem can be made unique only against all the others; the pairing
  // below relies on the order being kept.
  stems = unique_stems(std::move(stems));
  for (std::size_t at = 0; at < music.size(); ++at) music[at].file_stem = std::move(stems[at]);
  return music;
}

WadRewrite rewrite_wad(std::span<const std::uint8_t> wad, const ConversionOptions& options,
                       const LumpConverter& convert) {
  WadRewrite rewrite;
  ConversionResult& result = rewrite.result;
  result.input_size = wad.size();
  // Calling an empty `std::function` would throw, so it is turned away before any lump is read.
  if (!convert || check_options(options) != ConversionStatus::Ok) {
    result.status = ConversionStatus::InvalidOptions;
    return rewrite;
  }
  WadDirectory directory;
  const WadCheck check = read_wad_directory(wad, directory);
  if (!check.ok()) {
    take_check(check, result);
    return rewrite;
  }
  // One slot for each directory entry, music or not, so that the same index serves both.
  std::vector<std::vector<std::uint8_t>> replaced(directory.entries.size());
  const std::uint32_t converted =
      convert_midi_lumps(wad, directory, options, convert, replaced, rewrite);
  // Must come before the assembly, which would otherwise write a failed lump with no data.
  if (!rewrite.failures.empty()) {
    fail_with_first(directory, rewrite);
    return rewrite;
  }
  std::vector<WadLump> lumps;
  lumps.reserve(directory.entries.size());
  for (std::size_t index = 0; index < directory.entries.size(); ++index) {
    const WadEntry& entry = directory.entries[index];
    // The same test on the same bytes as in the converting pass, so both passes agree on which
    // entries have a replacement.
    const bool midi = music_kind(lump_data(wad, entry)) == InputKind::Midi;
    lumps.push_back({entry.name, midi ? std::span<const std::uint8_t>(replaced[index])
                                      : lump_data(wad, entry)});
  }
  const WadIdentification& identification =
      directory.iwad ? iwad_identification : pwad_identification;
  result.status = write_wad(identification, lumps, result.bytes);
  if (result.ok()) {
    result.output_size = result.bytes.size();
    rewrite.converted = converted;
  }
  return rewrite;
}

inline namespace BRELVANE_ABI_NAMESPACE {

WadListing list_wad_music(std::span<const std::uint8_t> wad) {
  return unless_out_of_memory([&] {
    WadListing listing;
    WadDirectory directory;
    const WadCheck check = read_wad_directory(wad, directory);
    listing.status = check.status;
    listing.error_offset = check.error_offset;
    set_detail(listing, check.detail);
    // The status, offset and detail are already in place, so a failed listing still says why.
    if (!check.ok()) return listing;
    listing.iwad = directory.iwad;
    // Counts every entry of the directory, not just the music.
    listing.lump_count = static_cast<std::uint32_t>(directory.entries.size());
    listing.music = music_of(wad, directory);
    return listing;
  });
}

ConversionResult convert_wad_music(std::span<const std::uint8_t> wad, const WadMusic& lump,
                                   const ConversionOptions& options) {
  ConversionResult result;
  if (check_options(options) != ConversionStatus::Ok) {
    result.status = ConversionStatus::InvalidOptions;
    return result;
  }
  return unless_out_of_memory([&] {
    WadDirectory directory;
    const WadCheck check = read_wad_directory(wad, directory);
    if (!check.ok()) {
      take_check(check, result);
      return result;
    }
    const WadEntry* entry = entry_of(directory, lump);
    if (entry == nullptr) {
      // Shares its status with bad options; the detail tells the two apart.
      result.status = ConversionStatus::InvalidOptions;
      set_detail(result, ErrorDetail::lump_no_such_lump);
      return result;
    }
    const std::span<const std::uint8_t> data = lump_data(wad, *entry);
    // The kind is read from the data again rather than taken from `lump.kind`. The converter's
    // result is returned unchanged, without adding the lump's offset to an error offset as the
    // rewrite does.
    switch (music_kind(data)) {
      case InputKind::Mus: return convert_mus(data, options);
      case InputKind::Midi: return copied(data);
      default:
        result.status = ConversionStatus::NotMus;
        set_detail(result, ErrorDetail::lump_not_music);
        return result;
    }
  });
}

WadRewrite rewrite_wad_as_mus(std::span<const std::uint8_t> wad, const ConversionOptions& options) {
  return unless_out_of_memory([&] { return rewrite_wad(wad, options, convert_midi); },
                              [&] {
                                // Starts from a fresh object, so nothing half built is returned
                                // when memory runs out.
                                WadRewrite failed;
                                failed.result.status = ConversionStatus::OutOfMemory;
                                failed.result.input_size = wad.size();
                                return failed;
                              });
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
