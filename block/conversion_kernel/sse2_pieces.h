// Inside the conversion kernel: the SSE2 pieces that the baseline and the
// 256-bit sources share for bits in. Every machine the module targets on
// x86 has SSE2.
#ifndef QUARVELMONDE_BLOCK_CONVERSION_KERNEL_SSE2_PIECES_H
#define QUARVELMONDE_BLOCK_CONVERSION_KERNEL_SSE2_PIECES_H

#include "block/conversion_kernel/targets.h"

#if defined(QUARVELMONDE_KERNELS_SSE2)

#include <emmintrin.h>

#include <cstdint>

namespace conversion {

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
inline constexpr ByteReversal BYTE_REVERSAL = makeByteReversal();

// The integer of each field of N bits (N = 1 to 7) whose first element, the
// most significant bit, is in the field's bit 0: a block's "is one" masks,
// gathered into one word element e in bit e, give each group's integer as
// one load. With N = 3, the field 0b110 (elements 0 1 1) is 3.
template <int N>
struct GroupValues {
    double value[1 << N];
};
template <int N>
constexpr GroupValues<N> makeGroupValues() {
    GroupValues<N> values{};
    for (int field = 0; field < (1 << N); ++field) {
        int integer = 0;
        for (int k = 0; k < N; ++k) integer |= ((field >> k) & 1) << (N - 1 - k);
        values.value[field] = integer;
    }
    return values;
}
template <int N>
inline constexpr GroupValues<N> GROUP_VALUES = makeGroupValues<N>();

// The leading N % 8 elements of a group, the most significant bits: an odd
// one alone, then pairs; their validity is folded into *valid. Returns where
// the group's full bytes start. The odd one is tested as a vector too (its
// upper lane 0.0, which passes): tested as a double, its value chose a
// branch, mispredicted half the time on random bits.
template <int PARTIAL>
__attribute__((always_inline)) inline const double* accumulateLeadingElements(const double* group, uint32_t* value,
                                                                              __m128d* valid) {
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d zero = _mm_setzero_pd();
    if (PARTIAL & 1) {
        const __m128d b = _mm_load_sd(group);
        const __m128d isOne = _mm_cmpeq_pd(b, one);
        *valid = _mm_and_pd(*valid, _mm_or_pd(isOne, _mm_cmpeq_pd(b, zero)));
        *value = (*value << 1) | (static_cast<uint32_t>(_mm_movemask_pd(isOne)) & 1u);
        ++group;
    }
    for (int p = 0; p < PARTIAL / 2; ++p, group += 2) {
        const __m128d b = _mm_loadu_pd(group);
        const __m128d isOne = _mm_cmpeq_pd(b, one);
        *valid = _mm_and_pd(*valid, _mm_or_pd(isOne, _mm_cmpeq_pd(b, zero)));
        const uint32_t mask = static_cast<uint32_t>(_mm_movemask_pd(isOne));
        *value = (*value << 2) | ((mask & 1u) << 1) | (mask >> 1);
    }
    return group;
}

}  // namespace conversion

#endif

#endif
