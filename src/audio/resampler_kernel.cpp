#include "audio/resampler_kernel.hpp"

#include <array>
#include <bit>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BRELVANE_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace brelvane {

namespace {

// Both channels' sums from the left one's, for a window whose channels are the same samples.
RowSums both_from_left(RowSums sums) {
  sums.right_high = sums.left_high;
  sums.right_low = sums.left_low;
  sums.right_difference = sums.left_difference;
  return sums;
}

// One channel's sums, in a plain loop.
RowSums one_channel_portable(const std::int16_t* samples, const std::int16_t* row,
                             std::size_t taps) {
  const std::size_t count = taps / 8 * 8;
  std::int32_t high = 0, low = 0, difference = 0;
  for (std::size_t tap = 0; tap < count; ++tap) {
    const std::int32_t x = samples[tap];
    high += x * row[tap];
    low += x * row[count + tap];
    difference += x * row[2 * count + tap];
  }
  return both_from_left({high, low, difference, 0, 0, 0});
}

// A plain loop.  The count written as a multiple of 8 lets compilers vectorise it where they
// can: GCC does at -O2 only when it sees that.
RowSums row_sums_portable(const std::int16_t* left, const std::int16_t* right,
                          const std::int16_t* row, std::size_t taps) {
  if (left == right) return one_channel_portable(left, row, taps);
  const std::size_t count = taps / 8 * 8;
  const std::int16_t* high = row;
  const std::int16_t* low = row + count;
  const std::int16_t* difference = row + 2 * count;
  std::int32_t lh = 0, ll = 0, ld = 0, rh = 0, rl = 0, rd = 0;
  for (std::size_t tap = 0; tap < count; ++tap) {
    const std::int32_t l = left[tap];
    const std::int32_t r = right[tap];
    lh += l * high[tap];
    ll += l * low[tap];
    ld += l * difference[tap];
    rh += r * high[tap];
    rl += r * low[tap];
    rd += r * difference[tap];
  }
  return {lh, ll, ld, rh, rl, rd};
}

#ifdef BRELVANE_X86_KERNELS

// The helpers are inlined into both the SSE2 and the AVX2 version, so that the AVX2 one has no
// call to code of the older encoding while the upper halves of its registers are in use (which
// made it three times slower than the SSE2 one).
#define BRELVANE_INLINE [[gnu::always_inline]] inline

BRELVANE_INLINE __m128i load8(const std::int16_t* samples) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples));
}

// The sum of the four 32-bit lanes.
BRELVANE_INLINE std::int32_t lane_sum(__m128i lanes) {
  lanes = _mm_add_epi32(lanes, _mm_unpackhi_epi64(lanes, lanes));
  lanes = _mm_add_epi32(lanes, _mm_srli_epi64(lanes, 32));
  return _mm_cvtsi128_si32(lanes);
}

// Six accumulators of 32-bit lanes; pmaddwd multiplies 16-bit pairs and adds each pair.
struct Lanes128 {
  __m128i lh = _mm_setzero_si128(), ll = _mm_setzero_si128(), ld = _mm_setzero_si128();
  __m128i rh = _mm_setzero_si128(), rl = _mm_setzero_si128(), rd = _mm_setzero_si128();
};

// Adds eight taps from `tap` on.
BRELVANE_INLINE void add_block8(Lanes128& a, const std::int16_t* left, const std::int16_t* right,
                                const std::int16_t* row, std::size_t taps, std::size_t tap) {
  const __m128i l = load8(left + tap);
  const __m128i r = load8(right + tap);
  const __m128i high = load8(row + tap);
  const __m128i low = load8(row + taps + tap);
  const __m128i difference = load8(row + 2 * taps + tap);
  a.lh = _mm_add_epi32(a.lh, _mm_madd_epi16(l, high));
  a.ll = _mm_add_epi32(a.ll, _mm_madd_epi16(l, low));
  a.ld = _mm_add_epi32(a.ld, _mm_madd_epi16(l, difference));
  a.rh = _mm_add_epi32(a.rh, _mm_madd_epi16(r, high));
  a.rl = _mm_add_epi32(a.rl, _mm_madd_epi16(r, low));
  a.rd = _mm_add_epi32(a.rd, _mm_madd_epi16(r, difference));
}

