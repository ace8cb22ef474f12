// Inside the conversion kernel: integers in one at a time, what the block
// kernels leave over (the last few integers, and a block holding a bad one).
// Inline, so that each kernel resolves it for its own N.
#ifndef QUARVELMONDE_BLOCK_CONVERSION_KERNEL_ONE_AT_A_TIME_H
#define QUARVELMONDE_BLOCK_CONVERSION_KERNEL_ONE_AT_A_TIME_H

#include <cstddef>
#include <cstdint>

#include "block/conversion_kernel.h"

namespace conversion {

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

// The reference loop with its three tests made one comparison.
inline std::ptrdiff_t integersToBitsOneAtATime(const double* in, std::ptrdiff_t count, int numBits, double* out) {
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

}  // namespace conversion

#endif
