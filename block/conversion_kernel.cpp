#include "block/conversion_kernel.h"

#include <array>
#include <cstdint>
#include <cstring>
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

inline void copyByte(double* group, uint32_t byte) {
    std::memcpy(group, NIBBLE_PATTERNS.bits[byte >> 4], sizeof NIBBLE_PATTERNS.bits[0]);
    std::memcpy(group + 4, NIBBLE_PATTERNS.bits[byte & 15u], sizeof NIBBLE_PATTERNS.bits[0]);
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

// N >= 8: the leading N % 8 bits are written as a whole byte pattern whose
// surplus lands inside the group and is overwritten by the full bytes after it.
inline void writeWideGroup(double* group, uint32_t v, int numBits) {
    const int partial = numBits & 7;
    int shift = numBits - partial;
    if (partial != 0) {
        copyByte(group, ((v >> shift) << (8 - partial)) & 0xFFu);
        group += partial;
    }
    while (shift > 0) {
        shift -= 8;
        copyByte(group, (v >> shift) & 0xFFu);
        group += 8;
    }
}

// One element: into *value, false when it is neither 0.0 nor 1.0.
inline bool accumulateBit(double b, uint32_t* value) {
    const bool one = b == 1.0;
    *value = (*value << 1) | static_cast<uint32_t>(one);
    return one || b == 0.0;
}

// One instantiation per number of bits, so that the byte loop and the
// leading partial byte are resolved at compile time.
template <int N>
std::ptrdiff_t integersToBitsFixed(const double* in, std::ptrdiff_t count, double* out) {
    constexpr double MAX_VALUE = maxIntegerForBits(N);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        int32_t v = 0;
        if (!isAcceptedInteger(in[i], MAX_VALUE, &v)) return i;
        writeWideGroup(out + i * N, static_cast<uint32_t>(v), N);
    }
    return count;
}

using Kernel = std::ptrdiff_t (*)(const double*, std::ptrdiff_t, double*);

template <int... N>
constexpr std::array<Kernel, sizeof...(N)> wideIntegerKernels(std::integer_sequence<int, N...>) {
    return {integersToBitsFixed<N + 8>...};
}
// For N = 8 to 31.
constexpr auto WIDE_INTEGER_KERNELS = wideIntegerKernels(std::make_integer_sequence<int, 24>{});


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

std::ptrdiff_t integersToBitsPortable(const double* in, std::ptrdiff_t count, int numBits, double* out) {
    // Below a byte per integer a pattern copy would write past the group; the
    // scalar loop serves there.
    if (numBits < 8) return integersToBitsScalar(in, count, numBits, out);
    return WIDE_INTEGER_KERNELS[static_cast<size_t>(numBits - 8)](in, count, out);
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

template <int... N>
constexpr std::array<Kernel, sizeof...(N)> bitKernels(std::integer_sequence<int, N...>) {
    return {bitsToIntegersFixed<N + 1>...};
}
// For N = 1 to 31.
constexpr auto BIT_KERNELS = bitKernels(std::make_integer_sequence<int, 31>{});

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

// Where the processor and the system support AVX, the same conversions with
// 256-bit operations, chosen at each call by what the processor reports.
namespace {

// Each nibble's four bits go out as one 256-bit store; the range clamp uses
// the min/max instructions (NaN becomes 0), leaving one branch per integer.
template <int N>
__attribute__((target("avx"))) std::ptrdiff_t integersToBitsAvx(const double* in, std::ptrdiff_t count, double* out) {
    const __m128d zero = _mm_setzero_pd();
    const __m128d maxValue = _mm_set_sd(maxIntegerForBits(N));
    constexpr int PARTIAL = N & 3;
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const __m128d x = _mm_load_sd(in + i);
        const int32_t v = _mm_cvttsd_si32(_mm_min_sd(_mm_max_sd(x, zero), maxValue));
        if (_mm_cvtsd_f64(_mm_cvtsi32_sd(zero, v)) != _mm_cvtsd_f64(x)) return i;
        const uint32_t bits = static_cast<uint32_t>(v);
        double* group = out + i * N;
        int shift = N - PARTIAL;
        // The leading N % 4 bits as a whole nibble whose surplus the next
        // nibble overwrites (N >= 8: it stays inside the group).
        if (PARTIAL != 0) {
            _mm256_storeu_pd(group, _mm256_load_pd(NIBBLE_PATTERNS.bits[((bits >> shift) << (4 - PARTIAL)) & 15u]));
            group += PARTIAL;
        }
        while (shift > 0) {
            shift -= 4;
            _mm256_storeu_pd(group, _mm256_load_pd(NIBBLE_PATTERNS.bits[(bits >> shift) & 15u]));
            group += 4;
        }
    }
    return count;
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

template <int... N>
constexpr std::array<Kernel, sizeof...(N)> wideIntegerKernelsAvx(std::integer_sequence<int, N...>) {
    return {integersToBitsAvx<N + 8>...};
}
constexpr auto WIDE_INTEGER_KERNELS_AVX = wideIntegerKernelsAvx(std::make_integer_sequence<int, 24>{});

template <int... N>
constexpr std::array<Kernel, sizeof...(N)> bitKernelsAvx(std::integer_sequence<int, N...>) {
    return {bitsToIntegersAvx<N + 1>...};
}
constexpr auto BIT_KERNELS_AVX = bitKernelsAvx(std::make_integer_sequence<int, 31>{});

// The compiler's runtime reads the processor's features (and whether the
// system saves the AVX registers) once, when the module is loaded.
bool processorHasAvx() { return __builtin_cpu_supports("avx"); }

}  // namespace

std::ptrdiff_t integersToBits(const double* in, std::ptrdiff_t count, int numBits, double* out) {
    if (numBits >= 8 && processorHasAvx()) {
        return WIDE_INTEGER_KERNELS_AVX[static_cast<size_t>(numBits - 8)](in, count, out);
    }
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
