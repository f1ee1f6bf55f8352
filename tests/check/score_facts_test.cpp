// The facts of a score that the check reads: the instruments that play, and when, up to the
// score's end, cut short or not.
#include "check/score_facts.hpp"

#include <gtest/gtest.h>

#include "brelvane/brelvane.hpp"
#include "support/mus_builder.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Channel 1 plays instrument 7 at tick 0; channel 2 is given instrument 9 then, and its first
// note comes at tick 10, in the bytes `last` that end the input.
Bytes score_ending_with(std::initializer_list<std::uint8_t> last) {
  MusBuilder score;
  score.instruments = {7, 9};
  score.controller(1, 0, 7).controller(2, 0, 9).play(1, 60, 100).delay(10);
  score.raw(last);
  return score.build();
}

// A score cut short is read by the one rule of the reader, as the MIDI conversion and the
// voicing read it: the event cut short counts, its missing bytes read as 0.  So a note whose
// note byte or velocity byte is missing plays its channel's instrument, as it does in the MIDI
// file and in the render.
TEST(ScoreFacts, ANoteCutShortPlaysItsInstrument) {
  struct Case {
    const char* name;
    Bytes score;
    std::size_t instrument;
    std::uint32_t first_played;
  };
  const Case cases[] = {
      {"a whole note at the end", score_ending_with({0x12, 60}), 9, 10},
      {"the note byte missing", score_ending_with({0x12}), 9, 10},
      {"the velocity missing", score_ending_with({0x12, 0x80 | 60}), 9, 10},
      {"a percussion note without its note byte: note 0", score_ending_with({0x1F}), 100, 10},
      {"an instrument change without its value: no note", score_ending_with({0x42, 0}), 9,
       not_played},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScoreFacts facts = read_score_facts(c.score);
    EXPECT_EQ(facts.first_played[c.instrument], c.first_played);
    EXPECT_EQ(facts.first_played[7], 0u);
    EXPECT_EQ(facts.loud_values, 0u);  // a velocity missing is 0, not loud
    EXPECT_EQ(facts.events_length, c.score.size() - 20);
    EXPECT_EQ(facts.events_length, facts.header_length);
  }
}

// So the check does not call an instrument unused when the song's last, cut note plays it.
TEST(ScoreFacts, TheCheckCountsTheInstrumentOfANoteCutShort) {
  const SongCheck check = check_song(score_ending_with({0x12}), {});
  ASSERT_EQ(check.status, ConversionStatus::Ok);
  EXPECT_TRUE(check.findings.empty()) << static_cast<int>(check.findings.front().kind);
}

}  // namespace
}  // namespace brelvane::test
