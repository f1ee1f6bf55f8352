// A render taken piece by piece: the header first, with the sizes of the whole file in it, then
// the rest, the same bytes as the library's render in one buffer, whether the chip runs on the
// caller's thread or ahead on a thread lent to it, and whatever a lender gives.
// Tests: render/chip_ahead.cpp, render/song_renderer.cpp.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "brelvane/brelvane.hpp"
#include "render/render_stream.hpp"
#include "support/genmidi_builder.hpp"
#include "support/mus_builder.hpp"
#include "support/test_threads.hpp"
#include "support/vgm_reader.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Three channels of notes over 40 seconds: more than one block of every size the render uses.
Bytes song() {
  MusBuilder score;
  score.primary_channels = 3;
  for (int bar = 0; bar < 40; ++bar) {
    score.play(0, 48 + bar % 12, 100).play(1, 60 + bar % 7, 90).play(15, 36).delay(70);
    score.release(15, 36).play(2, 72 - bar % 5, 80).delay(70);
    score.release(0, 48 + bar % 12).release(1, 60 + bar % 7).release(2, 72 - bar % 5);
  }
  return score.end().build();
}

ConversionOptions at(std::uint32_t rate, bool loop = false) {
  ConversionOptions options;
  options.sample_rate = rate;
  options.loop = loop;
  return options;
}

// The file of a render taken piece by piece; `pieces` counts them.  `keep_vgm`: a VGM's
// commands are kept from the first making of its writes (else made again as they are taken).
Bytes taken(const Bytes& score, const Bytes& bank, const ConversionOptions& options,
            AudioFormat format, const ThreadLender* threads, ConversionResult& opened,
            ConversionResult& figures, std::size_t& pieces, bool keep_vgm = true) {
  RenderStream stream;
  if (!keep_vgm) stream.vgm_keep = 0;
  // (A VGM's track name; a WAV without tags has no LIST chunk.)
  SoundTags tags;
  if (format == AudioFormat::vgm) tags.title = "song";
  EXPECT_EQ(open_render(stream, score, bank, options,
                        {.format = format, .tags = tags, .threads = threads}, opened),
            ConversionStatus::Ok);
  Bytes file;
  Bytes piece;
  pieces = 0;
  while (render_more(stream, piece)) {
    ++pieces;
    if (pieces == 1) {
      // The header, alone, knows the file's length already.
      EXPECT_EQ(piece.size(), format == AudioFormat::vgm ? 0x80u : options.loop ? 112u : 44u);
      // (A RIFF size counts what follows its 8 bytes, a VGM's end offset what follows its 4.)
      const std::uint64_t before = format == AudioFormat::vgm ? 4 : 8;
      const std::uint64_t rest = le32(piece, 4) + before;
      EXPECT_EQ(rest, opened.output_size);
    }
    file.insert(file.end(), piece.begin(), piece.end());
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    render_progress(stream, done, total);
    EXPECT_EQ(done, file.size());
    EXPECT_EQ(total, opened.output_size);
    piece.clear();
  }
  EXPECT_FALSE(render_more(stream, piece));
  EXPECT_TRUE(piece.empty());
  figures = render_figures(stream);
  return file;
}

TEST(RenderStream, PiecesMakeTheFileOfTheRenderOnOneThreadOrTwo) {
  const Bytes bank = GenmidiBuilder{}.build();
  const Bytes score = song();
  const TestThreads threads;
  const TestThreads none(true);
  const ThreadLender* const lenders[] = {nullptr, &threads, &none};
  for (const AudioFormat format : {AudioFormat::wav, AudioFormat::vgm}) {
    for (const ConversionOptions& options : {at(44100), at(49716, true), at(8000)}) {
      SCOPED_TRACE(std::to_string(options.sample_rate) +
                   (format == AudioFormat::vgm ? " vgm" : ""));
      const ConversionResult whole =
          render_song(score, bank, options, format, format == AudioFormat::vgm ? "song" : "");
      ASSERT_EQ(whole.status, ConversionStatus::Ok);
      // What the song did is the same in both formats (a WAV's render plays it on the chip).
      const ConversionResult wav = render_song(score, bank, options);
      EXPECT_EQ(whole.notes_played, wav.notes_played);
      EXPECT_EQ(whole.most_voices, wav.most_voices);
      EXPECT_EQ(whole.elapsed_ticks, wav.elapsed_ticks);
      EXPECT_GT(whole.notes_played, 100u);
      for (const ThreadLender* lender : lenders) {
        for (const bool keep_vgm : {true, false}) {
          ConversionResult opened;
          ConversionResult figures;
          std::size_t pieces = 0;
          const Bytes file =
              taken(score, bank, options, format, lender, opened, figures, pieces, keep_vgm);
          EXPECT_EQ(file, whole.bytes);
          EXPECT_GT(pieces, format == AudioFormat::wav ? 2u : 1u);  // (a VGM piece holds 64 KB)
          EXPECT_EQ(opened.frames, whole.frames);
          EXPECT_EQ(opened.tail_frames, whole.tail_frames);
          EXPECT_EQ(opened.output_size, whole.bytes.size());
          EXPECT_EQ(figures.frames, whole.frames);
          EXPECT_EQ(figures.notes_played, whole.notes_played);
          EXPECT_EQ(figures.most_voices, whole.most_voices);
          EXPECT_EQ(figures.clipped_samples, whole.clipped_samples);
          EXPECT_EQ(figures.output_size, whole.bytes.size());
        }
      }
    }
  }
  // The chip runs ahead only in a WAV's render: a VGM has none.
  EXPECT_EQ(threads.lent.load(), 6);
}

// A render given up halfway (a write that failed) stops its chip's thread and lets it go.
TEST(RenderStream, ARenderGivenUpHalfwayEndsItsThread) {
  const Bytes bank = GenmidiBuilder{}.build();
  const TestThreads threads;
  for (int taken_pieces : {0, 1, 3}) {
    RenderStream stream;
    ConversionResult opened;
    ASSERT_EQ(open_render(stream, song(), bank, at(44100),
                          {.format = AudioFormat::wav, .threads = &threads}, opened),
              ConversionStatus::Ok);
    Bytes piece;
    for (int i = 0; i < taken_pieces; ++i) ASSERT_TRUE(render_more(stream, piece));
  }
  EXPECT_EQ(threads.lent.load(), 3);
}

}  // namespace
}  // namespace brelvane::test
