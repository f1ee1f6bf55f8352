/*
 * Runs the library's song check on arbitrary bytes and compares its answer with a real conversion
 * of the same bytes, returning the first disagreement as text. Both entry points return at once,
 * with no failure, when check_options refuses the options. A lone song is checked twice, then goes
 * to check_one, or is judged by its refusal when it is neither a score nor a MIDI file. A WAD's
 * songs go to check_one too, paired by position with the WAD's music listing. check_one walks the
 * findings in order and leaves the numbers in each to check_figures.
 */
#include "song_check.hpp"

#include <string>

namespace brelvane::fuzz {

namespace {

// The sizes are compared first, so that one index serves both lists; the findings must match in
// order as well as in content.
bool same_findings(const SongCheck& a, const SongCheck& b) {
  if (a.status != b.status || a.findings.size() != b.findings.size()) return false;
  for (std::size_t i = 0; i < a.findings.size(); ++i) {
    const CheckFinding& x = a.findings[i];
    const CheckFinding& y = b.findings[i];
    if (x.kind != y.kind || x.tick != y.tick || x.count != y.count || x.limit != y.limit ||
        x.cut != y.cut) {
      return false;
    }
  }
  return true;
}

// Returns an empty text for a kind that has no rule here; saw_opl2 says whether an earlier finding
// was voices_opl2, which a voices_opl3 finding needs before it.
std::string check_figures(const CheckFinding& finding, bool saw_opl2) {
  switch (finding.kind) {
    case CheckKind::voices_opl2:
    case CheckKind::voices_opl3: {
      // The notes held when the voices they need first pass the chip's: more notes than voices
      // where each takes one, fewer where instruments take two, but never half the voices or
      // fewer (no note takes more than two).
      const std::uint64_t voices = finding.kind == CheckKind::voices_opl2 ? 9 : 18;
      // Doubling the count avoids a rounded half: with 9 voices, 4 notes give 8 and are refused, 5
      // give 10 and pass; with 18 voices the least that passes is 10.
      if (finding.limit != voices || 2 * finding.count <= voices) {
        return "voices not above the chip's";
      }
      if (finding.kind == CheckKind::voices_opl3 && !saw_opl2) return "an OPL3 finding alone";
      return {};
    }
    case CheckKind::loud_values:
      return finding.count > 0 && finding.limit == 127 ? "" : "loud values without any";
    case CheckKind::length_mismatch:
      return finding.count != finding.limit ? "" : "a length mismatch of equal lengths";
    case CheckKind::score_too_long:
      return finding.count > finding.limit ? "" : "a score too long that fits";
    case CheckKind::sysex:
    case CheckKind::bends_clipped:
    case CheckKind::dropped_events: return finding.count > 0 ? "" : "a finding of no events";
    default: return {};
  }
}

std::string check_one(const SongCheck& check, std::span<const std::uint8_t> song,
                      const ConversionOptions& options) {
  // Of the caller's options, the tick rate alone reaches the MIDI conversion; the others keep
  // their defaults.
  ConversionOptions rate;
  rate.tick_rate = options.tick_rate;
  // A score is judged as the engines play it: the size of a MIDI file's tracks is no limit of
  // theirs.
  ConversionOptions largest_tracks;
  largest_tracks.track_buffer_kb = max_track_buffer_kb;
  const ConversionResult converted =
      check.kind == InputKind::Midi ? convert_midi(song, rate) : convert_mus(song, largest_tracks);
  if ((check.status == ConversionStatus::Ok) != converted.ok()) {
    return "the check's status is not the conversion's";
  }
  if (check.status == ConversionStatus::Ok && check.elapsed_ticks != converted.elapsed_ticks) {
    return "the check's length is not the conversion's";
  }
  bool saw_opl2 = false;
  bool matters = false;
  for (std::size_t i = 0; i < check.findings.size(); ++i) {
    const CheckFinding& finding = check.findings[i];
    // Several findings of one kind may stand together, so what fails is a step down to a lower
    // kind.
    if (i > 0 && finding.kind < check.findings[i - 1].kind) return "findings out of order";
    if (std::string error = check_figures(finding, saw_opl2); !error.empty()) return error;
    saw_opl2 = saw_opl2 || finding.kind == CheckKind::voices_opl2;
    matters = matters || check_finding_matters(finding.kind);
    const bool ends =
        finding.kind == CheckKind::unplayable || finding.kind == CheckKind::score_too_long;
    if (ends && i + 1 != check.findings.size()) return "findings after a song that cannot play";
    if (ends && i > 0 && check.findings[0].kind != CheckKind::midi_format0) {
      return "a song that cannot play with other findings";
    }
  }
  if (check.status != ConversionStatus::Ok && check.findings.empty()) {
    return "a song that cannot play without a finding";
  }
  // The two must be opposites, so equality is the failure: a song with a finding that matters may
  // not claim to play as written.
  if (check.plays_as_written() == matters) return "plays_as_written disagrees with the findings";
  return {};
}

}  // namespace

std::string check_song_check(std::span<const std::uint8_t> song, const ConversionOptions& options) {
  if (check_options(options) != ConversionStatus::Ok) return {};
  const SongCheck check = check_song(song, {}, options);
  if (!same_findings(check, check_song(song, {}, options))) return "two checks of one song differ";
  if (check.kind != InputKind::Mus && check.kind != InputKind::Midi) {
    // Neither kind by its first bytes: refused as the score's conversion refuses it.
    const ConversionStatus refused = convert_mus(song).status;
    return check.status == refused && refused != ConversionStatus::Ok
               ? ""
               : "no song, not refused as the conversion refuses it";
  }
  return check_one(check, song, options);
}

std::string check_wad_check(std::span<const std::uint8_t> wad, const ConversionOptions& options) {
  if (check_options(options) != ConversionStatus::Ok) return {};
  const CheckedWad checked = check_wad(wad, {}, options);
  const WadListing listing = list_wad_music(wad);
  if (checked.status != listing.status) return "check_wad's status is not the listing's";
  if (checked.songs.size() != listing.music.size()) return "check_wad misses songs";
  for (std::size_t i = 0; i < checked.songs.size(); ++i) {
    const WadMusic& lump = listing.music[i];
    if (checked.songs[i].name != lump.name) return "a checked song under another name";
    // subspan needs an offset and size inside the WAD, so this relies on the listing's bounds; the
    // lump's name goes before the error to tell which song failed.
    if (std::string error =
            check_one(checked.songs[i], wad.subspan(lump.offset, lump.size), options);
        !error.empty()) {
      return lump.name + ": " + error;
    }
  }
  return {};
}

}  // namespace brelvane::fuzz