BRELVANE_INLINE RowSums lane_sums(const Lanes128& a) {
  return {lane_sum(a.lh), lane_sum(a.ll), lane_sum(a.ld),
          lane_sum(a.rh), lane_sum(a.rl), lane_sum(a.rd)};
}

RowSums one_channel_sse2(const std::int16_t* samples, const std::int16_t* row, std::size_t taps) {
  __m128i high = _mm_setzero_si128(), low = _mm_setzero_si128(), difference = _mm_setzero_si128();
  for (std::size_t tap = 0; tap < taps; tap += 8) {
    const __m128i x = load8(samples + tap);
    high = _mm_add_epi32(high, _mm_madd_epi16(x, load8(row + tap)));
    low = _mm_add_epi32(low, _mm_madd_epi16(x, load8(row + taps + tap)));
    difference = _mm_add_epi32(difference, _mm_madd_epi16(x, load8(row + 2 * taps + tap)));
  }
  return both_from_left({lane_sum(high), lane_sum(low), lane_sum(difference), 0, 0, 0});
}

// The accumulators are locals, not the struct's members, so that the compiler keeps them in
// registers (through a reference GCC copies each of them once more per step).
RowSums row_sums_sse2(const std::int16_t* left, const std::int16_t* right, const std::int16_t* row,
                      std::size_t taps) {
  if (left == right) return one_channel_sse2(left, row, taps);
  __m128i lh = _mm_setzero_si128(), ll = _mm_setzero_si128(), ld = _mm_setzero_si128();
  __m128i rh = _mm_setzero_si128(), rl = _mm_setzero_si128(), rd = _mm_setzero_si128();
  for (std::size_t tap = 0; tap < taps; tap += 8) {
    const __m128i l = load8(left + tap);
    const __m128i r = load8(right + tap);
    const __m128i high = load8(row + tap);
    const __m128i low = load8(row + taps + tap);
    const __m128i difference = load8(row + 2 * taps + tap);
    lh = _mm_add_epi32(lh, _mm_madd_epi16(l, high));
    ll = _mm_add_epi32(ll, _mm_madd_epi16(l, low));
    ld = _mm_add_epi32(ld, _mm_madd_epi16(l, difference));
    rh = _mm_add_epi32(rh, _mm_madd_epi16(r, high));
    rl = _mm_add_epi32(rl, _mm_madd_epi16(r, low));
    rd = _mm_add_epi32(rd, _mm_madd_epi16(r, difference));
  }
  return lane_sums({lh, ll, ld, rh, rl, rd});
}

#define BRELVANE_AVX2 __attribute__((target("avx2")))

BRELVANE_AVX2 __m256i load16(const std::int16_t* samples) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples));
}

BRELVANE_AVX2 __m128i halves_added(__m256i lanes) {
  return _mm_add_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
}

BRELVANE_AVX2 RowSums one_channel_avx2(const std::int16_t* samples, const std::int16_t* row,
                                       std::size_t taps) {
  __m256i high = _mm256_setzero_si256(), low = _mm256_setzero_si256();
  __m256i difference = _mm256_setzero_si256();
  std::size_t tap = 0;
  for (; tap + 16 <= taps; tap += 16) {
    const __m256i x = load16(samples + tap);
    high = _mm256_add_epi32(high, _mm256_madd_epi16(x, load16(row + tap)));
    low = _mm256_add_epi32(low, _mm256_madd_epi16(x, load16(row + taps + tap)));
    difference = _mm256_add_epi32(difference, _mm256_madd_epi16(x, load16(row + 2 * taps + tap)));
  }
  __m128i h = halves_added(high), l = halves_added(low), d = halves_added(difference);
  if (tap < taps) {
    const __m128i x = load8(samples + tap);
    h = _mm_add_epi32(h, _mm_madd_epi16(x, load8(row + tap)));
    l = _mm_add_epi32(l, _mm_madd_epi16(x, load8(row + taps + tap)));
    d = _mm_add_epi32(d, _mm_madd_epi16(x, load8(row + 2 * taps + tap)));
  }
  return both_from_left({lane_sum(h), lane_sum(l), lane_sum(d), 0, 0, 0});
}

