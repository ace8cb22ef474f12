#include "block/conversion_kernel/reference.h"

#include <cmath>

#include "block/conversion_kernel.h"

namespace conversion {

std::ptrdiff_t integersToBitsReference(const double* in, std::ptrdiff_t count, int numBits, double* out) {
    const double max = maxIntegerForBits(numBits);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const double x = in[i];
        // Tested before the cast, which is undefined for NaN or out-of-range values; infinity
        // equals its floor, so the bounds must stop it.
        if (!(x == std::floor(x)) || !(x <= max) || !(x >= 0)) return i;
        int v = static_cast<int>(x);
        for (int j = numBits - 1; j >= 0; --j) {
            out[i * numBits + j] = v % 2;
            v /= 2;
        }
    }
    return count;
}

std::ptrdiff_t bitsToIntegersReference(const double* in, std::ptrdiff_t count, int numBits, double* out) {
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        int accumulator = 0;
        for (int j = 0; j < numBits; ++j) {
            const double b = in[i * numBits + j];
            accumulator *= 2;
            if (b == 0.0) {
            } else if (b == 1.0) {
                accumulator += 1;
            } else {
                return i;
            }
        }
        // Reached only by a fully valid group: 1 1 0 accumulates 1, 3, 6.
        out[i] = accumulator;
    }
    return count;
}

}  // namespace conversion
