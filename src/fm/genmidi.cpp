#include "fm/genmidi.hpp"

#include <algorithm>

#include "common/byte_reader.hpp"
#include "convert/error_details.hpp"

namespace brelvane {

namespace {

// What counts as damage.  Only what no sound bank holds is refused: the three checks below.
// Everything else is a value the engines pass on to the chip, which uses the bits it has and
// ignores the rest, or a byte they never read:
// - flags other than the three defined are ignored (and delayed vibrato itself is unused);
// - any fine tuning is a detune;
// - the fixed note of an instrument that does not play it (a melodic instrument without the
//   fixed-pitch flag) is never read;
// - the five register values of an operator take any byte: registers 0x20, 0x60 and 0x80 use
//   all 8 bits, the waveform the low 3 (2 on an OPL2), and the key-scale and output-level bytes
//   are masked to their bits of register 0x40 when they are joined; Freedoom's banks store 0xC0
//   values with the output bits 4 and 5 set, which the player replaces with its own;
// - the unused byte, and the second voice of a single-voice instrument, are never read;
// - names are text for people, any bytes, with or without a NUL.
//
// The checks:
// 1. The signature: anything else is not a GENMIDI bank (the lump of another kind).
// 2. The length: a lump that ends before its last name is cut short.  A longer one is read, its
//    bank being complete.
// 3. A fixed note played (by a fixed-pitch instrument or any percussion instrument) must be a
//    note, 0 to 127: a value above names no key at all and can only come from a bank that is
//    damaged or is not what it seems.
// 4. A base note offset played (the first voice's, and the second's when the instrument is
//    double-voice) must lie within -128 to 127 semitones: beyond that it moves every note of the
//    score outside the range of notes, which no bank means to do.

void put_little_endian16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr std::uint8_t highest_note = 127;
constexpr int lowest_note_offset = -128;
constexpr int highest_note_offset = 127;

std::size_t instrument_at(std::size_t index) {
  return genmidi_instruments_offset + index * genmidi_instrument_size;
}

std::size_t voice_at(std::size_t index, std::size_t voice) {
  return instrument_at(index) + genmidi_voices_offset + voice * genmidi_voice_size;
}

GenmidiOperator read_operator(const std::uint8_t* bytes) {
  return {bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]};
}

void put_operator(std::uint8_t* bytes, const GenmidiOperator& op) {
  bytes[0] = op.characteristic;
  bytes[1] = op.attack_decay;
  bytes[2] = op.sustain_release;
  bytes[3] = op.waveform;
  bytes[4] = op.key_scale;
  bytes[5] = op.level;
}

GenmidiVoice read_voice(const std::uint8_t* bytes) {
  GenmidiVoice voice;
  voice.modulator = read_operator(bytes + genmidi_modulator_offset);
  voice.feedback = bytes[genmidi_feedback_offset];
  voice.carrier = read_operator(bytes + genmidi_carrier_offset);
  voice.unused = bytes[genmidi_unused_offset];
  voice.note_offset =
      static_cast<std::int16_t>(little_endian16(bytes + genmidi_note_offset_offset));
  return voice;
}

void put_voice(std::uint8_t* bytes, const GenmidiVoice& voice) {
  put_operator(bytes + genmidi_modulator_offset, voice.modulator);
  bytes[genmidi_feedback_offset] = voice.feedback;
  put_operator(bytes + genmidi_carrier_offset, voice.carrier);
  bytes[genmidi_unused_offset] = voice.unused;
  put_little_endian16(bytes + genmidi_note_offset_offset,
                      static_cast<std::uint16_t>(voice.note_offset));
}

GenmidiCheck refuse(GenmidiError error, std::size_t offset) {
  return {error, offset};
}

// Checks 3 and 4 for one instrument.
GenmidiCheck check_instrument(std::size_t index, const GenmidiInstrument& instrument) {
  const bool plays_fixed_note = instrument.fixed_pitch() || index >= genmidi_melodic_count;
  if (plays_fixed_note && instrument.fixed_note > highest_note) {
    return refuse(GenmidiError::fixed_note_out_of_range,
                  instrument_at(index) + genmidi_fixed_note_offset);
  }
  const std::size_t voices_played = instrument.double_voice() ? 2 : 1;
  for (std::size_t voice = 0; voice < voices_played; ++voice) {
    const int offset = instrument.voices[voice].note_offset;
    if (offset < lowest_note_offset || offset > highest_note_offset) {
      return refuse(GenmidiError::note_offset_out_of_range,
                    voice_at(index, voice) + genmidi_note_offset_offset);
    }
  }
  return {};
}

}  // namespace

