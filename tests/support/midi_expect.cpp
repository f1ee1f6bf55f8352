#include "support/midi_expect.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "brelvane/version.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {

std::string expected_notice() {
  std::string text = "Made by Brelvane " BRELVANE_VERSION;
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

Bytes format0_file(const Bytes& events, std::uint16_t division, bool with_name) {
  const Bytes title = title_track();
  Bytes body(title.begin() + 8, title.end() - 4);  // notice, key signature, tempo
  if (with_name) append(body, track_name_event());
  append(body, events);
  append(body, end_of_track);
  Bytes out = header_chunk(0, 1, division);
  append(out, track_chunk(body));
  return out;
}

ConversionResult convert_kept(const MusBuilder& score, const ConversionOptions& options) {
  ConversionResult result = convert_mus(score.build(), options);
  if (result.status == ConversionStatus::Ok) keep_for_reader(result.midi);
  return result;
}

std::uint32_t big_endian(const Bytes& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes.at(at + static_cast<std::size_t>(i));
  return value;
}

std::vector<Bytes> channel_track_data(const Bytes& midi) {
  std::vector<Bytes> tracks;
  const Bytes title = title_track(big_endian(midi, 14 + 8 + 4 + 22 + 6 + 4, 3));
  if (midi.size() < 65 || !std::equal(title.begin(), title.end(), midi.begin() + 14)) {
    ADD_FAILURE() << "no title track where it belongs";
    return tracks;
  }
  std::size_t at = 65;
  while (at < midi.size()) {
    const std::size_t length = big_endian(midi, at + 4, 4);
    std::size_t begin = at + 8;
    const std::size_t end = begin + length;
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
  if (tracks.size() + 1 != big_endian(midi, 10, 2)) ADD_FAILURE() << "header track count is off";
  return tracks;
}

MidiFile parse_midi(const Bytes& bytes) {
  MidiFile file;
  if (bytes.size() < 14 || big_endian(bytes, 0, 4) != 0x4D546864 || big_endian(bytes, 4, 4) != 6) {
    ADD_FAILURE() << "no MThd header of length 6";
    return file;
  }
  file.format = static_cast<int>(big_endian(bytes, 8, 2));
  const std::uint32_t count = big_endian(bytes, 10, 2);
  file.division = static_cast<int>(big_endian(bytes, 12, 2));
  std::size_t at = 14;
  for (std::uint32_t t = 0; t < count; ++t) {
    if (at + 8 > bytes.size() || big_endian(bytes, at, 4) != 0x4D54726B) {
      ADD_FAILURE() << "track " << t << ": no MTrk chunk at " << at;
      return file;
    }
    const std::size_t end = at + 8 + big_endian(bytes, at + 4, 4);
    if (end > bytes.size()) {
      ADD_FAILURE() << "track " << t << " runs past the end of the file";
      return file;
    }
    at += 8;
    MidiTrack track;
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    bool ended = false;
    while (at < end) {
      if (ended) {
        ADD_FAILURE() << "track " << t << ": events after the end of track";
        return file;
      }
      std::uint32_t delta = 0;
      int length = 0;
      std::uint8_t byte;
      do {
        byte = bytes[at++];
        delta = (delta << 7) | (byte & 0x7F);
        ++length;
      } while ((byte & 0x80) && at < end && length < 4);
      if (byte & 0x80) {
        ADD_FAILURE() << "track " << t << ": delta time longer than 4 bytes";
        return file;
      }
      tick += delta;
      MidiEvent event;
      event.tick = tick;
      std::uint8_t status = bytes.at(at);
      if (status < 0x80) {
        if (running == 0) {
          ADD_FAILURE() << "track " << t << ": running status with no status before";
          return file;
        }
        status = running;
        track.running_status_used = true;
      } else {
        ++at;
      }
      event.status = status;
      if (status == 0xFF) {
        const std::uint8_t type = bytes.at(at++);
        const std::uint8_t size = bytes.at(at++);
        event.data.push_back(type);
        event.data.insert(event.data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
        running = 0;
        if (type == 0x2F) ended = true;
      } else {
        const int data_count = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
        for (int i = 0; i < data_count; ++i) {
          const std::uint8_t data = bytes.at(at++);
          EXPECT_LT(data, 0x80) << "track " << t << ": data byte with bit 7 set";
          event.data.push_back(data);
        }
        running = status;
      }
      track.events.push_back(event);
    }
    if (at != end) ADD_FAILURE() << "track " << t << ": last event runs past the chunk";
    if (!ended) ADD_FAILURE() << "track " << t << ": no end of track";
    file.tracks.push_back(track);
  }
  if (at != bytes.size()) ADD_FAILURE() << "bytes after the last track";
  return file;
}

std::vector<MidiEvent> channel_events_in_time_order(const MidiFile& file) {
  std::vector<MidiEvent> events;
  for (const MidiTrack& track : file.tracks) {
    for (const MidiEvent& event : track.events) {
      if (event.status != 0xFF) events.push_back(event);
    }
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
  return events;
}

}  // namespace brelvane::test
