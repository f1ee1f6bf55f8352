/*
 * Writes the two parts of a WAV file to a byte sink: the header, then the samples. The header is
 * put together in a small fixed buffer, sent up to the tags' chunk, and the buffer is used again
 * for the start of the "data" chunk. The lengths come from the frame count given, not from the
 * samples written later, so the two have to agree.
 */
#include "audio/wav_file.hpp"

#include <array>
#include <bit>

namespace brelvane {

namespace {

constexpr std::uint16_t pcm_format = 1;
constexpr std::uint16_t channels = 2;
constexpr std::uint16_t bits_per_sample = 16;
constexpr std::uint16_t block_align = channels * bits_per_sample / 8;
constexpr std::uint32_t format_chunk_length = 16;
constexpr std::uint32_t loop_chunk_length = wav_loop_chunk_size - 8;
constexpr std::uint32_t unity_note = 60;  // middle C: the file plays at its own pitch

// Writes little-endian numbers into a header being put together.
struct HeaderBytes {
  // Room for the longest header, 112 bytes with the loop; `tag` and `number` do not check the
  // bound. The tags' chunk does not pass through here.
  std::array<std::uint8_t, wav_header_size + wav_loop_chunk_size> bytes{};
  std::size_t size = 0;

  // The array of 5 admits a four-letter literal with its closing 0, which is not written.
  void tag(const char (&text)[5]) {
    for (int i = 0; i < 4; ++i) bytes[size++] = static_cast<std::uint8_t>(text[i]);
  }
  void number(std::uint32_t value, int byte_count) {
    for (int i = 0; i < byte_count; ++i)
      bytes[size++] = static_cast<std::uint8_t>(value >> (8 * i));
  }
};

}  // namespace

WavStatus write_wav_header(ByteSink& sink, const WavFormat& format, std::uint64_t frames) {
  return write_wav_header(sink, format, frames, {});
}

WavStatus write_wav_header(ByteSink& sink, const WavFormat& format, std::uint64_t frames,
                           std::span<const std::uint8_t> info) {
  const std::uint32_t rate = format.sample_rate;
  // Refusing 0 also protects the division for the sample period below. The highest rate accepted
  // is 1,073,741,823, whose byte rate still fits 32 bits.
  if (rate == 0 || rate > 0xFFFFFFFFu / block_align) return WavStatus::bad_rate;
  if (frames > wav_max_frames(format, info.size())) return WavStatus::too_long;
  const auto data_length = static_cast<std::uint32_t>(frames * block_align);

  HeaderBytes out;
  out.tag("RIFF");
  // The 8 taken off are "RIFF" and this field itself: 10 frames without loop or tags give 44 - 8 +
  // 40 = 76.
  out.number(static_cast<std::uint32_t>(wav_header_bytes(format) + info.size() - 8) + data_length,
             4);
  out.tag("WAVE");
  out.tag("fmt ");
  out.number(format_chunk_length, 4);
  out.number(pcm_format, 2);
  out.number(channels, 2);
  out.number(rate, 4);
  out.number(rate * block_align, 4);
  out.number(block_align, 2);
  out.number(bits_per_sample, 2);
  if (format.loop) {
    out.tag("smpl");
    out.number(loop_chunk_length, 4);
    out.number(0, 4);                                                              // manufacturer
    out.number(0, 4);                                                              // product
    // Adding half the rate rounds to the nearest: 44,100 Hz gives 22,676 ns.
    out.number(static_cast<std::uint32_t>((1000000000ull + rate / 2) / rate), 4);  // period, ns
    out.number(unity_note, 4);
    out.number(0, 4);  // pitch fraction
    out.number(0, 4);  // SMPTE format
    out.number(0, 4);  // SMPTE offset
    out.number(1, 4);  // loops
    out.number(0, 4);  // bytes of sampler data
    out.number(0, 4);  // cue point
    out.number(0, 4);  // type: forward
    out.number(0, 4);  // start
    const std::uint64_t looped = format.loop_frames != 0 ? format.loop_frames : frames;
    // The end frame is inclusive, so 1,000 frames end at 999; the test for 0 keeps an empty file's
    // end from wrapping.
    out.number(looped == 0 ? 0 : static_cast<std::uint32_t>(looped - 1), 4);  // end, played
    out.number(0, 4);                                                         // fraction
    out.number(0, 4);  // play count: for ever
  }
  sink_write(sink, out.bytes.data(), out.size);
  sink_write(sink, info.data(), info.size());
  // Starts the buffer again, because "data" has to follow the tags' chunk.
  out.size = 0;
  out.tag("data");
  out.number(data_length, 4);
  sink_write(sink, out.bytes.data(), out.size);
  return WavStatus::ok;
}

void write_wav_samples(ByteSink& sink, std::span<const std::int16_t> samples) {
  if constexpr (std::endian::native == std::endian::little) {
    // The samples' own bytes are the file's: low byte first.
    sink_write(sink, reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes());
    return;
  }
  // The even size means a sample's two bytes stay in one block and `filled` meets the size
  // exactly.
  std::array<std::uint8_t, 4096> block;
  std::size_t filled = 0;
  for (const std::int16_t sample : samples) {
    const auto bits = static_cast<std::uint16_t>(sample);
    block[filled++] = static_cast<std::uint8_t>(bits);
    block[filled++] = static_cast<std::uint8_t>(bits >> 8);
    if (filled == block.size()) {
      sink_write(sink, block.data(), filled);
      filled = 0;
    }
  }
  sink_write(sink, block.data(), filled);
}

}  // namespace brelvane
