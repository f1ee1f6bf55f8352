// The check of a song: what the original engines (their sound library, on the FM cards) would
// do with it that a modern player would not.  A MIDI file is first made into the score the
// engines would play, as `convert_midi` makes it; the score's header is then held against its
// events, and its notes are played through the voicing of both chips to count the voices.
#include <algorithm>
#include <memory>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "check/score_facts.hpp"
#include "common/limits.hpp"
#include "fm/fm_player.hpp"
#include "fm/opl_registers.hpp"
#include "mus/mus_writer.hpp"
#include "render/bank.hpp"
#include "render/builtin_bank.hpp"

namespace brelvane {
inline namespace BRELVANE_ABI_NAMESPACE {

namespace {

constexpr std::uint32_t highest_value = 127;

void add(SongCheck& check, CheckKind kind, std::uint32_t tick = 0, std::uint64_t count = 0,
         std::uint64_t limit = 0, std::uint64_t cut = 0) {
  check.findings.push_back({kind, tick, count, limit, cut});
}

void unplayable(SongCheck& check, ConversionStatus status, std::size_t offset, ErrorDetail detail) {
  check.status = status;
  check.error_offset = offset;
  check.detail = detail;
  add(check, CheckKind::unplayable);
}

// The score played to its end through the voicing of `mode`: how playing ended, at which tick,
// and the figures.
struct Played {
  ConversionStatus status = ConversionStatus::NotRun;
  std::size_t error_offset = 0;
  std::uint32_t elapsed_ticks = 0;
  FmFigures figures;
};

Played play_score(std::span<const std::uint8_t> mus, const GenmidiBank& bank, OplMode mode) {
  FmPlayer player;
  std::vector<OplWrite> writes;
  fm_player_start(player, mus, bank, mode, writes);
  std::uint32_t tick = 0;
  do {
    writes.clear();
  } while (fm_play_group(player, tick, writes));
  return {player.status, player.error_offset, tick, player.figures};
}

// The score played on both chips: their voice findings.  False, with the song unplayable, when
// the voicing cannot play the score (its header refused, or damage ending it), as the engines
// could not.
bool check_voices(SongCheck& check, std::span<const std::uint8_t> mus, const GenmidiBank& bank) {
  const struct {
    OplMode mode;
    CheckKind kind;
  } chips[] = {{OplMode::opl2, CheckKind::voices_opl2}, {OplMode::opl3, CheckKind::voices_opl3}};
  for (const auto& chip : chips) {
    const Played played = play_score(mus, bank, chip.mode);
    if (played.status != ConversionStatus::Ok) {
      unplayable(check, played.status, played.error_offset, ErrorDetail::none);
      return false;
    }
    // (A MIDI file's length is its conversion's.)
    if (check.kind != InputKind::Midi) check.elapsed_ticks = played.elapsed_ticks;
    const FmFigures& figures = played.figures;
    if (!figures.voices_exceeded) continue;
    add(check, chip.kind, figures.first_excess_tick, figures.notes_at_first_excess,
        opl_voice_count(chip.mode), figures.notes_cut);
  }
  return true;
}

// The header against the events: the score's length, and the instrument list against the
// instruments the score plays, as the MIDI-to-MUS conversion lists them.
void check_header(SongCheck& check, const ScoreFacts& facts) {
  if (facts.loud_values > 0) {
    add(check, CheckKind::loud_values, facts.first_loud_tick, facts.loud_values, highest_value);
  }
  if (facts.events_length != facts.header_length) {
    add(check, CheckKind::length_mismatch, 0, facts.events_length, facts.header_length);
  }
  struct Missing {
    std::uint32_t tick;
    std::size_t instrument;
  };
  std::vector<Missing> missing;
  for (std::size_t instrument = 0; instrument < facts.first_played.size(); ++instrument) {
    const std::uint32_t first = facts.first_played[instrument];
    const bool listed =
        std::find(facts.listed.begin(), facts.listed.end(), instrument) != facts.listed.end();
    if (first != not_played && !listed) missing.push_back({first, instrument});
  }
  std::stable_sort(missing.begin(), missing.end(),
                   [](const Missing& a, const Missing& b) { return a.tick < b.tick; });
  for (const Missing& entry : missing) {
    add(check, CheckKind::instrument_missing, entry.tick, entry.instrument);
  }
  for (std::size_t entry = 0; entry < facts.listed.size(); ++entry) {
    const std::uint16_t instrument = facts.listed[entry];
    const bool earlier =
        std::find(facts.listed.begin(), facts.listed.begin() + static_cast<std::ptrdiff_t>(entry),
                  instrument) != facts.listed.begin() + static_cast<std::ptrdiff_t>(entry);
    const bool plays =
        instrument < facts.first_played.size() && facts.first_played[instrument] != not_played;
    if (!plays && !earlier) add(check, CheckKind::instrument_unused, 0, instrument);
  }
}

// The events of a MIDI file that change the sound and that a score has no place for (SysEx
// messages have a finding of their own; meta events carry no sound).
std::uint64_t sounding_dropped(const DroppedEvents& dropped) {
  std::uint64_t count = dropped.key_pressure + dropped.channel_pressure;
  for (const std::uint32_t controllers : dropped.controllers) count += controllers;
  return count;
}

SongCheck check_with_bank(std::span<const std::uint8_t> song, const GenmidiBank& bank,
                          bool with_bank, const ConversionOptions& options, bool in_wad) {
  SongCheck check;
  check.bank = with_bank;
  check.tick_rate = options.tick_rate == 0 ? mus_ticks_per_second : options.tick_rate;
  check.kind = detect_input(song);
  ConversionOptions rate;
  rate.tick_rate = options.tick_rate;
  std::vector<std::uint8_t> converted;
  DroppedEvents dropped;
  std::uint32_t bends_clipped = 0;
  std::span<const std::uint8_t> mus = song;
  if (check.kind == InputKind::Midi) {
    ConversionResult score = convert_midi(song, rate);
    if (score.midi_tracks > 0 && score.midi_format == 0) add(check, CheckKind::midi_format0);
    if (score.status == ConversionStatus::ScoreTooLong &&
        score.detail == ErrorDetail::score_too_many_bytes) {
      add(check, CheckKind::score_too_long, 0, score.output_size, max_mus_score_length);
      check.status = score.status;
      return check;
    }
    if (!score.ok()) {
      unplayable(check, score.status, score.error_offset, score.detail);
      return check;
    }
    add(check, CheckKind::midi_song, 0, in_wad ? 1 : 0);
    if (score.dropped.sysex > 0) add(check, CheckKind::sysex, 0, score.dropped.sysex);
    dropped = score.dropped;
    bends_clipped = score.bends_clipped;
    check.elapsed_ticks = score.elapsed_ticks;
    converted = std::move(score.bytes);
    mus = converted;
  }
  // A score is judged as the engines play it: the voicing reads it as they would (the limits of
  // a MIDI file, such as the size of its tracks, are not the engines').
  check.status = ConversionStatus::Ok;
  if (!check_voices(check, mus, bank)) return check;
  const ScoreFacts facts = read_score_facts(mus);
  check_header(check, facts);
  if (bends_clipped > 0) add(check, CheckKind::bends_clipped, 0, bends_clipped);
  const std::uint64_t lost = sounding_dropped(dropped);
  if (lost > 0) add(check, CheckKind::dropped_events, 0, lost);
  return check;
}

}  // namespace

bool check_finding_matters(CheckKind kind) {
  return kind != CheckKind::midi_song && kind != CheckKind::instrument_unused;
}

bool check_finding_fails(CheckKind kind) {
  return kind == CheckKind::unplayable || kind == CheckKind::score_too_long ||
         kind == CheckKind::midi_format0 || kind == CheckKind::sysex;
}

bool SongCheck::plays_as_written() const {
  return std::none_of(findings.begin(), findings.end(), [](const CheckFinding& finding) {
    return check_finding_matters(finding.kind);
  });
}

SongCheck check_song(std::span<const std::uint8_t> song, std::span<const std::uint8_t> bank,
                     const ConversionOptions& options, bool in_wad) {
  const auto read = std::make_unique<GenmidiBank>();
  const bool with_bank = read_bank(bank_or_builtin(bank), *read).ok();
  if (!with_bank) *read = GenmidiBank{};
  SongCheck check = check_with_bank(song, *read, with_bank, options, in_wad);
  check.size = song.size();
  return check;
}

CheckedWad check_wad(std::span<const std::uint8_t> wad, std::span<const std::uint8_t> bank,
                     const ConversionOptions& options) {
  CheckedWad checked;
  const WadListing listing = list_wad_music(wad);
  checked.status = listing.status;
  checked.error_offset = listing.error_offset;
  checked.detail = listing.detail;
  if (!listing.ok()) return checked;
  const auto read = std::make_unique<GenmidiBank>();
  const bool with_bank = read_songs_bank(wad, bank, *read, checked.own_bank).ok();
  if (!with_bank) *read = GenmidiBank{};
  for (const WadMusic& lump : listing.music) {
    SongCheck song =
        check_with_bank(wad.subspan(lump.offset, lump.size), *read, with_bank, options, true);
    song.name = lump.name;
    song.offset = lump.offset;
    song.size = lump.size;
    checked.songs.push_back(std::move(song));
  }
  return checked;
}

}  // namespace BRELVANE_ABI_NAMESPACE
}  // namespace brelvane
