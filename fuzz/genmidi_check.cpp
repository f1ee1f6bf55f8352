/*
 * Reads a GENMIDI lump a second time from fixed offsets and holds the library's reader, writer and
 * player to the result. `check_genmidi` leads: `expected_reading` predicts the error and its
 * offset, and only a lump that both readings accept goes on to `check_fields` and the write-back
 * comparison, which index the bank without testing its length. `check_playing` then runs once per
 * chip mode, on the bytes after the bank or on `composed_score`, with `convert_mus` as the
 * reference for how and where playing ends. An empty string means success throughout.
 */
#include "genmidi_check.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "fm/fm_player.hpp"
#include "fm/genmidi.hpp"

namespace brelvane::fuzz {

namespace {

using Bytes = std::vector<std::uint8_t>;

// 8 bytes of signature, 175 instruments of 36 bytes and 175 names of 32: 8 + 6300 + 5600.
constexpr std::size_t bank_size = 11908;
// A header of 4 bytes, then two voices of 16.
constexpr std::size_t instrument_size = 36;

std::size_t instrument_at(std::size_t index) {
  return 8 + instrument_size * index;
}

// Little-endian: FF FF gives -1. The caller must know that `at + 1` lies inside the lump.
int signed16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8));
}

// The error the lump calls for, read here apart from the library: the kind and the offset.
struct Expected {
  GenmidiError error = GenmidiError::none;
  // Stays 0 for a wrong signature, whichever byte differs; for a lump cut short it is the lump's
  // size.
  std::size_t offset = 0;
};

// The order of the tests decides which error is expected when a lump has several: signature,
// length, then the instruments in turn, each with its fixed note before its voices.
Expected expected_reading(std::span<const std::uint8_t> lump) {
  const char* const signature = "#OPL_II#";
  // Stops at the end of a short lump, so "#OP" passes here and is then cut short at offset 3,
  // while "#OX" is refused as not GENMIDI.
  for (std::size_t i = 0; i < 8 && i < lump.size(); ++i) {
    if (lump[i] != static_cast<std::uint8_t>(signature[i])) return {GenmidiError::not_genmidi, 0};
  }
  if (lump.size() < bank_size) return {GenmidiError::cut_short, lump.size()};
  for (std::size_t index = 0; index < 175; ++index) {
    const std::size_t at = instrument_at(index);
    const unsigned flags = lump[at] | unsigned{lump[at + 1]} << 8;
    // From instrument 128 on, the fixed note counts even with flag bit 0 clear; below that, a
    // value above 127 is accepted unless the bit is set.
    if (((flags & 1) != 0 || index >= 128) && lump[at + 3] > 127) {
      return {GenmidiError::fixed_note_out_of_range, at + 3};
    }
    // The second voice is tested only when flag bit 2 is set. In instrument 0 its note offset is
    // at 8 + 4 + 16 + 14 = 42.
    for (std::size_t voice = 0; voice < ((flags & 4) != 0 ? 2u : 1u); ++voice) {
      const std::size_t field = at + 4 + 16 * voice + 14;
      const int offset = signed16(lump, field);
      if (offset < -128 || offset > 127) return {GenmidiError::note_offset_out_of_range, field};
    }
  }
  return {};
}

std::string check_fields(std::span<const std::uint8_t> lump, const GenmidiBank& bank) {
  for (std::size_t index = 0; index < 175; ++index) {
    const std::size_t at = instrument_at(index);
    const GenmidiInstrument& instrument = bank.instruments[index];
    if (instrument.flags != (lump[at] | lump[at + 1] << 8) ||
        instrument.fine_tuning != lump[at + 2] || instrument.fixed_note != lump[at + 3]) {
      return "an instrument's header is not its bytes";
    }
    // Both voices are compared even when the flags leave the second unused, so an out-of-range
    // offset that `expected_reading` passed over there must still be read unchanged.
    for (std::size_t voice = 0; voice < 2; ++voice) {
      const std::size_t v = at + 4 + 16 * voice;
      const GenmidiVoice& read = instrument.voices[voice];
      if (read.modulator.characteristic != lump[v] || read.modulator.level != lump[v + 5] ||
          read.feedback != lump[v + 6] || read.carrier.characteristic != lump[v + 7] ||
          read.carrier.level != lump[v + 12] || read.note_offset != signed16(lump, v + 14)) {
        return "a voice is not its bytes";
      }
    }
    const std::size_t name_at = 8 + 175 * instrument_size + 32 * index;
    const GenmidiName& name = bank.names[index];
    if (!std::equal(name.begin(), name.end(), lump.begin() + static_cast<std::ptrdiff_t>(name_at),
                    [](char read, std::uint8_t stored) {
                      // Where char is signed, a stored 0x80 would otherwise compare as -128
                      // against 128.
                      return static_cast<std::uint8_t>(read) == stored;
                    })) {
      return "a name is not its bytes";
    }
  }
  return {};
}

