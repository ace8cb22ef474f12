// The kernels with 256-bit integer operations (AVX2): integers in at every
// N, and bits in eight groups to a block. Each function carries its
// target (block/conversion_kernel/targets.h); selection.cpp decides at run
// time whether any of it runs.
#include "block/conversion_kernel.h"
#include "block/conversion_kernel/kernels.h"
#include "block/conversion_kernel/one_at_a_time.h"

#if defined(QUARVELMONDE_KERNELS_AVX)

#include "block/conversion_kernel/avx_one_bit.h"
#include "block/conversion_kernel/vector_intrinsics.h"

#include <cstdint>
#include <utility>

namespace conversion {

namespace {

// ---- Integers in, AVX2: bits made in registers by shifts and blends ----
//
// The integer is broadcast to four 64-bit lanes and lane j shifted so that its
// bit sits in the sign; a blend on the sign makes 1.0 or 0.0, and the next
// four bits are a shift by 4 away. With N = 8 and v = 0b10110010:
//
//     lane        0    1    2    3
//     shift      56   57   58   59      (64 - N + j)
//     sign bit    1    0    1    1      bits 7..4 -> [1, 0, 1, 1]
//     after << 4  0    0    1    0      bits 3..0 -> [0, 0, 1, 0]
//
// For N <= 31 the shifts are at least 33, so whatever lies in the upper half
// of a lane leaves it. Where N % 4 is not zero the leading N % 4 elements
// are stored alone (a 128-bit store, a 64-bit one, or both), so that each
// element is written once.

template <int N>
KERNEL_INLINE("avx2")
void writeGroupAvx2(double* group, __m256i broadcast, __m256d zero, __m256d one) {
    constexpr int PARTIAL = N & 3;
    __m256i shifted = _mm256_sllv_epi64(broadcast, _mm256_setr_epi64x(64 - N, 65 - N, 66 - N, 67 - N));
    const __m256d leading = _mm256_blendv_pd(zero, one, _mm256_castsi256_pd(shifted));
    if constexpr (PARTIAL == 0) {
        _mm256_storeu_pd(group, leading);
    } else {
        if constexpr (PARTIAL >= 2) _mm_storeu_pd(group, _mm256_castpd256_pd128(leading));
        if constexpr (PARTIAL == 1) _mm_store_sd(group, _mm256_castpd256_pd128(leading));
        if constexpr (PARTIAL == 3) _mm_store_sd(group + 2, _mm256_extractf128_pd(leading, 1));
    }
    int written = PARTIAL != 0 ? PARTIAL : 4;
    shifted = _mm256_slli_epi64(shifted, written);
    // Unrolled: the loop's own count and branch would cost as much as a store.
#pragma GCC unroll 8
    for (; written < N; written += 4) {
        _mm256_storeu_pd(group + written, _mm256_blendv_pd(zero, one, _mm256_castsi256_pd(shifted)));
        shifted = _mm256_slli_epi64(shifted, 4);
    }
}

// Integers one at a time (N >= 4), for what a block loop leaves: the last
// few, and a block holding a bad one (so that the integers before the bad
// one are written and it and those after it are not).
template <int N>
KERNEL_INLINE("avx2")
std::ptrdiff_t writeIntegersOneAtATime(const double* in, std::ptrdiff_t count, double* out, __m256d zero, __m256d one) {
    const __m128d zero1 = _mm_setzero_pd();
    const __m128d maxValue1 = _mm_set_sd(maxIntegerForBits(N));
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const __m128d x = _mm_load_sd(in + i);
        const int32_t v = _mm_cvttsd_si32(_mm_min_sd(_mm_max_sd(x, zero1), maxValue1));
        if (_mm_cvtsd_f64(_mm_cvtsi32_sd(zero1, v)) != _mm_cvtsd_f64(x)) return i;
        writeGroupAvx2<N>(out + i * N, _mm256_set1_epi32(v), zero, one);
    }
    return count;
}

// Four integers tested by TWO_TO_THE_52 (kernels.h): y's bits but 2^52's
// OR-ed into *bits over the blocks a test covers, y - 2^52 == x AND-ed into
// *exact. No clamp and no conversion either way: six operations for four.
// *integers: the four integers, one to a qword.
KERNEL_INLINE("avx2")
void testBlockByMagic(const double* in, __m256d* exact, __m256i* bits, __m256i* integers) {
    const __m256d magic = _mm256_set1_pd(TWO_TO_THE_52);
    const __m256d x = _mm256_loadu_pd(in);
    const __m256d y = _mm256_add_pd(x, magic);
    *exact = _mm256_and_pd(*exact, _mm256_cmp_pd(_mm256_sub_pd(y, magic), x, _CMP_EQ_OQ));
    *integers = _mm256_xor_si256(_mm256_castpd_si256(y), _mm256_castpd_si256(magic));
    *bits = _mm256_or_si256(*bits, *integers);
}

// N = 11 to 31 (at N <= 10 the four to a block below measured faster). A
// block holding a bad integer, and the last few integers, go one at a time.
// (Two blocks to a test measured 5-7 % faster at N <= 19, but their code
// would take the module past its size budget.)
template <int N>
KERNEL_TARGET("avx2")
std::ptrdiff_t integersToBitsAvx2ShiftBlend(const double* in, std::ptrdiff_t count, double* out) {
    __m256d zero = _mm256_setzero_pd();
    __m256d one = _mm256_set1_pd(1.0);
    // Hides the constants from the optimiser, which would otherwise turn each
    // blend into a compare and a mask: one more operation per store.
    KERNEL_IN_VECTOR_REGISTERS(zero, one);
    const __m256i aboveN = _mm256_set1_epi64x(~((int64_t{1} << N) - 1));
    std::ptrdiff_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m256d exact = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
        __m256i bits = _mm256_setzero_si256(), integers;
        testBlockByMagic(in + i, &exact, &bits, &integers);
        if (_mm256_movemask_pd(exact) != 15 || !_mm256_testz_si256(bits, aboveN)) break;
        // The four integers gathered into both halves once, then one in-half
        // shuffle per integer: the shuffle and shift units are what this loop
        // waits on, and a broadcast across the halves costs more of them.
        double* group = out + i * N;
        const __m256i twice = _mm256_permutevar8x32_epi32(integers, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
        writeGroupAvx2<N>(group, _mm256_shuffle_epi32(twice, 0x00), zero, one);
        writeGroupAvx2<N>(group + N, _mm256_shuffle_epi32(twice, 0x55), zero, one);
        writeGroupAvx2<N>(group + 2 * N, _mm256_shuffle_epi32(twice, 0xAA), zero, one);
        writeGroupAvx2<N>(group + 3 * N, _mm256_shuffle_epi32(twice, 0xFF), zero, one);
    }
    return i + writeIntegersOneAtATime<N>(in + i, count - i, out + i * N, zero, one);
}

// ---- Integers in, AVX2, N = 1 to 10: four integers make N stores ----
//
// Lane j of store k carries element 4k + j, bit N - 1 - (4k + j) % N of
// integer (4k + j) / N. One dword permute serves two stores: it brings store
// k's integer into the low dword of each lane and store k + 1's into the
// high one; a shift puts the wanted bit in the sign (by at least 33 for the
// low dword, so the high one leaves; by at most 31 for the high one, so the
// low one stays below the sign) and a blend on the sign makes 1.0 or 0.0.
// Each element is written once, in N stores a block, where the shifts and
// blends take up to N + 5 (a group's leading N % 4 elements stored alone). A
// block holding a bad integer, and the last few, go one at a time. With N =
// 3, v = [5, 2, 7, 1]:
//
//     store 0   integers 0 0 0 1   bits 2 1 0 2   -> [1, 0, 1, 0]
//     store 1   integers 1 1 2 2   bits 1 0 2 1   -> [1, 0, 1, 1]
//     store 2   integers 2 3 3 3   bits 0 2 1 0   -> [1, 0, 0, 1]
//
// (stores 0 and 1 from one permute, store 2 from one of its own).
template <int N, int K>
KERNEL_INLINE("avx2")
void writeStorePair(double* block, __m256i integers, __m256d zero, __m256d one) {
    constexpr int E0 = 4 * K, E1 = 4 * K + 4;
    constexpr bool SECOND = K + 1 < N;
    constexpr auto integerOf = [](int e) { return 2 * (e / N); };
    constexpr auto highOf = [](int e) { return SECOND ? 2 * (e / N) : 0; };
    const __m256i lanes = _mm256_permutevar8x32_epi32(
        integers, _mm256_setr_epi32(integerOf(E0), highOf(E1), integerOf(E0 + 1), highOf(E1 + 1), integerOf(E0 + 2),
                                    highOf(E1 + 2), integerOf(E0 + 3), highOf(E1 + 3)));
    const __m256i low = _mm256_sllv_epi64(lanes, _mm256_setr_epi64x(64 - N + E0 % N, 64 - N + (E0 + 1) % N,
                                                                    64 - N + (E0 + 2) % N, 64 - N + (E0 + 3) % N));
    _mm256_storeu_pd(block + E0, _mm256_blendv_pd(zero, one, _mm256_castsi256_pd(low)));
    if constexpr (SECOND) {
        const __m256i high = _mm256_sllv_epi64(lanes, _mm256_setr_epi64x(32 - N + E1 % N, 32 - N + (E1 + 1) % N,
                                                                         32 - N + (E1 + 2) % N, 32 - N + (E1 + 3) % N));
        _mm256_storeu_pd(block + E1, _mm256_blendv_pd(zero, one, _mm256_castsi256_pd(high)));
    }
}
template <int N, int... P>
KERNEL_INLINE("avx2")
void writeBlock(double* block, __m256i integers, __m256d zero, __m256d one, std::integer_sequence<int, P...>) {
    (writeStorePair<N, 2 * P>(block, integers, zero, one), ...);
}

template <int N>
KERNEL_TARGET("avx2")
std::ptrdiff_t integersToBitsAvx2FourToABlock(const double* in, std::ptrdiff_t count, double* out) {
    __m256d zero = _mm256_setzero_pd();
    __m256d one = _mm256_set1_pd(1.0);
    KERNEL_IN_VECTOR_REGISTERS(zero, one);
    const __m256i aboveN = _mm256_set1_epi64x(~((int64_t{1} << N) - 1));
    std::ptrdiff_t i = 0;
    if constexpr (N == 1) i = convertOneBitChunks(in, count, out);
    for (; i + 4 <= count; i += 4) {
        if constexpr (N == 1) {
            // The integers are their own bits: 0.0 (or -0.0) and 1.0.
            const __m256d x = _mm256_loadu_pd(in + i);
            const __m256d isOne = _mm256_cmp_pd(x, one, _CMP_EQ_OQ);
            if (_mm256_movemask_pd(_mm256_or_pd(isOne, _mm256_cmp_pd(x, zero, _CMP_EQ_OQ))) != 15) break;
            _mm256_storeu_pd(out + i, _mm256_and_pd(isOne, one));
        } else {
            __m256d exact = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
            __m256i bits = _mm256_setzero_si256(), integers;
            testBlockByMagic(in + i, &exact, &bits, &integers);
            if (_mm256_movemask_pd(exact) != 15 || !_mm256_testz_si256(bits, aboveN)) break;
            writeBlock<N>(out + i * N, integers, zero, one, std::make_integer_sequence<int, (N + 1) / 2>{});
        }
    }
    if constexpr (N >= 4) {
        return i + writeIntegersOneAtATime<N>(in + i, count - i, out + i * N, zero, one);
    } else {
        return i + integersToBitsOneAtATime(in + i, count - i, N, out + i * N);
    }
}

// ---- Bits in, AVX2, N = 8 to 31: eight groups to a block ----
//
// As the 512-bit kernel of avx512.cpp, four elements to a register: a block's
// 8N elements are 2N registers, each compared with 1.0; the elements that
// are not 1.0 are OR-ed into two accumulators whose magnitude bits must all
// be clear, one test for the block. The comparisons' masks, packed sixteen
// loads to a 64-bit word (element e of the block in bit 63 - e % 64 of word
// e / 64), are the block's bits most significant first; each group's N bits
// are cut out of its lane with shifts, four groups to a register.
template <int N>
struct GroupCutsAvx2 {
    alignas(32) int32_t word[2][8];      // per half: the dwords of the word each group starts in
    alignas(32) int32_t nextWord[2][8];  // and of the next one
    alignas(32) int64_t shift[2][4];
    alignas(32) int64_t nextShift[2][4];  // 64 clears the lane: a group inside one word
};
template <int N>
constexpr GroupCutsAvx2<N> makeGroupCutsAvx2() {
    constexpr int WORDS = (N + 7) / 8;
    GroupCutsAvx2<N> cuts{};
    for (int g = 0; g < 8; ++g) {
        const int half = g / 4, lane = g % 4, offset = g * N;
        const int word = offset / 64;
        const int next = word + 1 < WORDS ? word + 1 : word;
        cuts.word[half][2 * lane] = 2 * word;
        cuts.word[half][2 * lane + 1] = 2 * word + 1;
        cuts.nextWord[half][2 * lane] = 2 * next;
        cuts.nextWord[half][2 * lane + 1] = 2 * next + 1;
        cuts.shift[half][lane] = offset % 64;
        cuts.nextShift[half][lane] = 64 - offset % 64;
    }
    return cuts;
}
template <int N>
inline constexpr GroupCutsAvx2<N> GROUP_CUTS_AVX2 = makeGroupCutsAvx2<N>();

// The comparison masks of eight loads (32 elements), one bit each, the first
// element in bit 31 and the last in bit 0: blends put two loads' masks in
// one register, packs take them to a byte an element, and one cross-lane
// permute and one byte shuffle put the bytes in reverse order for a byte
// mask: ten operations for eight loads (a mask a load, shifted and joined,
// takes 22), and the bits come out most significant first, with no reversal
// after. The loads are a to h, their elements 0 to 3; after the packs
//
//     qword 0: a0 b0 a1 b1 c0 d0 c1 d1   qword 1: e0 f0 e1 f1 g0 h0 g1 h1
//     qword 2: a2 b2 a3 b3 c2 d2 c3 d3   qword 3: e2 f2 e3 f3 g2 h2 g3 h3
//
// and the permute makes the high lane qwords 0 and 2 (a to d, bits 16-31).
// abcd, efgh: the masks of loads a to d and e to h, blended in pairs and
// the pairs packed (by the caller, as the masks come); here the last pack,
// the permute and the shuffle.
KERNEL_INLINE("avx2") uint32_t reversedMaskBits(__m256i abcd, __m256i efgh) {
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(abcd, efgh), _MM_SHUFFLE(2, 0, 3, 1));
    const __m256i reverse = _mm256_setr_epi8(15, 13, 7, 5, 14, 12, 6, 4, 11, 9, 3, 1, 10, 8, 2, 0, 15, 13, 7, 5, 14, 12,
                                             6, 4, 11, 9, 3, 1, 10, 8, 2, 0);
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(bytes, reverse)));
}

