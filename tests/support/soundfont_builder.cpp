/*
 * Lays out a small SoundFont 2 file in memory and finds chunks in the result. build() grows one
 * byte vector per record list, then wraps them from the inside out: chunks, three lists, one RIFF
 * chunk. The records refer to each other by index, not by offset: preset i leads through bag i and
 * its generator to instrument i, whose bag leads to four generators, the last of them naming a
 * sample. A change in the number of records in one list must be matched in the indices that point
 * into it.
 */
#include "support/soundfont_builder.hpp"

#include <cmath>
#include <numbers>

namespace brelvane::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, as RIFF wants. Bits above the 16th are dropped, so a negative value converted to
// unsigned comes out in two's complement: -12000 is written as 0xD120.
void put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void put32(Bytes& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

void put_tag(Bytes& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// A name field of `size` bytes, padded with NULs.
void put_name(Bytes& out, const std::string& name, std::size_t size = 20) {
  // A name of `size` bytes or more is cut and leaves no NUL at the end.
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
  }
}

// The size leaves out the 8 bytes of tag and size. No pad byte is added, so `data` must have an
// even length, as RIFF aligns chunks to 2 bytes.
Bytes chunk(const char* tag, const Bytes& data) {
  Bytes out;
  put_tag(out, tag);
  put32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes list(const char* type, const std::vector<Bytes>& chunks) {
  Bytes body;
  // The type goes into the body because a list's size counts it.
  put_tag(body, type);
  for (const Bytes& part : chunks) body.insert(body.end(), part.begin(), part.end());
  return chunk("LIST", body);
}

// A generator: its operator and its 16-bit amount.
void put_generator(Bytes& out, unsigned oper, int amount) {
  put16(out, oper);
  put16(out, static_cast<unsigned>(amount) & 0xFFFF);
}

constexpr unsigned gen_release_vol_env = 38;
constexpr unsigned gen_instrument = 41;
constexpr unsigned gen_coarse_tune = 51;
constexpr unsigned gen_sample_id = 53;
constexpr unsigned gen_sample_modes = 54;

constexpr std::uint32_t period = 100;
constexpr std::uint32_t periods = 4;
constexpr std::uint32_t sample_points = period * periods;
constexpr std::uint32_t zero_points = 46;  // after every sample, as the format asks

}  // namespace

std::vector<std::uint8_t> SoundFontBuilder::build() const {
  // The samples: the sine, then the square, each followed by its zeros.
  Bytes samples;
  for (int wave = 0; wave < 2; ++wave) {
    for (std::uint32_t i = 0; i < sample_points; ++i) {
      const double phase = 2 * std::numbers::pi * (i % period) / period;
      const double value = wave == 0 ? std::sin(phase) : (i % period < period / 2 ? 1 : -1);
      // The conversion passes through int because turning a negative floating-point value straight
      // into an unsigned one is undefined.
      put16(samples, static_cast<unsigned>(static_cast<int>(std::lround(value * 12000))));
    }
    for (std::uint32_t i = 0; i < zero_points; ++i) put16(samples, 0);
  }

  Bytes phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const Preset& preset = presets[i];
    put_name(phdr, "Preset " + std::to_string(i));
    put16(phdr, preset.program);
    put16(phdr, preset.bank);
    put16(phdr, static_cast<unsigned>(i));  // its one bag
    put32(phdr, 0);
    put32(phdr, 0);
    put32(phdr, 0);
    put16(pbag, static_cast<unsigned>(i));  // its one generator
    put16(pbag, 0);
    put_generator(pgen, gen_instrument, static_cast<int>(i));

    put_name(inst, "Instrument " + std::to_string(i));
    put16(inst, static_cast<unsigned>(i));
    // Counted in generators, not bytes: instrument 2 starts at generator 8. Adding a generator
    // below means changing this factor and the one in the closing record.
    put16(ibag, static_cast<unsigned>(4 * i));  // four generators each
    put16(ibag, 0);
    put_generator(igen, gen_coarse_tune, preset.transpose);
    put_generator(igen, gen_release_vol_env, release);
    put_generator(igen, gen_sample_modes, 1);  // looped
    // The format wants the sample last in its zone; a reader ignores generators that follow it.
    put_generator(igen, gen_sample_id, preset.square ? 1 : 0);
  }
  // Each list ends with a closing record whose index marks where the last real one stops, since a
  // range runs up to the next record's index. With one preset, the closing phdr record points at
  // bag 1 and the closing ibag record at generator 4.
  const auto count = static_cast<unsigned>(presets.size());
  put_name(phdr, "EOP");
  put16(phdr, 0);
  put16(phdr, 0);
  put16(phdr, count);
  put32(phdr, 0);
  put32(phdr, 0);
  put32(phdr, 0);
  put16(pbag, count);
  put16(pbag, 0);
  // Just the closing record of 10 zero bytes: every bag has modulator index 0, so all their ranges
  // are empty.
  pmod.assign(10, 0);
  put_generator(pgen, 0, 0);
  put_name(inst, "EOI");
  put16(inst, count);
  put16(ibag, 4 * count);
  put16(ibag, 0);
  imod.assign(10, 0);
  put_generator(igen, 0, 0);
  for (std::uint32_t wave = 0; wave < 2; ++wave) {
    // Positions are in sample points, not bytes. The square starts at 446, after 400 points and 46
    // zeros, loops from 546 and ends at 846; the loop spans whole periods, so it joins without a
    // jump.
    const std::uint32_t start = wave * (sample_points + zero_points);
    put_name(shdr, wave == 0 ? "Sine" : "Square");
    put32(shdr, start);
    put32(shdr, start + sample_points);
    put32(shdr, start + period);
    put32(shdr, start + sample_points);
    put32(shdr, 44100);
    shdr.push_back(root_key);
    shdr.push_back(0);  // pitch correction
    put16(shdr, 0);     // no linked sample
    put16(shdr, 1);     // mono
  }
  // A whole 46-byte sample record, zero after its name.
  put_name(shdr, "EOS", 46);

  Bytes version;
  put16(version, 2);
  put16(version, 1);
  Bytes engine(8, 0);
  const std::string engine_name = "EMU8000";
  std::copy(engine_name.begin(), engine_name.end(), engine.begin());
  Bytes title(name.begin(), name.end());
  title.resize(name.size() + 2 - name.size() % 2, 0);  // NUL-terminated, of even size

  Bytes body;
  put_tag(body, "sfbk");
  // The format fixes this order of the three lists, and that of the nine chunks in the last.
  for (const Bytes& part :
       {list("INFO", {chunk("ifil", version), chunk("isng", engine), chunk("INAM", title)}),
        list("sdta", {chunk("smpl", samples)}),
        list("pdta", {chunk("phdr", phdr), chunk("pbag", pbag), chunk("pmod", pmod),
                      chunk("pgen", pgen), chunk("inst", inst), chunk("ibag", ibag),
                      chunk("imod", imod), chunk("igen", igen), chunk("shdr", shdr)})}) {
    body.insert(body.end(), part.begin(), part.end());
  }
  return chunk("RIFF", body);
}