// A score of its own for a bank that comes alone: every melodic channel and percussion, the
// instruments across the bank, the wheel, volume, pan and a system event.
Bytes composed_score() {
  Bytes score = {'M', 'U', 'S', 0x1A, 0, 0, 16, 0, 15, 0, 0, 0, 0, 0, 0, 0};
  // A delay of -1 leaves the event's top bit clear, so the next event belongs to the same group; 0
  // or more sets the bit and adds a delay byte. One byte is enough because the delays here stay
  // below 128.
  const auto event = [&](unsigned type, unsigned channel, std::initializer_list<unsigned> data,
                         int delay) {
    score.push_back(static_cast<std::uint8_t>((delay >= 0 ? 0x80 : 0) | type << 4 | channel));
    for (const unsigned byte : data) score.push_back(static_cast<std::uint8_t>(byte));
    if (delay >= 0) score.push_back(static_cast<std::uint8_t>(delay));
  };
  for (unsigned round = 0; round < 9; ++round) {
    for (unsigned channel = 0; channel < 16; ++channel) {
      if (channel != 15) event(4, channel, {0, (round * 16 + channel * 7) % 128}, -1);
      event(2, channel, {round * 31 % 256}, -1);
      event(4, channel, {3, 40 + round * 10}, -1);
      event(4, channel, {4, round * 15}, -1);
      // Notes stay below 128: at most 114 on the melodic channels and 78 on channel 15. Bit 7 of
      // the note byte announces the volume byte after it.
      const unsigned note = channel == 15 ? 30 + round * 6 : 20 + round * 10 + channel;
      event(1, channel, {0x80 | note, 20 + round * 12}, static_cast<int>(channel % 3));
    }
    // Releases the note that channel `round` has just played: in round 3, 20 + 30 + 3 = 53 on
    // channel 3. The round's other notes get no release of their own, so notes pile up against the
    // voice limit.
    event(0, round % 15, {20 + round * 10 + round % 15}, 5);
    if (round == 6) event(3, 2, {11}, -1);
  }
  event(3, 0, {10}, 1);
  event(6, 0, {}, -1);
  return score;
}

