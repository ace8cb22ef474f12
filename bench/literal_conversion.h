// The conversion exactly as first described: one remainder and one halving per
// bit, one comparison pair per bit. Kept as the reference the shipped step is
// measured against and checked against; never shipped.
#ifndef QUARVELMONDE_BENCH_LITERAL_CONVERSION_H
#define QUARVELMONDE_BENCH_LITERAL_CONVERSION_H

#include <cmath>
#include <cstddef>

namespace literal {

// Both return the index of the first bad integer or group, or count.
inline std::ptrdiff_t integersToBits(const double* in, std::ptrdiff_t count, int n, double* out) {
    const int max = static_cast<int>((1LL << n) - 1);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const double x = in[i];
        if (!(x == std::floor(x)) || !(x <= max) || !(x >= 0)) return i;
        int v = static_cast<int>(x);
        for (int j = n - 1; j >= 0; --j) {
            out[i * n + j] = v % 2;
            v /= 2;
        }
    }
    return count;
}

inline std::ptrdiff_t bitsToIntegers(const double* in, std::ptrdiff_t count, int n, double* out) {
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        int acc = 0;
        for (int j = 0; j < n; ++j) {
            const double b = in[i * n + j];
            acc *= 2;
            if (b == 0.0) {
            } else if (b == 1.0) {
                acc += 1;
            } else {
                return i;
            }
        }
        out[i] = acc;
    }
    return count;
}

}  // namespace literal

#endif
