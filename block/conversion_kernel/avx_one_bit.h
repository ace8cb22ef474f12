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
// Sixteen elements to one test of the whole chunk: the elements that are not
// 1.0, OR-ed, must have no magnitude bit (each was 0.0 or -0.0); with no sign
// bit either the elements are stored as they are, otherwise with their signs
// cleared. Three operations an element vector, where a copy has none. A
// chunk holding a bad element is left to the caller's loops after it, which
// stop before the bad one. Returns how many elements were converted.
KERNEL_INLINE("avx") std::ptrdiff_t convertOneBitChunks(const double* in, std::ptrdiff_t count, double* out) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256i magnitude = _mm256_set1_epi64x(INT64_MAX);
    std::ptrdiff_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256d x[4];
        __m256d stray = _mm256_setzero_pd();
        for (int k = 0; k < 4; ++k) {
            x[k] = _mm256_loadu_pd(in + i + 4 * k);
            stray = _mm256_or_pd(stray, _mm256_andnot_pd(_mm256_cmp_pd(x[k], one, _CMP_EQ_OQ), x[k]));
        }
        if (!_mm256_testz_si256(_mm256_castpd_si256(stray), magnitude)) break;
        if (_mm256_testz_pd(stray, stray)) {
            for (int k = 0; k < 4; ++k) _mm256_storeu_pd(out + i + 4 * k, x[k]);
        } else {
            for (int k = 0; k < 4; ++k) {
                _mm256_storeu_pd(out + i + 4 * k, _mm256_and_pd(x[k], _mm256_castsi256_pd(magnitude)));
            }
        }
    }
    return i;
}

}  // namespace conversion

#endif
