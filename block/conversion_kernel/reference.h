// The conversion as plainly as it can be written: the reader's first stop, and
// the reference every faster kernel is checked against. One remainder and one
// halving per bit going out, one doubling and one comparison pair per bit
// coming in. The contract is that of block/conversion_kernel.h.
#ifndef QUARVELMONDE_BLOCK_CONVERSION_KERNEL_REFERENCE_H
#define QUARVELMONDE_BLOCK_CONVERSION_KERNEL_REFERENCE_H

#include <cstddef>

namespace conversion {

// Integer i must be a whole number (x == floor(x): NaN fails) no greater than
// 2^N - 1 and not below 0 (-0.0 passes). Then, for j from N - 1 down to 0,
// element i*N + j is v mod 2 and v is halved.
std::ptrdiff_t integersToBitsReference(const double* in, std::ptrdiff_t count, int numBits, double* out);

// Group i: for each of its N elements b, the accumulator doubles, and gains 1
// when b == 1.0, nothing when b == 0.0 (-0.0 too); anything else (NaN too)
// is bad. After N elements the accumulator is integer i.
std::ptrdiff_t bitsToIntegersReference(const double* in, std::ptrdiff_t count, int numBits, double* out);

}  // namespace conversion

#endif
