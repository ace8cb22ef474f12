#include "block/conversion_kernel.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace {

// The four bits of every nibble as doubles, most significant first: two
// 32-byte copies write a byte's eight bits. 512 bytes, so the table stays in
// the first-level cache while the output streams past it.
struct NibblePatterns {
    double bits[16][4];
};
constexpr NibblePatterns makeNibblePatterns() {
    NibblePatterns p{};
    for (int b = 0; b < 16; ++b) {
        for (int j = 0; j < 4; ++j) p.bits[b][j] = (b >> (3 - j)) & 1;
    }
    return p;
}
alignas(64) constexpr NibblePatterns NIBBLE_PATTERNS = makeNibblePatterns();

inline void copyNibble(double* group, uint32_t nibble) {
    std::memcpy(group, NIBBLE_PATTERNS.bits[nibble], sizeof NIBBLE_PATTERNS.bits[0]);
}

// PATTERN_BITS (8 or 4) elements of a group from the pattern of `bits`.
template <int PATTERN_BITS>
inline void copyPattern(double* group, uint32_t bits) {
    if constexpr (PATTERN_BITS == 8) {
        copyNibble(group, bits >> 4);
        copyNibble(group + 4, bits & 15u);
    } else {
        copyNibble(group, bits);
    }
}

// A whole number from 0 to maxValue (< 2^31). x is clamped into range first
// (NaN becomes 0), which makes the conversion defined; x was accepted exactly
// when the converted value reads back as x. One comparison and no branch
// covers the whole-number, upper-bound and lower-bound tests; -0.0 passes.
inline bool isAcceptedInteger(double x, double maxValue, int32_t* v) {
    const double atLeastZero = 0.0 < x ? x : 0.0;
    const double clamped = atLeastZero < maxValue ? atLeastZero : maxValue;
    *v = static_cast<int32_t>(clamped);
    return static_cast<double>(*v) == x;
}

// A group by whole patterns, bytes from N = 8 up and nibbles below. With
// N >= PATTERN_BITS the leading N % PATTERN_BITS bits can be written as a whole
// pattern: its surplus lands inside the group and the full patterns after it
// overwrite it.
template <int PATTERN_BITS>
inline void writeGroupByPatterns(double* group, uint32_t v, int numBits) {
    constexpr uint32_t MASK = (1u << PATTERN_BITS) - 1;
    const int partial = numBits % PATTERN_BITS;
    int shift = numBits - partial;
    if (partial != 0) {
        copyPattern<PATTERN_BITS>(group, ((v >> shift) << (PATTERN_BITS - partial)) & MASK);
        group += partial;
    }
    while (shift > 0) {
        shift -= PATTERN_BITS;
        copyPattern<PATTERN_BITS>(group, (v >> shift) & MASK);
        group += PATTERN_BITS;
    }
}

// One element: into *value, false when it is neither 0.0 nor 1.0.
inline bool accumulateBit(double b, uint32_t* value) {
    const bool one = b == 1.0;
    *value = (*value << 1) | static_cast<uint32_t>(one);
    return one || b == 0.0;
}

// One instantiation per number of bits, so that the pattern loop and the
// leading partial pattern are resolved at compile time.
template <int N>
std::ptrdiff_t integersToBitsFixed(const double* in, std::ptrdiff_t count, double* out) {
    constexpr double MAX_VALUE = maxIntegerForBits(N);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        int32_t v = 0;
        if (!isAcceptedInteger(in[i], MAX_VALUE, &v)) return i;
        writeGroupByPatterns<N >= 8 ? 8 : 4>(out + i * N, static_cast<uint32_t>(v), N);
    }
    return count;
}

using Kernel = std::ptrdiff_t (*)(const double*, std::ptrdiff_t, double*);

