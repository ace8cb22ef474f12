// The kernels with 256-bit floating-point operations (AVX): integers in by
// nibble patterns, and bits in, a group at a time by bytes and four groups
// to a block. Each function carries its target
// (block/conversion_kernel/targets.h); selection.cpp decides at run time
// whether any of it runs.
#include "block/conversion_kernel.h"
#include "block/conversion_kernel/kernels.h"
#include "block/conversion_kernel/nibble_blocks.h"
#include "block/conversion_kernel/one_at_a_time.h"
#include "block/conversion_kernel/sse2_pieces.h"

#if defined(QUARVELMONDE_KERNELS_AVX)

#include <cstdint>

#include "block/conversion_kernel/avx_one_bit.h"
#include "block/conversion_kernel/vector_intrinsics.h"

namespace conversion {

namespace {

// As the baseline's, with one comparison of four and each nibble one 32-byte
// move. Not forced inline: they are called from the shared, untargeted
// kernel of nibble_blocks.h, and inlined once that is inlined here, by the
// glue stamped below.
struct CheckByAvx {
    KERNEL_TARGET("avx") static inline uint32_t acceptedLanes(const double* in, double maxInteger, int32_t* v) {
        const __m256d x = _mm256_loadu_pd(in);
        const __m256d clamped = _mm256_min_pd(_mm256_max_pd(x, _mm256_setzero_pd()), _mm256_set1_pd(maxInteger));
        const __m128i converted = _mm256_cvttpd_epi32(clamped);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v), converted);
        return static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_cvtepi32_pd(converted), x, _CMP_EQ_OQ)));
    }
};
struct CopyByAvx {
    KERNEL_TARGET("avx") static inline void copy(double* elements, const double* pattern) {
        _mm256_storeu_pd(elements, _mm256_load_pd(pattern));
    }
};

#define NIBBLE_GLUE_TARGET KERNEL_TARGET("avx")
#define NIBBLE_GLUE_CHECK CheckByAvx
#define NIBBLE_GLUE_COPY CopyByAvx
#define NIBBLE_GLUE_KERNEL integersToBitsAvxNibbleBlocks
#include "block/conversion_kernel/nibble_glue.proto.h"

// As the SSE2 kernel of baseline.cpp, four elements to a comparison.
template <int N>
KERNEL_TARGET("avx")
std::ptrdiff_t bitsToIntegersAvxByBytes(const double* in, std::ptrdiff_t count, double* out) {
    constexpr int PARTIAL = N & 7;
    constexpr int BYTES = N >> 3;
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256i magnitude = _mm256_set1_epi64x(INT64_MAX);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const double* group = in + i * N;
        uint32_t value = 0;
        __m128d pairsValid = _mm_castsi128_pd(_mm_set1_epi32(-1));
        group = accumulateLeadingElements<PARTIAL>(group, &value, &pairsValid);
        // The elements that are not 1.0, OR-ed: valid when no bit but the
        // sign is set (each was 0.0 or -0.0). One comparison per four.
        __m256d stray = _mm256_setzero_pd();
        for (int k = 0; k < BYTES; ++k, group += 8) {
            const __m256d b0 = _mm256_loadu_pd(group);
            const __m256d b1 = _mm256_loadu_pd(group + 4);
            const __m256d one0 = _mm256_cmp_pd(b0, one, _CMP_EQ_OQ);
            const __m256d one1 = _mm256_cmp_pd(b1, one, _CMP_EQ_OQ);
            stray = _mm256_or_pd(stray, _mm256_or_pd(_mm256_andnot_pd(one0, b0), _mm256_andnot_pd(one1, b1)));
            const int mask = _mm256_movemask_pd(one0) | (_mm256_movemask_pd(one1) << 4);
            value = (value << 8) | BYTE_REVERSAL.value[mask];
        }
        if (_mm_movemask_pd(pairsValid) != 3 || !_mm256_testz_si256(_mm256_castpd_si256(stray), magnitude)) {
            return i;
        }
        out[i] = static_cast<double>(value);
    }
    return count;
}