ChunkPlace find_chunk(const std::vector<std::uint8_t>& file, const std::string& tag) {
  // The chunks of this builder are laid out one after the other, lists within the RIFF chunk
  // and chunks within lists; the tags are found by a walk over them.
  auto size_at = [&](std::size_t at) {
    return static_cast<std::size_t>(file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) |
                                    (file[at + 3] << 24));
  };
  auto tag_at = [&](std::size_t at) {
    return std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                       file.begin() + static_cast<std::ptrdiff_t>(at + 4));
  };
  // Starts after "RIFF", its size and "sfbk", so neither of those tags is ever found. With the
  // default name, the INFO list at 12 has size 54 and the next list begins at 12 + 8 + 54 = 74.
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const std::size_t size = size_at(at + 4);
    if (tag_at(at) == "LIST") {
      // The list's size includes its 4-byte type, which is not part of the data reported.
      if (tag_at(at + 8) == tag) return {at, at + 12, size - 4};
      for (std::size_t in = at + 12; in + 8 <= at + 8 + size;) {
        const std::size_t inner = size_at(in + 4);
        if (tag_at(in) == tag) return {in, in + 8, inner};
        in += 8 + inner;
      }
    }
    // No pad byte is skipped; this relies on the even chunk sizes that build() writes.
    at += 8 + size;
  }
  return {};
}

}  // namespace brelvane::test
