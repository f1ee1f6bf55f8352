// VGM files, read back by a parser of the format written here: the header's fields, every
// command and wait, the totals, the loop and the GD3 strings; waits merged and in the fewest
// bytes (checked against a search over every way of writing them).
#include "audio/vgm_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <vector>

#include "support/vgm_reader.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

VgmTags named(const char* track_name) {
  VgmTags tags;
  tags.track_name = track_name;
  return tags;
}

Bytes finished(VgmWriter& writer, const VgmTags& tags = {}, bool loop = false) {
  ByteSink sink;
  EXPECT_EQ(vgm_finish(writer, tags, loop, sink), VgmStatus::ok);
  return sink.bytes;
}

TEST(VgmHeader, FieldsOfASmallLoopingSong) {
  VgmWriter writer;
  vgm_write(writer, 0x105, 0x01);  // setup: the second set's OPL3 mode register
  vgm_write(writer, 0x001, 0x20);
  vgm_begin_song(writer);
  vgm_write(writer, 0x0A0, 0x44);
  vgm_wait(writer, 100);
  vgm_write(writer, 0x1B0, 0x32);
  vgm_wait(writer, 44100);
  const Bytes file = finished(writer, named("Song"), true);

  const Bytes commands = {0x5F, 0x05, 0x01, 0x5E, 0x01, 0x20, 0x5E, 0xA0, 0x44, 0x61,
                          100,  0,    0x5F, 0xB0, 0x32, 0x61, 0x44, 0xAC, 0x66};
  ASSERT_GE(file.size(), 0x80 + commands.size());
  EXPECT_EQ(Bytes(file.begin() + 0x80, file.begin() + 0x80 + 19), commands);
  const std::size_t gd3 = 0x80 + commands.size();
  // "Gd3 ", version, length; 11 strings: "Song", "IBM PC" and "Brelvane" and 8 empty ones.
  const std::size_t gd3_length = 2 * (5 + 7 + 9 + 8);
  EXPECT_EQ(file.size(), gd3 + 12 + gd3_length);

  EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{'V', 'g', 'm', ' '}));
  struct Field {
    std::size_t at;
    std::uint32_t value;
  };
  const Field fields[] = {
      {0x04, static_cast<std::uint32_t>(file.size() - 4)},
      {0x08, 0x151},
      {0x14, static_cast<std::uint32_t>(gd3 - 0x14)},
      {0x18, 44200},            // total samples
      {0x1C, 0x80 + 6 - 0x1C},  // the loop starts after the two setup writes
      {0x20, 44200},            // loop samples: the whole song
      {0x34, 0x4C},             // data at 0x80
      {0x5C, 14318180},         // YMF262 clock
  };
  Bytes rest(file.begin() + 4, file.begin() + 0x80);
  for (const Field& field : fields) {
    SCOPED_TRACE(field.at);
    EXPECT_EQ(le32(file, field.at), field.value);
    std::fill(rest.begin() + static_cast<std::ptrdiff_t>(field.at - 4),
              rest.begin() + static_cast<std::ptrdiff_t>(field.at), std::uint8_t{0});
  }
  EXPECT_EQ(rest, Bytes(0x7C, 0));  // no other chip, no other setting
  EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(gd3),
                  file.begin() + static_cast<std::ptrdiff_t>(gd3) + 12),
            (Bytes{'G', 'd', '3', ' ', 0, 1, 0, 0, gd3_length, 0, 0, 0}));

  const ParsedVgm parsed = parse(file);
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.waited, 44200u);
  EXPECT_EQ(parsed.tags[0], u"Song");
}

