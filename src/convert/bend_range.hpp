// A MIDI channel's pitch-bend range, as its controller changes set it through registered
// parameter 0, for the MIDI-to-MUS conversion that scales each bend to the score's range.
//
// Controllers 101 and 100 select a registered parameter (its high and low 7 bits; 127 and 127
// select none), 99 and 98 a non-registered one; data entry then sets the parameter selected
// last: controller 6 its high 7 bits, 38 its low 7 bits.  For parameter 0, the pitch-bend range,
// those are the semitones and the cents.  Reset all controllers (121) selects no parameter and
// gives the range its default again: 2 semitones, which is also the range of a score's wheel.
#pragma once

#include <cstdint>

#include "mus/mus_from_midi.hpp"

namespace brelvane {

inline constexpr std::uint8_t data_entry_controller = 6;
inline constexpr std::uint8_t data_entry_low_controller = 38;
inline constexpr std::uint8_t nrpn_low_controller = 98;
inline constexpr std::uint8_t nrpn_high_controller = 99;
inline constexpr std::uint8_t rpn_low_controller = 100;
inline constexpr std::uint8_t rpn_high_controller = 101;
inline constexpr std::uint8_t reset_all_controllers = 121;
// Either half of the number of no parameter.
inline constexpr std::uint8_t no_parameter = 0x7F;

struct BendRange {
  std::uint8_t semitones = score_bend_range_cents / 100;
  std::uint8_t cents = 0;
  // The registered parameter selected, high and low 7 bits.
  std::uint8_t parameter_high = no_parameter;
  std::uint8_t parameter_low = no_parameter;
  bool non_registered = false;  // a non-registered parameter was selected after it
  // The last 101 and the last 100 of the channel, which selected the parameter, have not yet
  // been taken up by a data entry that set the range (they count as dropped until they are).
  bool high_select_pending = false;
  bool low_select_pending = false;
};

// The range in cents (semitones x 100 + cents).
constexpr unsigned range_cents(const BendRange& range) {
  return 100u * range.semitones + range.cents;
}

// What a controller change did to the range.
struct BendRangeUse {
  bool sets_range = false;  // a data entry for parameter 0: used, so neither kept nor dropped
  // The selection events it took up, each counted as dropped when it came: no longer dropped.
  bool takes_high_select = false;
  bool takes_low_select = false;
};

// Follows controller `controller` changed to `value` on the channel of `range`.  Controllers
// other than 6, 38, 98 to 101 and 121 leave it as it is.
BendRangeUse follow_bend_range(BendRange& range, std::uint8_t controller, std::uint8_t value);

}  // namespace brelvane