std::string check_playing(std::span<const std::uint8_t> mus, const GenmidiBank& bank, OplMode mode,
                          GenmidiCheckFigures& figures) {
  const unsigned limit = mode == OplMode::opl2 ? 9 : 18;
  ConversionOptions options;
  // A large track capacity keeps a full track from ending the conversion at a place the player
  // knows nothing of.
  options.track_buffer_kb = 16 * 1024;
  const ConversionResult converted = convert_mus(mus, options);
  FmPlayer player;
  std::vector<OplWrite> writes;
  const ConversionStatus start = fm_player_start(player, mus, bank, mode, writes);
  if (start != ConversionStatus::Ok) {
    if (start != converted.status || player.error_offset != converted.error_offset) {
      return "the player refuses the header otherwise than the conversion";
    }
    return writes.empty() ? std::string() : "a refused score wrote to the chip";
  }
  // Key-on state per chip channel, the second register set's nine after the first's.
  std::array<bool, 18> keyed{};
  std::uint32_t tick = 0;
  std::size_t groups = 0;
  // The first pass checks what `fm_player_start` wrote, each later one the writes of the group
  // just played.
  for (;;) {
    for (const OplWrite& write : writes) {
      const unsigned low = write.address & 0xFF;
      // Also keeps the index into `keyed` in range, since `address >> 8` can only be 0 or 1
      // afterwards.
      if (write.address > (mode == OplMode::opl2 ? 0xFFu : 0x1FFu) || low < 0x01 || low > 0xF5) {
        return "a write outside the mode's registers";
      }
      if (write.address == 0x105 && mode != OplMode::opl3) return "OPL3 mode out of it";
      if (low >= 0xB0 && low <= 0xB8) {
        // Address 0x1B2 gives 1 * 9 + 2 = 11. Counting after each write catches a channel keyed on
        // before another is released, even inside one group.
        keyed[(write.address >> 8) * 9 + low - 0xB0] = (write.value & 0x20) != 0;
        if (static_cast<unsigned>(std::count(keyed.begin(), keyed.end(), true)) > limit) {
          return "more channels keyed on than the mode has";
        }
      }
    }
    figures.writes += writes.size();
    writes.clear();
    if (!fm_play_group(player, tick, writes)) break;
    // A group takes at least one byte of the score, so this also ends the loop should the player
    // stop advancing.
    if (++groups > mus.size()) return "more groups than the score has bytes";
  }
  if (!writes.empty()) return "the end of the score wrote to the chip";
  figures.groups += groups;
  if (player.status != converted.status) return "playing ends otherwise than the conversion";
  if (converted.ok()) {
    if (player.truncated != converted.truncated || tick != converted.elapsed_ticks) {
      return "playing ends at another place than the conversion";
    }
  } else if (player.error_offset != converted.error_offset) {
    return "playing ends at another event than the conversion";
  }
  const FmFigures& played = player.figures;
  if (played.most_voices_in_use > limit || played.most_voices_in_use > played.most_voices_needed) {
    return "more voices in use than there are or than needed";
  }
  // With 12 voices needed, the flag must be set in OPL2 mode (limit 9) and clear in the two modes
  // with 18.
  if (played.voices_exceeded != (played.most_voices_needed > limit)) {
    return "the excess is not the voices needed above the mode's";
  }
  if (!played.voices_exceeded && played.notes_cut != 0) return "notes cut though voices were free";
  if (played.notes_cut > played.notes_played) return "more notes cut than played";
  // `writes` was found empty above, so the loop below sees the restart's writes alone.
  fm_player_restart(player, writes);
  for (const OplWrite& write : writes) {
    if ((write.value & 0x20) != 0 || (write.address & 0xF0) != 0xB0) {
      return "the restart wrote something else than key-offs";
    }
  }
  return {};
}

}  // namespace

std::string check_genmidi(std::span<const std::uint8_t> lump, GenmidiCheckFigures& figures) {
  // Each call starts from zero, so a caller that wants totals adds them up itself.
  figures = {};
  const Expected expected = expected_reading(lump);
  GenmidiBank bank;
  const GenmidiCheck check = read_genmidi(lump, bank);
  if (check.error != expected.error) return "the reader's error is not the one expected";
  if (check.error_offset > lump.size()) return "the error offset lies past the input";
  if (!check.ok()) {
    if (check.error_offset != expected.offset) return "the error is not at its field";
    if (*genmidi_error_text(check.error) == '\0') return "an error without a text";
    return {};
  }
  figures.read = true;
  std::string failure = check_fields(lump, bank);
  if (!failure.empty()) return failure;
  std::array<std::uint8_t, genmidi_size> written{};
  write_genmidi(bank, written);
  if (!std::equal(written.begin(), written.end(), lump.begin())) {
    return "the bank does not write back the bytes it was read from";
  }
  // Held in a local because `mus` may be a view of it during all three runs.
  const Bytes composed = composed_score();
  figures.own_score = lump.size() > bank_size;
  const std::span<const std::uint8_t> mus =
      figures.own_score ? lump.subspan(bank_size) : std::span<const std::uint8_t>(composed);
  for (const OplMode mode : {OplMode::opl2, OplMode::dual_opl2, OplMode::opl3}) {
    failure = check_playing(mus, bank, mode, figures);
    if (!failure.empty()) return failure;
  }
  return {};
}

}  // namespace brelvane::fuzz