// The instantiations for N = FIRST to 31, indexed by N - FIRST; `kernelFor`
// maps std::integral_constant<int, N> to the kernel for N.
template <int FIRST, class KernelFor, int... I>
constexpr std::array<Kernel, sizeof...(I)> kernelTable(KernelFor kernelFor, std::integer_sequence<int, I...>) {
    return {kernelFor(std::integral_constant<int, FIRST + I>{})...};
}
template <int FIRST, class KernelFor>
constexpr std::array<Kernel, 32 - FIRST> kernelTable(KernelFor kernelFor) {
    return kernelTable<FIRST>(kernelFor, std::make_integer_sequence<int, 32 - FIRST>{});
}

// The kernels for N = 1 to 31: `narrowFor`'s below FIRST_WIDE bits, `wideFor`'s
// from there on.
template <int FIRST_WIDE, class NarrowFor, class WideFor>
constexpr std::array<Kernel, 31> splitKernelTable(NarrowFor narrowFor, WideFor wideFor) {
    return kernelTable<1>([=](auto n) -> Kernel {
        if constexpr (n < FIRST_WIDE) {
            return narrowFor(n);
        } else {
            return wideFor(n);
        }
    });
}

// A nibble pattern would write past a group of fewer than four bits; the
// scalar loop serves there.
constexpr int MIN_BITS_PATTERNS = 4;
constexpr auto PATTERN_INTEGER_KERNELS =
    kernelTable<MIN_BITS_PATTERNS>([](auto n) -> Kernel { return integersToBitsFixed<n>; });

}  // namespace

std::ptrdiff_t integersToBitsScalar(const double* in, std::ptrdiff_t count, int numBits, double* out) {
    const double maxValue = maxIntegerForBits(numBits);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        int32_t v = 0;
        if (!isAcceptedInteger(in[i], maxValue, &v)) return i;
        double* group = out + i * numBits;
        const uint32_t bits = static_cast<uint32_t>(v);
        for (int j = 0; j < numBits; ++j) group[j] = static_cast<double>((bits >> (numBits - 1 - j)) & 1u);
    }
    return count;
}

namespace {

// One bit: the integers are their own bits, 0.0 (or -0.0) and 1.0. Two at a
// time where the target has SSE2; a pair holding a bad integer, and the last
// one, go through the scalar loop.
std::ptrdiff_t integersToOneBit(const double* in, std::ptrdiff_t count, double* out) {
    std::ptrdiff_t i = 0;
#if defined(__SSE2__)
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d zero = _mm_setzero_pd();
    for (; i + 2 <= count; i += 2) {
        const __m128d x = _mm_loadu_pd(in + i);
        const __m128d isOne = _mm_cmpeq_pd(x, one);
        if (_mm_movemask_pd(_mm_or_pd(isOne, _mm_cmpeq_pd(x, zero))) != 3) break;
        _mm_storeu_pd(out + i, _mm_and_pd(isOne, one));
    }
#endif
    return i + integersToBitsScalar(in + i, count - i, 1, out + i);
}

}  // namespace

std::ptrdiff_t integersToBitsPortable(const double* in, std::ptrdiff_t count, int numBits, double* out) {
    if (numBits == 1) return integersToOneBit(in, count, out);
    if (numBits < MIN_BITS_PATTERNS) return integersToBitsScalar(in, count, numBits, out);
    return PATTERN_INTEGER_KERNELS[static_cast<size_t>(numBits - MIN_BITS_PATTERNS)](in, count, out);
}

std::ptrdiff_t bitsToIntegersScalar(const double* in, std::ptrdiff_t count, int numBits, double* out) {
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const double* group = in + i * numBits;
        uint32_t value = 0;
        bool binary = true;
        for (int j = 0; j < numBits; ++j) binary &= accumulateBit(group[j], &value);
        if (!binary) return i;
        out[i] = static_cast<double>(value);
    }
    return count;
}

#if defined(__SSE2__)

