// The conversion between integers and groups of bits, apart from the host.
//
// Bits are most significant first: integer i occupies elements i*N .. i*N+N-1
// of the bit signal, element i*N+j carrying bit N-1-j. With N = 3:
//
//     integers  [ 5        , 2        ]
//     bits      [ 1, 0, 1  , 0, 1, 0  ]
//                 4  2  1    4  2  1
//
// Preconditions of every function here: 1 <= numBits <= 31; `in` holds the
// elements read and `out` the elements written (count*numBits bits, or count
// integers); the two do not overlap. None allocates.
//
// Each stops at the first bad integer or group and returns its index; count
// when all were good. Elements written for earlier ones keep their new values;
// those of the failing one and of every later one are not touched.
#ifndef QUARVELMONDE_BLOCK_CONVERSION_KERNEL_H
#define QUARVELMONDE_BLOCK_CONVERSION_KERNEL_H

#include <cstddef>

// Largest integer N bits hold, 2^N - 1, exact for N = 31.
inline constexpr double maxIntegerForBits(int numBits) {
    return static_cast<double>((static_cast<unsigned long long>(1) << numBits) - 1);
}

// Each integer in must be a whole number from 0 to 2^N - 1 (-0.0 passes, NaN
// and infinities fail); it becomes N bits of 0.0 or 1.0.
std::ptrdiff_t integersToBits(const double* in, std::ptrdiff_t count, int numBits, double* out);

// Each element in must equal 0.0 or 1.0 (-0.0 counts as 0, NaN fails); each
// group of N becomes one integer.
std::ptrdiff_t bitsToIntegers(const double* in, std::ptrdiff_t count, int numBits, double* out);

// The two above use 256-bit operations when the processor reports them at
// run time (AVX2 for integers in, AVX for bits in), and otherwise these
// portable paths (bit patterns for integers in; SSE2, where the target has
// it, for bits in). Kept callable so that they are tested on every machine.
std::ptrdiff_t integersToBitsPortable(const double* in, std::ptrdiff_t count, int numBits, double* out);
std::ptrdiff_t bitsToIntegersPortable(const double* in, std::ptrdiff_t count, int numBits, double* out);

// Plain scalar loops: the portable path for integers in at two and three
// bits, and for bits in on targets without SSE2.
std::ptrdiff_t integersToBitsScalar(const double* in, std::ptrdiff_t count, int numBits, double* out);
std::ptrdiff_t bitsToIntegersScalar(const double* in, std::ptrdiff_t count, int numBits, double* out);

#endif
