/*
 * Runs the processor's own ptest and vptest on plain words. The target attributes enable SSE4.1 or
 * AVX for one function each, so callers must first check that the processor has them.
 */
#include "tests/emulation/native_testz.h"

#include <immintrin.h>

#include <cstring>

namespace emulation {

__attribute__((target("sse4.1"))) int nativeTestz128(const uint64_t* a, const uint64_t* b) {
    __m128i x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return _mm_testz_si128(x, y);
}

__attribute__((target("avx"))) int nativeTestz256(const uint64_t* a, const uint64_t* b) {
    __m256i x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return _mm256_testz_si256(x, y);
}

}  // namespace emulation
