// The chip's registers written by field, for the tests that compose register streams: one
// operator's five registers, a channel's two operators and its 0xC0, a note keyed on.  A class
// that has `write(address, value)` takes them by deriving from OplWrites<itself>.
#pragma once

namespace brelvane::test {

// One operator's registers, as fields.
struct Op {
  int am = 0, vib = 0, egt = 1, ksr = 0, mult = 1;
  int ksl = 0, tl = 0;
  int ar = 15, dr = 0;
  int sl = 0, rr = 15;
  int ws = 0;
};

// Register offsets of channel c's (0-8) two operators.
inline int operator_offset(int c, int which) {
  return c % 3 + 8 * (c / 3) + 3 * which;
}

template <typename Writer>
class OplWrites {
 public:
  void set_operator(int set, int offset, const Op& o) {
    const int at = 256 * set + offset;
    put(0x20 + at, o.am << 7 | o.vib << 6 | o.egt << 5 | o.ksr << 4 | o.mult);
    put(0x40 + at, o.ksl << 6 | o.tl);
    put(0x60 + at, o.ar << 4 | o.dr);
    put(0x80 + at, o.sl << 4 | o.rr);
    put(0xE0 + at, o.ws);
  }
  // Channel 0-17: its two operators and its 0xC0 (outputs A and B unless given).
  void set_channel(int channel, const Op& first, const Op& second, int c0 = 0x30) {
    const int set = channel / 9;
    set_operator(set, operator_offset(channel % 9, 0), first);
    set_operator(set, operator_offset(channel % 9, 1), second);
    put(0xC0 + 256 * set + channel % 9, c0);
  }
  void key_on(int channel, int f_number, int block) {
    const int at = 256 * (channel / 9) + channel % 9;
    put(0xA0 + at, f_number & 0xFF);
    put(0xB0 + at, 0x20 | block << 2 | f_number >> 8);
  }

 private:
  void put(int address, int value) { static_cast<Writer&>(*this).write(address, value); }
};

}  // namespace brelvane::test
