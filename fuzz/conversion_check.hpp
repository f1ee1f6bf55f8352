// What every conversion must satisfy, whatever its input: checked by the fuzz target on every
// input it runs and by the corpus replay in the normal test suite.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "brelvane/brelvane.hpp"

namespace brelvane::fuzz {

// Converts `mus` with `options` and checks the result; returns an empty text when every check
// holds, else the first one that failed.  The checks:
// - the status is the one the input and options call for, as far as the header decides it
//   (InvalidOptions, NotMus, ReadError, TooManyChannels), and is never WriteError or
//   OutOfMemory; a failed conversion returns no bytes;
// - a successful one is a well-formed Standard MIDI File (see `read_smf`) of the format, track
//   count, division and tempo asked for, whose size is `output_size`; in format 1 the title
//   track holds only the title events and each channel track the messages of one channel, no
//   channel on two tracks, in the order the channels first play; every track ends at its last
//   event, or with `loop` at the score's last tick;
// - its channel messages, channel by channel, are those that a second reading of the score
//   (written apart from the converter, from the rules of the format) asks for, bytes and times;
//   and the elapsed ticks, the track count and the truncation flag agree with that reading;
// - the reader of the event stream (`read_score_event`, which the voicing and the check read
//   the events with) reads every event as that second reading does, offset, type, channel, data
//   bytes, last-event bit and delay, and ends the stream where and as it ends: so the
//   conversion's own loop is held to the reader event for event;
// - the same input converts to the same result a second time;
// - with running status and without it, the events are the same and the sizes differ by the
//   saved status bytes; in format 0 and format 1, each channel's events are the same.
// `result` gets the first conversion.
std::string check_conversion(std::span<const std::uint8_t> mus, const ConversionOptions& options,
                             ConversionResult& result);

}  // namespace brelvane::fuzz