template <int N>
KERNEL_TARGET("avx2")
std::ptrdiff_t bitsToIntegersAvx2EightGroups(const double* in, std::ptrdiff_t count, double* out) {
    // A call of fewer than eight groups (W = 1 above all) sets up no block.
    if (count < 8) return tailKernel<FamilyId::BITS_IN_AVX2_EIGHT_GROUPS, N>()(in, count, out);
    constexpr int WORDS = (N + 7) / 8;  // 8N bits, in 64-bit words of sixteen loads
    constexpr const GroupCutsAvx2<N>& CUTS = GROUP_CUTS_AVX2<N>;
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256i magnitude = _mm256_set1_epi64x(INT64_MAX);
    const __m256i lowDwords = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    std::ptrdiff_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const double* block = in + i * N;
        __m256d stray[2] = {_mm256_setzero_pd(), _mm256_setzero_pd()};
        // Each half word the masks of eight loads, most significant first;
        // beyond the block's 2N loads, none.
        uint32_t ones[8] = {};
        for (int h = 0; h < 2 * WORDS; ++h) {
            const int loads = 2 * N - 8 * h < 8 ? 2 * N - 8 * h : 8;
            if (loads <= 0) break;
            // Each pair of masks blended, and each two pairs packed, as soon
            // as they exist: the 32-bit DLL's eight vector registers then
            // hold the accumulators too, where eight masks held to the end
            // put them in memory, a store and a load an OR.
            __m256i pair = _mm256_setzero_si256(), quad[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k) {
                __m256d isOne = _mm256_setzero_pd();
                if (k < loads) {
                    const __m256d x = _mm256_loadu_pd(block + 4 * (8 * h + k));
                    isOne = _mm256_cmp_pd(x, one, _CMP_EQ_OQ);
                    stray[k % 2] = _mm256_or_pd(stray[k % 2], _mm256_andnot_pd(isOne, x));
                }
                if (k % 2 == 0) {
                    pair = _mm256_castpd_si256(isOne);
                    continue;
                }
                pair = _mm256_blend_epi32(pair, _mm256_castpd_si256(isOne), 0xAA);
                if (k % 4 == 1) {
                    quad[k / 4] = pair;
                } else {
                    quad[k / 4] = _mm256_packs_epi32(quad[k / 4], pair);
                }
            }
            ones[h] = reversedMaskBits(quad[0], quad[1]);
        }
        if (!_mm256_testz_si256(_mm256_castpd_si256(_mm256_or_pd(stray[0], stray[1])), magnitude)) break;
        // Each 64-bit word two half words, the first one high.
        const __m256i stream = _mm256_setr_epi32(
            static_cast<int>(ones[1]), static_cast<int>(ones[0]), static_cast<int>(ones[3]), static_cast<int>(ones[2]),
            static_cast<int>(ones[5]), static_cast<int>(ones[4]), static_cast<int>(ones[7]), static_cast<int>(ones[6]));
        for (int half = 0; half < 2; ++half) {
            __m256i group = _mm256_sllv_epi64(
                _mm256_permutevar8x32_epi32(stream, _mm256_load_si256(reinterpret_cast<const __m256i*>(CUTS.word[half]))),
                _mm256_load_si256(reinterpret_cast<const __m256i*>(CUTS.shift[half])));
            if constexpr (WORDS > 1) {
                const __m256i next = _mm256_permutevar8x32_epi32(
                    stream, _mm256_load_si256(reinterpret_cast<const __m256i*>(CUTS.nextWord[half])));
                group = _mm256_or_si256(
                    group, _mm256_srlv_epi64(next, _mm256_load_si256(reinterpret_cast<const __m256i*>(CUTS.nextShift[half]))));
            }
            const __m256i values = _mm256_permutevar8x32_epi32(_mm256_srli_epi64(group, 64 - N), lowDwords);
            _mm256_storeu_pd(out + i + 4 * half, _mm256_cvtepi32_pd(_mm256_castsi256_si128(values)));
        }
    }
    return i + tailKernel<FamilyId::BITS_IN_AVX2_EIGHT_GROUPS, N>()(in + i * N, count - i, out + i);
}

}  // namespace

extern const Family<1, 10> INTEGERS_IN_AVX2_FOUR_TO_A_BLOCK =
    familyOf<1, 10>([](auto n) -> Kernel { return integersToBitsAvx2FourToABlock<n>; });
extern const Family<11, MAX_NUM_BITS> INTEGERS_IN_AVX2_SHIFT_BLEND =
    familyOf<11, MAX_NUM_BITS>([](auto n) -> Kernel { return integersToBitsAvx2ShiftBlend<n>; });
extern const Family<8, MAX_NUM_BITS> BITS_IN_AVX2_EIGHT_GROUPS =
    familyOf<8, MAX_NUM_BITS>([](auto n) -> Kernel { return bitsToIntegersAvx2EightGroups<n>; });

}  // namespace conversion

#endif
