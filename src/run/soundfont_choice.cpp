/*
 * Turns the bytes of a SoundFont into the run's shared source, and turns down General MIDI options
 * that cannot go together. Both checks say their own error, but their results read opposite ways:
 * true means loaded from read_soundfont_source, and refused from refuse_general_midi.
 */
#include "run/soundfont_choice.hpp"

#include "run/message_format.hpp"
#include "run/messages.hpp"
#include "run/report_lines.hpp"

namespace brelvane {

bool read_soundfont_source(Report& report, std::string_view label,
                           std::span<const std::uint8_t> bytes, SoundFontSource& source) {
  SoundFontLoad load = load_soundfont(bytes);
  if (!load.ok()) {
    // Only these two failures carry a detail and an offset into the report; on any failure
    // `source` is left untouched.
    if (load.status == ConversionStatus::Corrupted || load.status == ConversionStatus::NoBank) {
      say_damaged(report, label, load.detail, load.error_offset);
    } else {
      say_status_error(report, load.status, label, "");
    }
    return false;
  }
  // Read the name before the move below, which takes the font out of `load`.
  const std::string& name = soundfont_name(*load.soundfont);
  source.label =
      name.empty() ? std::string(label) : format_message(messages::soundfont_label, {label, name});
  source.font = std::move(load.soundfont);
  return true;
}

void say_no_default_soundfont(Report& report, std::string_view first) {
  say(report, Tone::error, format_message(messages::no_default_soundfont, {first}));
}

bool refuse_general_midi(Report& report, bool samples, const RunSettings& settings) {
  if (!general_midi(settings)) return false;
  const char* sf2 = option_word(OptionId::sf2);
  const char* gm = option_word(OptionId::gm);
  if (was_given(settings, OptionId::sf2) && was_given(settings, OptionId::gm)) {
    say(report, Tone::error, format_message(messages::soundfont_and_gm, {sf2, gm}));
    return true;
  }
  // Both given was refused above, so exactly one is set here.
  const char* given = was_given(settings, OptionId::sf2) ? sf2 : gm;
  if (!samples) {
    say(report, Tone::error, format_message(messages::general_midi_only_samples, {given}));
    return true;
  }
  // Stops at the first match in table order, so two FM-only options give one error, naming the
  // earlier entry.
  for (const OptionSpec& option : option_table) {
    if (option.fm_only && was_given(settings, option.id)) {
      say(report, Tone::error, format_message(messages::option_only_for_fm, {option.word, given}));
      return true;
    }
  }
  return false;
}

}  // namespace brelvane