ErrorDetail genmidi_detail(GenmidiError error) {
  switch (error) {
    case GenmidiError::none: return ErrorDetail::none;
    case GenmidiError::not_genmidi: return ErrorDetail::bank_not_genmidi;
    case GenmidiError::cut_short: return ErrorDetail::bank_cut_short;
    case GenmidiError::fixed_note_out_of_range: return ErrorDetail::bank_fixed_note_out_of_range;
    case GenmidiError::note_offset_out_of_range: return ErrorDetail::bank_note_offset_out_of_range;
  }
  return ErrorDetail::none;
}

const char* genmidi_error_text(GenmidiError error) {
  return detail_text(genmidi_detail(error));
}

GenmidiCheck read_genmidi(std::span<const std::uint8_t> lump, GenmidiBank& bank) {
  const std::size_t compared = std::min(lump.size(), genmidi_signature.size());
  if (!std::equal(lump.begin(), lump.begin() + static_cast<std::ptrdiff_t>(compared),
                  genmidi_signature.begin())) {
    return refuse(GenmidiError::not_genmidi, 0);
  }
  if (lump.size() < genmidi_size) return refuse(GenmidiError::cut_short, lump.size());

  GenmidiBank read;
  for (std::size_t index = 0; index < genmidi_instrument_count; ++index) {
    const std::uint8_t* const at = lump.data() + instrument_at(index);
    GenmidiInstrument& instrument = read.instruments[index];
    instrument.flags = little_endian16(at + genmidi_flags_offset);
    instrument.fine_tuning = at[genmidi_fine_tuning_offset];
    instrument.fixed_note = at[genmidi_fixed_note_offset];
    for (std::size_t voice = 0; voice < 2; ++voice) {
      instrument.voices[voice] = read_voice(lump.data() + voice_at(index, voice));
    }
    const GenmidiCheck check = check_instrument(index, instrument);
    if (!check.ok()) return check;
  }
  for (std::size_t index = 0; index < genmidi_instrument_count; ++index) {
    const std::uint8_t* const at = lump.data() + genmidi_names_offset + index * genmidi_name_size;
    std::copy(at, at + genmidi_name_size, read.names[index].begin());
  }
  bank = read;
  return {};
}

void write_genmidi(const GenmidiBank& bank, std::span<std::uint8_t, genmidi_size> lump) {
  std::copy(genmidi_signature.begin(), genmidi_signature.end(), lump.begin());
  for (std::size_t index = 0; index < genmidi_instrument_count; ++index) {
    std::uint8_t* const at = lump.data() + instrument_at(index);
    const GenmidiInstrument& instrument = bank.instruments[index];
    put_little_endian16(at + genmidi_flags_offset, instrument.flags);
    at[genmidi_fine_tuning_offset] = instrument.fine_tuning;
    at[genmidi_fixed_note_offset] = instrument.fixed_note;
    for (std::size_t voice = 0; voice < 2; ++voice) {
      put_voice(lump.data() + voice_at(index, voice), instrument.voices[voice]);
    }
  }
  for (std::size_t index = 0; index < genmidi_instrument_count; ++index) {
    std::copy(bank.names[index].begin(), bank.names[index].end(),
              lump.data() + genmidi_names_offset + index * genmidi_name_size);
  }
}

std::string_view genmidi_name(const GenmidiBank& bank, std::size_t instrument) {
  const GenmidiName& name = bank.names[instrument];
  return {name.data(),
          static_cast<std::size_t>(std::find(name.begin(), name.end(), '\0') - name.begin())};
}

const GenmidiInstrument* percussion_instrument(const GenmidiBank& bank, unsigned note) {
  if (note < genmidi_first_percussion_note || note > genmidi_last_percussion_note) return nullptr;
  return &bank.instruments[genmidi_melodic_count + note - genmidi_first_percussion_note];
}

}  // namespace brelvane
