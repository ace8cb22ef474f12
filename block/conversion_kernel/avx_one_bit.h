// N = 1 in either direction with AVX: the chunks of sixteen elements that
// the AVX four-groups kernel (bits in) and the AVX2 four-to-a-block kernel
// (integers in) share.
#ifndef QUARVELMONDE_BLOCK_CONVERSION_KERNEL_AVX_ONE_BIT_H
#define QUARVELMONDE_BLOCK_CONVERSION_KERNEL_AVX_ONE_BIT_H

#include <cstddef>

#include "block/conversion_kernel/targets.h"
#include "block/conversion_kernel/vector_intrinsics.h"

namespace conversion {

// An element in, 0.0 (or -0.0) or 1.0, is the element out (+0.0 or 1.0).
// Sixteen elements to one test of the whole chunk; a chunk holding a bad
// element is left to the four-at-a-time loop after it, which stops before
// the bad one. Returns how many elements were converted.
KERNEL_INLINE("avx") std::ptrdiff_t convertOneBitChunks(const double* in, std::ptrdiff_t count, double* out) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    std::ptrdiff_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256d x0 = _mm256_loadu_pd(in + i);
        const __m256d x1 = _mm256_loadu_pd(in + i + 4);
        const __m256d x2 = _mm256_loadu_pd(in + i + 8);
        const __m256d x3 = _mm256_loadu_pd(in + i + 12);
        const __m256d one0 = _mm256_cmp_pd(x0, one, _CMP_EQ_OQ);
        const __m256d one1 = _mm256_cmp_pd(x1, one, _CMP_EQ_OQ);
        const __m256d one2 = _mm256_cmp_pd(x2, one, _CMP_EQ_OQ);
        const __m256d one3 = _mm256_cmp_pd(x3, one, _CMP_EQ_OQ);
        const __m256d ok01 = _mm256_and_pd(_mm256_or_pd(one0, _mm256_cmp_pd(x0, zero, _CMP_EQ_OQ)),
                                           _mm256_or_pd(one1, _mm256_cmp_pd(x1, zero, _CMP_EQ_OQ)));
        const __m256d ok23 = _mm256_and_pd(_mm256_or_pd(one2, _mm256_cmp_pd(x2, zero, _CMP_EQ_OQ)),
                                           _mm256_or_pd(one3, _mm256_cmp_pd(x3, zero, _CMP_EQ_OQ)));
        if (_mm256_movemask_pd(_mm256_and_pd(ok01, ok23)) != 15) break;
        _mm256_storeu_pd(out + i, _mm256_and_pd(one0, one));
        _mm256_storeu_pd(out + i + 4, _mm256_and_pd(one1, one));
        _mm256_storeu_pd(out + i + 8, _mm256_and_pd(one2, one));
        _mm256_storeu_pd(out + i + 12, _mm256_and_pd(one3, one));
    }
    return i;
}

}  // namespace conversion

#endif
