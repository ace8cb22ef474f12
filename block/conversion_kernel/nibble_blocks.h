// Inside the conversion kernel: integers in by bit patterns, four integers to
// a block, for the baseline (baseline.cpp) and, compiled with 256-bit copies,
// for AVX (avx.cpp). Inline, so that each kernel resolves it for its own N
// and its own target.
#ifndef QUARVELMONDE_BLOCK_CONVERSION_KERNEL_NIBBLE_BLOCKS_H
#define QUARVELMONDE_BLOCK_CONVERSION_KERNEL_NIBBLE_BLOCKS_H

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "block/conversion_kernel.h"
#include "block/conversion_kernel/kernels.h"
#include "block/conversion_kernel/one_at_a_time.h"

#if defined(QUARVELMONDE_KERNELS_SSE2)
#include <emmintrin.h>
#endif

namespace conversion {

// The four bits of every nibble as doubles, most significant first: one
// 32-byte copy writes four elements. 512 bytes, so the table stays in the
// first-level cache while the output streams past it.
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
alignas(64) inline constexpr NibblePatterns NIBBLE_PATTERNS = makeNibblePatterns();

// The pattern of the nibble at bits SHIFT to SHIFT + 3 of `word`, found with
// one shift and one mask: the nibble lands where it is the pattern's offset.
template <int SHIFT, class Word>
__attribute__((always_inline)) inline const double* nibblePattern(Word word) {
    constexpr int OFFSET_SHIFT = 5;  // 32 bytes a pattern
    const uint32_t offset =
        static_cast<uint32_t>(SHIFT >= OFFSET_SHIFT ? word >> (SHIFT - OFFSET_SHIFT) : word << (OFFSET_SHIFT - SHIFT)) &
        (15u << OFFSET_SHIFT);
    return reinterpret_cast<const double*>(reinterpret_cast<const char*>(NIBBLE_PATTERNS.bits) + offset);
}

// Copies a pattern's four elements: two 16-byte moves, as the compiler makes
// a memcpy of 32 bytes. avx.cpp passes its own: one 32-byte move.
struct CopyByMemcpy {
    static void copy(double* elements, const double* pattern) {
        std::memcpy(elements, pattern, sizeof NIBBLE_PATTERNS.bits[0]);
    }
};

// COUNT nibbles of `word`, from bit TOP down, to `elements`: each taken from
// the same place as the word moves up.
template <class Copy, int TOP, int COUNT>
__attribute__((always_inline)) inline void copyNibbles(double* elements, uint32_t word) {
#pragma GCC unroll 4
    for (int k = 0; k < COUNT; ++k, word <<= 4) Copy::copy(elements + 4 * k, nibblePattern<TOP - 4>(word));
}

// N = 2 to 8. The 4N elements of four integers, v[0] first: their bits
// make N whole nibbles, so N copies write the block and nothing twice. The
// integers are joined in pairs, hi = v0:v1 and lo = v2:v3, 2N bits each;
// with N odd one nibble straddles the two. With N = 3 and v = [5, 2, 7, 1]:
//
//     hi = 101 010, lo = 111 001
//     nibbles 1010 | 10 11 | 1001   -> 1 0 1 0  1 0 1 1  1 0 0 1
template <int N, class Copy = CopyByMemcpy>
__attribute__((always_inline)) inline void writeBlockByNibbles(double* block, const int32_t* v) {
    static_assert(2 <= N && N <= 8, "each pair's bits fit a 32-bit word");
    using Word = uint32_t;
    constexpr int HALF = 2 * N;      // bits of each pair
    constexpr int WHOLE = HALF / 4;  // whole nibbles of each pair
    constexpr bool STRADDLE = HALF % 4 != 0;
    const Word hi = (static_cast<Word>(static_cast<uint32_t>(v[0])) << N) | static_cast<uint32_t>(v[1]);
    const Word lo = (static_cast<Word>(static_cast<uint32_t>(v[2])) << N) | static_cast<uint32_t>(v[3]);
    copyNibbles<Copy, HALF, WHOLE>(block, hi);
    block += 4 * WHOLE;
    if constexpr (STRADDLE) {
        const Word straddling = ((hi & 3u) << 2) | (lo >> (HALF - 2));
        Copy::copy(block, nibblePattern<0>(straddling));
        block += 4;
    }
    copyNibbles<Copy, STRADDLE ? HALF - 2 : HALF, WHOLE>(block, lo);
}

// One integer's N elements (4 <= N <= 31) by nibble patterns, N known at run
// time and no loop: the first N % 4 elements of the pattern of its top four
// bits at the group's start (that many alone, so that each element is
// written once), then its whole nibbles, entered at how many there are, each
// at a fixed distance back from the group's end. With N = 6 and v = 45
// (101101):
//
//     top 1011 -> elements 0-1 (1 0);  nibble 1101 -> elements 2-5
template <class Copy>
__attribute__((always_inline)) inline void writeGroupByNibbles(double* group, uint32_t v, int numBits) {
    double* const end = group + numBits;
    const int leading = numBits % 4;
    if (leading != 0) {
        const double* const top = nibblePattern<0>(v >> (numBits - 4));
        group[0] = top[0];
        if (leading >= 2) group[1] = top[1];
        if (leading == 3) group[2] = top[2];
    }
    switch (numBits >> 2) {
        case 7: Copy::copy(end - 28, nibblePattern<24>(v)); [[fallthrough]];
        case 6: Copy::copy(end - 24, nibblePattern<20>(v)); [[fallthrough]];
        case 5: Copy::copy(end - 20, nibblePattern<16>(v)); [[fallthrough]];
        case 4: Copy::copy(end - 16, nibblePattern<12>(v)); [[fallthrough]];
        case 3: Copy::copy(end - 12, nibblePattern<8>(v)); [[fallthrough]];
        case 2: Copy::copy(end - 8, nibblePattern<4>(v)); [[fallthrough]];
        default: Copy::copy(end - 4, nibblePattern<0>(v));
    }
}

// The same for any N, known only at run time: each pair's bits moved to the
// top of a word, whose nibbles then come from its top four bits as it moves
// up. One copy serves every N above 8, where a copy for each would add a
// fifth to the module's size.
template <class Copy, class Word>
__attribute__((always_inline)) inline void writePairsByNibbles(double* block, const int32_t* v, int numBits) {
    constexpr int TOP = 8 * static_cast<int>(sizeof(Word)) - 4;
    const int half = 2 * numBits;
    Word word = ((static_cast<Word>(static_cast<uint32_t>(v[0])) << numBits) | static_cast<uint32_t>(v[1]))
                << (TOP + 4 - half);
    Word rest = ((static_cast<Word>(static_cast<uint32_t>(v[2])) << numBits) | static_cast<uint32_t>(v[3]))
                << (TOP + 4 - half);
    const int whole = half / 4;
    for (int k = 0; k < whole; ++k, word <<= 4, block += 4) Copy::copy(block, nibblePattern<TOP>(word));
    if (half % 4 != 0) {
        // The last two bits of the first pair, and the first two of the second.
        Copy::copy(block, nibblePattern<TOP>(word | (rest >> 2)));
        block += 4;
        rest <<= 2;
    }
    for (int k = 0; k < whole; ++k, rest <<= 4, block += 4) Copy::copy(block, nibblePattern<TOP>(rest));
}
template <class Copy>
__attribute__((always_inline)) inline void writeBlockByNibbles(double* block, const int32_t* v, int numBits) {
    if constexpr (sizeof(void*) < 8) {
        // Where a 64-bit shift takes several instructions: pairs in 32-bit
        // words while they fit (N <= 16), above that a group at a time.
        if (numBits <= 16) {
            writePairsByNibbles<Copy, uint32_t>(block, v, numBits);
        } else {
            for (int k = 0; k < 4; ++k) {
                writeGroupByNibbles<Copy>(block + k * numBits, static_cast<uint32_t>(v[k]), numBits);
            }
        }
    } else {
        writePairsByNibbles<Copy, uint64_t>(block, v, numBits);
    }
}

// Four integers, each tested for a whole number from 0 to 2^N - 1 and
// converted into v: bit k of the result is set when integer k passes.
// Clamped into range first (NaN becomes 0), converted, and compared with what
// they convert back to: one comparison for whole, in range and not NaN; -0.0
// passes. avx.cpp passes its own, one comparison of four.
struct CheckBySse2 {
    static uint32_t acceptedLanes(const double* in, double maxInteger, int32_t* v) {
#if defined(QUARVELMONDE_KERNELS_SSE2)
        const __m128d zero = _mm_setzero_pd();
        const __m128d maxValue = _mm_set1_pd(maxInteger);
        const __m128d x0 = _mm_loadu_pd(in);
        const __m128d x1 = _mm_loadu_pd(in + 2);
        const __m128i v0 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(x0, zero), maxValue));
        const __m128i v1 = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(x1, zero), maxValue));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v), _mm_unpacklo_epi64(v0, v1));
        return static_cast<uint32_t>(_mm_movemask_pd(_mm_cmpeq_pd(_mm_cvtepi32_pd(v0), x0)) |
                                     (_mm_movemask_pd(_mm_cmpeq_pd(_mm_cvtepi32_pd(v1), x1)) << 2));
