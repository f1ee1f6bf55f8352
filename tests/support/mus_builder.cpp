/*
 * Writes MUS scores byte by byte. The event methods append to one buffer through event, which
 * remembers where the event began so that delay can mark it afterwards; build then puts a 16-byte
 * header and the instrument list in front.
 */
#include "support/mus_builder.hpp"

#include "support/midi_builder.hpp"

namespace brelvane::test {

std::vector<std::uint8_t> mus_delay_bytes(std::uint32_t ticks) {
  return midi_vlq(ticks);  // the same encoding as a MIDI delta time
}

MusBuilder& MusBuilder::event(int type, int channel, std::initializer_list<std::uint8_t> data) {
  last_event_ = events.size();
  // Bit 7 stays clear for delay to set, so the type must be 0 to 7 and the channel 0 to 15.
  events.push_back(static_cast<std::uint8_t>((type << 4) | channel));
  events.insert(events.end(), data);
  return *this;
}

MusBuilder& MusBuilder::release(int channel, int note) {
  return event(0, channel, {static_cast<std::uint8_t>(note)});
}

MusBuilder& MusBuilder::play(int channel, int note) {
  return event(1, channel, {static_cast<std::uint8_t>(note)});
}

MusBuilder& MusBuilder::play(int channel, int note, int velocity) {
  // Bit 7 of the note says that a velocity follows: note 60 is written as BC.
  return event(1, channel,
               {static_cast<std::uint8_t>(note | 0x80), static_cast<std::uint8_t>(velocity)});
}

MusBuilder& MusBuilder::pitch_wheel(int channel, int position) {
  return event(2, channel, {static_cast<std::uint8_t>(position)});
}

MusBuilder& MusBuilder::system(int channel, int controller) {
  return event(3, channel, {static_cast<std::uint8_t>(controller)});
}

MusBuilder& MusBuilder::controller(int channel, int controller, int value) {
  return event(4, channel,
               {static_cast<std::uint8_t>(controller), static_cast<std::uint8_t>(value)});
}

MusBuilder& MusBuilder::score_end(int channel) {
  return event(6, channel, {});
}

MusBuilder& MusBuilder::delay(std::uint32_t ticks) {
  // play(0, 60).delay(70) turns the event's first byte from 10 into 90 and appends 46
  // (hexadecimal). With no event to mark, only the delay bytes are added.
  if (last_event_) events[*last_event_] |= 0x80;
  const std::vector<std::uint8_t> bytes = mus_delay_bytes(ticks);
  events.insert(events.end(), bytes.begin(), bytes.end());
  return *this;
}

MusBuilder& MusBuilder::raw(std::initializer_list<std::uint8_t> bytes) {
  // Forgets the last event, so a following delay marks nothing.
  last_event_.reset();
  events.insert(events.end(), bytes);
  return *this;
}

std::vector<std::uint8_t> MusBuilder::build() const {
  // With two instruments the score starts at 16 + 2 * 2 = 20.
  const auto start = score_start.value_or(static_cast<std::uint16_t>(16 + 2 * instruments.size()));
  const auto length = score_length != 0 ? score_length : static_cast<std::uint16_t>(events.size());
  std::vector<std::uint8_t> bytes = {'M', 'U', 'S', 0x1A};
  auto put16 = [&](std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  };
  put16(length);
  put16(start);
  put16(primary_channels);
  put16(secondary_channels);
  put16(static_cast<std::uint16_t>(instruments.size()));
  put16(0);
  for (std::uint16_t instrument : instruments) put16(instrument);
  // Zeros fill the gap before a later start. An earlier start changes only the header field, and
  // the events still follow the instrument list.
  if (bytes.size() < start) bytes.resize(start, 0);
  bytes.insert(bytes.end(), events.begin(), events.end());
  return bytes;
}

}  // namespace brelvane::test