namespace {

// Bit-reversal of a byte: element k of eight becomes bit 7-k.
struct ByteReversal {
    uint8_t value[256];
};
constexpr ByteReversal makeByteReversal() {
    ByteReversal r{};
    for (int b = 0; b < 256; ++b) {
        int v = 0;
        for (int k = 0; k < 8; ++k) v |= ((b >> k) & 1) << (7 - k);
        r.value[b] = static_cast<uint8_t>(v);
    }
    return r;
}
constexpr ByteReversal BYTE_REVERSAL = makeByteReversal();

// N = 1 to 7: the four integers of a block of four groups, from the "is one"
// masks of its 4N elements gathered into one word, element e in bit e. Each
// group's N bits are cut out and reversed. With N = 3 and the elements
// 1 0 1 | 0 1 0 | 1 1 1 | 0 0 1:
//
//     group                      0      1      2      3
//     field (its first element
//     in the field's bit 0)      0b101  0b010  0b111  0b100
//     reversed: the integer      5      2      7      1
template <int N>
__attribute__((always_inline)) inline __m128i blockIntegers(uint32_t ones) {
    constexpr uint32_t FIELD = (1u << N) - 1;
    const __m128i reversed =
        _mm_setr_epi32(BYTE_REVERSAL.value[ones & FIELD], BYTE_REVERSAL.value[(ones >> N) & FIELD],
                       BYTE_REVERSAL.value[(ones >> (2 * N)) & FIELD], BYTE_REVERSAL.value[(ones >> (3 * N)) & FIELD]);
    // Reversed as bytes, so each field's bits sit at the top of its byte.
    return _mm_srli_epi32(reversed, 8 - N);
}

// The leading N % 8 elements of a group, the most significant bits: an odd
// one alone, then pairs; their validity is folded into *valid. Returns where
// the group's full bytes start.
template <int PARTIAL>
__attribute__((always_inline)) inline const double* accumulateLeadingElements(const double* group, uint32_t* value,
                                                                              bool* binary, __m128d* valid) {
    if (PARTIAL & 1) {
        *binary = accumulateBit(group[0], value);
        ++group;
    }
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d zero = _mm_setzero_pd();
    for (int p = 0; p < PARTIAL / 2; ++p, group += 2) {
        const __m128d b = _mm_loadu_pd(group);
        const __m128d isOne = _mm_cmpeq_pd(b, one);
        *valid = _mm_and_pd(*valid, _mm_or_pd(isOne, _mm_cmpeq_pd(b, zero)));
        const uint32_t mask = static_cast<uint32_t>(_mm_movemask_pd(isOne));
        *value = (*value << 2) | ((mask & 1u) << 1) | (mask >> 1);
    }
    return group;
}

// One instantiation per number of bits. Eight elements at a time: each pair
// is compared with 1.0 and 0.0, the pairs' "is one" masks make a byte (element
// k in bit k) that a table turns most significant first, and every "is 0 or
// 1" mask is folded into one validity mask tested once per group. The N % 8
// elements before the bytes go by pairs, an odd one alone.
template <int N>
std::ptrdiff_t bitsToIntegersFixed(const double* in, std::ptrdiff_t count, double* out) {
    constexpr int PARTIAL = N & 7;
    constexpr int BYTES = N >> 3;
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d zero = _mm_setzero_pd();
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const double* group = in + i * N;
        uint32_t value = 0;
        bool binary = true;
        __m128d valid = _mm_castsi128_pd(_mm_set1_epi32(-1));
        group = accumulateLeadingElements<PARTIAL>(group, &value, &binary, &valid);
        for (int k = 0; k < BYTES; ++k, group += 8) {
            const __m128d b0 = _mm_loadu_pd(group);
            const __m128d b1 = _mm_loadu_pd(group + 2);
            const __m128d b2 = _mm_loadu_pd(group + 4);
            const __m128d b3 = _mm_loadu_pd(group + 6);
            const __m128d one0 = _mm_cmpeq_pd(b0, one);
            const __m128d one1 = _mm_cmpeq_pd(b1, one);
            const __m128d one2 = _mm_cmpeq_pd(b2, one);
            const __m128d one3 = _mm_cmpeq_pd(b3, one);
            const __m128d ok01 = _mm_and_pd(_mm_or_pd(one0, _mm_cmpeq_pd(b0, zero)),
                                            _mm_or_pd(one1, _mm_cmpeq_pd(b1, zero)));
            const __m128d ok23 = _mm_and_pd(_mm_or_pd(one2, _mm_cmpeq_pd(b2, zero)),
                                            _mm_or_pd(one3, _mm_cmpeq_pd(b3, zero)));
            valid = _mm_and_pd(valid, _mm_and_pd(ok01, ok23));
            const int mask = _mm_movemask_pd(one0) | (_mm_movemask_pd(one1) << 2) | (_mm_movemask_pd(one2) << 4) |
                             (_mm_movemask_pd(one3) << 6);
            value = (value << 8) | BYTE_REVERSAL.value[mask];
        }
        if (!binary || _mm_movemask_pd(valid) != 3) return i;
        out[i] = static_cast<double>(value);
    }
    return count;
}

