#include "bench/machine_limits.h"

#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define LIMITS_X86 1
#endif

namespace limits {

namespace {

void storeMemset(double* out, size_t count) { std::memset(out, 0, count * sizeof(double)); }
void copyMemcpy(const double* in, size_t count, double* out) { std::memcpy(out, in, count * sizeof(double)); }

// Eight independent sums: not bound by one addition's latency.
double loadEightSums(const double* in, size_t count) {
    double acc[8] = {};
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        for (int k = 0; k < 8; ++k) acc[k] += in[i + k];
    }
    for (; i < count; ++i) acc[0] += in[i];
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

#if defined(LIMITS_X86)

__attribute__((target("avx"))) void storeAvx(double* out, size_t count) {
    const __m256d zero = _mm256_setzero_pd();
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        _mm256_storeu_pd(out + i, zero);
        _mm256_storeu_pd(out + i + 4, zero);
        _mm256_storeu_pd(out + i + 8, zero);
        _mm256_storeu_pd(out + i + 12, zero);
    }
    for (; i < count; ++i) out[i] = 0.0;
}

// Eight 256-bit sums of four lanes: 32 doubles in flight, enough to keep two
// loads a cycle busy past the addition's latency.
__attribute__((target("avx"))) double loadAvx(const double* in, size_t count) {
    __m256d acc[8];
    for (__m256d& a : acc) a = _mm256_setzero_pd();
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        for (int k = 0; k < 8; ++k) acc[k] = _mm256_add_pd(acc[k], _mm256_loadu_pd(in + i + 4 * k));
    }
    for (int k = 1; k < 8; ++k) acc[0] = _mm256_add_pd(acc[0], acc[k]);
    double lanes[4];
    _mm256_storeu_pd(lanes, acc[0]);
    double total = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (; i < count; ++i) total += in[i];
    return total;
}

__attribute__((target("avx"))) void copyAvx(const double* in, size_t count, double* out) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256d a = _mm256_loadu_pd(in + i);
        const __m256d b = _mm256_loadu_pd(in + i + 4);
        const __m256d c = _mm256_loadu_pd(in + i + 8);
        const __m256d d = _mm256_loadu_pd(in + i + 12);
        _mm256_storeu_pd(out + i, a);
        _mm256_storeu_pd(out + i + 4, b);
        _mm256_storeu_pd(out + i + 8, c);
        _mm256_storeu_pd(out + i + 12, d);
    }
    for (; i < count; ++i) out[i] = in[i];
}

#endif

}  // namespace

std::vector<StoreCandidate> storeCandidates() {
    std::vector<StoreCandidate> candidates = {{"memset", storeMemset}};
#if defined(LIMITS_X86)
    if (__builtin_cpu_supports("avx")) candidates.push_back({"avx store loop", storeAvx});
#endif
    return candidates;
}

std::vector<LoadCandidate> loadCandidates() {
    std::vector<LoadCandidate> candidates = {{"eight sums", loadEightSums}};
#if defined(LIMITS_X86)
    if (__builtin_cpu_supports("avx")) candidates.push_back({"avx eight sums", loadAvx});
#endif
    return candidates;
}

std::vector<CopyCandidate> copyCandidates() {
    std::vector<CopyCandidate> candidates = {{"memcpy", copyMemcpy}};
#if defined(LIMITS_X86)
    if (__builtin_cpu_supports("avx")) candidates.push_back({"avx copy loop", copyAvx});
#endif
    return candidates;
}

}  // namespace limits
