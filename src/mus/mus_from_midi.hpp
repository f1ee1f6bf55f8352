// What the MIDI messages a MUS score has room for become in it: the inverse of
// `controller_map`, and the scale of the pitch wheel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mus/mus_format.hpp"

namespace brelvane {

// MUS controller numbers from this one on are those of system events (they carry no value).
inline constexpr std::uint8_t first_system_controller = 10;
// A MIDI controller that no MUS controller number gives.
inline constexpr std::uint8_t no_mus_controller = 0xFF;
// MIDI controller numbers run from 0 to 127.
inline constexpr std::size_t midi_controller_count = 128;

// MIDI controller number to the MUS controller number whose entry of `controller_map` it is:
// 1 to 9 for change-controller events, 10 to 14 for system events, `no_mus_controller` for the
// rest.  Entry 0 of the map, the instrument, becomes a program change rather than a controller,
// so it has no place here.
inline constexpr std::array<std::uint8_t, midi_controller_count> mus_controller_of = [] {
  std::array<std::uint8_t, midi_controller_count> inverse{};
  inverse.fill(no_mus_controller);
  for (std::size_t mus = 1; mus < controller_map.size(); ++mus) {
    inverse[controller_map[mus]] = static_cast<std::uint8_t>(mus);
  }
  return inverse;
}();

// Every MUS controller number from 1 on names its own MIDI controller, so the inverse loses
// none of them.
static_assert([] {
  for (std::size_t mus = 1; mus < controller_map.size(); ++mus) {
    if (mus_controller_of[controller_map[mus]] != mus) return false;
  }
  return true;
}());

// The instrument list names melodic instruments by their program (0 to 127) and percussion
// instruments by their note plus 100 (100 to 227).
inline constexpr std::uint16_t percussion_instrument_base = 100;
inline constexpr std::size_t instrument_number_count = percussion_instrument_base + 128;

// A MUS pitch-wheel position p (0 to 255, centre 128) is the 14-bit MIDI bend p x 64.
inline constexpr unsigned midi_bend_per_wheel_step = 64;
inline constexpr unsigned max_wheel_position = 255;

// The position of the 14-bit MIDI bend `bend`, rounded to the nearest step (halves up).
constexpr std::uint8_t wheel_position_of(unsigned bend) {
  const unsigned position = (bend + midi_bend_per_wheel_step / 2) / midi_bend_per_wheel_step;
  return static_cast<std::uint8_t>(position < max_wheel_position ? position : max_wheel_position);
}

// The wheel of a score bends 2 semitones either way (128 steps of 1/64 semitone from the
// centre), which is also the pitch-bend range of a MIDI channel until the file sets another.
inline constexpr unsigned score_bend_range_cents = 200;
// The centre of a 14-bit MIDI bend: no bend.
inline constexpr int midi_bend_centre = 8192;

struct ScaledBend {
  std::uint8_t position = mus_wheel_centre;
  bool clipped = false;  // the bend goes beyond the score's 2 semitones either way
};

// The wheel position of the 14-bit MIDI bend `bend` on a channel whose range is `range_cents`.
// The bend is (bend - 8192) / 8192 x range semitones, at 64 steps a semitone from the centre:
// 128 + (bend - 8192) x range_cents / 12800 steps, rounded to the nearest step (halves up, as
// `wheel_position_of`), and kept within 0 to 255.  At 200 cents that is `wheel_position_of`.
constexpr ScaledBend scaled_wheel_position(unsigned bend, unsigned range_cents) {
  constexpr std::int64_t per_step = std::int64_t{midi_bend_centre} * score_bend_range_cents /
                                    mus_wheel_centre;  // 12800: bend x cents of one step
  constexpr std::int64_t limit = std::int64_t{midi_bend_centre} * score_bend_range_cents;
  const std::int64_t offset = (std::int64_t{bend} - midi_bend_centre) * range_cents;
  // floor((offset + per_step / 2) / per_step), for negative offsets too.
  const std::int64_t shifted = offset + per_step / 2;
  const std::int64_t steps = shifted / per_step - (shifted % per_step < 0 ? 1 : 0);
  const std::int64_t position = mus_wheel_centre + steps;
  ScaledBend scaled;
  scaled.clipped = offset > limit || offset < -limit;
  scaled.position = static_cast<std::uint8_t>(
      position < 0 ? 0 : (position > max_wheel_position ? max_wheel_position : position));
  return scaled;
}

// At the score's own range the scale is the plain one, for every bend.
static_assert([] {
  for (unsigned bend = 0; bend < 2 * midi_bend_centre; ++bend) {
    const ScaledBend scaled = scaled_wheel_position(bend, score_bend_range_cents);
    if (scaled.position != wheel_position_of(bend) || scaled.clipped) return false;
  }
  return true;
}());

}  // namespace brelvane