// N = 1 to 7: four groups to a block, 2N loads, their masks made into the
// block's integers at once. A block holding a bad element goes group by group
// through the kernel above, so that the groups before it are written.
template <int N>
std::ptrdiff_t bitsToIntegersNarrow(const double* in, std::ptrdiff_t count, double* out) {
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d zero = _mm_setzero_pd();
    std::ptrdiff_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const double* block = in + i * N;
        __m128d valid = _mm_castsi128_pd(_mm_set1_epi32(-1));
        uint32_t ones = 0;
        for (int k = 0; k < 2 * N; ++k) {
            const __m128d b = _mm_loadu_pd(block + 2 * k);
            const __m128d isOne = _mm_cmpeq_pd(b, one);
            valid = _mm_and_pd(valid, _mm_or_pd(isOne, _mm_cmpeq_pd(b, zero)));
            ones |= static_cast<uint32_t>(_mm_movemask_pd(isOne)) << (2 * k);
        }
        if (_mm_movemask_pd(valid) != 3) break;
        const __m128i integers = blockIntegers<N>(ones);
        _mm_storeu_pd(out + i, _mm_cvtepi32_pd(integers));
        _mm_storeu_pd(out + i + 2, _mm_cvtepi32_pd(_mm_srli_si128(integers, 8)));
    }
    return i + bitsToIntegersFixed<N>(in + i * N, count - i, out + i);
}

constexpr auto BIT_KERNELS = splitKernelTable<8>([](auto n) -> Kernel { return bitsToIntegersNarrow<n>; },
                                                  [](auto n) -> Kernel { return bitsToIntegersFixed<n>; });

}  // namespace

std::ptrdiff_t bitsToIntegersPortable(const double* in, std::ptrdiff_t count, int numBits, double* out) {
    return BIT_KERNELS[static_cast<size_t>(numBits - 1)](in, count, out);
}

#else

std::ptrdiff_t bitsToIntegersPortable(const double* in, std::ptrdiff_t count, int numBits, double* out) {
    return bitsToIntegersScalar(in, count, numBits, out);
}

#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

