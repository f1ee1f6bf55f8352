// The names and descriptions of the statuses, one table for the C++ and the C interface.
#pragma once

#include <array>

#include "brelvane/brelvane.hpp"

namespace brelvane {

struct StatusText {
  ConversionStatus status;
  const char* name;     // as in the header: "NotMus"
  const char* message;  // for people: "the input is not a MUS score"
};

// Every status, in the order of their values.
inline constexpr std::array<StatusText, 18> status_texts = {{
    {ConversionStatus::Ok, "Ok", "converted"},
    {ConversionStatus::NotMus, "NotMus", "the input is not a MUS score"},
    {ConversionStatus::ReadError, "ReadError",
     "the input cannot be read, or its header is cut short"},
    {ConversionStatus::WriteError, "WriteError", "the output cannot be written"},
    {ConversionStatus::Corrupted, "Corrupted", "the input is damaged"},
    {ConversionStatus::TooManyChannels, "TooManyChannels",
     "the score announces 16 or more melodic channels"},
    {ConversionStatus::OutOfMemory, "OutOfMemory", "not enough memory"},
    {ConversionStatus::TrackBufferFull, "TrackBufferFull",
     "a channel track needs more than the track buffer size"},
    {ConversionStatus::InvalidOptions, "InvalidOptions", "an option value is out of range"},
    {ConversionStatus::BufferTooSmall, "BufferTooSmall", "the output buffer is too small"},
    {ConversionStatus::NotRun, "NotRun", "no conversion has been run"},
    {ConversionStatus::UnsupportedMidi, "UnsupportedMidi",
     "MIDI files of format 2 cannot be converted"},
    {ConversionStatus::ScoreTooLong, "ScoreTooLong",
     "the score's events would need more than 65,535 bytes"},
    {ConversionStatus::InputTooLarge, "InputTooLarge", "the input is larger than 1 GiB"},
    {ConversionStatus::NoBank, "NoBank", "there is no instrument bank to play the song with"},
    {ConversionStatus::EncoderFailed, "EncoderFailed", "an encoder or the loudness meter failed"},
    {ConversionStatus::NoEncoder, "NoEncoder", "this build has no FLAC, Opus or gzip encoder"},
    {ConversionStatus::NoSynth, "NoSynth", "this build has no General MIDI synth"},
}};

inline constexpr StatusText unknown_status = {ConversionStatus::NotRun, "Unknown",
                                              "unknown status"};

// The entry of a status value, or `unknown_status` for a value that has none.
const StatusText& status_text(int value);

}  // namespace brelvane
