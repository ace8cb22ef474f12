// The conversion between integers and groups of bits, apart from the host.
//
// Bits are most significant first: integer i occupies elements i*N .. i*N+N-1
// of the bit signal, element i*N+j carrying bit N-1-j. With N = 3:
//
//     integers  [ 5        , 2        ]
//     bits      [ 1, 0, 1  , 0, 1, 0  ]
//                 4  2  1    4  2  1
//
// Preconditions of every function here: MIN_NUM_BITS <= numBits <=
// MAX_NUM_BITS (1 to 31); `in` holds the elements read and `out` the elements
// written (count*numBits bits, or count integers); the two do not overlap.
// None allocates.
//
// Failure contract: each stops at the first bad integer or group and returns
// its index; count when all were good. Elements written for earlier ones keep
// their new values; those of the failing one and of every later one are not
// touched.
//
// The code lives in block/conversion_kernel/: the reference loops
// (reference.h, the plainest statement and the one the others are checked
// against), one source per instruction set (baseline.cpp, avx.cpp, avx2.cpp,
// avx512.cpp; portable.cpp where the target has no SSE2), every module's
// table of which family serves which N (rows.h, printed in rows.txt), and
// the one place that chooses among them at run time (selection.cpp).
//
// Every kernel, as the reference loop, writes each output element at most
// once and nothing beyond the elements the call may write. What the fast
// kernels do that the reference loop does not, and why no caller can see it:
//   - Input is checked a block of integers or groups at a time (four, eight,
//     or 32 elements at one bit), before any of the block is written. A block that holds a bad element is read
//     again one integer or group at a time, so that those before it are
//     written and it and those after it are not, exactly as the reference.
#ifndef QUARVELMONDE_BLOCK_CONVERSION_KERNEL_H
#define QUARVELMONDE_BLOCK_CONVERSION_KERNEL_H

#include <cstddef>

// The numbers of bits per integer the conversion takes: 1 to 31, so that
// every integer fits a signed 32-bit int.
inline constexpr int MIN_NUM_BITS = 1;
inline constexpr int MAX_NUM_BITS = 31;

// Largest integer N bits hold, 2^N - 1, exact for N = 31.
inline constexpr double maxIntegerForBits(int numBits) {
    return static_cast<double>((static_cast<unsigned long long>(1) << numBits) - 1);
}

namespace conversion {

// Each integer in must be a whole number from 0 to 2^N - 1 (-0.0 passes, NaN
// and infinities fail); it becomes N bits of 0.0 or 1.0.
std::ptrdiff_t integersToBits(const double* in, std::ptrdiff_t count, int numBits, double* out);

// Each element in must equal 0.0 or 1.0 (-0.0 counts as 0, NaN fails); each
// group of N becomes one integer.
std::ptrdiff_t bitsToIntegers(const double* in, std::ptrdiff_t count, int numBits, double* out);

}  // namespace conversion

#endif