// Where the processor and the system support them, the same conversions with
// 256-bit operations (AVX2 for integers in, AVX for bits in), chosen at each
// call by what the processor reports.
namespace {

// Integers in, with AVX2: the bits are made in registers rather than copied
// from the pattern table. The integer is broadcast to four 64-bit lanes and
// lane j shifted so that its bit sits in the sign; a blend on the sign makes
// 1.0 or 0.0, and the next four bits are a shift by 4 away. With N = 8 and
// v = 0b10110010:
//
//     lane        0    1    2    3
//     shift      56   57   58   59      (64 - N + j)
//     sign bit    1    0    1    1      bits 7..4 -> [1, 0, 1, 1]
//     after << 4  0    0    1    0      bits 3..0 -> [0, 0, 1, 0]
//
// For N <= 31 the shifts are at least 33, so whatever lies in the upper half
// of a lane leaves it; the leading store is a whole nibble (N >= 4 keeps it
// inside the group) whose lanes past N % 4 the next store overwrites. Below
// four bits a store spans several groups; see integersToBitsAvx2Narrow.

template <int N>
__attribute__((target("avx2"), always_inline)) inline void writeGroupAvx2(double* group, __m256i broadcast,
                                                                          __m256d zero, __m256d one) {
    constexpr int PARTIAL = N & 3;
    __m256i shifted = _mm256_sllv_epi64(broadcast, _mm256_setr_epi64x(64 - N, 65 - N, 66 - N, 67 - N));
    _mm256_storeu_pd(group, _mm256_blendv_pd(zero, one, _mm256_castsi256_pd(shifted)));
    int written = PARTIAL != 0 ? PARTIAL : 4;
    shifted = _mm256_slli_epi64(shifted, written);
    // Unrolled: the loop's own count and branch would cost as much as a store.
#pragma GCC unroll 8
    for (; written < N; written += 4) {
        _mm256_storeu_pd(group + written, _mm256_blendv_pd(zero, one, _mm256_castsi256_pd(shifted)));
        shifted = _mm256_slli_epi64(shifted, 4);
    }
}

// Four integers tested with one comparison, as isAcceptedInteger: clamped
// into range by the min/max instructions (NaN becomes 0), converted into *v,
// and compared with what they convert back to.
template <int N>
__attribute__((target("avx2"), always_inline)) inline bool isAcceptedBlock(const double* in, __m128i* v) {
    const __m256d x = _mm256_loadu_pd(in);
    const __m256d clamped = _mm256_min_pd(_mm256_max_pd(x, _mm256_setzero_pd()), _mm256_set1_pd(maxIntegerForBits(N)));
    *v = _mm256_cvttpd_epi32(clamped);
    return _mm256_movemask_pd(_mm256_cmp_pd(_mm256_cvtepi32_pd(*v), x, _CMP_EQ_OQ)) == 15;
}

// A block holding a bad integer, and the last few integers, go one at a
// time, so that the integers before the bad one are written and it and those
// after it are not.
template <int N>
__attribute__((target("avx2"))) std::ptrdiff_t integersToBitsAvx2(const double* in, std::ptrdiff_t count, double* out) {
    __m256d zero = _mm256_setzero_pd();
    __m256d one = _mm256_set1_pd(1.0);
    // Hides the constants from the optimiser, which would otherwise turn each
    // blend into a compare and a mask: one more operation per store.
    asm("" : "+x"(zero), "+x"(one));
    std::ptrdiff_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i v;
        if (!isAcceptedBlock<N>(in + i, &v)) break;
        // The four integers copied to both halves once, then one in-half
        // shuffle per integer: the shuffle and shift units are what this loop
        // waits on, and a broadcast across the halves costs more of them.
        double* group = out + i * N;
        const __m256i twice = _mm256_broadcastsi128_si256(v);
        writeGroupAvx2<N>(group, _mm256_shuffle_epi32(twice, 0x00), zero, one);
        writeGroupAvx2<N>(group + N, _mm256_shuffle_epi32(twice, 0x55), zero, one);
        writeGroupAvx2<N>(group + 2 * N, _mm256_shuffle_epi32(twice, 0xAA), zero, one);
        writeGroupAvx2<N>(group + 3 * N, _mm256_shuffle_epi32(twice, 0xFF), zero, one);
    }
    const __m128d zero1 = _mm_setzero_pd();
    const __m128d maxValue1 = _mm_set_sd(maxIntegerForBits(N));
    for (; i < count; ++i) {
        const __m128d x = _mm_load_sd(in + i);
        const int32_t v = _mm_cvttsd_si32(_mm_min_sd(_mm_max_sd(x, zero1), maxValue1));
        if (_mm_cvtsd_f64(_mm_cvtsi32_sd(zero1, v)) != _mm_cvtsd_f64(x)) return i;
        writeGroupAvx2<N>(out + i * N, _mm256_set1_epi32(v), zero, one);
    }
    return count;
}

