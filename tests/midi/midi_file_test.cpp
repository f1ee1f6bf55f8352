#include "midi/midi_file.hpp"

#include <gtest/gtest.h>

#include "brelvane/brelvane.hpp"
#include "support/midi_expect.hpp"
#include "support/mus_builder.hpp"
#include "support/test_files.hpp"

namespace brelvane::test {
namespace {

TEST(MidiFile, ScoreWithoutEventsHoldsHeaderAndTitleTrackOnly) {
  MusBuilder score;
  const ConversionResult result = convert_mus(score.build());
  ASSERT_EQ(result.status, ConversionStatus::Ok);
  EXPECT_EQ(result.midi, midi_file({}));
  EXPECT_EQ(result.midi.size(), 65u);
  keep_for_reader(result.midi);
}

}  // namespace
}  // namespace brelvane::test
