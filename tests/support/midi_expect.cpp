/*
 * Writes out by hand the bytes a converted score must yield, and takes converted files apart for
 * comparison. The composing side goes from single events to track chunks to whole files, plain or
 * looping. The reading side checks a file's fixed parts and returns the rest of each channel
 * track, or has the strict reader turn the bytes into timed events. Both sides share title_track,
 * track_name_event and end_of_track, whose sizes must agree with the offsets declared in the
 * header.
 */
#include "support/midi_expect.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "brelvane/version.h"
#include "support/midi_builder.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {

std::string expected_notice() {
  std::string text = "Made by Brelvane " BRELVANE_VERSION;
  // Pads or cuts to the 22 bytes that title_track declares; the text before the version takes 17
  // of them.
  text.resize(22, ' ');
  return text;
}

std::string expected_title() {
  std::string text = "MUS to MIDI by Brelvane " BRELVANE_VERSION;
  text.resize(29, ' ');
  return text;
}

namespace {

void append(Bytes& out, const Bytes& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
void append(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}
void append32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

Bytes title_track(std::uint32_t tempo) {
  // The length 0x2B is 43: the notice event (26 bytes), key signature (6), tempo (7) and end of
  // track (4).
  Bytes out = {'M', 'T', 'r', 'k', 0, 0, 0, 0x2B, 0x00, 0xFF, 0x02, 0x16};
  append(out, expected_notice());
  append(out, Bytes{0x00, 0xFF, 0x59, 0x02, 0x00, 0x00, 0x00, 0xFF, 0x51, 0x03,
                    static_cast<std::uint8_t>(tempo >> 16), static_cast<std::uint8_t>(tempo >> 8),
                    static_cast<std::uint8_t>(tempo), 0x00, 0xFF, 0x2F, 0x00});
  return out;
}

Bytes header_chunk(std::uint16_t format, std::uint16_t chunks, std::uint16_t division) {
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  for (std::uint16_t value : {format, chunks, division}) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
  }
  return out;
}

Bytes track_chunk(const Bytes& body) {
  Bytes out = {'M', 'T', 'r', 'k'};
  append32(out, static_cast<std::uint32_t>(body.size()));
  append(out, body);
  return out;
}

Bytes track_name_event() {
  Bytes out = {0x00, 0xFF, 0x03, 0x1D};
  append(out, expected_title());
  return out;
}

const Bytes end_of_track = {0x00, 0xFF, 0x2F, 0x00};

Bytes midi_file(const std::vector<Bytes>& track_data, std::uint16_t division, std::uint32_t tempo) {
  // The title track counts too, hence one more than the channel tracks.
  Bytes out = header_chunk(1, static_cast<std::uint16_t>(track_data.size() + 1), division);
  append(out, title_track(tempo));
  for (std::size_t index = 0; index < track_data.size(); ++index) {
    Bytes body = index == 0 ? track_name_event() : Bytes{};
    append(body, track_data[index]);
    append(body, end_of_track);
    append(out, track_chunk(body));
  }
  return out;
}

Bytes format0_file(const Bytes& events, std::uint16_t division, bool with_name,
                   std::optional<std::uint32_t> loop_end_delta) {
  const Bytes title = title_track();
  // Without the 8-byte chunk header and the 4-byte end of track, 39 bytes of events are left, with
  // the default tempo.
  Bytes body(title.begin() + 8, title.end() - 4);  // notice, key signature, tempo
  if (with_name) append(body, track_name_event());
  // Tests for presence, so a delta of 0 still makes a looping file.
  if (loop_end_delta) {
    body.push_back(0x00);
    append(body, marker_event("loopStart"));
  }
  append(body, events);
  if (loop_end_delta) {
    append(body, midi_vlq(*loop_end_delta));
    append(body, marker_event("loopEnd"));
  }
  append(body, end_of_track);
  Bytes out = header_chunk(0, 1, division);
  append(out, track_chunk(body));
  return out;
}

Bytes marker_event(const std::string& text) {
  // The length is a single byte, so the text must stay below 128 bytes.
  Bytes out = {0xFF, 0x06, static_cast<std::uint8_t>(text.size())};
  append(out, text);
  return out;
}

Bytes loop_title_track(std::uint32_t score_end, std::uint32_t tempo) {
  const Bytes plain = title_track(tempo);
  Bytes body(plain.begin() + 8, plain.end() - 4);  // notice, key signature, tempo
  body.push_back(0x00);
  append(body, marker_event("loopStart"));
  // loopStart stands at tick 0, so the delta to loopEnd equals score_end.
  append(body, midi_vlq(score_end));
  append(body, marker_event("loopEnd"));
  append(body, end_of_track);
  return track_chunk(body);
}

Bytes with_loop_title(const Bytes& midi, std::uint32_t score_end) {
  // The title track is cut out by fixed offsets, so `midi` must hold a plain 51-byte one; only its
  // tempo is carried over. With a score end of 200 the new track takes 76 bytes and the file grows
  // by 25.
  Bytes out(midi.begin(), midi.begin() + header_chunk_size);
  append(out, loop_title_track(score_end, big_endian(midi, tempo_offset, 3)));
  out.insert(out.end(), midi.begin() + first_channel_track, midi.end());
  return out;
}

ConversionResult convert_kept(const MusBuilder& score, const ConversionOptions& options) {
  ConversionResult result = convert_mus(score.build(), options);
  if (result.status == ConversionStatus::Ok) keep_for_reader(result.bytes);
  return result;
}

std::uint32_t big_endian(const Bytes& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  // at() throws std::out_of_range past the end instead of reading beyond the bytes.
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes.at(at + static_cast<std::size_t>(i));
  return value;
}

std::vector<Bytes> channel_track_data(const Bytes& midi) {
  std::vector<Bytes> tracks;
  // Built with the file's own tempo, so any tempo passes while the other title bytes must match.
  const Bytes title = title_track(big_endian(midi, tempo_offset, 3));
  if (midi.size() < first_channel_track ||
      !std::equal(title.begin(), title.end(), midi.begin() + header_chunk_size)) {
    ADD_FAILURE() << "no title track where it belongs";
    return tracks;
  }
  std::size_t at = first_channel_track;
  while (at < midi.size()) {
    const std::size_t length = big_endian(midi, at + 4, 4);
    std::size_t begin = at + 8;
    const std::size_t end = begin + length;
    // The 4 bytes of the end of track must fit, or the comparison at end - 4 would start before
    // the body.
    if (end > midi.size() || length < 4) {
      ADD_FAILURE() << "track chunk at " << at << " runs past the end of the file";
      return tracks;
    }
    if (tracks.empty()) {
      const Bytes name = track_name_event();
      if (!std::equal(name.begin(), name.end(),
                      midi.begin() + static_cast<std::ptrdiff_t>(begin))) {
        ADD_FAILURE() << "the first channel track does not start with its name";
      }
      begin += name.size();
    }
    if (!std::equal(end_of_track.begin(), end_of_track.end(),
                    midi.begin() + static_cast<std::ptrdiff_t>(end - 4))) {
      ADD_FAILURE() << "track chunk at " << at << " does not end with 00 FF 2F 00";
    }
    tracks.emplace_back(midi.begin() + static_cast<std::ptrdiff_t>(begin),
                        midi.begin() + static_cast<std::ptrdiff_t>(end - 4));
    at = end;
  }
  // Bytes 10 and 11 hold the header's chunk count, which includes the title track.
  if (tracks.size() + 1 != big_endian(midi, 10, 2)) ADD_FAILURE() << "header track count is off";
  return tracks;
}

fuzz::SmfFile parse_midi(const Bytes& bytes) {
  fuzz::SmfFile file;
  // The failure does not end the test; the caller still gets `file` as the reader left it.
  if (const std::string error = fuzz::read_smf(bytes, file); !error.empty()) {
    ADD_FAILURE() << "not a well-formed MIDI file: " << error;
  }
  return file;
}

std::vector<fuzz::SmfEvent> channel_events_in_time_order(const fuzz::SmfFile& file) {
  std::vector<fuzz::SmfEvent> events;
  for (const fuzz::SmfTrack& track : file.tracks) {
    for (const fuzz::SmfEvent& event : track.events) {
      if (!event.is_meta()) events.push_back(event);
    }
  }
  // Events were gathered track by track, and the stable sort keeps that order at equal ticks, so a
  // release and a new note at one tick are not swapped.
  std::stable_sort(
      events.begin(), events.end(),
      [](const fuzz::SmfEvent& a, const fuzz::SmfEvent& b) { return a.tick < b.tick; });
  return events;
}

}  // namespace brelvane::test
