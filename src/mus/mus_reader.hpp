// Reading a MUS score: its header, then its event stream one event at a time.  Every reader of a
// score checks its header here; the voicing and the check read its events here, and the MIDI
// conversion, which reads them in a loop of its own for speed, keeps the same rules (see
// `translate_events`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "brelvane/brelvane.hpp"
#include "common/byte_reader.hpp"
#include "mus/mus_format.hpp"

namespace brelvane {

// The fields of the MUS header that the conversion uses.
struct MusScoreHeader {
  std::uint16_t score_start = 0;       // file offset of the event stream
  std::uint16_t primary_channels = 0;  // melodic channels
  std::uint16_t instrument_count = 0;  // 16-bit entries of the instrument list that follows
};

// What `read_score_header` returns.
enum class HeaderResult { ok, not_mus, cut_short };

// Reads the header and skips the instrument list, leaving `in` after it (or, when it is cut
// short, at the end of the input).  The signature is compared before anything else is read, so
// an input of 4 bytes or more with another signature is `not_mus`, and a shorter one `cut_short`.
HeaderResult read_score_header(MusScoreHeader& header, ByteReader& in);

// A score's header read and checked, the same for every reader of a score.
struct ScoreStart {
  ConversionStatus status = ConversionStatus::Ok;  // Ok, NotMus, ReadError or TooManyChannels
  // ReadError (the header or the instrument list cut short): where the input ends;
  // TooManyChannels: the offset of the field.
  std::size_t error_offset = 0;
  MusScoreHeader header;  // as read, with Ok and TooManyChannels
  ByteReader events;  // with Ok: at the event stream (at the input's end when it starts past it)
};

// The header of `mus` checked: the signature, the header and the instrument list whole, fewer
// than 16 melodic channels.
ScoreStart read_score_start(std::span<const std::uint8_t> mus);

// Reads one delay: 7 bits per byte, most significant group first, bit 7 set while another byte
// follows.  At the end of the input it returns what it has gathered so far.
inline std::uint32_t read_delay(ByteReader& in) {
  std::uint32_t value = 0;
  for (;;) {
    const int byte = read_byte(in);
    if (byte < 0) return value;
    value = (value << 7) | static_cast<std::uint32_t>(byte & 0x7F);
    if ((byte & 0x80) == 0) return value;
  }
}

// --- The event stream ---
//
// The input may end anywhere in the stream, and one rule holds for a score cut short: a data
// byte the input no longer has reads as 0, a delay cut short counts the bits it has, and the
// event is otherwise read as if whole; the stream ends after it, cut short.  An input that ends
// where the stream begins holds an empty score, which is not cut short.

// One event of the stream, as read.
struct ScoreEvent {
  std::size_t offset = 0;  // of its event byte in the input
  unsigned type = 0;       // `MusEventType`
  unsigned channel = 0;    // MUS channel, 0 to 15
  // The data bytes, 0 where the event has no such byte or the input ended before it.  `first`
  // is the note (release and play note; a play note's carries the velocity flag), the wheel's
  // position or the controller number; `second` the velocity of a play note that gives one, or
  // the value of a controller change.
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  bool last = false;        // the last event of its group: a delay follows
  std::uint32_t delay = 0;  // ticks before the next group (0 when not `last`)

  // The note of a release or play note.
  constexpr unsigned note() const { return first & 0x7Fu; }
  // Whether a play note gives its velocity, in `second`.
  constexpr bool with_velocity() const {
    return type == mus_play_note && (first & mus_note_has_velocity) != 0;
  }
};

// How the stream ended.
enum class ScoreEnd : std::uint8_t {
  none,       // not yet: the next event may follow
  score_end,  // at the score-end event
  undefined,  // at an event of type 5 or 7, whose length the format does not give: damage
  cut_short,  // the input ends before a score-end event
  empty,      // the input ends where the stream begins
};

struct ScoreReader {
  ByteReader in;                        // at the next event
  const std::uint8_t* start = nullptr;  // where the stream begins
  ScoreEnd end = ScoreEnd::none;
};

// A reader of the stream that begins at `in`'s position.
inline ScoreReader score_reader(const ByteReader& in) {
  return {in, in.cur, ScoreEnd::none};
}

// The reader back at the stream's start, for another pass.
inline void rewind_score(ScoreReader& reader) {
  reader.in.cur = reader.start;
  reader.end = ScoreEnd::none;
}

// Reads the next event into `event`, leaving the reader after it (after its delay when it closes
// its group): true for an event of type 0 to 4.  False once the stream has ended, `reader.end`
// saying how, and on every call after that; at the score-end event and at an undefined one the
// reader is past its event byte, and `event` holds its offset, type and channel.
bool read_score_event(ScoreReader& reader, ScoreEvent& event);

}  // namespace brelvane