// Sixteen taps per step, then eight when the count is an odd number of eights.
BRELVANE_AVX2 RowSums row_sums_avx2(const std::int16_t* left, const std::int16_t* right,
                                    const std::int16_t* row, std::size_t taps) {
  if (left == right) return one_channel_avx2(left, row, taps);
  __m256i lh = _mm256_setzero_si256(), ll = _mm256_setzero_si256(), ld = _mm256_setzero_si256();
  __m256i rh = _mm256_setzero_si256(), rl = _mm256_setzero_si256(), rd = _mm256_setzero_si256();
  std::size_t tap = 0;
  for (; tap + 16 <= taps; tap += 16) {
    const __m256i l = load16(left + tap);
    const __m256i r = load16(right + tap);
    const __m256i high = load16(row + tap);
    const __m256i low = load16(row + taps + tap);
    const __m256i difference = load16(row + 2 * taps + tap);
    lh = _mm256_add_epi32(lh, _mm256_madd_epi16(l, high));
    ll = _mm256_add_epi32(ll, _mm256_madd_epi16(l, low));
    ld = _mm256_add_epi32(ld, _mm256_madd_epi16(l, difference));
    rh = _mm256_add_epi32(rh, _mm256_madd_epi16(r, high));
    rl = _mm256_add_epi32(rl, _mm256_madd_epi16(r, low));
    rd = _mm256_add_epi32(rd, _mm256_madd_epi16(r, difference));
  }
  Lanes128 a{halves_added(lh), halves_added(ll), halves_added(ld),
             halves_added(rh), halves_added(rl), halves_added(rd)};
  if (tap < taps) add_block8(a, left, right, row, taps, tap);
  return lane_sums(a);
}

constexpr std::array<RowSumsVersion, 3> versions = {{
    {"avx2", row_sums_avx2},
    {"sse2", row_sums_sse2},
    {"portable", row_sums_portable},
}};

#else

constexpr std::array<RowSumsVersion, 1> versions = {{{"portable", row_sums_portable}}};

#endif

}  // namespace

std::size_t split_channels(const std::int16_t* frames, std::size_t count, std::int16_t* left,
                           std::int16_t* right) {
  std::size_t stereo_end = 0;
  std::size_t i = 0;
#ifdef BRELVANE_X86_KERNELS
  // Eight frames at a time: each frame is a 32-bit lane, its left sample the low half.  The
  // halves are sign-extended to 32 bits and packed back to 16 (no value saturates).
  for (; i + 8 <= count; i += 8) {
    const __m128i first = load8(frames + 2 * i);
    const __m128i second = load8(frames + 2 * i + 8);
    const __m128i lefts = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(first, 16), 16),
                                          _mm_srai_epi32(_mm_slli_epi32(second, 16), 16));
    const __m128i rights = _mm_packs_epi32(_mm_srai_epi32(first, 16), _mm_srai_epi32(second, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(left + i), lefts);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(right + i), rights);
    // Two mask bits per frame, set where its samples are equal.
    const auto differ =
        static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi16(lefts, rights))) & 0xFFFFu;
    if (differ != 0) stereo_end = i + static_cast<std::size_t>(std::bit_width(differ) + 1) / 2;
  }
#endif
  for (; i < count; ++i) {
    left[i] = frames[2 * i];
    right[i] = frames[2 * i + 1];
    if (left[i] != right[i]) stereo_end = i + 1;
  }
  return stereo_end;
}

std::span<const RowSumsVersion> row_sums_versions() {
#ifdef BRELVANE_X86_KERNELS
  if (!__builtin_cpu_supports("avx2")) return std::span(versions).subspan(1);
#endif
  return versions;
}

}  // namespace brelvane