// N = 1 to 3: four integers make N stores. Lane j of store k carries element
// 4k + j, bit N - 1 - (4k + j) % N of integer (4k + j) / N; a dword permute
// brings that integer into the lane, and the shift and blend are as above
// (the shifts are at least 61, so the permute's upper dword leaves too). A
// block holding a bad integer, and the last few, go through the scalar loop.
// With N = 3, v = [5, 2, 7, 1]:
//
//     store 0   integers 0 0 0 1   bits 2 1 0 2   -> [1, 0, 1, 0]
//     store 1   integers 1 1 2 2   bits 1 0 2 1   -> [1, 0, 1, 1]
//     store 2   integers 2 3 3 3   bits 0 2 1 0   -> [1, 0, 0, 1]
template <int N, int K>
__attribute__((target("avx2"), always_inline)) inline void writeNarrowStore(double* block, __m256i integers,
                                                                            __m256d zero, __m256d one) {
    constexpr int E0 = 4 * K;
    const __m256i lanes =
        _mm256_permutevar8x32_epi32(integers, _mm256_setr_epi32(E0 / N, 0, (E0 + 1) / N, 0, (E0 + 2) / N, 0,
                                                                (E0 + 3) / N, 0));
    const __m256i shifted = _mm256_sllv_epi64(
        lanes, _mm256_setr_epi64x(64 - N + E0 % N, 64 - N + (E0 + 1) % N, 64 - N + (E0 + 2) % N,
                                  64 - N + (E0 + 3) % N));
    _mm256_storeu_pd(block + E0, _mm256_blendv_pd(zero, one, _mm256_castsi256_pd(shifted)));
}
template <int N, int... K>
__attribute__((target("avx2"), always_inline)) inline void writeNarrowBlock(double* block, __m256i integers,
                                                                            __m256d zero, __m256d one,
                                                                            std::integer_sequence<int, K...>) {
    (writeNarrowStore<N, K>(block, integers, zero, one), ...);
}

template <int N>
__attribute__((target("avx2"))) std::ptrdiff_t integersToBitsAvx2Narrow(const double* in, std::ptrdiff_t count,
                                                                        double* out) {
    __m256d zero = _mm256_setzero_pd();
    __m256d one = _mm256_set1_pd(1.0);
    asm("" : "+x"(zero), "+x"(one));
    std::ptrdiff_t i = 0;
    for (; i + 4 <= count; i += 4) {
        if constexpr (N == 1) {
            // The integers are their own bits: 0.0 (or -0.0) and 1.0.
            const __m256d x = _mm256_loadu_pd(in + i);
            const __m256d isOne = _mm256_cmp_pd(x, one, _CMP_EQ_OQ);
            if (_mm256_movemask_pd(_mm256_or_pd(isOne, _mm256_cmp_pd(x, zero, _CMP_EQ_OQ))) != 15) break;
            _mm256_storeu_pd(out + i, _mm256_and_pd(isOne, one));
        } else {
            __m128i v;
            if (!isAcceptedBlock<N>(in + i, &v)) break;
            // The permute reads only the lower four dwords.
            writeNarrowBlock<N>(out + i * N, _mm256_castsi128_si256(v), zero, one,
                                std::make_integer_sequence<int, N>{});
        }
    }
    return i + integersToBitsScalar(in + i, count - i, N, out + i * N);
}

// As the SSE2 kernel, four elements to a comparison.
template <int N>
__attribute__((target("avx"))) std::ptrdiff_t bitsToIntegersAvx(const double* in, std::ptrdiff_t count, double* out) {
    constexpr int PARTIAL = N & 7;
    constexpr int BYTES = N >> 3;
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const double* group = in + i * N;
        uint32_t value = 0;
        bool binary = true;
        __m128d pairsValid = _mm_castsi128_pd(_mm_set1_epi32(-1));
        group = accumulateLeadingElements<PARTIAL>(group, &value, &binary, &pairsValid);
        __m256d valid = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
        for (int k = 0; k < BYTES; ++k, group += 8) {
            const __m256d b0 = _mm256_loadu_pd(group);
            const __m256d b1 = _mm256_loadu_pd(group + 4);
            const __m256d one0 = _mm256_cmp_pd(b0, one, _CMP_EQ_OQ);
            const __m256d one1 = _mm256_cmp_pd(b1, one, _CMP_EQ_OQ);
            valid = _mm256_and_pd(valid, _mm256_and_pd(_mm256_or_pd(one0, _mm256_cmp_pd(b0, zero, _CMP_EQ_OQ)),
                                                       _mm256_or_pd(one1, _mm256_cmp_pd(b1, zero, _CMP_EQ_OQ))));
            const int mask = _mm256_movemask_pd(one0) | (_mm256_movemask_pd(one1) << 4);
            value = (value << 8) | BYTE_REVERSAL.value[mask];
        }
        if (!binary || _mm_movemask_pd(pairsValid) != 3 || _mm256_movemask_pd(valid) != 15) return i;
        out[i] = static_cast<double>(value);
    }
    return count;
}

