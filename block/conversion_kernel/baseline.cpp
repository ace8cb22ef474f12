// The kernels for the baseline instruction set: x86-64, and SSE2 on 32-bit
// Windows (portable C++ where the target has no SSE2, with bits in from
// portable.cpp). They serve every
// machine; selection.cpp names which serves which N.
#include <cstdint>
#include <cstring>

#include "block/conversion_kernel.h"
#include "block/conversion_kernel/kernels.h"
#include "block/conversion_kernel/nibble_blocks.h"
#include "block/conversion_kernel/one_at_a_time.h"
#include "block/conversion_kernel/sse2_pieces.h"

namespace conversion {

namespace {

// ---- Integers in: bit patterns ----

// N = 2 to 31: nibble patterns, four integers to a block (the glue's own
// comment says how).
#define NIBBLE_GLUE_TARGET
#define NIBBLE_GLUE_CHECK CheckBySse2
#define NIBBLE_GLUE_COPY CopyByMemcpy
#define NIBBLE_GLUE_KERNEL integersToBitsByNibbleBlocks
#include "block/conversion_kernel/nibble_glue.proto.h"

#if defined(QUARVELMONDE_KERNELS_SSE2)
// N = 1 in either direction: an element in, 0.0 (or -0.0) or 1.0, is the
// element out (+0.0 or 1.0). Eight elements to a chunk, tested as the AVX
// chunks of avx_one_bit.h are: the elements that are not 1.0, OR-ed, must
// have no magnitude bit, and with no sign bit either they are stored as they
// are. A chunk holding a bad element is left to the caller's loops after
// it. Returns how many elements were converted.
std::ptrdiff_t convertOneBitChunksSse2(const double* in, std::ptrdiff_t count, double* out) {
    const __m128d one = _mm_set1_pd(1.0);
    const __m128i magnitude = _mm_set1_epi64x(INT64_MAX);
    std::ptrdiff_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128d x[4];
        __m128d stray = _mm_setzero_pd();
        for (int k = 0; k < 4; ++k) {
            x[k] = _mm_loadu_pd(in + i + 2 * k);
            stray = _mm_or_pd(stray, _mm_andnot_pd(_mm_cmpeq_pd(x[k], one), x[k]));
        }
        const __m128i left = _mm_and_si128(_mm_castpd_si128(stray), magnitude);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(left, _mm_setzero_si128())) != 0xFFFF) break;
        if (_mm_movemask_pd(stray) == 0) {
            for (int k = 0; k < 4; ++k) _mm_storeu_pd(out + i + 2 * k, x[k]);
        } else {
            for (int k = 0; k < 4; ++k) _mm_storeu_pd(out + i + 2 * k, _mm_and_pd(x[k], _mm_castsi128_pd(magnitude)));
        }
    }
    return i;
}
#endif

// N = 1, either direction: the integers are their own bits, 0.0 (or -0.0)
// and 1.0. Eight at a time where the target has SSE2; a chunk holding a bad
// element, and the last few, go one at a time.
std::ptrdiff_t convertOneBitByChunks(const double* in, std::ptrdiff_t count, double* out) {
    std::ptrdiff_t i = 0;
#if defined(QUARVELMONDE_KERNELS_SSE2)
    i = convertOneBitChunksSse2(in, count, out);
#endif
    return i + integersToBitsOneAtATime(in + i, count - i, 1, out + i);
}

#if defined(QUARVELMONDE_KERNELS_SSE2)

// ---- Bits in, SSE2 ----

