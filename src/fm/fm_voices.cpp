/*
 * Voice numbers stay in one list, least recently used first, and both searches scan it from the
 * front, so the first match is the one unused longest. The searches change nothing: marking a
 * voice used is a separate call, without which the same voice would be found again.
 */
#include "fm/fm_voices.hpp"

#include <algorithm>

namespace brelvane {

namespace {

// True when MUS channel `channel` ranks below `than`: a higher number ranks lower.
constexpr bool lower_priority(unsigned channel, unsigned than) {
  return channel > than;
}

}  // namespace

void reset_voice_table(FmVoiceTable& table, unsigned count) {
  table.count = static_cast<std::uint8_t>(count);
  for (unsigned voice = 0; voice < max_opl_voices; ++voice) {
    // Forgets the cached register values too, so none is taken as already on the chip.
    table.voices[voice] = FmVoice{};
    table.order[voice] = static_cast<std::uint8_t>(voice);
  }
}

void mark_used(FmVoiceTable& table, unsigned voice) {
  const auto first = table.order.begin();
  const auto last = first + table.count;
  const auto at = std::find(first, last, voice);
  // With four voices in order 0, 1, 2, 3, using 1 gives 0, 2, 3, 1. A voice beyond the count
  // leaves the order alone.
  if (at != last) std::rotate(at, at + 1, last);
}

unsigned free_voice(const FmVoiceTable& table) {
  for (unsigned i = 0; i < table.count; ++i) {
    const unsigned voice = table.order[i];
    if (!table.voices[voice].keyed) return voice;
  }
  return no_voice;
}

unsigned voice_to_take(const FmVoiceTable& table, unsigned channel) {
  for (unsigned i = 0; i < table.count; ++i) {
    const unsigned voice = table.order[i];
    if (table.voices[voice].keyed && table.voices[voice].second) return voice;
  }
  unsigned taken = no_voice;
  unsigned taken_channel = channel;
  for (unsigned i = 0; i < table.count; ++i) {
    const unsigned voice = table.order[i];
    const FmVoice& held = table.voices[voice];
    // The comparison is strict, so among equal channels the earliest in the order stays chosen:
    // for a note on channel 2, held channels 5, 9, 9 give the first 9.
    if (held.keyed && lower_priority(held.channel, taken_channel)) {
      taken = voice;
      taken_channel = held.channel;
    }
  }
  return taken;
}

unsigned keyed_voices(const FmVoiceTable& table) {
  unsigned keyed = 0;
  for (unsigned voice = 0; voice < table.count; ++voice) keyed += table.voices[voice].keyed;
  return keyed;
}

}  // namespace brelvane
