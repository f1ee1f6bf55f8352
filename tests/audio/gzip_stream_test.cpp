// Gzip of a VGM file's bytes, streamed in pieces and at once; the files kept for zcat
// (tests/tools/check_codecs.py).
#include "audio/gzip_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "audio/codec_files.hpp"

namespace brelvane::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Compresses the same bytes in one call and through a stream fed 1000 at a time, and expects
// identical files, so the way the input is cut must not show in the output. The stream goes
// through start, add and finish in that order, and refuses more data afterwards. Both the large
// input and an empty one are kept beside their compressed form for an outside reader.
TEST(Gzip, StreamedInPiecesAsAWhole) {
  Bytes vgm;
  // The square wraps modulo 2^32 from i = 65536 on, which is well defined for unsigned values.
  for (std::uint32_t i = 0; i < 300000; ++i) vgm.push_back(static_cast<std::uint8_t>((i * i) >> 7));
  Bytes whole;
  ASSERT_EQ(gzip_bytes(vgm, whole), GzipStatus::ok);
  EXPECT_EQ(Bytes(whole.begin(), whole.begin() + 4), (Bytes{0x1F, 0x8B, 8, 0}));
  EXPECT_EQ(Bytes(whole.begin() + 4, whole.begin() + 8), (Bytes{0, 0, 0, 0}));  // no time
  GzipStream stream;
  ASSERT_EQ(stream.start(), GzipStatus::ok);
  Bytes pieces;
  for (std::size_t at = 0; at < vgm.size(); at += 1000) {
    ASSERT_EQ(stream.add(std::span(vgm).subspan(at, std::min<std::size_t>(1000, vgm.size() - at)),
                         pieces),
              GzipStatus::ok);
  }
  ASSERT_EQ(stream.finish(pieces), GzipStatus::ok);
  EXPECT_EQ(pieces, whole);
  EXPECT_EQ(stream.add(vgm, pieces), GzipStatus::error);  // finished
  // Its trailer: the length, last.
  EXPECT_EQ(whole[whole.size() - 4] | whole[whole.size() - 3] << 8 | whole[whole.size() - 2] << 16,
            300000);
  const std::filesystem::path folder = codec_folder();
  write_file(folder / "gzip_bytes.vgm", vgm);
  write_file(folder / "gzip_bytes.vgz", whole);
  // Empty input must still give a complete gzip file.
  Bytes empty;
  ASSERT_EQ(gzip_bytes({}, empty), GzipStatus::ok);
  write_file(folder / "gzip_empty.vgm", {});
  write_file(folder / "gzip_empty.vgz", empty);
}

}  // namespace
}  // namespace brelvane::test
