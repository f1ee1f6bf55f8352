/*
 * Decides which instrument bank songs play with and puts that choice, or its failure, into words.
 * A candidate file is first judged by its head, then read whole into a BankSource, which pairs a
 * label with a view of the lump's bytes. The bytes are not copied, so the file or WAD they came
 * from must outlive the source. An empty view stands for having no bank.
 */
#include "run/bank_choice.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "mus/mus_format.hpp"
#include "render/builtin_bank.hpp"
#include "run/message_format.hpp"
#include "run/messages.hpp"
#include "run/report_lines.hpp"

namespace brelvane {

BankSource builtin_bank_source() {
  return {builtin_bank(), messages::builtin_bank};
}

bool may_hold_bank(std::span<const std::uint8_t> head) {
  // A head too short to tell what it is counts as a possible bank, so that the full reading
  // decides.
  if (head.size() < mus_signature.size() || detect_input(head) == InputKind::Wad) return true;
  // Compares just the bytes at hand: a head of 6 bytes is held against the first 6 of the
  // signature, never past its own end.
  const std::size_t compared = std::min(head.size(), genmidi_signature.size());
  return std::equal(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(compared),
                    genmidi_signature.begin());
}

BankReading read_bank_source(std::string_view label, std::span<const std::uint8_t> bytes,
                             BankSource& source) {
  // The parsed bank serves to check the bytes and is dropped on return; what is kept is the lump's
  // span.
  const auto bank = std::make_unique<GenmidiBank>();
  BankReading reading = read_bank(bytes, *bank);
  // A WAD's bank, or its damage, is its GENMIDI lump's; a WAD without one holds none.
  const bool lump_found = reading.in_wad && reading.status != ConversionStatus::NoBank;
  source.label = lump_found ? format_message(messages::bank_label, {label}) : std::string(label);
  // Bytes that are neither a WAD nor the start of a GENMIDI lump hold no bank at all.
  if (bytes.empty() || (!reading.in_wad && reading.detail == ErrorDetail::bank_not_genmidi &&
                        detect_input(bytes) != InputKind::Wad)) {
    // Changes the status from damaged to holding none, so that say_bank_failure does not call a
    // file of another kind a broken bank.
    reading.status = ConversionStatus::NoBank;
  }
  source.bytes = reading.ok() ? reading.lump : std::span<const std::uint8_t>();
  return reading;
}

void say_bank_failure(Report& report, const BankSource& source, const BankReading& reading) {
  switch (reading.status) {
    case ConversionStatus::NoBank:
      say(report, Tone::error, format_message(messages::holds_no_bank, {source.label}));
      return;
    case ConversionStatus::Corrupted:
      say_damaged(report, source.label, reading.detail, reading.error_offset);
      return;
    default: say_status_error(report, reading.status, source.label, ""); return;
  }
}

BankSource bank_of_wad(std::span<const std::uint8_t> wad, std::string_view wad_label,
                       const RunSettings& settings, bool& own) {
  const auto bank = std::make_unique<GenmidiBank>();
  const BankReading reading = read_songs_bank(wad, settings.bank.bytes, *bank, own);
  // Without a bank of its own the WAD gets the run's source whole, label included, so the report
  // names the bank really used.
  if (!own) return settings.bank;
  return {reading.lump, format_message(messages::bank_label, {wad_label})};
}

void say_songs_bank(Report& report, std::string_view label, const BankSource& bank,
                    const RunSettings& settings) {
  if (settings.quiet || settings.many == OutputFormat::midi) return;
  if (settings.soundfont.font != nullptr) {
    say(report, Tone::info,
        format_message(messages::songs_soundfont, {label, settings.soundfont.label}));
    return;
  }
  if (bank.bytes.empty()) return;
  say(report, Tone::info, format_message(messages::songs_bank, {label, bank.label}));
}

}  // namespace brelvane
