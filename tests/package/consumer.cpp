// A program that embeds Brelvane: it composes a small MUS score, converts it in memory and
// checks what it gets back.  With a folder argument it also writes the score and its MIDI file
// there, so that the installed program can be compared with the library.
//
//     consumer [folder [expected-version]]
#include <brelvane/version.h>
#include <brelvane/brelvane.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what);
    ++failures;
  }
}

// Program 33 on channel 0, note 60 at velocity 100 for 70 ticks, then the score's end.
std::vector<std::uint8_t> compose_score() {
  std::vector<std::uint8_t> mus = {
      'M', 'U', 'S', 0x1A,  // signature
      10,  0,               // score_length: the bytes of the events
      16,  0,               // score_start: right after the header
      1,   0,               // primary_channels
      0,   0,               // secondary_channels
      0,   0,               // instrument_count
      0,   0,               // reserved
  };
  const std::uint8_t events[] = {
      0x40, 0x00, 33,   // change controller 0 (instrument) on channel 0: program 33
      0x90, 0xBC, 100,  // play note 60 (0x3C, bit 7: a velocity follows) at velocity 100...
      70,               // ...the last event of its group: a delay of 70 ticks follows
      0x00, 60,         // release note 60
      0x60,             // score end
  };
  mus.insert(mus.end(), std::begin(events), std::end(events));
  return mus;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::uint8_t> mus = compose_score();
  const brelvane::ConversionResult result = brelvane::convert_mus(mus);

  check(result.status == brelvane::ConversionStatus::Ok, "the score converts");
  check(std::strcmp(brelvane::status_name(result.status), "Ok") == 0, "status name");
  check(result.track_count == 1, "one channel track");
  check(result.elapsed_ticks == 70, "70 ticks elapsed");
  check(result.saved_status_bytes == 1, "the release shares the note's status byte");
  check(!result.truncated, "the score is complete");

  // Header (14) + title track (51) + channel track (8 + 33 name + 10 events + 4 end).
  const std::vector<std::uint8_t>& midi = result.bytes;
  check(midi.size() == 120 && result.output_size == 120, "a file of 120 bytes");
  if (midi.size() == 120) {
    const std::uint8_t header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 89};
    check(std::memcmp(midi.data(), header, sizeof header) == 0, "format 1, 2 tracks, 89 ticks");
    const std::uint8_t events[] = {
        0x00, 0xC0, 33,          // program 33
        0x00, 0x90, 60,   100,   // note on
        70,   60,   0,           // 70 ticks later, note off (running status)
        0x00, 0xFF, 0x2F, 0x00,  // end of track
    };
    check(std::memcmp(midi.data() + midi.size() - sizeof events, events, sizeof events) == 0,
          "the channel track's events");
  }

  const brelvane::ConversionResult bad = brelvane::convert_mus(std::vector<std::uint8_t>(20, 0));
  check(bad.status == brelvane::ConversionStatus::NotMus && bad.bytes.empty(), "not a MUS file");

  check(std::strcmp(brelvane::version(), BRELVANE_VERSION) == 0, "library and header agree");
  if (argc > 2) check(std::strcmp(brelvane::version(), argv[2]) == 0, "the expected version");

  if (argc > 1) {
    const std::string folder = argv[1];
    check(write_file(folder + "/score.mus", mus), "score.mus written");
    check(write_file(folder + "/library.mid", midi), "library.mid written");
  }

  if (failures == 0) std::printf("consumer: Brelvane %s works\n", brelvane::version());
  return failures == 0 ? 0 : 1;
}