TEST(VgmCommands, AddressBitEightChoosesThePortHigherBitsAreIgnored) {
  VgmWriter writer;
  for (const std::uint16_t address :
       std::to_array<std::uint16_t>({0x000, 0x0FF, 0x100, 0x1FF, 0x2A0, 0x3A0, 0xFFFF})) {
    vgm_write(writer, address, static_cast<std::uint8_t>(address >> 4));
  }
  const ParsedVgm parsed = parse(finished(writer));
  ASSERT_EQ(parsed.error, "");
  struct Expected {
    int port;
    std::uint8_t reg;
    std::uint8_t value;
  };
  const Expected expected[] = {{0, 0x00, 0x00}, {0, 0xFF, 0x0F}, {1, 0x00, 0x10}, {1, 0xFF, 0x1F},
                               {0, 0xA0, 0x2A}, {1, 0xA0, 0x3A}, {1, 0xFF, 0xFF}};
  ASSERT_EQ(parsed.commands.size(), std::size(expected));
  for (std::size_t i = 0; i < parsed.commands.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(parsed.commands[i].is_wait);
    EXPECT_EQ(parsed.commands[i].port, expected[i].port);
    EXPECT_EQ(parsed.commands[i].reg, expected[i].reg);
    EXPECT_EQ(parsed.commands[i].value, expected[i].value);
  }
}

// The bytes between two writes for a run of waits.
Bytes wait_bytes(std::initializer_list<std::uint64_t> waits) {
  VgmWriter writer;
  vgm_write(writer, 0, 0);
  for (const std::uint64_t samples : waits) vgm_wait(writer, samples);
  vgm_write(writer, 0, 0);
  return Bytes(writer.commands.begin() + 3, writer.commands.end() - 3);
}

