/*
 * Lays out a GENMIDI lump byte by byte from the builder's fields, and fills a builder with
 * distinctive test values. build starts from a zeroed buffer of fixed size and writes each field
 * at a computed offset, so bytes left alone stay zero.
 */
#include "support/genmidi_builder.hpp"

#include <algorithm>

namespace brelvane::test {

namespace {

// Writes 16 bytes from `at`, which the buffer must already hold.
void put_voice(std::vector<std::uint8_t>& bytes, std::size_t at,
               const GenmidiBuilder::Voice& voice) {
  std::copy(voice.modulator.begin(), voice.modulator.end(), bytes.data() + at);
  bytes[at + 6] = voice.feedback;
  std::copy(voice.carrier.begin(), voice.carrier.end(), bytes.data() + at + 7);
  bytes[at + 13] = voice.unused;
  // The unsigned type keeps the two's complement bits of a negative offset: -12 is 0xFFF4, written
  // F4 FF.
  const auto offset = static_cast<std::uint16_t>(voice.note_offset);
  bytes[at + 14] = static_cast<std::uint8_t>(offset & 0xFF);
  bytes[at + 15] = static_cast<std::uint8_t>(offset >> 8);
}

}  // namespace

std::vector<std::uint8_t> GenmidiBuilder::build() const {
  std::vector<std::uint8_t> bytes(size, 0);
  const std::string signature = "#OPL_II#";
  std::copy(signature.begin(), signature.end(), bytes.begin());
  for (std::size_t i = 0; i < instruments.size(); ++i) {
    const Instrument& instrument = instruments[i];
    const std::size_t at = instrument_at(i);
    bytes[at] = static_cast<std::uint8_t>(instrument.flags & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(instrument.flags >> 8);
    bytes[at + 2] = instrument.fine_tuning;
    bytes[at + 3] = instrument.fixed_note;
    put_voice(bytes, voice_at(i, 0), instrument.voices[0]);
    put_voice(bytes, voice_at(i, 1), instrument.voices[1]);
    const std::string& name = names[i];
    // A longer name is cut at 32 bytes, and a shorter one keeps the zeros after it.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 32), bytes.data() + name_at(i));
  }
  return bytes;
}

GenmidiBuilder distinct_bank() {
  GenmidiBuilder bank;
  for (std::size_t i = 0; i < bank.instruments.size(); ++i) {
    GenmidiBuilder::Instrument& instrument = bank.instruments[i];
    const auto n = static_cast<std::uint8_t>(i);
    // Every flag combination, the undefined bits too.
    instrument.flags = static_cast<std::uint16_t>((i % 8) | (i % 3 == 0 ? 0x0100 * i : 0));
    instrument.fine_tuning = static_cast<std::uint8_t>(255 - i);
    instrument.fixed_note = static_cast<std::uint8_t>(i % 128);
    for (std::size_t v = 0; v < 2; ++v) {
      GenmidiBuilder::Voice& voice = instrument.voices[v];
      for (std::size_t b = 0; b < 6; ++b) {
        // Instrument 0 gets 1 to 6 and 8 to 13 in voice 0, 17 to 22 and 24 to 29 in voice 1; the
        // largest value in the bank, 203, still fits a byte.
        voice.modulator[b] = static_cast<std::uint8_t>(n + 16 * v + b + 1);
        voice.carrier[b] = static_cast<std::uint8_t>(n + 16 * v + b + 8);
      }
      voice.feedback = static_cast<std::uint8_t>(n ^ 0x5A);
      voice.unused = static_cast<std::uint8_t>(n + 100 + v);
      voice.note_offset =
          static_cast<std::int16_t>(static_cast<int>(i % 61) - 30 - 7 * static_cast<int>(v));
    }
    bank.names[i] = "Instrument " + std::to_string(i);
  }
  // A name of all 32 bytes, and one with bytes after its NUL.
  bank.names[5] = std::string(32, 'N');
  // The explicit length keeps the bytes after the NUL, where a plain literal would end.
  bank.names[6] = std::string("Short\0junk after", 16);
  return bank;
}

}  // namespace brelvane::test
