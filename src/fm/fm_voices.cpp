#include "fm/fm_voices.hpp"

#include <algorithm>

namespace brelvane {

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

unsigned voice_to_take(const FmVoiceTable& table, unsigned instrument, unsigned channel) {
  // Every voice held: each was last used when a note took it, so the order by most recent use
  // is the order in which they were taken.
  for (unsigned i = table.count; i-- > 0;) {
    if (table.voices[table.order[i]].instrument > instrument) return table.order[i];
  }
  for (unsigned i = table.count; i-- > 0;) {
    if (table.voices[table.order[i]].channel == channel) return table.order[i];
  }
  return table.order[0];
}

unsigned keyed_voices(const FmVoiceTable& table) {
  unsigned keyed = 0;
  for (unsigned voice = 0; voice < table.count; ++voice) keyed += table.voices[voice].keyed;
  return keyed;
}

}  // namespace brelvane