// A group at a time. Eight elements at a time: each pair is compared with 1.0
// and 0.0, the pairs' "is one" masks make a byte (element k in bit k) that a
// table turns most significant first, and every "is 0 or 1" mask is folded
// into one validity mask tested once per group. The N % 8 elements before the
// bytes go by pairs, an odd one alone.
template <int N>
std::ptrdiff_t bitsToIntegersSse2ByBytes(const double* in, std::ptrdiff_t count, double* out) {
    constexpr int PARTIAL = N & 7;
    constexpr int BYTES = N >> 3;
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d zero = _mm_setzero_pd();
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const double* group = in + i * N;
        uint32_t value = 0;
        __m128d valid = _mm_castsi128_pd(_mm_set1_epi32(-1));
        group = accumulateLeadingElements<PARTIAL>(group, &value, &valid);
        for (int k = 0; k < BYTES; ++k, group += 8) {
            const __m128d b0 = _mm_loadu_pd(group);
            const __m128d b1 = _mm_loadu_pd(group + 2);
            const __m128d b2 = _mm_loadu_pd(group + 4);
            const __m128d b3 = _mm_loadu_pd(group + 6);
            const __m128d one0 = _mm_cmpeq_pd(b0, one);
            const __m128d one1 = _mm_cmpeq_pd(b1, one);
            const __m128d one2 = _mm_cmpeq_pd(b2, one);
            const __m128d one3 = _mm_cmpeq_pd(b3, one);
            const __m128d ok01 =
                _mm_and_pd(_mm_or_pd(one0, _mm_cmpeq_pd(b0, zero)), _mm_or_pd(one1, _mm_cmpeq_pd(b1, zero)));
            const __m128d ok23 =
                _mm_and_pd(_mm_or_pd(one2, _mm_cmpeq_pd(b2, zero)), _mm_or_pd(one3, _mm_cmpeq_pd(b3, zero)));
            valid = _mm_and_pd(valid, _mm_and_pd(ok01, ok23));
            const int mask = _mm_movemask_pd(one0) | (_mm_movemask_pd(one1) << 2) | (_mm_movemask_pd(one2) << 4) |
                             (_mm_movemask_pd(one3) << 6);
            value = (value << 8) | BYTE_REVERSAL.value[mask];
        }
        if (_mm_movemask_pd(valid) != 3) return i;
        out[i] = static_cast<double>(value);
    }
    return count;
}

// N = 2: four integers to a block of four loads, made and tested without a
// comparison as the AVX kernel does (convertTwoBitBlocks in avx.cpp).
// Returns how many integers it made; a block holding a bad element is left
// to the caller.
inline std::ptrdiff_t convertTwoBitPairs(const double* in, std::ptrdiff_t count, double* out) {
    const __m128d two = _mm_set1_pd(2.0);
    const __m128i magnitude = _mm_set1_epi64x(INT64_MAX);
    std::ptrdiff_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128d x[4];
        __m128d stray = _mm_setzero_pd();
        for (int k = 0; k < 4; ++k) {
            x[k] = _mm_loadu_pd(in + 2 * i + 2 * k);
            stray = _mm_or_pd(stray, _mm_sub_pd(_mm_mul_pd(x[k], x[k]), x[k]));
        }
        const __m128i strayBits = _mm_and_si128(_mm_castpd_si128(stray), magnitude);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(strayBits, _mm_setzero_si128())) != 0xFFFF) break;
        for (int h = 0; h < 2; ++h) {
            const __m128d first = _mm_unpacklo_pd(x[2 * h], x[2 * h + 1]);
            const __m128d second = _mm_unpackhi_pd(x[2 * h], x[2 * h + 1]);
            const __m128d integers = _mm_add_pd(_mm_mul_pd(first, two), second);
            _mm_storeu_pd(out + i + 2 * h, _mm_and_pd(integers, _mm_castsi128_pd(magnitude)));
        }
    }
    return i;
}

