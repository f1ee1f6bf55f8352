// Composing MUS scores in tests: a header with chosen fields and events written one by one.
//
//     MusBuilder score;                       // 1 melodic channel, no instruments
//     score.play(0, 60, 100).delay(70)        // note 60 at velocity 100, then half a second
//          .release(0, 60).end();
//     std::vector<std::uint8_t> bytes = score.build();
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace brelvane::test {

struct MusBuilder {
  std::uint16_t score_length = 0;            // 0: the length of the events
  std::optional<std::uint16_t> score_start;  // default: right after the instrument list
  std::uint16_t primary_channels = 1;
  std::uint16_t secondary_channels = 0;
  std::vector<std::uint16_t> instruments;
  std::vector<std::uint8_t> events;

  MusBuilder& release(int channel, int note);
  // Without a velocity the note repeats the channel's last one.
  MusBuilder& play(int channel, int note);
  MusBuilder& play(int channel, int note, int velocity);
  MusBuilder& pitch_wheel(int channel, int position);
  MusBuilder& system(int channel, int controller);
  MusBuilder& controller(int channel, int controller, int value);
  MusBuilder& score_end(int channel = 0);
  MusBuilder& end() { return score_end(); }
  // Marks the last event as the last of its group and appends the delay that follows it.
  MusBuilder& delay(std::uint32_t ticks);
  // Bytes as they are, for scores that no well-behaved writer makes.
  MusBuilder& raw(std::initializer_list<std::uint8_t> bytes);

  std::vector<std::uint8_t> build() const;

 private:
  MusBuilder& event(int type, int channel, std::initializer_list<std::uint8_t> data);
  std::optional<std::size_t> last_event_;
};

// A delay as the MUS format writes it: 7 bits per byte, most significant first, as a MIDI
// variable-length quantity.
std::vector<std::uint8_t> mus_delay_bytes(std::uint32_t ticks);

}  // namespace brelvane::test
