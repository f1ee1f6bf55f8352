/*
 * Follows one channel's pitch-bend range through the state in BendRange: 101 and 100 choose the
 * parameter and become pending, and a later 6 or 38 sets the range and reports which selections it
 * used.
 */
#include "convert/bend_range.hpp"

namespace brelvane {

namespace {

bool selects_bend_range(const BendRange& range) {
  return !range.non_registered && range.parameter_high == 0 && range.parameter_low == 0;
}

// A data entry that sets the range takes up the selection events still pending.
BendRangeUse set_by_data_entry(BendRange& range) {
  BendRangeUse use;
  use.sets_range = true;
  use.takes_high_select = range.high_select_pending;
  use.takes_low_select = range.low_select_pending;
  // Cleared so that each selection is reported once: after 101, 100, 6, 38, the 6 takes both and
  // the 38 takes none.
  range.high_select_pending = false;
  range.low_select_pending = false;
  return use;
}

}  // namespace

BendRangeUse follow_bend_range(BendRange& range, std::uint8_t controller, std::uint8_t value) {
  switch (controller) {
    case rpn_high_controller:
      range.parameter_high = value;
      range.non_registered = false;
      range.high_select_pending = true;
      return {};
    case rpn_low_controller:
      range.parameter_low = value;
      range.non_registered = false;
      range.low_select_pending = true;
      return {};
    case nrpn_high_controller:
    // The registered halves stay stored, so a later 101 or 100 alone makes them count again.
    case nrpn_low_controller: range.non_registered = true; return {};
    case data_entry_controller:
      if (!selects_bend_range(range)) return {};
      range.semitones = value;
      return set_by_data_entry(range);
    case data_entry_low_controller:
      if (!selects_bend_range(range)) return {};
      range.cents = value;
      return set_by_data_entry(range);
    case reset_all_controllers: range = BendRange{}; return {};
    default: return {};
  }
}

}  // namespace brelvane