// N = 3 to 7 (and what N = 2's pairs leave): BLOCKS blocks of four groups,
// 2N loads each, with one test. Each element is compared with 1.0; those
// that are not 1.0, OR-ed, must have no magnitude bit set (each was 0.0 or
// -0.0). A block's masks make one word, element e in bit e, whose fields are
// its groups' bits, least significant first, and each field's integer is
// read from GROUP_VALUES. Returns how many groups it made; the blocks
// holding a bad element are left to the caller.
template <int N, int BLOCKS>
inline std::ptrdiff_t convertFourGroupBlocks(const double* in, std::ptrdiff_t count, double* out) {
    constexpr uint32_t FIELD = (1u << N) - 1;
    const __m128d one = _mm_set1_pd(1.0);
    const __m128i magnitude = _mm_set1_epi64x(INT64_MAX);
    std::ptrdiff_t i = 0;
    for (; i + 4 * BLOCKS <= count; i += 4 * BLOCKS) {
        const double* block = in + i * N;
        __m128d stray = _mm_setzero_pd();
        uint32_t ones[BLOCKS] = {};
        for (int b = 0; b < BLOCKS; ++b) {
            // Two loads to a mask of four: the low dwords of their comparisons.
            for (int k = 0; k < N; ++k) {
                const __m128d x0 = _mm_loadu_pd(block + 4 * (N * b + k));
                const __m128d x1 = _mm_loadu_pd(block + 4 * (N * b + k) + 2);
                const __m128d isOne0 = _mm_cmpeq_pd(x0, one), isOne1 = _mm_cmpeq_pd(x1, one);
                stray = _mm_or_pd(stray, _mm_or_pd(_mm_andnot_pd(isOne0, x0), _mm_andnot_pd(isOne1, x1)));
                const __m128 lanes =
                    _mm_shuffle_ps(_mm_castpd_ps(isOne0), _mm_castpd_ps(isOne1), _MM_SHUFFLE(2, 0, 2, 0));
                ones[b] |= static_cast<uint32_t>(_mm_movemask_ps(lanes)) << (4 * k);
            }
        }
        const __m128i strayBits = _mm_and_si128(_mm_castpd_si128(stray), magnitude);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(strayBits, _mm_setzero_si128())) != 0xFFFF) break;
        for (int b = 0; b < BLOCKS; ++b) {
            for (int g = 0; g < 4; ++g) out[i + 4 * b + g] = GROUP_VALUES<N>.value[(ones[b] >> (N * g)) & FIELD];
        }
    }
    return i;
}

// N = 1 to 7: N = 1 by the chunks above, N = 2 first by its pairs, N = 3 to
// 7 by the masks of four groups. What the blocks leave, a block holding a
// bad element among it, is read group by group by the kernel above, so that
// the groups before the bad one are written.
template <int N>
std::ptrdiff_t bitsToIntegersSse2FourGroups(const double* in, std::ptrdiff_t count, double* out) {
    std::ptrdiff_t i = 0;
    // N = 1 is the same conversion as integers in.
    if constexpr (N == 1) return convertOneBitByChunks(in, count, out);
    if constexpr (N == 2) i = convertTwoBitPairs(in, count, out);
    // Two blocks to a test: four measured up to 8 % faster, but their code
    // would take the module past its size budget.
    i += convertFourGroupBlocks<N, 2>(in + i * N, count - i, out + i);
    return i + bitsToIntegersSse2ByBytes<N>(in + i * N, count - i, out + i);
}

#endif

}  // namespace

extern const Family<1, 1> INTEGERS_IN_ONE_BIT_CHUNKS = {{convertOneBitByChunks}};
extern const Family<2, MAX_NUM_BITS> INTEGERS_IN_NIBBLE_BLOCKS =
    familyOf<2, MAX_NUM_BITS>([](auto n) -> Kernel { return integersToBitsByNibbleBlocks<n>; });
#if defined(QUARVELMONDE_KERNELS_SSE2)
extern const Family<8, MAX_NUM_BITS> BITS_IN_SSE2_BY_BYTES =
    familyOf<8, MAX_NUM_BITS>([](auto n) -> Kernel { return bitsToIntegersSse2ByBytes<n>; });
extern const Family<1, 7> BITS_IN_SSE2_FOUR_GROUPS =
    familyOf<1, 7>([](auto n) -> Kernel { return bitsToIntegersSse2FourGroups<n>; });
#endif

}  // namespace conversion