#else
        uint32_t accepted = 0;
        for (int k = 0; k < 4; ++k) accepted |= static_cast<uint32_t>(isAcceptedInteger(in[k], maxInteger, &v[k])) << k;
        return accepted;
#endif
    }
};

// One integer (N >= 4) tested and, when accepted, written: whether it was.
template <class Copy>
__attribute__((always_inline)) inline bool writeIntegerByNibbles(const double* in, double* group, double maxValue,
                                                                 int numBits) {
    int32_t v = 0;
    if (!isAcceptedInteger(*in, maxValue, &v)) return false;
    writeGroupByNibbles<Copy>(group, static_cast<uint32_t>(v), numBits);
    return true;
}

// Integers one at a time, for what the block loop leaves: the last few
// integers, and a block holding a bad one (so that the integers before the
// bad one are written and it and those after it are not).
template <class Copy>
__attribute__((always_inline)) inline std::ptrdiff_t integersToBitsByNibblesOneAtATime(const double* in,
                                                                                       std::ptrdiff_t count,
                                                                                       double* out, int numBits) {
    // Fewer than four bits fill no pattern: element by element.
    if (numBits < 4) return integersToBitsOneAtATime(in, count, numBits, out);
    const double maxValue = maxIntegerForBits(numBits);
    // Kept a loop where the caller knows that there are three at most.
#pragma GCC unroll 1
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        if (!writeIntegerByNibbles<Copy>(in + i, out + i * numBits, maxValue, numBits)) return i;
    }
    return count;
}