// N = 2: eight integers to a block of four loads. Each integer is 2 x first
// + second, exact for elements of 0.0 and 1.0, so the block's integers are
// made without a comparison. An element is valid when x * x - x is zero
// (only 0.0, -0.0 and 1.0; NaN, the infinities and every other value leave a
// nonzero, at worst a denormal), and the results' magnitude bits, OR-ed, are
// tested once a block. Two loads hold four groups; the halves exchanged, one
// unpack gives the four first elements and another the four second ones:
//
//     loads        g0 g0 g1 g1 | g2 g2 g3 g3
//     halves       g0 g0 g2 g2 | g1 g1 g3 g3
//     unpacks      g0 g1 g2 g3 (firsts), g0 g1 g2 g3 (seconds)
//
// The sign is cleared last: -0.0 elements make -0.0, whose integer is 0.
// Returns how many integers it made; a block holding a bad element is left
// to the caller.
KERNEL_INLINE("avx") std::ptrdiff_t convertTwoBitBlocks(const double* in, std::ptrdiff_t count, double* out) {
    const __m256i magnitude = _mm256_set1_epi64x(INT64_MAX);
    std::ptrdiff_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256d x[4];
        __m256d stray = _mm256_setzero_pd();
        for (int k = 0; k < 4; ++k) {
            x[k] = _mm256_loadu_pd(in + 2 * i + 4 * k);
            stray = _mm256_or_pd(stray, _mm256_sub_pd(_mm256_mul_pd(x[k], x[k]), x[k]));
        }
        if (!_mm256_testz_si256(_mm256_castpd_si256(stray), magnitude)) break;
        for (int h = 0; h < 2; ++h) {
            const __m256d low = _mm256_permute2f128_pd(x[2 * h], x[2 * h + 1], 0x20);
            const __m256d high = _mm256_permute2f128_pd(x[2 * h], x[2 * h + 1], 0x31);
            const __m256d firsts = _mm256_unpacklo_pd(low, high);
            const __m256d sums = _mm256_add_pd(_mm256_add_pd(firsts, firsts), _mm256_unpackhi_pd(low, high));
            _mm256_storeu_pd(out + i + 4 * h, _mm256_and_pd(sums, _mm256_castsi256_pd(magnitude)));
        }
    }
    return i;
}

// N = 3 to 7 (and what N = 2's blocks leave): BLOCKS blocks of four groups,
// N loads of four elements each, with one test. Each element is compared
// with 1.0; those that are not 1.0, OR-ed, must have no magnitude bit set
// (each was 0.0 or -0.0). A block's masks make one word, element e in bit e,
// whose fields are its groups' bits, least significant first, and each
// field's integer is read from GROUP_VALUES. Returns how many groups it
// made; the blocks holding a bad element are left to the caller.
template <int N, int BLOCKS>
KERNEL_INLINE("avx")
std::ptrdiff_t convertFourGroupBlocks(const double* in, std::ptrdiff_t count, double* out) {
    constexpr uint32_t FIELD = (1u << N) - 1;
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256i magnitude = _mm256_set1_epi64x(INT64_MAX);
    std::ptrdiff_t i = 0;
    for (; i + 4 * BLOCKS <= count; i += 4 * BLOCKS) {
        const double* block = in + i * N;
        __m256d stray = _mm256_setzero_pd();
        uint32_t ones[BLOCKS] = {};
        for (int b = 0; b < BLOCKS; ++b) {
            for (int k = 0; k < N; ++k) {
                const __m256d x = _mm256_loadu_pd(block + 4 * (N * b + k));
                const __m256d isOne = _mm256_cmp_pd(x, one, _CMP_EQ_OQ);
                stray = _mm256_or_pd(stray, _mm256_andnot_pd(isOne, x));
                ones[b] |= static_cast<uint32_t>(_mm256_movemask_pd(isOne)) << (4 * k);
            }
        }
        if (!_mm256_testz_si256(_mm256_castpd_si256(stray), magnitude)) break;
        for (int b = 0; b < BLOCKS; ++b) {
            for (int g = 0; g < 4; ++g) out[i + 4 * b + g] = GROUP_VALUES<N>.value[(ones[b] >> (N * g)) & FIELD];
        }
    }
    return i;
}

// N = 1 to 7: N = 1 by the chunks of avx_one_bit.h, N = 2 by its sums,
// N = 3 to 7 by the masks of four groups; what the blocks leave, a group at a
// time.
template <int N>
KERNEL_TARGET("avx")
std::ptrdiff_t bitsToIntegersAvxFourGroups(const double* in, std::ptrdiff_t count, double* out) {
    std::ptrdiff_t i = 0;
    if constexpr (N == 1) {
        // The same conversion as integers in: the chunks, then one at a time.
        i = convertOneBitChunks(in, count, out);
        return i + integersToBitsOneAtATime(in + i, count - i, 1, out + i);
    }
    if constexpr (N == 2) i = convertTwoBitBlocks(in, count, out);
    // Two blocks to a test: four measured up to 8 % faster, but their code
    // would take the module past its size budget.
    i += convertFourGroupBlocks<N, 2>(in + i * N, count - i, out + i);
    return i + bitsToIntegersAvxByBytes<N>(in + i * N, count - i, out + i);
}

}  // namespace

extern const Family<2, MAX_NUM_BITS> INTEGERS_IN_AVX_NIBBLE_BLOCKS =
    familyOf<2, MAX_NUM_BITS>([](auto n) -> Kernel { return integersToBitsAvxNibbleBlocks<n>; });
extern const Family<8, MAX_NUM_BITS> BITS_IN_AVX_BY_BYTES =
    familyOf<8, MAX_NUM_BITS>([](auto n) -> Kernel { return bitsToIntegersAvxByBytes<n>; });
extern const Family<1, 7> BITS_IN_AVX_FOUR_GROUPS =
    familyOf<1, 7>([](auto n) -> Kernel { return bitsToIntegersAvxFourGroups<n>; });

}  // namespace conversion

#endif
