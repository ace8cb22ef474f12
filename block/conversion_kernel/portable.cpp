// Bits in a group at a time, every element tested: the baseline for bits in
// where the target has no SSE2. On x86 the module leaves it out and only the
// tests link it, so that it is built and run against the reference there too.
#include <cstdint>

#include "block/conversion_kernel/kernels.h"

namespace conversion {

namespace {

template <int N>
std::ptrdiff_t bitsToIntegersOneAtATime(const double* in, std::ptrdiff_t count, double* out) {
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const double* group = in + i * N;
        uint32_t value = 0;
        for (int j = 0; j < N; ++j) {
            const double b = group[j];
            if (b != 0.0 && b != 1.0) return i;
            value = (value << 1) | static_cast<uint32_t>(b == 1.0);
        }
        out[i] = static_cast<double>(value);
    }
    return count;
}

}  // namespace

extern const Family<1, MAX_NUM_BITS> BITS_IN_ONE_AT_A_TIME =
    familyOf<1, MAX_NUM_BITS>([](auto n) -> Kernel { return bitsToIntegersOneAtATime<n>; });

}  // namespace conversion