// N = 2 to 31, four integers to a block. `numBits` is N: a compile-time
// constant (std::integral_constant) for the block writer made for that N,
// or an int for the writer for any N. What the blocks leave is fewer than
// four integers, or a block holding a bad one, of which at most the first
// three pass: three at most either way, for `finish`, the caller's kernel
// for N, to take one at a time.
template <class Check, class Copy, class Bits>
__attribute__((always_inline)) inline std::ptrdiff_t nibbleBlocksKernel(const double* in, std::ptrdiff_t count,
                                                                        double* out, Bits numBits, Kernel finish) {
    const double maxInteger = maxIntegerForBits(numBits);
    std::ptrdiff_t i = 0;
    for (; i + 4 <= count; i += 4) {
        alignas(16) int32_t v[4];
        if (Check::acceptedLanes(in + i, maxInteger, v) != 15) break;
        if constexpr (std::is_same_v<Bits, int>) {
            writeBlockByNibbles<Copy>(out + i * numBits, v, numBits);
        } else {
            writeBlockByNibbles<Bits::value, Copy>(out + i * numBits, v);
        }
    }
    const std::ptrdiff_t left = count - i < 3 ? count - i : 3;
    return i + finish(in + i, left, out + i * numBits);
}

}  // namespace conversion

#endif