// As the SSE2 kernel for N = 1 to 7, N loads of four to a block. With N = 1
// the masks are the integers: 1.0 where an element is one.
template <int N>
__attribute__((target("avx"))) std::ptrdiff_t bitsToIntegersAvxNarrow(const double* in, std::ptrdiff_t count,
                                                                      double* out) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    std::ptrdiff_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const double* block = in + i * N;
        __m256d valid = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
        __m256d isOne = zero;
        uint32_t ones = 0;
        for (int k = 0; k < N; ++k) {
            const __m256d b = _mm256_loadu_pd(block + 4 * k);
            isOne = _mm256_cmp_pd(b, one, _CMP_EQ_OQ);
            valid = _mm256_and_pd(valid, _mm256_or_pd(isOne, _mm256_cmp_pd(b, zero, _CMP_EQ_OQ)));
            ones |= static_cast<uint32_t>(_mm256_movemask_pd(isOne)) << (4 * k);
        }
        if (_mm256_movemask_pd(valid) != 15) break;
        if constexpr (N == 1) {
            _mm256_storeu_pd(out + i, _mm256_and_pd(isOne, one));
        } else {
            _mm256_storeu_pd(out + i, _mm256_cvtepi32_pd(blockIntegers<N>(ones)));
        }
    }
    return i + bitsToIntegersAvx<N>(in + i * N, count - i, out + i);
}

constexpr auto INTEGER_KERNELS_AVX2 =
    splitKernelTable<4>([](auto n) -> Kernel { return integersToBitsAvx2Narrow<n>; },
                        [](auto n) -> Kernel { return integersToBitsAvx2<n>; });
constexpr auto BIT_KERNELS_AVX = splitKernelTable<8>([](auto n) -> Kernel { return bitsToIntegersAvxNarrow<n>; },
                                                      [](auto n) -> Kernel { return bitsToIntegersAvx<n>; });

// The compiler's runtime reads the processor's features (and whether the
// system saves the AVX registers) once, when the module is loaded.
bool processorHasAvx() { return __builtin_cpu_supports("avx"); }
bool processorHasAvx2() { return __builtin_cpu_supports("avx2"); }

}  // namespace

std::ptrdiff_t integersToBits(const double* in, std::ptrdiff_t count, int numBits, double* out) {
    if (processorHasAvx2()) return INTEGER_KERNELS_AVX2[static_cast<size_t>(numBits - 1)](in, count, out);
    return integersToBitsPortable(in, count, numBits, out);
}

std::ptrdiff_t bitsToIntegers(const double* in, std::ptrdiff_t count, int numBits, double* out) {
    if (processorHasAvx()) return BIT_KERNELS_AVX[static_cast<size_t>(numBits - 1)](in, count, out);
    return bitsToIntegersPortable(in, count, numBits, out);
}

#else

std::ptrdiff_t integersToBits(const double* in, std::ptrdiff_t count, int numBits, double* out) {
    return integersToBitsPortable(in, count, numBits, out);
}

std::ptrdiff_t bitsToIntegers(const double* in, std::ptrdiff_t count, int numBits, double* out) {
    return bitsToIntegersPortable(in, count, numBits, out);
}

#endif
