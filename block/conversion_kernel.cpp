#include "block/conversion_kernel.h"

#include <cstdint>

std::ptrdiff_t integersToBits(const double* in, std::ptrdiff_t count, int numBits, double* out) {
    const double maxValue = maxIntegerForBits(numBits);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const double x = in[i];
        // The range test comes first, so the conversion below is defined; the
        // whole-number test then reads the converted value back. NaN fails
        // the range test.
        if (!(x >= 0.0 && x <= maxValue)) return i;
        const uint32_t v = static_cast<uint32_t>(x);
        if (static_cast<double>(v) != x) return i;
        double* group = out + i * numBits;
        for (int j = 0; j < numBits; ++j) {
            group[j] = static_cast<double>((v >> (numBits - 1 - j)) & 1u);
        }
    }
    return count;
}

std::ptrdiff_t bitsToIntegers(const double* in, std::ptrdiff_t count, int numBits, double* out) {
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const double* group = in + i * numBits;
        uint32_t value = 0;
        bool binary = true;
        for (int j = 0; j < numBits; ++j) {
            const double b = group[j];
            const bool one = b == 1.0;
            binary &= one || b == 0.0;
            value = (value << 1) | static_cast<uint32_t>(one);
        }
        if (!binary) return i;
        out[i] = static_cast<double>(value);
    }
    return count;
}
