/*
 * Turns the results of making MUS scores, from one MIDI file or from the MIDI lumps of a WAD, into
 * the lines of a Report. A MIDI file goes through report_midi_conversion, which in a verbose run
 * ends by opening a "Writing..." line, and then report_mus_put, which completes it once the fate
 * of the output is known. A WAD goes through report_wad_rewrite and then report_mus_put with
 * `rewrite` set. Both paths word their failures through say_midi_failure, and report_mus_put stays
 * silent after a failed result, so no failure is told twice. A quiet run loses the informative
 * lines but keeps errors and warnings.
 */
#include "run/mus_report.hpp"

#include "common/limits.hpp"
#include "mus/mus_writer.hpp"
#include "run/message_format.hpp"
#include "run/messages.hpp"

namespace brelvane {

namespace {

// "480 ticks per quarter note", or for SMPTE time "25 frames per second and 40 ticks per frame".
std::string division_text(std::uint16_t division) {
  // The top bit of a MIDI division selects SMPTE time; when it is clear, the whole value is the
  // ticks per quarter note, so 480 is printed as it is.
  if ((division & 0x8000) == 0) return format_message(messages::ticks_division, {division});
  // The high byte is the frame rate negated, in two's complement, so it must be read as signed:
  // for 0xE728 it is 0xE7, or -25, giving 25 frames, and the low byte 0x28 gives 40 ticks.
  const int frames = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
  // In a MIDI file 29 stands for the 29.97 frames per second of drop-frame time.
  const std::string rate = frames == 29 ? "29.97" : std::to_string(frames);
  return format_message(messages::smpte_division, {rate, division & 0xFFu});
}

// What had no place in the score, by kind: "3 controller changes (2 of controller 32, 1 of
// controller 100), 1 SysEx message".
std::string dropped_text(const DroppedEvents& dropped) {
  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  std::uint32_t controller_total = 0;
  std::string by_number;
  // The index is the controller's number, so the list comes out in rising order and the total is
  // summed on the way.
  for (std::size_t number = 0; number < dropped.controllers.size(); ++number) {
    const std::uint32_t count = dropped.controllers[number];
    if (count == 0) continue;
    controller_total += count;
    by_number += (by_number.empty() ? "" : ", ") +
                 format_message(messages::dropped_controller, {count, number});
  }
  if (controller_total > 0) {
    add(format_message(messages::dropped_controllers,
                       {controller_total, plural(controller_total), by_number}));
  }
  // The order of this table is the order in the sentence, after the controllers.
  const std::pair<std::uint32_t, const char*> kinds[] = {
      {dropped.key_pressure, messages::key_pressure_kind},
      {dropped.channel_pressure, messages::channel_pressure_kind},
      {dropped.sysex, messages::sysex_kind},
      {dropped.meta, messages::meta_kind},
  };
  for (const auto& [count, kind] : kinds) {
    if (count != 0) add(format_message(messages::dropped_kind, {count, kind, plural(count)}));
  }
  return text;
}

}  // namespace

// Says why a MIDI file or a MIDI lump could not become a score. The label is the name to show, a
// file's or the "WAD:lump" form, so both reports can share the texts.
void say_midi_failure(Report& report, std::string_view label, const ConversionResult& result) {
  switch (result.status) {
    case ConversionStatus::Corrupted:
      say(report, Tone::error,
          format_message(messages::damaged, {label, result.error_detail, result.error_offset}));
      return;
    case ConversionStatus::UnsupportedMidi:
      say(report, Tone::error, format_message(messages::format2, {label}));
      return;
    case ConversionStatus::ScoreTooLong:
      if (result.detail == ErrorDetail::score_too_long_in_time) {
        say(report, Tone::error, format_message(messages::score_too_long_in_time, {label}));
      } else {
        // For a score with too many bytes, output_size holds the length it would have needed;
        // nothing of that size was written.
        say(report, Tone::error,
            format_message(messages::score_too_many_bytes,
                           {label, result.output_size, max_mus_score_length}));
      }
      return;
    // There is only one label here, so it stands for both the input and the output that a status
    // text may name.
    default: say_status_error(report, result.status, label, label);
  }
}

// Left out when no track was counted, as there is then nothing to describe. It does not look at
// the status: a conversion that failed after the tracks were counted still gets its summary before
// the error.
void say_midi_summary(Report& report, std::string_view input, const ConversionResult& result) {
  if (result.midi_tracks == 0) return;
  say(report, Tone::info,
      format_message(messages::midi_summary,
                     {input, result.input_size, result.midi_format, result.midi_tracks,
                      plural(result.midi_tracks), division_text(result.midi_division)}));
}

void report_midi_conversion(Report& report, const RunLabels& labels, const ConversionResult& result,
                            const RunSettings& settings) {
  const bool verbose = !settings.quiet;
  if (verbose) say_midi_summary(report, labels.input, result);
  if (verbose) open_line(report, messages::converting);
  if (!result.ok()) {
    say_midi_failure(report, labels.input, result);
    return;
  }
  // A tick rate of 0 means that none was set and the usual MUS rate applies. The divisions below
  // rely on this replacement, which keeps the divisor from being 0.
  const std::uint32_t rate =
      settings.options.tick_rate == 0 ? mus_ticks_per_second : settings.options.tick_rate;
  if (verbose) {
    say(report, Tone::info, messages::done);
    // Whole seconds, the rest dropped: at 140 ticks per second, 1000 ticks are 7 seconds.
    say_playing_time(report, messages::playing_time_label, result.elapsed_ticks / rate);
    if (result.dropped.total() > 0) {
      say(report, Tone::info, format_message(messages::dropped, {dropped_text(result.dropped)}));
    }
    if (result.bends_scaled > 0) {
      say(report, Tone::info,
          format_message(messages::bends_scaled,
                         {result.bends_scaled, plural(result.bends_scaled)}));
    }
  }
  // The warnings are said in a quiet run too.
  if (result.bends_clipped > 0) {
    say(report, Tone::warning,
        format_message(messages::bends_clipped,
                       {result.bends_clipped, plural(result.bends_clipped)}));
  }
  // A loop from tick 0 needs no warning, since the engines start over at the beginning anyway. At
  // 140 ticks per second, a start at tick 10500 is 75 seconds, said as 1'15''.
  if (result.loop_start_tick > 0) {
    const std::uint32_t seconds = result.loop_start_tick / rate;
    say(report, Tone::warning,
        format_message(messages::loop_start_later,
                       {labels.input, result.loop_start_tick, seconds / 60, seconds % 60}));
  }
  if (verbose) open_line(report, messages::writing);
}

void report_wad_rewrite(Report& report, const RunLabels& labels, std::span<const std::uint8_t> wad,
                        std::span<const std::uint8_t> rewritten,
                        const std::vector<WadLumpFailure>& failures, const ConversionResult& result,
                        const RunSettings& settings) {
  // Corrupted without any failed lump means that the WAD itself is damaged. With failed lumps, the
  // loop below reports each one with its own detail and offset instead.
  if (result.status == ConversionStatus::Corrupted && failures.empty()) {
    say(report, Tone::error,
        format_message(messages::damaged,
                       {labels.input, result.error_detail, result.error_offset}));
    return;
  }
  for (const WadLumpFailure& failure : failures) {
    say_midi_failure(report, lump_label(labels.input, failure.name), failure.result);
  }
  // One failed lump is enough for the WAD not to be written, so this line closes the list of
  // failures with their count.
  if (!failures.empty()) {
    const std::size_t count = failures.size();
    say(report, Tone::error,
        format_message(messages::wad_not_written, {labels.output, count, plural(count)}));
    return;
  }
  if (!result.ok()) {
    say_midi_failure(report, labels.input, result);
    return;
  }
  if (settings.quiet) return;
  // The new WAD holds the same lumps in the same order: the MUS scores at the entries where the
  // MIDI files were.
  const WadListing before = list_wad_music(wad);
  // `wad` must still hold the input's bytes here, as both listings are made only now, from the two
  // WADs themselves.
  const WadListing after = list_wad_music(rewritten);
  for (const WadMusic& lump : before.music) {
    if (lump.kind != InputKind::Midi) continue;
    std::uint64_t size = 0;
    for (const WadMusic& score : after.music) {
      // Matched by entry index and not by name, because a WAD may hold two lumps of the same name.
      // The size stays 0 if no score is found at that entry.
      if (score.index == lump.index) size = score.size;
    }
    say(report, Tone::info,
        format_message(messages::lump_to_mus, {lump_label(labels.input, lump.name), size}));
  }
}

void report_mus_put(Report& report, const RunLabels& labels, const ConversionResult& result,
                    bool rewrite, PutOutcome put, const RunSettings& settings) {
  if (!result.ok()) return;
  // The order of the two tests matters: say_put has to run in a quiet run too, and `quiet` only
  // holds back the lines after it.
  if (!say_put(report, labels, put) || settings.quiet) return;
  // A rewritten WAD had no "Writing..." line to complete, and its lumps have been named one by
  // one, so only the size of the output is left to say.
  if (!rewrite) {
    say(report, Tone::info, messages::done);
    say(report, Tone::info, format_message(messages::converted, {labels.input}));
  }
  say(report, Tone::info,
      format_message(messages::mus_written, {labels.output, result.output_size}));
}

}  // namespace brelvane
