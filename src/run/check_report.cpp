/*
 * Turns the findings of song checks into lines of text, either said to a report or stored in the
 * findings themselves. report_check takes one input, picks check_wad or check_song by its detected
 * kind, and adds the songs to a tally that the caller keeps from input to input.
 * report_check_summary reads that tally, so it has to come after the last input. check_input makes
 * the same choice for a caller that wants the findings back as data. Both ways take their words
 * from finding_text, so a finding reads the same in either.
 */
#include "run/check_report.hpp"

#include "convert/error_details.hpp"
#include "convert/out_of_memory.hpp"
#include "run/message_format.hpp"
#include "run/messages.hpp"
#include "run/report_lines.hpp"

namespace brelvane {

namespace {

// "1'05'' (tick 9100)": where in the song a finding is.
std::string time_text(const SongCheck& song, std::uint32_t tick) {
  // Whole seconds, the remainder dropped: at a tick rate of 140, tick 9100 gives 65, shown as 1
  // and 5. finding_text comes here for each kind, even those whose line shows no time, so the rate
  // must not be zero.
  const std::uint32_t seconds = tick / song.tick_rate;
  return format_message(messages::check_time, {seconds / 60, seconds % 60, tick});
}

std::string unplayable_text(const SongCheck& song) {
  std::string why = status_message(song.status);
  const char* detail = detail_text(song.detail);
  // An empty detail adds nothing, not even the colon. The std::string is needed because two C
  // strings cannot be joined with +.
  if (*detail != '\0') why += std::string(": ") + detail;
  return why;
}

// Says one song's findings, then one closing line for the song, and counts it in the tally. Quiet
// drops the information lines but not the warnings.
void say_song(Report& report, const SongCheck& song, std::string_view label,
              std::string_view wad_label, const RunSettings& settings, CheckTally& tally) {
  std::uint32_t matters = 0;
  for (const CheckFinding& finding : song.findings) {
    // With three findings of which one matters, a quiet run says that one, `matters` ends at 1 and
    // the song is not counted as written.
    const bool counts = check_finding_matters(finding.kind);
    matters += counts ? 1 : 0;
    if (counts || !settings.quiet) {
      say(report, counts ? Tone::warning : Tone::info,
          finding_text(song, finding, label, wad_label));
    }
  }
  // Counted before the early return below, so a song is in `songs` whichever way it ends. That
  // keeps `as_written` from passing `songs`, which the subtraction in the summary relies on.
  ++tally.songs;
  if (matters == 0) {
    ++tally.as_written;
    if (!settings.quiet) say(report, Tone::info, format_message(messages::song_plays, {label}));
    return;
  }
  say(report, Tone::warning,
      format_message(messages::song_differs, {label, matters, plural(matters)}));
}

// A WAD's own bank is tested first, since the label in the settings would name the wrong one for
// it.
std::string bank_words(bool own, bool with_bank, const RunSettings& settings) {
  if (own) return messages::check_own_bank;
  if (!with_bank) return messages::check_no_bank;
  return format_message(messages::check_bank, {settings.bank.label});
}

}  // namespace

// What `count`, `limit` and `cut` hold depends on the finding's kind, so a case has to pass them
// in the order its own message expects.
std::string finding_text(const SongCheck& song, const CheckFinding& finding, std::string_view label,
                         std::string_view wad_label) {
  const std::string at = time_text(song, finding.tick);
  switch (finding.kind) {
    case CheckKind::midi_format0: return format_message(messages::finding_midi_format0, {label});
    case CheckKind::score_too_long:
      return format_message(messages::finding_score_too_long,
                            {label, finding.count, finding.limit});
    case CheckKind::midi_song:
      // An empty WAD label means a file on its own, whose message takes the song's label twice
      // instead of a WAD's.
      return wad_label.empty() ? format_message(messages::finding_midi_file, {label, label})
                               : format_message(messages::finding_midi_lump, {label, wad_label});
    case CheckKind::sysex:
      return format_message(messages::finding_sysex, {label, finding.count, plural(finding.count)});
    case CheckKind::voices_opl2:
    case CheckKind::voices_opl3:
      return format_message(
          messages::finding_voices,
          {label, finding.count, at, finding.limit,
           finding.kind == CheckKind::voices_opl2 ? messages::opl2_card : messages::opl3_card,
           finding.cut, plural(finding.cut)});
    case CheckKind::loud_values:
      return format_message(messages::finding_loud, {label, finding.count, plural(finding.count),
                                                     plural(finding.count), finding.limit, at});
    // The limit goes before the count here, the reverse of the other cases that use both.
    case CheckKind::length_mismatch:
      return format_message(messages::finding_length, {label, finding.limit, finding.count});
    case CheckKind::instrument_missing:
      return format_message(messages::finding_missing, {label, finding.count, at});
    case CheckKind::instrument_unused:
      return format_message(messages::finding_unused, {label, finding.count});
    case CheckKind::bends_clipped:
      return format_message(messages::finding_bends, {label, finding.count, plural(finding.count)});
    case CheckKind::dropped_events:
      return format_message(messages::finding_dropped,
                            {label, finding.count, plural(finding.count)});
    // Leaves the switch for the return below it, which also serves a value outside the listed
    // kinds. Its words come from the song's status and detail, not from the finding's figures.
    case CheckKind::unplayable: break;
  }
  return format_message(messages::finding_unplayable, {label, unplayable_text(song)});
}

// The error paths return before say_song, so an input refused here leaves `tally` as it was.
void report_check(Report& report, std::string_view label, std::span<const std::uint8_t> bytes,
                  const RunSettings& settings, CheckTally& tally) {
  const InputKind kind = detect_input(bytes);
  if (kind == InputKind::Wad) {
    const CheckedWad wad = check_wad(bytes, settings.bank.bytes, settings.options);
    // Damage has a line of its own that says what is wrong and at which offset; other failures are
    // told by their status alone.
    if (wad.status == ConversionStatus::Corrupted) {
      say_damaged(report, label, wad.detail, wad.error_offset);
      return;
    }
    if (wad.status != ConversionStatus::Ok) {
      say_status_error(report, wad.status, label, "");
      return;
    }
    // The list is tested for emptiness before its first song is read. A WAD with no songs and no
    // bank of its own is thus headed as having no bank.
    if (!settings.quiet) {
      // Every song of a WAD is checked with the same bank, its own or the one given.
      const bool with_bank = !wad.songs.empty() && wad.songs.front().bank;
      say(report, Tone::info,
          format_message(messages::check_heading,
                         {label, wad.songs.size(), plural(wad.songs.size()),
                          bank_words(wad.own_bank, with_bank, settings)}));
    }
    for (const SongCheck& song : wad.songs) {
      say_song(report, song, lump_label(label, song.name), label, settings, tally);
    }
    return;
  }
  if (kind != InputKind::Mus && kind != InputKind::Midi) {
    say(report, Tone::error, format_message(messages::check_not_a_song, {label}));
    return;
  }
  // A file on its own is one song, hence the fixed count of 1 with no plural ending in the
  // heading, and `false` for a bank of its own.
  const SongCheck song = check_song(bytes, settings.bank.bytes, settings.options);
  if (!settings.quiet) {
    say(report, Tone::info,
        format_message(messages::check_heading,
                       {label, 1, "", bank_words(false, song.bank, settings)}));
  }
  say_song(report, song, label, "", settings, tally);
}

void report_check_summary(Report& report, const CheckTally& tally, const RunSettings& settings) {
  // With 5 songs of which 3 play as written, 2 differ. One that differs, or one unchecked input,
  // is enough to fail the report.
  const std::uint32_t differ = tally.songs - tally.as_written;
  const bool wrong = differ > 0 || tally.unchecked > 0;
  // Set but not cleared, so a failure recorded earlier in the run stays.
  if (wrong) report.failed = true;
  if (settings.quiet && !wrong) return;
  if (tally.unchecked == 0) {
    say(report, wrong ? Tone::warning : Tone::info,
        format_message(messages::check_summary,
                       {tally.songs, plural(tally.songs), tally.as_written, differ}));
    return;
  }
  // Reached only with unchecked inputs, which make `wrong` true, so the tone needs no choice here.
  say(report, Tone::warning,
      format_message(messages::check_summary_unchecked,
                     {tally.songs, plural(tally.songs), tally.as_written, differ, tally.unchecked,
                      plural(tally.unchecked)}));
}

// Callers still write brelvane::check_input, while the linker symbol carries the inner namespace's
// name.
inline namespace BRELVANE_ABI_NAMESPACE {

CheckedInput check_input(std::span<const std::uint8_t> input, std::span<const std::uint8_t> bank,
                         const ConversionOptions& options, bool in_wad, std::string_view label) {
  return unless_out_of_memory([&] {
    CheckedInput checked;
    checked.kind = detect_input(input);
    // The kind is already filled in, so a caller whose options are refused still learns what the
    // input is.
    if (check_options(options) != ConversionStatus::Ok) {
      checked.status = ConversionStatus::InvalidOptions;
      return checked;
    }
    const bool wad = checked.kind == InputKind::Wad;
    if (wad) {
      CheckedWad songs = check_wad(input, bank, options);
      checked.status = songs.status;
      checked.error_offset = songs.error_offset;
      checked.detail = songs.detail;
      checked.songs = std::move(songs.songs);
    } else if (checked.kind == InputKind::Mus || checked.kind == InputKind::Midi) {
      checked.songs.push_back(check_song(input, bank, options, in_wad));
      // Ok says that the check was made. A song that cannot be played says so in its own status
      // and findings.
      checked.status = ConversionStatus::Ok;
    } else {
      checked.status = ConversionStatus::NotMus;
    }
    // A WAD's songs are named as its lumps; a MIDI lump checked on its own names the WAD it is
    // meant for as a command would.
    const std::string_view wad_label = wad      ? label
                                       : in_wad ? std::string_view(messages::unnamed_wad)
                                                : std::string_view();
    for (SongCheck& song : checked.songs) {
      const std::string song_label = wad ? lump_label(label, song.name) : std::string(label);
      // Taken by reference, as the song is, so that the text lands in the result that is returned.
      for (CheckFinding& finding : song.findings) {
        finding.text = finding_text(song, finding, song_label, wad_label);
      }
    }
    return checked;
  });
}

}  // namespace BRELVANE_ABI_NAMESPACE

}  // namespace brelvane