TEST(VgmWaits, MergedAndWrittenInTheFewestBytes) {
  struct Case {
    std::initializer_list<std::uint64_t> waits;
    Bytes bytes;
  };
  const Case cases[] = {
      {{0}, {}},
      {{1}, {0x70}},
      {{16}, {0x7F}},
      {{10, 7}, {0x7F, 0x70}},  // 17 = 16 + 1
      {{16, 16}, {0x7F, 0x7F}},
      {{33}, {0x61, 33, 0}},  // beyond two short waits
      {{700, 35}, {0x62}},    // 735
      {{882}, {0x63}},
      {{735, 882}, {0x63, 0x62}},
      {{740}, {0x62, 0x74}},  // 735 + 5
      {{1470}, {0x62, 0x62}},
      {{1764}, {0x63, 0x63}},
      {{1765}, {0x61, 0xE5, 0x06}},
      {{65535}, {0x61, 0xFF, 0xFF}},
      // 65,536: 64,654 + 882, four bytes rather than six.
      {{65536}, {0x61, 0x8E, 0xFC, 0x63}},
      {{65535, 1764}, {0x61, 0xFF, 0xFF, 0x63, 0x63}},
      {{65535, 1765}, {0x61, 0xFF, 0xFF, 0x61, 0xE5, 0x06}},
      {{131070}, {0x61, 0xFF, 0xFF, 0x61, 0xFF, 0xFF}},
      {{131071}, {0x61, 0xFF, 0xFF, 0x61, 0x8E, 0xFC, 0x63}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    EXPECT_EQ(wait_bytes(c.waits), c.bytes);
  }
}

// The fewest bytes for every wait up to `most` samples, by dynamic programming over the commands
// the format has: a one-byte wait (1 to 16, 735, 882) costs 1, a 0x61 of any length 3.
std::vector<int> fewest_wait_bytes(std::size_t most) {
  std::vector<std::uint32_t> singles = {735, 882};
  for (std::uint32_t n = 1; n <= 16; ++n) singles.push_back(n);
  std::vector<int> cost(most + 1, 0);
  std::deque<std::size_t> window;  // indices of the smallest costs within the last 65,535
  for (std::size_t w = 1; w <= most; ++w) {
    // Costs of w - 65535 ... w - 1, kept as a deque with the smallest first.
    while (!window.empty() && cost[window.back()] >= cost[w - 1]) window.pop_back();
    window.push_back(w - 1);
    if (window.front() + 65535 < w) window.pop_front();
    int best = 3 + cost[window.front()];
    for (const std::uint32_t s : singles) {
      if (s <= w) best = std::min(best, 1 + cost[w - s]);
    }
    cost[w] = best;
  }
  return cost;
}

TEST(VgmWaits, EveryLengthTakesTheFewestBytesAndAddsUp) {
  constexpr std::uint64_t most = 135000;
  const std::vector<int> fewest = fewest_wait_bytes(most);
  // Files of 20,000 lengths each, so that their totals fit 32 bits.
  for (std::uint64_t start = 1; start <= most; start += 20000) {
    const std::uint64_t end = std::min(start + 20000, most + 1);
    VgmWriter writer;
    for (std::uint64_t w = start; w < end; ++w) {
      vgm_wait(writer, w);
      vgm_write(writer, 0x0B0, 0);
    }
    const ParsedVgm parsed = parse(finished(writer));
    ASSERT_EQ(parsed.error, "");
    std::size_t at = 0;
    for (std::uint64_t w = start; w < end; ++w) {
      std::uint64_t waited = 0;
      std::size_t bytes = 0;
      for (; at < parsed.commands.size() && parsed.commands[at].is_wait; ++at) {
        waited += parsed.commands[at].samples;
        bytes += parsed.commands[at].size;
      }
      ASSERT_LT(at, parsed.commands.size());
      ++at;  // the write
      ASSERT_EQ(waited, w);
      ASSERT_EQ(bytes, static_cast<std::size_t>(fewest[w])) << w << " samples";
    }
    EXPECT_EQ(parsed.waited, (end - 1) * end / 2 - (start - 1) * start / 2);
  }
}

TEST(VgmLoop, StartsAfterTheSetupAndItsWaitAndSpansTheSong) {
  VgmWriter writer;
  vgm_write(writer, 0x105, 0x01);
  vgm_wait(writer, 50);  // part of the setup: written before the song starts
  vgm_begin_song(writer);
  vgm_wait(writer, 10);  // the song may begin with a rest
  vgm_write(writer, 0x0B0, 0x20);
  vgm_wait(writer, 1000);
  const Bytes file = finished(writer, {}, true);
  const ParsedVgm parsed = parse(file);
  ASSERT_EQ(parsed.error, "");
  ASSERT_EQ(parsed.commands.size(), 5u);
  EXPECT_EQ(parsed.commands[1].samples, 50u);
  EXPECT_EQ(0x1C + le32(file, 0x1C), parsed.commands[2].offset);
  EXPECT_EQ(parsed.commands[2].samples, 10u);
  EXPECT_EQ(le32(file, 0x18), 1060u);
  EXPECT_EQ(le32(file, 0x20), 1010u);
}

TEST(VgmLoop, WithoutASetupMarkTheLoopIsTheWholeFileAndWithoutLoopNone) {
  VgmWriter writer;
  vgm_write(writer, 0x0A0, 0x10);
  vgm_wait(writer, 300);
  const Bytes looped = finished(writer, {}, true);
  EXPECT_EQ(le32(looped, 0x1C), 0x80u - 0x1C);
  EXPECT_EQ(le32(looped, 0x20), 300u);
  const Bytes once = finished(writer, {}, false);
  EXPECT_EQ(le32(once, 0x1C), 0u);
  EXPECT_EQ(le32(once, 0x20), 0u);
  EXPECT_EQ(le32(once, 0x18), 300u);
  EXPECT_EQ(Bytes(looped.begin() + 0x24, looped.end()), Bytes(once.begin() + 0x24, once.end()));
}

TEST(VgmFinish, EmptyLoopsAndTooManySamplesAreRefusedWithoutWriting) {
  {
    VgmWriter writer;
    vgm_write(writer, 0x0A0, 0x10);
    vgm_wait(writer, 10);
    vgm_begin_song(writer);
    vgm_write(writer, 0x0B0, 0x10);  // a song that takes no time
    ByteSink sink;
    EXPECT_EQ(vgm_finish(writer, {}, true, sink), VgmStatus::empty_loop);
    EXPECT_EQ(sink.count, 0u);
    EXPECT_EQ(vgm_finish(writer, {}, false, sink), VgmStatus::ok);  // once through is fine
  }
  for (const std::uint64_t total : {0xFFFFFFFFull, 0x100000000ull}) {
    VgmWriter writer;
    vgm_wait(writer, total - 1);
    vgm_wait(writer, 1);
    ByteSink sink;
    const VgmStatus status = vgm_finish(writer, {}, true, sink);
    if (total > 0xFFFFFFFFu) {
      EXPECT_EQ(status, VgmStatus::too_long);
      EXPECT_EQ(sink.count, 0u);
    } else {
      ASSERT_EQ(status, VgmStatus::ok);
      const ParsedVgm parsed = parse(sink.bytes);
      ASSERT_EQ(parsed.error, "");
      EXPECT_EQ(parsed.waited, total);
      EXPECT_EQ(le32(sink.bytes, 0x18), total);
      // 65,536 full waits and a last one of 65,535 + 1 - 1,764 ... fewest bytes: the remainder
      // after 65,536 full waits is 65,535, which needs a 0x61 of its own.
      EXPECT_EQ(parsed.commands.size(), 65537u);
    }
  }
}

TEST(VgmTags, StringsAreUtf16WithInvalidBytesReplaced) {
  VgmTags tags;
  tags.track_name = "Hangar";
  tags.track_name_japanese = "\xE6\xA0\xBC\xE7\xB4\x8D\xE5\xBA\xAB";  // 格納庫
  tags.game_name = "Freedoom";
  tags.author = "a\xC3\xA9z";  // é: two bytes
  tags.release_date = std::string(
      "19\0"
      "94",
      5);  // the 0 is left out
  // 🎵 (four bytes, two UTF-16 units), a bad byte, an overlong slash in two bytes (two bytes
  // that cannot begin a sequence) and in three (one bad sequence), an encoded surrogate, a
  // sequence cut short, the largest code point and one beyond it: each bad sequence is one
  // U+FFFD.
  tags.notes =
      "\xF0\x9F\x8E\xB5 \xFF \xC0\xAF \xE0\x80\xAF \xED\xA0\x80 \xE6\xA0 "
      "\xF4\x8F\xBF\xBF \xF4\x90\x80\x80 x\n";
  VgmWriter writer;
  vgm_wait(writer, 1);
  const ParsedVgm parsed = parse(finished(writer, tags));
  ASSERT_EQ(parsed.error, "");
  const std::u16string expected[] = {
      u"Hangar",
      u"\u683C\u7D0D\u5EAB",
      u"Freedoom",
      u"",
      u"IBM PC",
      u"",
      u"a\u00E9z",
      u"",
      u"1994",
      u"Brelvane",
      u"\xD83C\xDFB5 \xFFFD \xFFFD\xFFFD \xFFFD \xFFFD \xFFFD \xDBFF\xDFFF \xFFFD x\n"};
  ASSERT_EQ(parsed.tags.size(), std::size(expected));
  for (std::size_t i = 0; i < parsed.tags.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parsed.tags[i], expected[i]);
  }
}

TEST(VgmFinish, CountedSizeIsTheSizeInMemory) {
  VgmWriter writer;
  for (int i = 0; i < 30000; ++i) {
    vgm_write(writer, static_cast<std::uint16_t>(i % 512), static_cast<std::uint8_t>(i));
    vgm_wait(writer, static_cast<std::uint64_t>(i % 900));
  }
  const Bytes memory = finished(writer, named("Long"), true);
  ByteSink counted = make_counting_sink();
  ASSERT_EQ(vgm_finish(writer, named("Long"), true, counted), VgmStatus::ok);
  EXPECT_EQ(counted.count, memory.size());
  EXPECT_EQ(parse(memory).error, "");
}

}  // namespace
}  // namespace brelvane::test
